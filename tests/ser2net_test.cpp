// The device through a real serial device server: ser2net bridges the
// simulated device's pseudo-terminal to a port of the loopback address, raw
// (socket://) or with RFC 2217 (rfc2217://). vx8cli runs as a separate
// process; the session also runs in the test on the port a name calls for.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <map>

#include "link/DeviceSession.h"
#include "platform/AnySerialPort.h"
#include "platform/EventPump.h"
#include "platform/NetworkSerialPort.h"
#include "support/FakeLink.h"
#include "support/Ser2net.h"
#include "support/SimOnPty.h"

namespace {

constexpr int kDeadlineMs = 60000;

struct TRun {
  int Exit = -1;
  QString Out, Err;
  qint64 Ms = 0;
};

TRun Cli(const QStringList& args) {
  QElapsedTimer time;
  time.start();
  QProcess process;
  process.start(VX8CLI_PATH, args);
  EXPECT_TRUE(process.waitForFinished(kDeadlineMs));
  return {process.exitCode(), QString::fromLatin1(process.readAllStandardOutput()),
          QString::fromLatin1(process.readAllStandardError()), time.elapsed()};
}

QByteArray ReadFile(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer time;
  time.start();
  while (!condition() && time.elapsed() < kDeadlineMs) QThread::msleep(10);
  return condition();
}

// A firmware image as the session uploads it, packet by packet.
class TImage : public TFirmwareSource {
 public:
  TImage(std::vector<TByteArray> packets, std::string version)
      : FPackets(std::move(packets)), FVersion(std::move(version)) {}
  int Count() const override { return static_cast<int>(FPackets.size()); }
  const std::string& Version() const override { return FVersion; }
  TByteArray GetPacket(int index) const override {
    return FPackets.at(static_cast<std::size_t>(index));
  }

 private:
  std::vector<TByteArray> FPackets;
  std::string FVersion;
};

const char* ModeName(TSer2net::TMode mode) {
  return mode == TSer2net::TMode::Raw ? "socket" : "rfc2217";
}

class Ser2netTest : public ::testing::TestWithParam<TSer2net::TMode> {
 protected:
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  // The device on a line of its own, served in the test's mode.
  QString Serve(const QString& link) { return Server.Serve(File(link), GetParam()); }

  QTemporaryDir FDir;
  TSer2net Server{FDir.path()};
};

}  // namespace

// Every vx8cli command through the server: status, read, write, restore and
// a firmware upload, each as it is on a cable.
TEST_P(Ser2netTest, EveryCommandWorksThroughTheServer) {
  TSimOnPty sim(File("ttyVX8"));
  sim.Start();
  const QString url = Serve("ttyVX8");
  Server.Start();
  const auto port = [&](QStringList args) { return args << "--port" << url; };

  const TRun status = Cli(port({"status"}));
  ASSERT_EQ(status.Exit, 0) << status.Err.toStdString();
  EXPECT_TRUE(status.Out.contains("VX8-004711")) << status.Out.toStdString();

  const TRun read = Cli(port({"read", "--out", File("a.qst")}));
  ASSERT_EQ(read.Exit, 0) << read.Err.toStdString();
  EXPECT_TRUE(ReadFile(File("a.qst")).contains("100VX8 object"));

  const TRun write = Cli(port({"write", File("a.qst"), "--set", "100=Bakery, Main St"}));
  ASSERT_EQ(write.Exit, 0) << write.Err.toStdString();
  EXPECT_EQ(sim.Device->Settings().at("100"), "Bakery, Main St");

  const TRun restore = Cli(port({"restore"}));
  ASSERT_EQ(restore.Exit, 0) << restore.Err.toStdString();
  EXPECT_EQ(sim.Device->Settings().at("100"), "VX8 object");

  ASSERT_TRUE(WriteFile(File("v.prg"), QByteArray::fromStdString(MakeTestFirmware(4, "02.06"))));
  const TRun flash = Cli(port({"flash", File("v.prg")}));
  ASSERT_EQ(flash.Exit, 0) << flash.Err.toStdString();
  EXPECT_EQ(sim.Device->Version(), "2.06");
}

