#include "platform/QtSerialPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <unistd.h>
#include <cerrno>
#endif
#include <QSerialPortInfo>

#include "platform/PortNames.h"

#include "platform/PortPath.h"

namespace {

#ifdef Q_OS_WIN
const char kDefaultPortName[] = "COM1";
#else
const char kDefaultPortName[] = "ttyUSB0";
#endif

// How long a close waits for what is still to be written.
constexpr int kCloseDrainMs = 1000;

QSerialPort::Parity ToQt(TLineSettings::TParity p) {
  switch (p) {
    case TLineSettings::TParity::Odd:
      return QSerialPort::OddParity;
    case TLineSettings::TParity::Even:
      return QSerialPort::EvenParity;
    case TLineSettings::TParity::Mark:
      return QSerialPort::MarkParity;
    case TLineSettings::TParity::Space:
      return QSerialPort::SpaceParity;
    default:
      return QSerialPort::NoParity;
  }
}

QSerialPort::StopBits ToQt(TLineSettings::TStopBits s) {
  switch (s) {
    case TLineSettings::TStopBits::OneAndHalf:
      return QSerialPort::OneAndHalfStop;
    case TLineSettings::TStopBits::Two:
      return QSerialPort::TwoStop;
    default:
      return QSerialPort::OneStop;
  }
}

QSerialPort::FlowControl ToQt(TLineSettings::TFlowControl f) {
  switch (f) {
    case TLineSettings::TFlowControl::Hardware:
      return QSerialPort::HardwareControl;
    case TLineSettings::TFlowControl::Software:
      return QSerialPort::SoftwareControl;
    default:
      return QSerialPort::NoFlowControl;
  }
}

// A pseudo-terminal (a simulated device) has no modem lines to drop.
bool IsPseudoTerminal(const QString& name) {
  const QString path = QFileInfo(SerialPortPath(name)).canonicalFilePath();
  return path.startsWith("/dev/pts/") || path.startsWith("/dev/ttyp") ||
         path.startsWith("/dev/ttys");
}

// Qt reports a port in use by another program and a port this user may not
// open alike; only the file's own permissions tell the second.
bool PermissionMissing(const QString& name) {
#ifdef Q_OS_UNIX
  const QByteArray path = QFile::encodeName(SerialPortPath(name));
  return ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
  Q_UNUSED(name);
  return false;
#endif
}

}  // namespace

TSystemPortLister::TSystemPortLister(QString stableNamesDir)
    : FStableNamesDir(std::move(stableNamesDir)) {}

std::optional<QStringList> TSystemPortLister::ListPorts() {
  QStringList names;
  FDescriptions.clear();
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    names << info.portName();
    if (!info.description().isEmpty()) FDescriptions.insert(info.portName(), info.description());
  }
  SortPortNames(names);
  QStringList stable;
  const QDir dir(FStableNamesDir);
  for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name))
    stable << dir.filePath(name);
  return names + stable;
}

TQtSerialPort::TQtSerialPort(QObject* parent)
    : TSerialPort(parent),
      FReader([this](const TByteArray& buffer) { emit BufferReceived(buffer); }),
      FName(kDefaultPortName) {
  connect(&FPort, &QSerialPort::readyRead, this, [this] { ReadAvailable(); });
  connect(&FPort, &QSerialPort::errorOccurred, this,
          [this](QSerialPort::SerialPortError e) { PortError(e); });
}

TQtSerialPort::~TQtSerialPort() {
  blockSignals(true);
  Close();
}

bool TQtSerialPort::Open() {
  if (FPort.isOpen()) return true;
  FError.clear();
  FAccessDenied = false;
  FReader.Reset();
  // Qt would take a relative path ("dir/S1") for a name under /dev.
  FPort.setPortName(SerialPortPath(FName));
  if (!FPort.open(QIODevice::ReadWrite)) {
    // The port's error signal has taken the system's reason already and
    // cleared it from the port.
    if (FError.isEmpty()) FError = FPort.errorString();
    FAccessDenied = PermissionMissing(FName);
    return false;
  }
  if (!ApplyLineSettings() || !DropModemLines()) {
    const QString error = FError;
    Close();
    FError = error;
    return false;
  }
  FPort.clear();  // nothing left over from an earlier session reaches the link
  FPort.clearError();
  return true;
}

void TQtSerialPort::Close() {
  FReader.Reset();
  if (FPort.isOpen()) {
    // Qt writes from its buffer when the event loop runs: a request sent
    // just before the close (the last acknowledgement of a transfer) must
    // still reach the device.
    // A line that breaks during the drain reports an error, whose handling
    // closes the port again: that close must not drain once more.
    if (FPort.bytesToWrite() > 0 && !FDraining) {
      FDraining = true;
      FPort.waitForBytesWritten(kCloseDrainMs);
      FDraining = false;
    }
    if (FPort.isOpen()) FPort.close();
  }
}

void TQtSerialPort::SetPortName(const QString& name) {
  if (name == FName) return;
  FName = name;
  if (FPort.isOpen()) {
    Close();
    if (!Open()) Fail(FError);
  }
}

void TQtSerialPort::SetLineSettings(const TLineSettings& settings) {
  FSettings = settings;
  if (FPort.isOpen() && !ApplyLineSettings()) Fail(FError);
}

bool TQtSerialPort::ApplyLineSettings() {
  FConfiguring = true;
  const struct {
    bool Ok;
    const char* Setting;
  } steps[] = {
      {FPort.setBaudRate(FSettings.BaudRate), "baud rate"},
      {FPort.setDataBits(static_cast<QSerialPort::DataBits>(FSettings.DataBits)), "data bits"},
      {FPort.setParity(ToQt(FSettings.Parity)), "parity"},
      {FPort.setStopBits(ToQt(FSettings.StopBits)), "stop bits"},
      {FPort.setFlowControl(ToQt(FSettings.FlowControl)), "flow control"},
  };
  FConfiguring = false;
  for (const auto& step : steps) {
    if (!step.Ok) {
      FError = QString("The %1 cannot be set: %2").arg(step.Setting, FPort.errorString());
      FPort.clearError();
      return false;
    }
  }
  return true;
}

bool TQtSerialPort::DropModemLines() {
  FConfiguring = true;
  const bool ok = FPort.setDataTerminalReady(false) && FPort.setRequestToSend(false);
  FConfiguring = false;
  if (ok || IsPseudoTerminal(FName)) {
    FPort.clearError();
    return true;
  }
  FError = "DTR and RTS cannot be dropped: " + FPort.errorString();
  return false;
}

bool TQtSerialPort::Write(const TByteArray& bytes) {
  if (!FPort.isOpen()) return false;
  const qint64 size = static_cast<qint64>(bytes.size());
  return FPort.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}

void TQtSerialPort::ReadAvailable() {
  const QByteArray data = FPort.readAll();
  FReader.Feed(TByteArray(data.begin(), data.end()));
}

void TQtSerialPort::PortError(QSerialPort::SerialPortError error) {
  if (FConfiguring) return;  // judged by the setter's result
  switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::OpenError:  // reported by Open() itself
      return;
    default:
      break;
  }
  const QString text = FPort.errorString();
  FPort.clearError();
  // The adapter is gone or the line broke (a pulled adapter shows as a
  // resource, read or write error): the port is of no further use.
  if (error == QSerialPort::ResourceError || error == QSerialPort::PermissionError ||
      error == QSerialPort::ReadError || error == QSerialPort::WriteError)
    Close();
  Fail(text);
}

void TQtSerialPort::Fail(const QString& error) {
  FError = error;
  emit ErrorOccurred(error);
}
