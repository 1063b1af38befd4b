// The simulated device on a real pseudo-terminal, driven through the real
// serial port class and the link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "firmware/Q_Firmware.h"
#include "platform/QtSerialPort.h"
#include "sim/PtyHost.h"
#include "sim/SimState.h"
#include "support/FakeLink.h"

namespace {

// Records the last range maximum and position an upload reports, so a test can check that every
// packet was counted; -1 means the call never came.
class TProgress : public TProgressIndicator {
 public:
  void SetRange(int, int maximum) override { Maximum = maximum; }
  void SetPosition(int position) override { Position = position; }
  int Maximum = -1, Position = -1;
};

// Merges the data items of all packets into one map keyed by item code, so a test can look up an
// item without knowing which packet carried it; when a code repeats, the later packet's value
// wins.
std::map<std::string, std::string> Items(const std::vector<TPacket>& packets) {
  std::map<std::string, std::string> items;
  for (const TPacket& p : packets)
    for (const TPacketData& d : p.Data) items[d.Code] = d.Value;
  return items;
}

// Runs a simulated device behind a pseudo-terminal on a background thread and talks to it through
// the real serial port and link; Delivered collects every packet the link hands back.
class SimTest : public ::testing::Test {
 protected:
  // Builds a fresh device, serves it on a path inside the temporary folder, then opens the port on
  // that path. To restart within one test, call TearDown, close the port and clear FStop first, as
  // the looping tests do.
  void StartSim(TSimConfig config = {}, std::vector<std::pair<int, TSimFault>> faults = {},
                TPtyHostOptions options = {}) {
    FDevice = std::make_unique<TSimDevice>(config);
    // Fault numbers are request numbers counted from 1, so {1, fault} hits the first command the
    // link sends.
    for (const auto& [n, fault] : faults) FDevice->AddFault(n, fault);
    options.LinkPath = (FDir.path() + "/vx8").toStdString();
    FHost = std::make_unique<TPtyHost>(*FDevice, options);
    // A fatal assertion here only returns from StartSim, so the port is never opened when the host
    // fails to start.
    ASSERT_TRUE(FHost->Start()) << FHost->Error();
    // The loop is stopped by TearDown, which sets FStop and joins this thread.
    FThread = std::thread([this] { FHost->Run(FStop); });
    Port.SetPortName(FDir.path() + "/vx8");
    Connect();
  }
  // Opening the port is not enough: the link must also be marked connected again after an abort
  // handler has cleared it.
  void Connect() {
    ASSERT_TRUE(Port.Open()) << Port.ErrorString().toStdString();
    Link.SetConnected(true);
  }
  // Tests also call this by hand between rounds; the joinable check covers a call made before any
  // thread started and the final call gtest makes.
  void TearDown() override {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  // Lets late bytes of a fault arrive and be framed before the next command.
  void Settle(int ms = 700) {
    // Turns the Qt event loop while waiting, so the port's received-data signals are delivered and
    // framed instead of piling up.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
  }
  // Delivered is cleared first so the checks see only this read's packets; the read uses whatever
  // Code holds now.
  bool Read(bool restore = false) {
    Delivered.clear();
    return Link.ReadSettings(Code, restore);
  }

  QTemporaryDir FDir;
  std::unique_ptr<TSimDevice> FDevice;
  std::unique_ptr<TPtyHost> FHost;
  std::thread FThread;
  std::atomic<bool> FStop{false};

  TQtSerialPort Port;
  TQtEventPump Pump;
  TFakeOwner Owner;
  std::vector<TPacket> Delivered;
  // The link is built from members declared above it, which C++ initializes in declaration order,
  // so Port, Pump, Owner and Delivered must stay declared before it.
  TDataCommunication Link{&Port, [this](const TPacket& p) { Delivered.push_back(p); }, &Owner,
                          &Pump};
  // The access code is item 012 followed by "00": the default 012 "3751" gives "375100", and
  // writing 012 "9876" makes "987600" the code.
  std::string Code = "375100";
};

}  // namespace

// Each round restarts the device as another generation on the same fixture, so the port is closed
// and FStop cleared before StartSim.
TEST_F(SimTest, StatusAndFullReadOfEachGeneration) {
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    TearDown();
    Port.Close();
    FStop = false;
    TSimConfig config;
    config.Generation = generation;
    StartSim(config);

    Delivered.clear();
    ASSERT_TRUE(Link.GetStatus()) << Link.ResultKey();
    ASSERT_EQ(Delivered.size(), 1u);
    const auto status = Items(Delivered);
    EXPECT_EQ(status.at("002"), generation == 1 ? "Ver: 1.07" : "Ver: 2.05");
    EXPECT_EQ(status.at("001"), "VX8-004711");

    ASSERT_TRUE(Read()) << Link.ResultKey();
    // A full read ends with an F3 packet whose first item is 600, then a last packet whose first
    // item is 800.
    ASSERT_GE(Delivered.size(), 4u);
    EXPECT_EQ(Delivered.front().Command, "F1");
    EXPECT_EQ(Delivered[Delivered.size() - 2].Command, "F3");
    EXPECT_EQ(Delivered[Delivered.size() - 2].Data.front().Code, "600");
    EXPECT_EQ(Delivered.back().Data.front().Code, "800");
    const auto items = Items(Delivered);
    EXPECT_EQ(items.at("012"), "3751");
    const char* const common[] = {"010", "011", "013", "016", "025", "026", "090",
                                  "093", "100", "300", "305", "400", "405"};
    for (const char* code : common) EXPECT_TRUE(items.count(code)) << code;
    const char* const own[] = {"027", "098", "306", "356", "455"};
    // These codes exist only in generation 2, and 097 exists only in generation 1.
    for (const char* code : own) EXPECT_EQ(items.count(code), generation == 2 ? 1u : 0u) << code;
    EXPECT_EQ(items.count("097"), generation == 1 ? 1u : 0u);
    EXPECT_EQ(Link.Status(), Idle);
  }
}

