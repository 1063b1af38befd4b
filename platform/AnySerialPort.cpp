#include "platform/AnySerialPort.h"

#include "platform/NetworkSerialPort.h"
#include "platform/SystemSerialPort.h"

std::unique_ptr<TSerialPort> CreateSerialPort(const QString& name) {
  std::unique_ptr<TSerialPort> port;
  if (IsNetworkPortName(name))
    port = std::make_unique<TNetworkSerialPort>();
  else
    port = std::make_unique<TSystemSerialPort>();
  port->SetPortName(name);
  return port;
}

TAnySerialPort::TAnySerialPort(QObject* parent) : TSerialPort(parent) {
  // The system's port with its own default name until a name is given.
  Adopt(std::make_unique<TSystemSerialPort>());
}

TAnySerialPort::~TAnySerialPort() {
  for (const QMetaObject::Connection& connection : FConnections) disconnect(connection);
}

void TAnySerialPort::SetPortName(const QString& name) {
  if (IsNetworkPortName(name) == IsNetworkPortName(FPort->PortName())) {
    FPort->SetPortName(name);
    return;
  }
  const bool wasOpen = FPort->IsOpen();
  const TLineSettings settings = FPort->LineSettings();
  FPort->Close();
  std::unique_ptr<TSerialPort> port = CreateSerialPort(name);
  port->SetLineSettings(settings);
  // As a port renamed while open: the new one opens, or says why not (once,
  // whatever the new port signalled while it tried).
  const bool failed = wasOpen && !port->Open();
  Adopt(std::move(port));
  if (failed) emit ErrorOccurred(FPort->ErrorString());
}

void TAnySerialPort::Adopt(std::unique_ptr<TSerialPort> port) {
  for (const QMetaObject::Connection& connection : FConnections) disconnect(connection);
  FPort = std::move(port);
  FConnections[0] =
      connect(FPort.get(), &TSerialPort::BufferReceived, this, &TSerialPort::BufferReceived);
  FConnections[1] =
      connect(FPort.get(), &TSerialPort::ErrorOccurred, this, &TSerialPort::ErrorOccurred);
}
