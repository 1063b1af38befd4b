#pragma once
// A serial port on a serial device server, reached over TCP: "socket://HOST:PORT"
// passes the bytes as they are; "rfc2217://HOST:PORT" speaks Telnet with the
// COM port control of RFC 2217, which sets the server's line to 9600 8N1
// without flow control, drops DTR and RTS and purges the server's buffers at
// open. What arrives goes through the same TSerialFramer as on a cable.
//
// An answer over the network also waits for the network: the round trip
// measured at open (the TCP connect, and in RFC 2217 mode a request to the
// server and its reply) is the extra wait the link adds to its answer time-out.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <set>

#include "platform/NetworkPortName.h"
#include "platform/SerialFramer.h"
#include "platform/SerialPort.h"
#include "platform/Telnet.h"

class TNetworkSerialPort : public TSerialPort {
  Q_OBJECT

 public:
  // A server that is not reached (name look-up and connect), or does not
  // finish the RFC 2217 negotiation, within this is given up.
  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kNegotiationTimeoutMs = 5000;
  // The extra wait for an answer: the round trip, within these bounds.
  static constexpr std::uint32_t kMinExtraWaitMs = 50;
  static constexpr std::uint32_t kMaxExtraWaitMs = 5000;
  // A connection whose data stays unacknowledged this long, or that stays
  // silent and does not answer the system's keep-alive probes, is lost (a
  // server unplugged or unreachable).
  static constexpr int kLostAfterMs = 10000;

  static std::uint32_t ExtraWaitFor(qint64 roundTripMs);

  explicit TNetworkSerialPort(QObject* parent = nullptr);
  ~TNetworkSerialPort() override;

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return FOpen; }
  QString PortName() const override { return FName; }
  void SetPortName(const QString& name) override;
  TLineSettings LineSettings() const override { return FSettings; }
  void SetLineSettings(const TLineSettings& settings) override;
  bool Write(const TByteArray& bytes) override;
  QString ErrorString() const override { return FError; }
  std::uint32_t ExtraAnswerWaitMs() const override { return FExtraWaitMs; }

  // The round trip measured at the last open.
  qint64 RoundTripMs() const { return FRoundTripMs; }
  // Tests shorten these.
  int ConnectTimeoutMs = kConnectTimeoutMs;
  int NegotiationTimeoutMs = kNegotiationTimeoutMs;

 private:
  enum class TPhase { Closed, Connecting, Negotiating, Open };

  // Runs the events of the connection (and timers, never the user's input)
  // until the phase leaves `phase` or the time is up; false on time-out.
  bool WaitWhile(TPhase phase, int timeoutMs);
  void SetPhase(TPhase phase);
  // The open fails for this reason.
  void FailOpen(const QString& reason);
  // The COM port commands of the line settings (speed, data bits, parity,
  // stop bits, flow control).
  TByteArray LineCommands() const;
  // At open: the line, DTR and RTS off, and the purge.
  void SendComPortSettings();
  void CheckNegotiation();
  void TakeEvent(const TTelnetEvent& event);
  void TakeComPortReply(const TByteArray& payload);
  void ReadAvailable();
  void SocketError(QAbstractSocket::SocketError error);
  // The connection broke after the open: closed, and reported.
  void Lost(const QString& reason);
  void Fail(const QString& error);
  void ConfigureSocket();
  // A close the system did not report (Wine): handled as a reported one.
  void CheckPeerClosed();
  void AcknowledgeAtOnce();
  void Send(const TByteArray& bytes);

  QTcpSocket FSocket;
  TFramedReader FReader;
  TTelnetDecoder FDecoder;
  std::optional<TTelnetOptions> FOptions;
  QString FName;
  TNetworkPortName FAddress;
  TLineSettings FSettings;
  QString FError;
  TPhase FPhase = TPhase::Closed;
  QEventLoop* FLoop = nullptr;  // the open's wait, while it runs
  bool FOpen = false;
  bool FClosing = false;
  QString FFailure;  // why the open failed while it waited
  // The COM port replies still awaited at open (by command number).
  std::multiset<std::uint8_t> FAwaitedReplies;
  bool FComPortSent = false;
  bool FAckFrequencySet = false;  // Windows: once per connection
  QElapsedTimer FClock;
  qint64 FHostFoundAt = -1;
  qint64 FBaudSentAt = -1;
  qint64 FRoundTripMs = 0;
  std::uint32_t FExtraWaitMs = 0;
};
