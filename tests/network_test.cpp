// Ports on a serial device server against servers scripted in the test on the
// loopback address: the names, Telnet's escaping and option answers, the
// RFC 2217 negotiation byte for byte, the round trip the link adds, every way
// a server fails, the port whose kind follows its name, and the port field
// and its preference with such names.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "editors/ComportSettingsFrame.h"
#include "link/DeviceSession.h"
#include "link/Q_Common.h"
#include "platform/AnySerialPort.h"
#include "platform/NetworkSerialPort.h"
#include "platform/PortPreference.h"
#include "platform/Registry.h"
#include "platform/Telnet.h"
#include "support/FakeLink.h"

namespace {

TByteArray Bytes(std::initializer_list<int> values) {
  TByteArray out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TByteArray Join(std::initializer_list<TByteArray> parts) {
  TByteArray out;
  for (const TByteArray& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

QByteArray Q(const TByteArray& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Every buffer a port hands over.
struct TReceived {
  explicit TReceived(TSerialPort& port) {
    QObject::connect(&port, &TSerialPort::BufferReceived,
                     [this](const TByteArray& b) { Buffers.push_back(b); });
  }
  bool Wait() {
    return QTest::qWaitFor([this] { return !Buffers.empty(); }, 2000);
  }
  std::vector<TByteArray> Buffers;
};

// What our RFC 2217 client sends, as a server sees it.
const TByteArray kOptionRequests = Bytes(
    {0xFF, 0xFB, 0x00, 0xFF, 0xFB, 0x03, 0xFF, 0xFB, 0x2C, 0xFF, 0xFD, 0x00, 0xFF, 0xFD, 0x03});
// 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, DTR off,
// RTS off, purge both buffers.
const TByteArray kComPortSettings =
    Bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x02, 0x08,
           0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x03, 0x01, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF,
           0xF0, 0xFF, 0xFA, 0x2C, 0x05, 0x01, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x05, 0x09, 0xFF, 0xF0,
           0xFF, 0xFA, 0x2C, 0x05, 0x0C, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x0C, 0x03, 0xFF, 0xF0});
// A server's agreement: DO COM-PORT-OPTION, WILL and DO BINARY and SGA.
const TByteArray kServerAgrees = Bytes(
    {0xFF, 0xFD, 0x2C, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03});
// Its replies to the line settings and the purge.
const TByteArray kServerReplies =
    Bytes({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C,
           0x66, 0x08, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x67, 0x01, 0xFF, 0xF0, 0xFF, 0xFA,
           0x2C, 0x68, 0x01, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x70, 0x03, 0xFF, 0xF0});

// A server on the loopback address whose answers the test scripts. It runs
// on the test's thread: the port's open lets the connection's events run.
class TScriptedServer {
 public:
  TScriptedServer() {
    EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      Client = FServer.nextPendingConnection();
      if (OnConnect) OnConnect();
      QObject::connect(Client, &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = Client->readAll();
        Received.insert(Received.end(), bytes.begin(), bytes.end());
        if (OnData) OnData();
      });
    });
  }
  QString Url(const char* scheme) const {
    return QString(scheme) + "://127.0.0.1:" + QString::number(FServer.serverPort());
  }
  void Send(const TByteArray& bytes) {
    Client->write(Q(bytes));
    Client->flush();
  }
  // True when the client has sent this sequence.
  bool Got(const TByteArray& bytes) const {
    return std::search(Received.begin(), Received.end(), bytes.begin(), bytes.end()) !=
           Received.end();
  }
  // An RFC 2217 server that agrees to everything and answers the settings
  // (after delayMs).
  void Agree(int delayMs = 0, TByteArray before = {}) {
    OnConnect = [this, before] { Send(Join({before, kServerAgrees})); };
    OnData = [this, delayMs] {
      if (Answered || !Got(kComPortSettings)) return;
      Answered = true;
      QTimer::singleShot(delayMs, [this] { Send(Join({FBeforeReplies, kServerReplies})); });
    };
  }
  void DataBeforeReplies(TByteArray bytes) { FBeforeReplies = std::move(bytes); }

