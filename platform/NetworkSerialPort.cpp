#include "platform/NetworkSerialPort.h"

#include <QEventLoop>
#include <QPointer>
#include <algorithm>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
// In this order: the socket API before the rest of Windows, the keep-alive
// settings after both.
#include <winsock2.h>

#include <windows.h>

#include <ws2tcpip.h>

#include <mstcpip.h>
#ifndef TCP_MAXRT
#define TCP_MAXRT 5  // the Windows SDK's value; older MinGW headers lack it
#endif
#ifndef SIO_TCP_SET_ACK_FREQUENCY
#define SIO_TCP_SET_ACK_FREQUENCY _WSAIOW(IOC_VENDOR, 23)  // as the Windows SDK has it
#endif
#endif

using namespace telnet;

namespace {

#if defined(Q_OS_WIN)
// How often an open that waits looks for a close the system did not report.
constexpr int kLookForCloseMs = 100;
#endif
// How long a close waits for what is still to be written.
constexpr int kCloseDrainMs = 1000;

// RFC 2217 COM port commands (client to server); the server answers each
// with its number + 100 and the value it set.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kReplyOffset = 100;
// SET-CONTROL values.
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kSoftwareFlowControl = 2;
constexpr std::uint8_t kHardwareFlowControl = 3;
constexpr std::uint8_t kDtrOff = 9;
constexpr std::uint8_t kRtsOff = 12;
// PURGE-DATA: both of the server's buffers.
constexpr std::uint8_t kPurgeBoth = 3;

std::uint8_t ParityCode(TLineSettings::TParity p) {
  switch (p) {
    case TLineSettings::TParity::Odd:
      return 2;
    case TLineSettings::TParity::Even:
      return 3;
    case TLineSettings::TParity::Mark:
      return 4;
    case TLineSettings::TParity::Space:
      return 5;
    default:
      return 1;
  }
}

std::uint8_t StopCode(TLineSettings::TStopBits s) {
  switch (s) {
    case TLineSettings::TStopBits::Two:
      return 2;
    case TLineSettings::TStopBits::OneAndHalf:
      return 3;
    default:
      return 1;
  }
}

std::uint8_t FlowCode(TLineSettings::TFlowControl f) {
  switch (f) {
    case TLineSettings::TFlowControl::Hardware:
      return kHardwareFlowControl;
    case TLineSettings::TFlowControl::Software:
      return kSoftwareFlowControl;
    default:
      return kNoFlowControl;
  }
}

TByteArray ComPortCommand(std::uint8_t command, TByteArray value) {
  value.insert(value.begin(), command);
  return Subnegotiation(kComPort, value);
}

QString Seconds(int ms) {
  return QString::number(ms / 1000.0);
}

}  // namespace

std::uint32_t TNetworkSerialPort::ExtraWaitFor(qint64 roundTripMs) {
  return static_cast<std::uint32_t>(
      std::clamp<qint64>(roundTripMs, kMinExtraWaitMs, kMaxExtraWaitMs));
}

TNetworkSerialPort::TNetworkSerialPort(QObject* parent)
    : TSerialPort(parent),
      FReader([this](const TByteArray& buffer) { emit BufferReceived(buffer); }) {
  connect(&FSocket, &QTcpSocket::hostFound, this, [this] { FHostFoundAt = FClock.elapsed(); });
  connect(&FSocket, &QTcpSocket::connected, this, [this] {
    if (FPhase != TPhase::Connecting) return;
    FRoundTripMs = FClock.elapsed() - std::max<qint64>(FHostFoundAt, 0);
    ConfigureSocket();
    if (!FOptions) {
      SetPhase(TPhase::Open);
    } else {
      SetPhase(TPhase::Negotiating);
      Send(FOptions->Requests());
    }
    CheckPeerClosed();
  });
  connect(&FSocket, &QTcpSocket::readyRead, this, [this] { ReadAvailable(); });
  connect(&FSocket, &QTcpSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError e) { SocketError(e); });
  connect(&FSocket, &QTcpSocket::disconnected, this, [this] {
    if (FPhase == TPhase::Open) Lost("the server " + FAddress.Server() + " closed the connection");
  });
}

TNetworkSerialPort::~TNetworkSerialPort() {
  blockSignals(true);
  Close();
}

void TNetworkSerialPort::SetPhase(TPhase phase) {
  FPhase = phase;
  if (FLoop) FLoop->quit();
}