TEST_F(SimTest, WriteReadBackAndRestore) {
  StartSim();
  // Code 777 is not among the defaults; reading it back shows the device keeps items it does not
  // know.
  ASSERT_TRUE(Link.WriteSettingsPacket(Code, {{"100", "Bakery Main St"}, {"777", "extra"}}, 2, 4))
      << Link.ResultKey();
  ASSERT_TRUE(Read());
  EXPECT_EQ(Items(Delivered).at("100"), "Bakery Main St");
  EXPECT_EQ(Items(Delivered).at("777"), "extra");

  // A new access code counts from the next command on.
  ASSERT_TRUE(Link.WriteSettingsPacket(Code, {{"010", "1234"}, {"012", "9876"}}, 1, 4));
  ASSERT_TRUE(Link.WriteSettingsPacket(Code, {{"300", "Burglary"}}, 3, 4));
  // The read still uses the old code, so once 9876 is in force it is refused with
  // ErrorWrongPassword.
  EXPECT_FALSE(Read());
  EXPECT_EQ(Link.ResultKey(), "ErrorWrongPassword");
  Code = "987600";
  ASSERT_TRUE(Read());
  EXPECT_EQ(Items(Delivered).at("300"), "Burglary");

  // A restore read brings back the defaults: the account name, the old 012, and no 777.
  ASSERT_TRUE(Read(true));  // restore
  const auto items = Items(Delivered);
  EXPECT_EQ(items.at("100"), "VX8 object");
  EXPECT_EQ(items.at("012"), "3751");
  EXPECT_EQ(items.count("777"), 0u);
}

TEST_F(SimTest, FirmwareUpload) {
  StartSim();
  const QString file = FDir.path() + "/test.prg";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Six packets for version 02.06; the status afterwards must show "Ver: 2.06".
    f.write(QByteArray::fromStdString(MakeTestFirmware(6, "02.06")));
  }
  TFirmware firmware;
  ASSERT_TRUE(firmware.LoadFromFile(file.toStdString()));
  ASSERT_EQ(firmware.Count(), 6);
  TProgress progress;
  ASSERT_TRUE(Link.UploadFirmware(Code, firmware, &progress)) << Link.ResultKey();
  // An empty result key is what a successful upload leaves.
  EXPECT_EQ(Link.ResultKey(), "");
  EXPECT_EQ(progress.Maximum, 6);
  EXPECT_EQ(progress.Position, 6);

  Delivered.clear();
  ASSERT_TRUE(Link.GetStatus());
  EXPECT_EQ(Items(Delivered).at("002"), "Ver: 2.06");
  // The same version again: nothing to do.
  ASSERT_TRUE(Link.UploadFirmware(Code, firmware, &progress));
  // A second upload of the version the device already runs succeeds without sending packets, and
  // reports VersionOK instead.
  EXPECT_EQ(Link.ResultKey(), "VersionOK");
}