// A firmware image full of 0xFF (Telnet's IAC, doubled on the way in RFC 2217
// mode), and one packet of every byte value, reach the device as they were,
// through the session on the port the name calls for.
TEST_P(Ser2netTest, AFirmwareImageFullOfIacArrivesIntact) {
  TSimOnPty sim(File("ttyVX8"));
  sim.Start();
  const QString url = Serve("ttyVX8");
  Server.Start();
  std::vector<TByteArray> packets(3, TByteArray(520, 0xFF));
  TByteArray every(520);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i + 3);
  packets.push_back(every);
  // The last packet is a real one, so the device knows the upload is whole
  // and takes the version.
  TPacket last;
  last.PacketCount = last.PacketNumber = 5;
  last.Command = "PRG";
  last.Data = {{"000", std::string(502, 'A')}};
  packets.push_back(SharedPacketParser().Encode(last, ""));
  const TImage image(packets, "0206");

  TAnySerialPort port;
  port.SetPortName(url);
  TQtEventPump pump;
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  ASSERT_TRUE(session.Connect()) << port.ErrorString().toStdString();
  TDeviceIdentity identity;
  ASSERT_TRUE(session.Status(identity));
  ASSERT_TRUE(session.Upload("375100", image, nullptr)) << session.ResultKey();
  session.Disconnect();
  sim.Stop();
  TByteArray sent;
  for (const TByteArray& p : packets) sent.insert(sent.end(), p.begin(), p.end());
  EXPECT_EQ(sim.Device->FirmwareBytes(), sent);
}

// ser2net killed while the groups are written: the command ends at once, as
// on a pulled adapter, with the no-port status and the server named.
TEST_P(Ser2netTest, AServerKilledDuringAWriteEndsTheCommandLikeAPulledAdapter) {
  TSimOnPty sim(File("ttyVX8"));
  TPtyHostOptions slow;
  slow.DelayMs = 300;
  sim.Start({}, {}, slow);
  const QString url = Serve("ttyVX8");
  Server.Start();
  ASSERT_TRUE(WriteFile(File("t.qst"), "100Shop\r\n\r\n300Door\r\n\r\n400Closed\r\n\r\n"));
  QProcess cli;
  cli.start(VX8CLI_PATH, {"write", File("t.qst"), "--port", url});
  // The status and the first group are in: the second is on its way.
  ASSERT_TRUE(WaitUntil([&] { return sim.Requests >= 3; }));
  Server.Kill();
  QElapsedTimer time;
  time.start();
  ASSERT_TRUE(cli.waitForFinished(kDeadlineMs));
  EXPECT_LT(time.elapsed(), 3000);  // not an answer time-out
  const QString err = QString::fromLatin1(cli.readAllStandardError());
  EXPECT_EQ(cli.exitCode(), 3) << err.toStdString();
  EXPECT_TRUE(err.contains("the server " + url.mid(url.indexOf("//") + 2))) << err.toStdString();
}