  QTcpSocket* Client = nullptr;
  TByteArray Received;
  std::function<void()> OnConnect, OnData;
  bool Answered = false;

 private:
  QTcpServer FServer;
  TByteArray FBeforeReplies;
};

}  // namespace

TEST(NetworkPortName, TheFormsThatAreTakenAndThoseThatAreNot) {
  const struct {
    const char* name;
    bool valid;
    TNetworkPortName::TMode mode;
    const char* host;
    int port;
    const char* server;
  } cases[] = {
      {"socket://192.168.1.20:4001", true, TNetworkPortName::TMode::Raw, "192.168.1.20", 4001,
       "192.168.1.20:4001"},
      {"rfc2217://[::1]:2217", true, TNetworkPortName::TMode::Rfc2217, "::1", 2217, "[::1]:2217"},
      {"RFC2217://[fe80::1%eth0]:7000", true, TNetworkPortName::TMode::Rfc2217, "fe80::1%eth0",
       7000, "[fe80::1%eth0]:7000"},
      {"socket://moxa-3.lab.example:950", true, TNetworkPortName::TMode::Raw, "moxa-3.lab.example",
       950, "moxa-3.lab.example:950"},
      {"socket://host:65535", true, TNetworkPortName::TMode::Raw, "host", 65535, "host:65535"},
      {"socket://host", false, {}, "", 0, ""},
      {"socket://:4001", false, {}, "", 0, ""},
      {"socket://host:0", false, {}, "", 0, ""},
      {"socket://host:65536", false, {}, "", 0, ""},
      {"socket://host:40a", false, {}, "", 0, ""},
      {"socket://host:+40", false, {}, "", 0, ""},
      {"socket://::1:4001", false, {}, "", 0, ""},
      {"rfc2217://[::1:4001", false, {}, "", 0, ""},
      {"rfc2217://[not-v6]:4001", false, {}, "", 0, ""},
      {"rfc2217://[::1]4001", false, {}, "", 0, ""},
      {"socket://host:4001/path", false, {}, "", 0, ""},
      {"socket://user@host:4001", false, {}, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsNetworkPortName(c.name));
    QString error;
    const auto parsed = ParseNetworkPortName(c.name, &error);
    ASSERT_EQ(parsed.has_value(), c.valid) << error.toStdString();
    if (!c.valid) {
      EXPECT_TRUE(error.startsWith(QString(c.name) + " is no network port"));
      continue;
    }
    EXPECT_EQ(parsed->Mode, c.mode);
    EXPECT_EQ(parsed->Host, c.host);
    EXPECT_EQ(parsed->Port, c.port);
    EXPECT_EQ(parsed->Server(), c.server);
  }
  for (const char* serial : {"ttyUSB0", "COM3", "/dev/serial/by-id/usb-FTDI-if00", "socket:/x:1"})
    EXPECT_FALSE(IsNetworkPortName(serial)) << serial;
}

TEST(Telnet, EveryIacIsDoubledInDataAndSubnegotiations) {
  EXPECT_EQ(telnet::Escape(Bytes({0x01, 0xFF, 0xFF, 0x02})),
            Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}));
  EXPECT_EQ(telnet::Subnegotiation(44, Bytes({0x01, 0x00, 0x00, 0xFF, 0xFF})),
            Bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
}