TEST_F(SimTest, InjectedFaults) {
  // Requests are counted from 1: each case's fault hits its first command.
  struct Case {
    const char* what;
    TSimFault fault;
    bool read;  // else status
    std::string key;
  };
  const Case cases[] = {
      {"split", TSimFault::Split, false, "before"},
      {"garbage", TSimFault::Garbage, false, "before"},
      {"crc", TSimFault::Crc, true, "ErrorCRC"},
      {"wrong", TSimFault::Wrong, true, "ErrorWrongPassword"},
      {"abort", TSimFault::Abort, true, "Idle"},
      {"silent", TSimFault::Silent, false, "ErrorNoResponse"},
  };
  // A short answer timeout keeps the silent case from stalling the test.
  Link.SetAnswerTimeoutMs(1500);
  // Only the abort case should call this; it drops the link and the port, which the loop later
  // reopens, so Aborts must end at 1.
  Owner.OnAbort = [this] {
    Link.SetConnected(false);
    Port.Close();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    Port.Close();
    FStop = false;
    StartSim({}, {{1, c.fault}});
    // Presetting the key shows which faults leave it untouched: the split and garbage cases expect
    // "before" to survive.
    TLinkTestPeer::SetResultKey(Link, "before");
    EXPECT_FALSE(c.read ? Read() : Link.GetStatus());
    EXPECT_EQ(Link.ResultKey(), c.key);
    EXPECT_EQ(Link.Status(), Idle);
    // After the late bytes of the fault have drained, a plain read must succeed, so no fault
    // leaves anything behind for the next command.
    Settle();
    if (!Port.IsOpen()) Connect();
    EXPECT_TRUE(Read()) << Link.ResultKey();
  }
  EXPECT_EQ(Owner.Aborts, 1);
}

TEST_F(SimTest, PortThatVanishes) {
  // The first status succeeds; request 2 makes the port vanish.
  StartSim({}, {{2, TSimFault::Vanish}});
  ASSERT_TRUE(Link.GetStatus());
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(Link.GetStatus());
  // The failure must be noticed well within 5 seconds, rather than after a long wait.
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(Link.ResultKey(), "NoConnectionToObject");
  EXPECT_EQ(Link.Status(), Idle);
  // The adapter comes back: reopen and go on.
  Port.Close();
  // Gives the adapter time to come back before the port is reopened.
  Settle(800);
  Connect();
  EXPECT_TRUE(Read()) << Link.ResultKey();
}

TEST_F(SimTest, FirmwareSurvivesFaultsOnItsPackets) {
  // Request 1 is the start; 3 gets garbage (then "FE"), 5 a CRC error.
  StartSim({}, {{3, TSimFault::Garbage}, {5, TSimFault::Crc}});
  const QString file = FDir.path() + "/test.prg";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromStdString(MakeTestFirmware(4)));
  f.close();
  TFirmware firmware;
  ASSERT_TRUE(firmware.LoadFromFile(file.toStdString()));
  TProgress progress;
  ASSERT_TRUE(Link.UploadFirmware(Code, firmware, &progress)) << Link.ResultKey();
  EXPECT_EQ(progress.Position, 4);
}

// Round-trips the settings through a state file; the non-ASCII byte must survive, and the access
// code follows the saved 012 ("1111" gives "111100").
TEST(SimDevice, StateFileKeepsTheSettings) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/state.json";
  TSimDevice device({});
  auto settings = device.Settings();
  settings["100"] = "Kept \xE4";
  settings["012"] = "1111";
  device.SetSettings(settings);
  ASSERT_TRUE(SaveSimState(device, file));
  TSimDevice again({});
  ASSERT_TRUE(LoadSimState(again, file));
  EXPECT_EQ(again.Settings().at("100"), "Kept \xE4");
  EXPECT_EQ(again.AccessCode(), "111100");
}

// Feeds two zero-terminated status requests one byte at a time; the device must answer each one
// exactly once.
TEST(SimDevice, RequestsInPiecesAndTheZeroByte) {
  TSimDevice device({});
  TPacket status;
  status.PacketCount = status.PacketNumber = 1;
  status.Command = "F0";
  TByteArray bytes = TPacketParser().Encode(status, "");
  // A zero byte after the encoded packet ends each request here.
  bytes.push_back(0);
  bytes.insert(bytes.end(), bytes.begin(), bytes.end());  // two requests back to back
  std::vector<TSimAnswer> answers;
  for (std::uint8_t b : bytes)
    for (TSimAnswer& a : device.Receive({b})) answers.push_back(a);
  ASSERT_EQ(answers.size(), 2u);
  // Item 2 of a status answer holds the version text.
  EXPECT_EQ(TPacketParser().Decode(answers[1].Writes.at(0)).Data.at(2).Value, "Ver: 2.05");
}

