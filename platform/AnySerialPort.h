#pragma once
// The port a name calls for: a port on a serial device server for
// "socket://HOST:PORT" and "rfc2217://HOST:PORT", the system's serial port for
// anything else. The window, every vx8cli command and each port of a station
// take their port from here, so a name may be either kind.

#include <QMetaObject>
#include <memory>

#include "platform/SerialPort.h"

// A new, closed port of the kind the name calls for, named so.
std::unique_ptr<TSerialPort> CreateSerialPort(const QString& name);

// One port whose kind follows its name: renaming it to a name of the other
// kind puts a port of that kind in its place (opened again when it was
// open). Its signals are those of the port inside.
class TAnySerialPort : public TSerialPort {
  Q_OBJECT

 public:
  explicit TAnySerialPort(QObject* parent = nullptr);
  ~TAnySerialPort() override;

  bool Open() override { return FPort->Open(); }
  void Close() override { FPort->Close(); }
  bool IsOpen() const override { return FPort->IsOpen(); }
  QString PortName() const override { return FPort->PortName(); }
  void SetPortName(const QString& name) override;
  TLineSettings LineSettings() const override { return FPort->LineSettings(); }
  void SetLineSettings(const TLineSettings& settings) override { FPort->SetLineSettings(settings); }
  bool Write(const TByteArray& bytes) override { return FPort->Write(bytes); }
  QString ErrorString() const override { return FPort->ErrorString(); }
  bool AccessDenied() const override { return FPort->AccessDenied(); }
  std::uint32_t ExtraAnswerWaitMs() const override { return FPort->ExtraAnswerWaitMs(); }

  // The port inside, of the kind the name calls for.
  TSerialPort& Inner() { return *FPort; }

 private:
  void Adopt(std::unique_ptr<TSerialPort> port);

  std::unique_ptr<TSerialPort> FPort;
  QMetaObject::Connection FConnections[2];
};