// The server's stream cut at every place: the data and the events are the
// same whatever the cut.
TEST(Telnet, TheDecoderTakesAStreamCutAnywhere) {
  const TByteArray stream = Bytes({0x41, 0xFF, 0xFF, 0x42, 0xFF, 0xFB, 0x01, 0x0D, 0x00, 0xFF, 0xFA,
                                   0x2C, 0x65, 0x00, 0xFF, 0xFF, 0x25, 0x80, 0xFF, 0xF0, 0xFF, 0xF1,
                                   0x43, 0xFF, 0xFA, 0x2C, 0x6B, 0x00, 0xFF, 0xFD, 0x18, 0x44});
  const TByteArray data = Bytes({0x41, 0xFF, 0x42, 0x0D, 0x00, 0x43, 0x44});
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    TTelnetDecoder decoder;
    std::vector<TTelnetEvent> events;
    TByteArray got = decoder.Feed(TByteArray(stream.begin(), stream.begin() + cut), events);
    const TByteArray rest = decoder.Feed(TByteArray(stream.begin() + cut, stream.end()), events);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, data);
    // WILL ECHO; the baud reply with its doubled 0xFF; a subnegotiation cut
    // short by DO (it ends there, and the DO counts).
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Verb, telnet::kWill);
    EXPECT_EQ(events[0].Option, 1);
    EXPECT_EQ(events[1].Verb, telnet::kSb);
    EXPECT_EQ(events[1].Option, 44);
    EXPECT_EQ(events[1].Payload, Bytes({0x65, 0x00, 0xFF, 0x25, 0x80}));
    EXPECT_EQ(events[2].Payload, Bytes({0x6B, 0x00}));
    EXPECT_EQ(events[3].Verb, telnet::kDo);
    EXPECT_EQ(events[3].Option, 0x18);
  }
}

// What the client answers: an option it takes is agreed once, anything else
// refused, an answer to its own request or a repeat is not answered, so two
// sides never loop.
TEST(Telnet, OptionsAreAgreedOnceAndTheRestRefused) {
  TTelnetOptions options({0, 3, 44}, {0, 3});
  EXPECT_EQ(options.Requests(), kOptionRequests);
  const struct {
    std::uint8_t verb, option;
    TByteArray answer;
  } steps[] = {
      {telnet::kDo, 44, {}},                       // the answer to our WILL
      {telnet::kDo, 44, {}},                       // said again: nothing
      {telnet::kWill, 0, {}},                      // the answer to our DO
      {telnet::kWill, 1, Bytes({0xFF, 0xFE, 1})},  // ECHO: we don't
      {telnet::kWill, 1, Bytes({0xFF, 0xFE, 1})},  // asked again, refused again (no state change)
      {telnet::kWont, 1, {}},                      // off already
      {telnet::kDo, 24, Bytes({0xFF, 0xFC, 24})},  // terminal type: we won't
      {telnet::kDont, 24, {}},
      {telnet::kWont, 3, {}},                      // the server won't suppress go-ahead
      {telnet::kWill, 3, Bytes({0xFF, 0xFD, 3})},  // ... then offers it after all: agreed
      {telnet::kWont, 0, Bytes({0xFF, 0xFE, 0})},  // turns binary off: acknowledged
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.verb) + " " + std::to_string(s.option));
    EXPECT_EQ(options.Answer({s.verb, s.option, {}}), s.answer);
  }
  EXPECT_TRUE(options.OursOn(44));
  EXPECT_FALSE(options.TheirsOn(0));
  EXPECT_TRUE(options.Refused(0));
  EXPECT_FALSE(options.Refused(44));
}

TEST(NetworkSerialPort, TheExtraWaitIsTheRoundTripWithinItsBounds) {
  const struct {
    qint64 roundTrip;
    std::uint32_t extra;
  } cases[] = {{0, 50}, {12, 50}, {50, 50}, {51, 51}, {800, 800}, {5000, 5000}, {90000, 5000}};
  for (const auto& c : cases)
    EXPECT_EQ(TNetworkSerialPort::ExtraWaitFor(c.roundTrip), c.extra) << c.roundTrip;
}