// A server that takes the connection and then says nothing: in RFC 2217 mode
// the open gives up after the negotiation's time-out (no port); a raw
// connection has nothing to ask the server, so it is a device that does not
// answer.
TEST_P(Ser2netTest, AServerThatAcceptsAndNeverAnswers) {
  QTcpServer silent;  // the system takes connections for it; it never reads
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const QString url =
      QString(ModeName(GetParam())) + "://127.0.0.1:" + QString::number(silent.serverPort());
  const TRun run = Cli({"status", "--port", url, "--timeout", "800"});
  if (GetParam() == TSer2net::TMode::Rfc2217) {
    EXPECT_EQ(run.Exit, 3) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("did not finish the RFC 2217 negotiation within 5 s"))
        << run.Err.toStdString();
    EXPECT_LT(run.Ms, TNetworkSerialPort::kNegotiationTimeoutMs + 3000);
  } else {
    EXPECT_EQ(run.Exit, 4) << run.Err.toStdString();
    EXPECT_LT(run.Ms, 800 + 3000);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Ser2netTest,
                         ::testing::Values(TSer2net::TMode::Raw, TSer2net::TMode::Rfc2217),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// A server that refuses, one that does not exist and a name that is no URL.
TEST(Ser2net, AServerThatCannotBeReachedIsNamed) {
  const quint16 free = TSer2net::FreePort();
  const struct {
    QString url;
    int exit;
    QString error;
  } cases[] = {
      {"rfc2217://127.0.0.1:" + QString::number(free), 3,
       "the server 127.0.0.1:" + QString::number(free) + " refused the connection"},
      {"socket://nonexistent.invalid:4001", 3,
       "the server name nonexistent.invalid cannot be found"},
      {"socket://[::1]", 2, "socket://[::1] is no network port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const TRun run = Cli({"status", "--port", c.url});
    EXPECT_EQ(run.Exit, c.exit);
    EXPECT_TRUE(run.Err.contains(c.error)) << run.Err.toStdString();
  }
}

namespace {

class TStation {
 public:
  explicit TStation(const QStringList& args) {
    FProcess.start(VX8CLI_PATH, QStringList{"provision"} << args);
    EXPECT_TRUE(FProcess.waitForStarted());
  }
  ~TStation() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }
  int Finish() {
    const bool ended = FProcess.waitForFinished(kDeadlineMs);
    Out = FProcess.readAllStandardOutput();
    EXPECT_TRUE(ended) << Out.toStdString();
    return ended ? FProcess.exitCode() : -1;
  }
  QByteArray Out;

 private:
  QProcess FProcess;
};

class Ser2netStationTest : public ::testing::Test {
 protected:
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  void SetUp() override { ASSERT_TRUE(WriteFile(File("template.qst"), "100Template\r\n\r\n")); }
  void WriteUnits(int rows) {
    QByteArray units = "010\n";
    for (int i = 1; i <= rows; ++i) units += QByteArray::number(1000 + i) + "\n";
    ASSERT_TRUE(WriteFile(File("units.csv"), units));
  }
  QStringList Args(const QStringList& ports) const {
    QStringList args{"--template", File("template.qst"), "--units",   File("units.csv"),
                     "--record",   File("record.csv"),   "--timeout", "800"};
    for (const QString& port : ports) args << "--port" << port;
    return args;
  }
  TSimConfig Unit(const char* serial) const {
    TSimConfig config;
    config.Serial = serial;
    return config;
  }
  bool Recorded(const char* serial) const {
    return ReadFile(File("record.csv")).contains(QByteArray(",") + serial + ",");
  }

  QTemporaryDir FDir;
  TSer2net Server{FDir.path()};
};

}  // namespace

// Two local ports and two on the server (one raw, one RFC 2217) in one
// station: each unit gets its row.
TEST_F(Ser2netStationTest, LocalAndNetworkPortsMixInOneStation) {
  WriteUnits(4);
  std::map<QString, std::unique_ptr<TSimOnPty>> sims;
  const char* serials[] = {"VX8-LOCAL1", "VX8-LOCAL2", "VX8-RAW", "VX8-RFC"};
  QStringList ports;
  for (int i = 0; i < 4; ++i) {
    const QString link = File("tty" + QString::number(i));
    sims[link] = std::make_unique<TSimOnPty>(link);
    sims[link]->Start(Unit(serials[i]));
    if (i < 2)
      ports << link;
    else
      ports << Server.Serve(link, i == 2 ? TSer2net::TMode::Raw : TSer2net::TMode::Rfc2217);
  }
  Server.Start();
  TStation station(Args(ports));
  EXPECT_EQ(station.Finish(), 0) << station.Out.toStdString();
  for (const char* serial : serials) {
    EXPECT_TRUE(Recorded(serial)) << serial;
    EXPECT_TRUE(ReadFile(File("record.csv")).contains(QByteArray(serial) + ",VX8"));
  }
  int ok = 0;
  for (const QByteArray& line : ReadFile(File("record.csv")).split('\n'))
    ok += line.endsWith(",ok");
  EXPECT_EQ(ok, 4) << ReadFile(File("record.csv")).toStdString();
}

// The server goes (killed) while the station waits for the next unit: the
// station waits for that port again, as for a pulled adapter, and takes the
// next unit once the server is back.
TEST_F(Ser2netStationTest, TheStationWaitsForAServerThatWentAndCameBack) {
  WriteUnits(2);
  const QString link = File("ttyA");
  TSimOnPty sim(link);
  sim.Start(Unit("VX8-FIRST"));
  const QString url = Server.Serve(link, TSer2net::TMode::Rfc2217);
  Server.Start();
  TStation station(Args({url}));
  ASSERT_TRUE(WaitUntil([&] { return Recorded("VX8-FIRST"); }));
  Server.Kill();
  sim.Stop();
  sim.Start(Unit("VX8-SECOND"));
  Server.Start();
  EXPECT_EQ(station.Finish(), 0) << station.Out.toStdString();
  EXPECT_TRUE(Recorded("VX8-SECOND")) << ReadFile(File("record.csv")).toStdString();
}