bool TNetworkSerialPort::WaitWhile(TPhase phase, int timeoutMs) {
  if (FPhase != phase) return true;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  bool timedOut = false;
  connect(&timeout, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  timeout.start(timeoutMs);
#if defined(Q_OS_WIN)
  // Nor does Wine report a reset (a server that closed on our first bytes):
  // it is looked for while the open waits.
  QTimer look;
  connect(&look, &QTimer::timeout, this, [this] { CheckPeerClosed(); });
  look.start(kLookForCloseMs);
#endif
  FLoop = &loop;
  // The user's input waits: nothing may start another command meanwhile.
  while (FPhase == phase && !timedOut) loop.exec(QEventLoop::ExcludeUserInputEvents);
  FLoop = nullptr;
  return !timedOut;
}

bool TNetworkSerialPort::Open() {
  if (FOpen) return true;
  FError.clear();
  FFailure.clear();
  const std::optional<TNetworkPortName> address = ParseNetworkPortName(FName, &FError);
  if (!address) return false;
  FAddress = *address;
  FDecoder = TTelnetDecoder();
  FOptions.reset();
  if (FAddress.Mode == TNetworkPortName::TMode::Rfc2217)
    FOptions.emplace(std::set<std::uint8_t>{kBinary, kSuppressGoAhead, kComPort},
                     std::set<std::uint8_t>{kBinary, kSuppressGoAhead});
  FAwaitedReplies.clear();
  FComPortSent = false;
  FHostFoundAt = FBaudSentAt = -1;
  FRoundTripMs = 0;
  FReader.Reset();
  FClock.start();
  SetPhase(TPhase::Connecting);
  FSocket.connectToHost(FAddress.Host, FAddress.Port);
  const QString server = FAddress.Server();
  if (!WaitWhile(TPhase::Connecting, ConnectTimeoutMs))
    FFailure =
        "the server " + server + " did not answer within " + Seconds(ConnectTimeoutMs) + " s";
  else if (!WaitWhile(TPhase::Negotiating, NegotiationTimeoutMs))
    FFailure = "the server " + server + " did not finish the RFC 2217 negotiation within " +
               Seconds(NegotiationTimeoutMs) + " s";
  if (FPhase != TPhase::Open) {
    FError = FFailure.isEmpty() ? "the server " + server + " cannot be reached" : FFailure;
    FPhase = TPhase::Closed;
    FSocket.abort();
    return false;
  }
  FExtraWaitMs = ExtraWaitFor(FRoundTripMs);
  // A packet cut up by the network must not be taken for a broken one.
  FReader.SetReadIntervalMs(TSerialFramer::kReadIntervalMs + static_cast<int>(FExtraWaitMs));
  FOpen = true;
  return true;
}

void TNetworkSerialPort::Close() {
  FReader.Reset();
  if (FClosing) return;
  FClosing = true;
  const bool wasOpen = FOpen;
  FOpen = false;
  FPhase = TPhase::Closed;
  if (FSocket.state() == QAbstractSocket::ConnectedState) {
    // What was written last (the closing acknowledgement of a transfer) must
    // still reach the device.
    if (wasOpen && FSocket.bytesToWrite() > 0) FSocket.waitForBytesWritten(kCloseDrainMs);
    FSocket.disconnectFromHost();
  }
  if (FSocket.state() != QAbstractSocket::UnconnectedState) FSocket.abort();
  FClosing = false;
}

void TNetworkSerialPort::SetPortName(const QString& name) {
  if (name == FName) return;
  FName = name;
  if (FOpen) {
    Close();
    if (!Open()) Fail(FError);
  }
}

void TNetworkSerialPort::SetLineSettings(const TLineSettings& settings) {
  FSettings = settings;
  if (FOpen && FOptions) Send(LineCommands());
}

TByteArray TNetworkSerialPort::LineCommands() const {
  const auto baud = static_cast<std::uint32_t>(FSettings.BaudRate);
  TByteArray out;
  for (const TByteArray& command : {
           ComPortCommand(
               kSetBaudRate,
               {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}),
           ComPortCommand(kSetDataSize, {static_cast<std::uint8_t>(FSettings.DataBits)}),
           ComPortCommand(kSetParity, {ParityCode(FSettings.Parity)}),
           ComPortCommand(kSetStopSize, {StopCode(FSettings.StopBits)}),
           ComPortCommand(kSetControl, {FlowCode(FSettings.FlowControl)}),
       })
    out.insert(out.end(), command.begin(), command.end());
  return out;
}

void TNetworkSerialPort::SendComPortSettings() {
  FComPortSent = true;
  // Servers answer the control settings unevenly (a line without modem
  // lines may not answer DTR and RTS): the line and the purge are awaited.
  FAwaitedReplies = {kSetBaudRate + kReplyOffset, kSetDataSize + kReplyOffset,
                     kSetParity + kReplyOffset, kSetStopSize + kReplyOffset,
                     kPurgeData + kReplyOffset};
  FBaudSentAt = FClock.elapsed();
  TByteArray all = LineCommands();
  // Last: whatever the server holds from before is dropped.
  for (const TByteArray& command :
       {ComPortCommand(kSetControl, {kDtrOff}), ComPortCommand(kSetControl, {kRtsOff}),
        ComPortCommand(kPurgeData, {kPurgeBoth})})
    all.insert(all.end(), command.begin(), command.end());
  Send(all);
}

void TNetworkSerialPort::CheckNegotiation() {
  if (FPhase != TPhase::Negotiating) return;
  const QString server = FAddress.Server();
  if (FOptions->Refused(kComPort))
    return FailOpen("the server " + server + " offers no COM port control (RFC 2217)");
  if (FOptions->Refused(kBinary))
    return FailOpen("the server " + server + " refuses binary transmission");
  if (FOptions->OursOn(kComPort) && !FComPortSent) SendComPortSettings();
  if (FComPortSent && FAwaitedReplies.empty() && FOptions->OursOn(kBinary) &&
      FOptions->TheirsOn(kBinary))
    SetPhase(TPhase::Open);
}

void TNetworkSerialPort::FailOpen(const QString& reason) {
  FFailure = reason;
  SetPhase(TPhase::Closed);
}

void TNetworkSerialPort::TakeEvent(const TTelnetEvent& event) {
  if (event.Verb == kSb) {
    if (event.Option == kComPort) TakeComPortReply(event.Payload);
  } else {
    Send(FOptions->Answer(event));
  }
  CheckNegotiation();
}

void TNetworkSerialPort::TakeComPortReply(const TByteArray& payload) {
  if (payload.empty() || FPhase != TPhase::Negotiating) return;
  const std::uint8_t reply = payload[0];
  const auto awaited = FAwaitedReplies.find(reply);
  if (awaited == FAwaitedReplies.end()) return;  // a notification, or a control reply
  FAwaitedReplies.erase(awaited);
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < payload.size(); ++i) value = value << 8 | payload[i];
  std::uint32_t wanted = 0;
  QString what;
  switch (reply - kReplyOffset) {
    case kSetBaudRate:
      FRoundTripMs = std::max(FRoundTripMs, FClock.elapsed() - FBaudSentAt);
      wanted = static_cast<std::uint32_t>(FSettings.BaudRate);
      what = "baud";
      break;
    case kSetDataSize:
      wanted = static_cast<std::uint32_t>(FSettings.DataBits);
      what = "data bits";
      break;
    case kSetParity:
      wanted = ParityCode(FSettings.Parity);
      what = "for the parity";
      break;
    case kSetStopSize:
      wanted = StopCode(FSettings.StopBits);
      what = "for the stop bits";
      break;
    default:
      return;  // the purge: nothing to compare
  }
  if (value != wanted)
    FailOpen("the server " + FAddress.Server() + " set " + QString::number(value) + " " + what +
             " where " + QString::number(wanted) + " was asked for");
}