TEST(Vx8sim, CommandLineServesAndCleansUp) {
  QTemporaryDir dir;
  const QString link = dir.path() + "/ttyVX8";
  const QString state = dir.path() + "/state.json";
  QProcess sim;
  sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Access code 1234 means the link sends "123400", as in the reads below.
  sim.start(VX8SIM_PATH, {"--link", link, "--generation", "1", "--serial", "SN-1", "--version",
                          "1.09", "--access-code", "1234", "--state", state, "--quiet"});
  ASSERT_TRUE(sim.waitForStarted());
  QElapsedTimer t;
  t.start();
  while (!QFileInfo(link).isSymLink() && t.elapsed() < 5000) QThread::msleep(10);
  ASSERT_TRUE(QFileInfo(link).isSymLink());

  TQtSerialPort port;
  port.SetPortName(link);
  ASSERT_TRUE(port.Open()) << port.ErrorString().toStdString();
  TQtEventPump pump;
  TFakeOwner owner;
  std::vector<TPacket> delivered;
  TDataCommunication linkToDevice(
      &port, [&](const TPacket& p) { delivered.push_back(p); }, &owner, &pump);
  linkToDevice.SetConnected(true);
  linkToDevice.SetAnswerTimeoutMs(3000);
  ASSERT_TRUE(linkToDevice.GetStatus());
  EXPECT_EQ(Items(delivered).at("002"), "Ver: 1.09");
  EXPECT_EQ(Items(delivered).at("001"), "SN-1");
  EXPECT_TRUE(linkToDevice.ReadSettings("123400", false)) << linkToDevice.ResultKey();
  ASSERT_TRUE(linkToDevice.WriteSettingsPacket("123400", {{"100", "Saved"}}, 2, 4));
  port.Close();

  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(5000));
  EXPECT_EQ(sim.exitCode(), 0);
  // Both checks are needed because exists() follows the link and reports false for a dangling
  // symlink.
  EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
  QFile f(state);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The state file written on exit must hold the value stored through the link.
  EXPECT_TRUE(f.readAll().contains("\"Saved\""));
}

// A baud rate of 0 must raise exactly one error on an open port, then make Open fail while it
// stands; going back to the default settings must open again without a new error.
TEST_F(SimTest, ALineSettingThePortCannotTakeIsReported) {
  StartSim();  // a pseudo-terminal: failing to drop DTR and RTS is no error there
  QStringList errors;
  QObject::connect(&Port, &TSerialPort::ErrorOccurred,
                   [&](const QString& error) { errors << error; });
  TLineSettings impossible;
  impossible.BaudRate = 0;
  Port.SetLineSettings(impossible);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("baud rate")) << errors[0].toStdString();

  Port.Close();
  EXPECT_FALSE(Port.Open());
  EXPECT_FALSE(Port.IsOpen());
  EXPECT_TRUE(Port.ErrorString().contains("baud rate"));

  Port.SetLineSettings(TLineSettings());
  EXPECT_TRUE(Port.Open()) << Port.ErrorString().toStdString();
  EXPECT_EQ(errors.size(), 1);
}