// The negotiation byte for byte: binary both ways, suppress-go-ahead, the COM
// port option, then the line, DTR and RTS off and the purge; options the
// client does not support refused once; data before the purge's reply
// dropped; 0xFF doubled both ways.
TEST(NetworkSerialPort, Rfc2217NegotiatesTheLineAndEscapesIac) {
  TScriptedServer server;
  // Also offered: echo and terminal type (refused), binary once more (on
  // already: no answer).
  server.Agree(0, Bytes({0xFF, 0xFB, 0x01, 0xFF, 0xFD, 0x18, 0xFF, 0xFD, 0x00}));
  server.DataBeforeReplies(Bytes({0x55, 0x66}));
  TNetworkSerialPort port;
  port.SetPortName(server.Url("rfc2217"));
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(server.Received,
            Join({kOptionRequests, Bytes({0xFF, 0xFE, 0x01, 0xFF, 0xFC, 0x18}), kComPortSettings}));
  EXPECT_EQ(port.ExtraAnswerWaitMs(), 50u);  // the loopback's round trip is below the floor

  TReceived received(port);
  const std::size_t before = server.Received.size();
  ASSERT_TRUE(port.Write(Bytes({0x02, 0xFF, 0x00})));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() >= before + 4; }));
  EXPECT_EQ(TByteArray(server.Received.begin() + static_cast<long>(before), server.Received.end()),
            Bytes({0x02, 0xFF, 0xFF, 0x00}));
  // A packet whose body holds 0xFF arrives whole, the 0xFF once.
  server.Send(Bytes({0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xFF, 0xFF, 0x7E}));
  ASSERT_TRUE(received.Wait());
  EXPECT_EQ(
      received.Buffers,  // nothing of the bytes before the purge
      std::vector<TByteArray>{Bytes({0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xFF, 0x7E})});
}

TEST(NetworkSerialPort, RawTcpPassesTheBytesAsTheyAre) {
  TScriptedServer server;
  TNetworkSerialPort port;
  port.SetPortName(server.Url("socket"));
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Client != nullptr; }));
  TReceived received(port);
  ASSERT_TRUE(port.Write(Bytes({0xFF, 0xFB, 0x2C})));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received.size() >= 3; }));
  EXPECT_EQ(server.Received, Bytes({0xFF, 0xFB, 0x2C}));  // no Telnet at all
  server.Send(Bytes({0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xFF, 0xFF}));
  ASSERT_TRUE(received.Wait());
  EXPECT_EQ(received.Buffers[0],
            Bytes({0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0xFF, 0xFF}));
  EXPECT_GE(port.ExtraAnswerWaitMs(), 50u);
}

// A slow server's round trip becomes the extra wait.
TEST(NetworkSerialPort, TheRoundTripOfTheNegotiationIsMeasured) {
  TScriptedServer server;
  server.Agree(300);
  TNetworkSerialPort port;
  port.SetPortName(server.Url("rfc2217"));
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  EXPECT_GE(port.RoundTripMs(), 300);
  EXPECT_EQ(port.ExtraAnswerWaitMs(), static_cast<std::uint32_t>(port.RoundTripMs()));
}