void TNetworkSerialPort::ReadAvailable() {
  const QByteArray chunk = FSocket.readAll();
  if (chunk.isEmpty()) return;
  AcknowledgeAtOnce();
  // Data that came before the line was set and purged is nobody's.
  const bool open = FPhase == TPhase::Open;
  TByteArray bytes(chunk.begin(), chunk.end());
  const QPointer<TNetworkSerialPort> alive(this);
  if (FOptions) {
    std::vector<TTelnetEvent> events;
    bytes = FDecoder.Feed(bytes, events);
    for (const TTelnetEvent& event : events) {
      TakeEvent(event);
      if (!alive) return;
    }
  }
  if (open) FReader.Feed(bytes);
  if (alive) CheckPeerClosed();
}

void TNetworkSerialPort::CheckPeerClosed() {
#if defined(Q_OS_WIN)
  // Wine does not always tell the socket's user of a close: a server that
  // closes at once (before the connection is reported), right behind its
  // last bytes, or with a reset, would go unnoticed until a time-out. What
  // the system holds is looked at without taking it.
  if (FPhase == TPhase::Closed || FSocket.state() != QAbstractSocket::ConnectedState) return;
  char next = 0;
  const int n = recv(static_cast<SOCKET>(FSocket.socketDescriptor()), &next, 1, MSG_PEEK);
  const int error = n < 0 ? WSAGetLastError() : 0;
  const bool closed = n == 0, reset = error == WSAECONNRESET || error == WSAECONNABORTED;
  if (!closed && !reset) return;
  if (FPhase == TPhase::Open && !FOpen)  // a raw connection, still in its open
    return FailOpen("the server " + FAddress.Server() + " closed the connection");
  // As Qt reports both where the system tells it.
  SocketError(QAbstractSocket::RemoteHostClosedError);
#endif
}

