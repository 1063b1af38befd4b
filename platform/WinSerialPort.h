#pragma once
// The serial port on the Win32 communications API: 9600 8N1, no flow control,
// DTR and RTS off. The handle is opened for overlapped use: one read is always
// pending and its event wakes the user-interface thread through a
// QWinEventNotifier, so an idle port costs nothing; writes are queued and never
// wait for the line.

#include <QStringList>
#include <deque>
#include <memory>

#include "platform/PortLister.h"
#include "platform/SerialFramer.h"
#include "platform/SerialPort.h"

class QWinEventNotifier;

class TWinSerialPort : public TSerialPort {
  Q_OBJECT

 public:
  explicit TWinSerialPort(QObject* parent = nullptr);
  ~TWinSerialPort() override;

  bool Open() override;
  void Close() override;
  bool IsOpen() const override;
  QString PortName() const override { return FName; }
  void SetPortName(const QString& name) override;
  TLineSettings LineSettings() const override { return FSettings; }
  void SetLineSettings(const TLineSettings& settings) override;
  bool Write(const TByteArray& bytes) override;
  QString ErrorString() const override { return FError; }

  // "COM12" as the system opens it ("\\.\COM12"); a path is kept as it is.
  static QString DevicePath(const QString& name);

 private:
  struct TIo;  // the handle, events and overlapped blocks

  // False with FError naming what the line refused.
  bool ApplyLineSettings();
  // Starts reads until one stays pending; gathers what completed at once.
  bool StartRead(TByteArray& received);
  // Takes what waits in the system's queue.
  bool ReadQueued(TByteArray& received);
  void ReadCompleted();
  bool StartWrite();
  void WriteCompleted();
  // The port broke (an adapter pulled): closed, and reported.
  void Lost(unsigned long code);
  void Fail(const QString& error);

  std::unique_ptr<TIo> FIo;
  QWinEventNotifier* FReadNotifier = nullptr;
  QWinEventNotifier* FWriteNotifier = nullptr;
  std::deque<TByteArray> FWriteQueue;  // the front is being written
  TFramedReader FReader;
  QString FName;
  TLineSettings FSettings;
  QString FError;
};

// The serial ports the system lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
class TSystemPortLister : public TPortLister {
 public:
  // Tests give a key of their own under the current user.
  enum class TRoot { LocalMachine, CurrentUser };
  explicit TSystemPortLister(TRoot root = TRoot::LocalMachine,
                             QString key = "HARDWARE\\DEVICEMAP\\SERIALCOMM");
  std::optional<QStringList> ListPorts() override;
  // From the system's device list (the adapters' names in Device Manager).
  QHash<QString, QString> Descriptions() const override { return FDescriptions; }

 private:
  TRoot FRoot;
  QString FKey;
  QStringList FListed;  // the adapters' names are asked again when this changes
  QHash<QString, QString> FDescriptions;
};