// Every way an open fails says so, naming the server; none waits longer
// than its time-out.
TEST(NetworkSerialPort, AnOpenThatFailsNamesTheServerAndTheReason) {
  const quint16 closed = [] {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
  }();
  const struct {
    const char* what;
    std::function<void(TScriptedServer&)> script;  // none: no server there
    QString url;                                   // empty: the scripted server's
    const char* error;
  } cases[] = {
      {"refused", nullptr, "rfc2217://127.0.0.1:" + QString::number(closed),
       "the server 127.0.0.1:%1 refused the connection"},
      {"unknown name", nullptr, "socket://nonexistent.invalid:4001",
       "the server name nonexistent.invalid cannot be found"},
      {"never answers", [](TScriptedServer&) {}, "",
       "the server 127.0.0.1:%1 did not finish the RFC 2217 negotiation within 0.3 s"},
      {"closes", [](TScriptedServer& s) { s.OnConnect = [&s] { s.Client->close(); }; }, "",
       "the server 127.0.0.1:%1 closed the connection during the RFC 2217 negotiation"},
      {"no COM port control",
       [](TScriptedServer& s) {
         s.OnConnect = [&s] {
           s.Send(Bytes({0xFF, 0xFE, 0x2C, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00}));
         };
       },
       "", "the server 127.0.0.1:%1 offers no COM port control (RFC 2217)"},
      {"no binary",
       [](TScriptedServer& s) {
         s.OnConnect = [&s] { s.Send(Bytes({0xFF, 0xFD, 0x2C, 0xFF, 0xFC, 0x00})); };
       },
       "", "the server 127.0.0.1:%1 refuses binary transmission"},
      {"another speed",
       [](TScriptedServer& s) {
         s.OnConnect = [&s] { s.Send(kServerAgrees); };
         s.OnData = [&s] {
           if (!s.Answered && s.Got(kComPortSettings)) {
             s.Answered = true;
             s.Send(Bytes({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x4B, 0x00, 0xFF, 0xF0}));
           }
         };
       },
       "", "the server 127.0.0.1:%1 set 19200 baud where 9600 was asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptedServer server;
    if (c.script) c.script(server);
    const QString url = c.url.isEmpty() ? server.Url("rfc2217") : c.url;
    TNetworkSerialPort port;
    // Only the silent server waits the time-out out; the others must be
    // told apart before it, however slowly the system reports a close.
    port.NegotiationTimeoutMs = std::string(c.what) == "never answers" ? 300 : 3000;
    port.SetPortName(url);
    QElapsedTimer time;
    time.start();
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    const quint16 number = ParseNetworkPortName(url)->Port;
    EXPECT_EQ(port.ErrorString(), QString(c.error).replace("%1", QString::number(number)));
    EXPECT_LT(time.elapsed(), TNetworkSerialPort::kConnectTimeoutMs);
  }
}

// A server that goes after the open ends the port like a pulled adapter: it
// is closed and says why.
TEST(NetworkSerialPort, AServerThatGoesClosesThePortAndSaysWhy) {
  for (const char* scheme : {"socket", "rfc2217"}) {
    SCOPED_TRACE(scheme);
    TScriptedServer server;
    server.Agree();
    TNetworkSerialPort port;
    port.SetPortName(server.Url(scheme));
    ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Client != nullptr; }));
    QSignalSpy failed(&port, &TSerialPort::ErrorOccurred);
    server.Client->close();
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Write(Bytes({0x01})));
    EXPECT_EQ(failed.at(0).at(0).toString(),
              "the server " + ParseNetworkPortName(server.Url(scheme))->Server() +
                  " closed the connection");
  }
}

namespace {

class TNetworkFakePort : public TFakePort {
 public:
  std::uint32_t ExtraAnswerWaitMs() const override { return Extra; }
  std::uint32_t Extra = 0;
};

}  // namespace

// The session waits the port's extra time on top of its answer time-out: an
// answer the network delayed by less is taken, a lost one still ends the
// wait that much later and no more.
TEST(NetworkSerialPort, TheSessionAddsThePortsExtraWaitToItsAnswerTimeout) {
  const struct {
    std::uint32_t extra, answerAfter;
    bool answered;
  } cases[] = {{0, 900, true}, {0, 1100, false}, {300, 1250, true}, {300, 1350, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.extra) + " " + std::to_string(c.answerAfter));
    TNetworkFakePort port;
    port.Extra = c.extra;
    TFakePump pump(port);
    TFakeOwner owner;
    TDeviceSession session(port, pump, nullptr, &owner);
    ASSERT_TRUE(session.Connect());
    session.SetAnswerTimeoutMs(1000);
    const std::uint32_t start = pump.Now;
    bool sent = false;
    pump.OnTurn = [&] {
      if (!sent && pump.Now - start >= c.answerAfter) {
        sent = true;
        port.Pending.push_back(Packet("F1", 1, 1, {{"000", "VX8"}}));
      }
    };
    TDeviceIdentity identity;
    EXPECT_EQ(session.Status(identity), c.answered);
    if (!c.answered) {
      EXPECT_EQ(pump.Now - start, 1000 + c.extra);
    }
  }
}