void TNetworkSerialPort::SocketError(QAbstractSocket::SocketError error) {
  if (FClosing) return;
  const QString server = FAddress.Server();
  const bool closedByServer = error == QAbstractSocket::RemoteHostClosedError;
  switch (FPhase) {
    case TPhase::Connecting:
      if (error == QAbstractSocket::ConnectionRefusedError)
        FailOpen("the server " + server + " refused the connection");
      else if (error == QAbstractSocket::HostNotFoundError)
        FailOpen("the server name " + FAddress.Host + " cannot be found");
      else
        FailOpen("the server " + server + " cannot be reached: " + FSocket.errorString());
      return;
    case TPhase::Negotiating:
      FailOpen(closedByServer
                   ? "the server " + server +
                         " closed the connection during the RFC 2217 negotiation"
                   : "the connection to the server " + server +
                         " broke during the RFC 2217 negotiation: " + FSocket.errorString());
      return;
    case TPhase::Open:
      Lost(closedByServer
               ? "the server " + server + " closed the connection"
               : "the connection to the server " + server + " broke: " + FSocket.errorString());
      return;
    case TPhase::Closed:
      return;
  }
}

void TNetworkSerialPort::Lost(const QString& reason) {
  if (FClosing || !FOpen) return;
  Close();
  Fail(reason);
}

void TNetworkSerialPort::Fail(const QString& error) {
  FError = error;
  emit ErrorOccurred(error);
}

bool TNetworkSerialPort::Write(const TByteArray& bytes) {
  if (!FOpen) return false;
  Send(FOptions ? Escape(bytes) : bytes);
  return FOpen;
}

void TNetworkSerialPort::Send(const TByteArray& bytes) {
  if (bytes.empty()) return;
  const qint64 size = static_cast<qint64>(bytes.size());
  if (FSocket.write(reinterpret_cast<const char*>(bytes.data()), size) != size) return;
  // Out at once, not when the event loop next turns.
  FSocket.flush();
}

void TNetworkSerialPort::AcknowledgeAtOnce() {
  // A server that sends with Nagle's algorithm (ser2net does) holds the rest
  // of an answer cut up on its way until the first piece is acknowledged;
  // the system's delayed acknowledgement would keep it there up to 40 ms on
  // every such answer. On Linux the setting lapses by itself: it is renewed
  // on every read. Windows (from 10) keeps an acknowledgement frequency of one
  // for good; Wine does not know it, and a system without it keeps its delay.
#if defined(Q_OS_LINUX)
  const int on = 1;
  setsockopt(static_cast<int>(FSocket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on,
             sizeof on);
#elif defined(Q_OS_WIN)
  if (FAckFrequencySet) return;
  FAckFrequencySet = true;
  DWORD every = 1, returned = 0;
  WSAIoctl(static_cast<SOCKET>(FSocket.socketDescriptor()), SIO_TCP_SET_ACK_FREQUENCY, &every,
           sizeof every, nullptr, 0, &returned, nullptr, nullptr);
#endif
}

void TNetworkSerialPort::ConfigureSocket() {
  // Requests are small and each waits for its answer: no batching.
  FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  FSocket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  FAckFrequencySet = false;
  AcknowledgeAtOnce();
  // A server that vanishes from the network (unplugged, unreachable) shows
  // only as silence: the system gives such a connection up after
  // kLostAfterMs, whether data waits for its acknowledgement or the
  // connection is idle. Best effort: a system without these settings keeps
  // its own, longer times.
  constexpr int kProbeIdleS = 4, kProbeIntervalS = 2, kProbes = 3;
  static_assert((kProbeIdleS + kProbeIntervalS * kProbes) * 1000 == kLostAfterMs);
#if defined(Q_OS_LINUX)
  const int fd = static_cast<int>(FSocket.socketDescriptor());
  const int idle = kProbeIdleS, interval = kProbeIntervalS, probes = kProbes;
  const unsigned userTimeout = kLostAfterMs;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#elif defined(Q_OS_WIN)
  const auto s = static_cast<SOCKET>(FSocket.socketDescriptor());
  tcp_keepalive keepAlive{1, kProbeIdleS * 1000, kProbeIntervalS * 1000};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr,
           nullptr);
  const DWORD maxRetransmitS = kLostAfterMs / 1000;
  setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&maxRetransmitS),
             sizeof maxRetransmitS);
#endif
}