// A raw client sends 20 bursts of 200 status requests and never reads; the host's queue must stay
// bounded, and a later client must get nothing that was meant for the first one.
TEST_F(SimTest, AClientThatStopsReadingNeitherGrowsTheQueueNorFeedsTheNextOne) {
  StartSim();
  Port.Close();
  // A client that sends requests and never reads their answers.
  const int fd = ::open(QFile::encodeName(FDir.path() + "/vx8").constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  TPacket status;
  status.PacketCount = status.PacketNumber = 1;
  status.Command = "F0";
  TByteArray request = TPacketParser().Encode(status, "");
  request.push_back(0);
  TByteArray burst;
  for (int i = 0; i < 200; ++i) burst.insert(burst.end(), request.begin(), request.end());
  std::size_t most = 0;
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(::write(fd, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    QThread::msleep(20);
    most = std::max(most, FHost->QueuedBytes());
  }
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, 70u * 1024u);  // about 300 KB of answers were asked for
  ::close(fd);

  // The next client opens the line anew and hears nothing meant for the first.
  int stale = 0;
  // Counts any data that reaches the new client before it has asked for anything.
  QObject::connect(&Port, &TSerialPort::BufferReceived, [&] { ++stale; });
  Connect();
  Settle(500);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(FHost->QueuedBytes(), 0u);
  Delivered.clear();
  EXPECT_TRUE(Link.GetStatus()) << Link.ResultKey();
}

// A client floods the line with status requests without reading, and goes
// with the last request cut short (a write that did not finish). The next
// client opens the line as every port does, clearing it, and is answered at
// once: nothing of the first client's backlog stands in its way, neither its
// answers nor the piece of a request it never finished.
TEST_F(SimTest, AfterAFloodTheNextClientIsAnsweredAtOnce) {
  // Runs once with an unpaced host and once with a paced host; each has its own queue bound.
  for (const bool pace : {false, true}) {
    SCOPED_TRACE(pace ? "at the line's pace" : "at once");
    TearDown();
    FStop = false;
    TPtyHostOptions options;
    options.Pace = pace;
    StartSim({}, {}, options);
    Port.Close();
    const int fd =
        ::open(QFile::encodeName(FDir.path() + "/vx8").constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    TPacket status;
    status.PacketCount = status.PacketNumber = 1;
    status.Command = "F0";
    TByteArray request = TPacketParser().Encode(status, "");
    request.push_back(0);
    // Until the unread answers fill what the device holds for a client.
    const std::size_t bound = pace ? TPtyHost::kMaxPacedBytes : TPtyHost::kMaxQueuedBytes;
    std::size_t most = 0;
    std::size_t written = 0;
    int sent = 0;
    QElapsedTimer time;
    time.start();
    // Keeps writing until the queue has reached at least half its bound and 200 whole requests
    // have gone out.
    while (most < bound / 2 || sent < 200) {
      ASSERT_LT(time.elapsed(), 60000) << "the queue never filled: " << most << " bytes";
      const ssize_t n = ::write(fd, request.data(), request.size());
      // Partial writes count too, since the device receives those bytes.
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n == static_cast<ssize_t>(request.size()))
        ++sent;
      else
        QThread::msleep(1);  // the line is full: the device reads on
      most = std::max(most, FHost->QueuedBytes());
    }
    // No more than the bound waits, whatever was asked (a status answer is 56 bytes).
    EXPECT_LE(most, bound + 2 * 56);
    ssize_t cut;  // the last request cut short
    // Eleven bytes leave a request unfinished; the write is retried only while the line reports
    // EAGAIN.
    while ((cut = ::write(fd, request.data(), 11)) < 0) {
      ASSERT_EQ(errno, EAGAIN);
      QThread::msleep(1);
    }
    written += static_cast<std::size_t>(cut);
    ::close(fd);
    // The device takes in all it was sent, however much (it holds no backlog of requests).
    while (FHost->BytesIn() < written) {
      ASSERT_LT(time.elapsed(), 60000) << FHost->BytesIn() << " of " << written << " bytes taken";
      QThread::msleep(1);
    }

    Connect();
    Link.SetAnswerTimeoutMs(1000);
    Delivered.clear();
    EXPECT_TRUE(Link.GetStatus()) << Link.ResultKey();
    EXPECT_EQ(Items(Delivered).count("001"), 1u);
    Port.Close();
  }
}

// A start whose length field claims more than any request holds must be dropped, so the real
// request behind it is still found and nothing is left as a partial request.
TEST(SimDevice, AHeaderClaimingMoreThanAnyRequestIsNoRequest) {
  TPacketParser parser;
  TPacket status;
  status.PacketCount = status.PacketNumber = 1;
  status.Command = "F0";
  const TByteArray request = parser.Encode(status, "");
  TSimDevice device({});
  // A packet start whose length says 60000 bytes, then a real request.
  TByteArray bytes{0x02, 0x01, 0x01, 0x00, 0x60, 0xEA, 0x11, 0x22};
  for (const std::uint8_t b : request) bytes.push_back(b);
  const std::vector<TSimAnswer> answers = device.Receive(bytes);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].RequestText.substr(0, 2), "F0");
  EXPECT_FALSE(device.HasPartialRequest());
}