// The port whose kind follows its name: a device server's URL puts a network
// port in, any other name the system's serial port; an open port renamed is
// open again under the new name.
TEST(AnySerialPort, TheKindFollowsTheName) {
  for (const auto& [name, network] :
       std::vector<std::pair<QString, bool>>{{"ttyUSB0", false},
                                             {"socket://10.0.0.7:4001", true},
                                             {"rfc2217://[::1]:2217", true},
                                             {"/dev/serial/by-id/usb-FTDI", false}}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(qobject_cast<TNetworkSerialPort*>(CreateSerialPort(name).get()) != nullptr, network);
    TAnySerialPort port;
    port.SetPortName(name);
    EXPECT_EQ(port.PortName(), name);
    EXPECT_EQ(qobject_cast<TNetworkSerialPort*>(&port.Inner()) != nullptr, network);
  }

  TScriptedServer first, second;
  first.Agree();
  second.Agree();
  TAnySerialPort port;
  TLineSettings settings;
  settings.BaudRate = 9600;
  port.SetLineSettings(settings);
  port.SetPortName(first.Url("rfc2217"));
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  EXPECT_EQ(port.ExtraAnswerWaitMs(), 50u);
  QSignalSpy failed(&port, &TSerialPort::ErrorOccurred);
  port.SetPortName(second.Url("socket"));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.Client != nullptr; }));
  // The inner port's signals are the port's own.
  second.Client->close();
  ASSERT_TRUE(failed.wait(5000));
  EXPECT_FALSE(port.IsOpen());
  // Renamed while open to a serial port that is not there: it says so.
  port.SetPortName(first.Url("socket"));
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  port.SetPortName("/nonexistent/ttyVX8");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(failed.size(), 2);
}

namespace {

class TNoPorts : public TPortLister {
 public:
  std::optional<QStringList> ListPorts() override { return QStringList{"ttyS0", "ttyUSB0"}; }
};

}  // namespace

// A device server's URL typed into the port field takes effect, is kept in
// the preferences as typed (slashes, colons, brackets) and shown again at the
// next start, also when the system's port list changes.
TEST(ComportSettings, ATypedUrlIsTakenAndRememberedIntact) {
  QTemporaryDir dir;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  TNoPorts lister;
  for (const QString url : {"socket://192.168.1.20:4001", "rfc2217://[fe80::1%eth0]:2217",
                            "rfc2217://moxa-3.lab.example:950"}) {
    SCOPED_TRACE(url.toStdString());
    TFakePort port;
    {
      TComportSettingsFra frame;
      frame.SetPortLister(&lister);
      frame.SetComPort(&port);
      frame.show();
      QLineEdit* field = frame.ComportPortCmb->lineEdit();
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, url);
      QTest::keyClick(field, Qt::Key_Return);
      EXPECT_EQ(port.Name, url);
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey("Software\\VX8config\\MainComport", false));
      EXPECT_EQ(registry.ReadString("Port"), url.toStdString());
      frame.RefreshPortList({"ttyS0"});
      EXPECT_EQ(frame.ComportPortCmb->currentText(), url);
    }
    TFakePort next;
    EXPECT_TRUE(LoadPortName(next, "MainComport"));
    EXPECT_EQ(next.Name, url);
    TComportSettingsFra frame;
    frame.SetPortLister(&lister);
    frame.SetComPort(&next);
    EXPECT_EQ(frame.ComportPortCmb->currentText(), url);
  }
  qputenv("XDG_CONFIG_HOME", saved);
}