TEST(SimDevice, FaultsOfAnswersNobodyWaitsFor) {
  TPacketParser parser;
  auto request = [&](const std::string& command, int number = 1, int count = 1) {
    TPacket p;
    p.PacketCount = static_cast<std::uint8_t>(count);
    p.PacketNumber = static_cast<std::uint8_t>(number);
    p.Command = command;
    TByteArray bytes = parser.Encode(p, "375100");
    bytes.push_back(0);
    return bytes;
  };
  // Expects exactly one answer; returns an empty answer when there is none, so a later at() fails
  // the test instead of reading past the end.
  auto only = [](std::vector<TSimAnswer> answers) {
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? TSimAnswer{} : answers.front();
  };
  TSimDevice device({});
  // Request 1 (F2) starts a transfer, FF 1..count-1 step it, FF count closes it.
  const TSimAnswer first = only(device.Receive(request("F2")));
  const int count = parser.Decode(first.Writes.at(0)).PacketCount;
  ASSERT_GT(count, 1);
  // With count 3, F2 is request 1, FF 1 and FF 2 are requests 2 and 3, and FF 3 closes as request
  // 4, which is count+1; the F0 and the F2 that follow are count+2 and count+3.
  device.AddFault(count + 1, TSimFault::AckClose);
  device.AddFault(count + 2, TSimFault::Late);
  device.AddFault(count + 3, TSimFault::Stale);
  for (int n = 1; n < count; ++n)
    EXPECT_EQ(only(device.Receive(request("FF", n, count))).Writes.size(), 1u);
  const TSimAnswer closing = only(device.Receive(request("FF", count, count)));
  ASSERT_EQ(closing.Writes.size(), 1u);
  EXPECT_EQ(parser.Decode(closing.Writes[0]).Command, "OK");

  // Late: the same answer is written twice, kLateGapMs apart.
  const TSimAnswer late = only(device.Receive(request("F0")));
  ASSERT_EQ(late.Writes.size(), 2u);
  EXPECT_EQ(late.Writes[0], late.Writes[1]);
  EXPECT_EQ(late.GapMs, TSimDevice::kLateGapMs);

  // Stale: an F2 request gets a status answer, command F1, carrying the version.
  const TSimAnswer stale = only(device.Receive(request("F2")));
  const TPacket status = parser.Decode(stale.Writes.at(0));
  EXPECT_EQ(status.Command, "F1");
  EXPECT_EQ(status.Data.at(2).Value, "Ver: 2.05");
}

// The firmware start is judged by the version's number, whatever text
// follows it; "forget" on it acknowledges the upload but keeps the version.
TEST(SimDevice, FirmwareStartJudgesTheNumberAndForgetKeepsTheVersion) {
  TPacketParser parser;
  auto start = [&](const std::string& version) {
    TPacket p;
    p.PacketCount = p.PacketNumber = 1;
    p.Command = "FA";
    p.Data = {{"", version}};
    TByteArray bytes = parser.Encode(p, "375100");
    bytes.push_back(0);
    return bytes;
  };
  // The one packet of a test firmware, as the upload sends it.
  const std::string text = MakeTestFirmware(1, "02.06");
  // Skips the first line; each later byte is two hex digits plus a separator, so the loop steps by
  // 3 and stops at the carriage return.
  const std::string line = text.substr(text.find("\r\n") + 2);
  TByteArray packet;
  for (std::size_t i = 0; i + 1 < line.size() && line[i] != '\r'; i += 3)
    packet.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
  ASSERT_EQ(packet.size(), 520u);
  packet.push_back(0);
  auto answer = [&](const std::vector<TSimAnswer>& answers) {
    return answers.size() == 1 && answers[0].Writes.size() == 1
               ? parser.Decode(answers[0].Writes[0]).Command
               : std::string("(none)");
  };

  TSimConfig config;
  config.Version = "2.05 2019-11-02";
  TSimDevice device(config);
  // "0205" matches version 2.05 even with the date text after it, so the device answers VERNROK.
  EXPECT_EQ(answer(device.Receive(start("0205"))), "VERNROK");
  // Request 2 starts an upload that is acknowledged, but not taken.
  device.AddFault(2, TSimFault::Forget);
  EXPECT_EQ(answer(device.Receive(start("0206"))), "READY");
  EXPECT_EQ(answer(device.Receive(packet)), "OK");
  EXPECT_EQ(device.VersionText(), "Ver: 2.05 2019-11-02");
  EXPECT_EQ(answer(device.Receive(start("0206"))), "READY");
  EXPECT_EQ(answer(device.Receive(packet)), "OK");
  // The second attempt is taken, and the date text is gone from the version.
  EXPECT_EQ(device.VersionText(), "Ver: 2.06");
}
