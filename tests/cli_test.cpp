// vx8cli as a separate process against the simulated device on a
// pseudo-terminal (the device on a thread of the test).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "cli/DeviceSettings.h"
#include "settings/Q_SettingsFile.h"
#include "sim/PtyHost.h"
#include "support/SimOnPty.h"

namespace {

struct TRun {
  int Exit = -1;
  QString Out, Err;
};

class CliTest : public ::testing::Test {
 protected:
  QString Link() const { return FDir.path() + "/ttyVX8"; }
  QString File(const QString& name) const { return FDir.path() + "/" + name; }

  void StartDevice(TSimConfig config = {}, std::vector<std::pair<int, TSimFault>> faults = {}) {
    Sim.Start(config, std::move(faults));
  }
  void StopDevice() { Sim.Stop(); }
  TRun Cli(QStringList args) {
    QProcess process;
    process.start(VX8CLI_PATH, args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromLatin1(process.readAllStandardOutput()),
            QString::fromLatin1(process.readAllStandardError())};
  }
  QStringList Port(QStringList rest) {
    return rest << "--port" << Link() << "--timeout"
                << "800";
  }
  QByteArray Read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QTemporaryDir FDir;
  TSimOnPty Sim{Link()};
  std::unique_ptr<TSimDevice>& Device = Sim.Device;
  std::atomic<int>& Requests = Sim.Requests;
};

}  // namespace

TEST_F(CliTest, ReadThenWriteRoundTripsThroughAFile) {
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    TSimConfig config;
    config.Generation = generation;
    StartDevice(config);
    const TRun read = Cli(Port({"read", "--out", File("a.qst")}));
    ASSERT_EQ(read.Exit, 0) << read.Err.toStdString();
    const auto before = Device->Settings();
    const TRun write = Cli(Port({"write", File("a.qst")}));
    ASSERT_EQ(write.Exit, 0) << write.Err.toStdString();
    EXPECT_EQ(Device->Settings(), before);
    ASSERT_EQ(Cli(Port({"read", "--out", File("b.qst")})).Exit, 0);
    EXPECT_EQ(Read(File("a.qst")), Read(File("b.qst")));
    EXPECT_FALSE(Read(File("a.qst")).contains("\n012"));  // never the access code
  }
}

TEST_F(CliTest, SetChangesExactlyOneValue) {
  StartDevice();
  ASSERT_EQ(Cli(Port({"read", "--out", File("a.qst")})).Exit, 0);
  auto expected = Device->Settings();
  expected["100"] = "Bakery, Main St";
  const TRun write = Cli(Port({"write", File("a.qst"), "--set", "100=Bakery, Main St"}));
  EXPECT_EQ(write.Exit, 0) << write.Err.toStdString();
  EXPECT_EQ(Device->Settings(), expected);

  // Codes the device only shows are never written; bad input sends nothing.
  const int before = Requests;
  for (const QStringList& bad : {QStringList{"write", File("a.qst"), "--set", "011=1234"},
                                 {"write", File("a.qst"), "--set", "1=x"},
                                 {"write", File("a.qst"), "--code", "12345"},
                                 {"write", File("missing.qst")}}) {
    const TRun run = Cli(Port(bad));
    EXPECT_EQ(run.Exit, bad.last() == File("missing.qst") ? 7 : 2) << bad.join(' ').toStdString();
  }
  EXPECT_EQ(Requests, before);
}

TEST_F(CliTest, AWriteRefusedPartWayNamesTheGroupsThatLanded) {
  // Request 1 is the status, 2 to 5 the four groups: the third is refused.
  StartDevice({}, {{4, TSimFault::Wrong}});
  Write(File("t.qst"), "0101234\r\n\r\n100Shop\r\n\r\n300Door\r\n\r\n400Closed\r\n\r\n");
  const TRun run = Cli(Port({"write", File("t.qst")}));
  EXPECT_EQ(run.Exit, 5);
  EXPECT_TRUE(run.Err.contains("took group(s) 0, 1")) << run.Err.toStdString();
  EXPECT_EQ(Device->Settings().at("100"), "Shop");
  EXPECT_NE(Device->Settings().at("300"), "Door");
}

TEST_F(CliTest, DiffListsExactlyTheChangedCodes) {
  StartDevice();
  ASSERT_EQ(Cli(Port({"read", "--out", File("a.qst")})).Exit, 0);
  const TRun same = Cli(Port({"diff", File("a.qst")}));
  EXPECT_EQ(same.Exit, 0);
  QByteArray file = Read(File("a.qst"));
  file.replace("100VX8 object", "100Other").replace("300Input 1 alarm", "300Fire");
  Write(File("a.qst"), file);
  const TRun diff = Cli(Port({"diff", File("a.qst"), "--json"}));
  EXPECT_EQ(diff.Exit, 8);
  const QJsonArray differences =
      QJsonDocument::fromJson(diff.Out.toLatin1()).object()["differences"].toArray();
  ASSERT_EQ(differences.size(), 2);
  EXPECT_EQ(differences[0].toObject()["code"].toString(), "100");
  EXPECT_EQ(differences[0].toObject()["name"].toString(), "AccountName");
  EXPECT_EQ(differences[0].toObject()["device"].toString(), "VX8 object");
  EXPECT_EQ(differences[1].toObject()["code"].toString(), "300");
}

TEST_F(CliTest, EachFailureEndsWithItsOwnStatus) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, TSimFault>> faults;
    QStringList args;
    int exit;
  };
  const Case cases[] = {
      {"silent", {{1, TSimFault::Silent}}, {"status"}, 4},
      {"abort", {{2, TSimFault::Abort}}, {"restore"}, 6},
      {"wrong code", {}, {"restore", "--code", "9999"}, 5},
      {"status", {}, {"status", "--json"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDevice({}, c.faults);
    QElapsedTimer time;
    time.start();
    const TRun run = Cli(Port(c.args));
    EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
    EXPECT_LT(time.elapsed(), 8000);
  }
  StopDevice();
  const TRun noPort = Cli(Port({"status"}));
  EXPECT_EQ(noPort.Exit, 3);  // no port, named with the system's reason
  EXPECT_TRUE(noPort.Err.contains(Link() + ": " + std::strerror(ENOENT)))
      << noPort.Err.toStdString();
  EXPECT_EQ(Cli({"status"}).Exit, 2);  // no --port
  EXPECT_EQ(Cli({"launch"}).Exit, 2);
}

namespace {

// A record line's fields.
QStringList RecordFields(const QByteArray& line) {
  return QString::fromLatin1(line).split(',');
}

}  // namespace

// Each check flash makes against the device's version, with its exit status
// and what JSON says; a refusal sends no firmware request at all.
TEST_F(CliTest, FlashChecksTheVersionsFirst) {
  const QString v2 = File("v2.prg"), v1 = File("v1.prg");
  Write(v2, QByteArray::fromStdString(MakeTestFirmware(3, "02.06")));
  Write(v1, QByteArray::fromStdString(MakeTestFirmware(3, "01.08")));
  const struct {
    const char* name;
    int generation;
    const char* device;
    QString file;
    QStringList allow;
    int exit;
    bool sent;
    const char* after;  // the device's version at the end
  } cases[] = {
      {"upgrade", 2, "2.05", v2, {}, 0, true, "2.06"},
      {"same version", 2, "2.06", v2, {}, 0, false, "2.06"},
      {"older", 2, "2.07", v2, {}, 6, false, "2.07"},
      {"older allowed", 2, "2.07", v2, {"--allow-downgrade"}, 0, true, "2.06"},
      {"v2 into v1", 1, "1.07", v2, {"--allow-downgrade"}, 6, false, "1.07"},
      {"v2 into v1 allowed", 1, "1.07", v2, {"--allow-generation-change"}, 0, true, "2.06"},
      {"v1 into v2", 2, "2.05", v1, {}, 6, false, "2.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSimConfig config;
    config.Generation = c.generation;
    config.Version = c.device;
    StartDevice(config);
    const TRun run = Cli(Port(QStringList{"flash", c.file, "--json"} + c.allow));
    EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
    EXPECT_EQ(Device->FirmwareRequests(), c.sent ? 1 : 0);
    EXPECT_EQ(Device->Version(), c.after);
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toLatin1()).object();
    EXPECT_EQ(json["ok"].toBool(), c.exit == 0);
    EXPECT_EQ(json["before"].toString(), c.device);
    EXPECT_EQ(json["after"].toString(), c.after);
    EXPECT_EQ(json["packets"].toInt(), c.sent ? 3 : 0);
    if (c.exit == 0) {
      EXPECT_EQ(json["unchanged"].toBool(), !c.sent);
    } else if (c.generation == 1 || c.file == v1) {
      EXPECT_TRUE(run.Err.contains("VX8 v1.x") && run.Err.contains("VX8 v2.x"))
          << run.Err.toStdString();
    } else {
      EXPECT_TRUE(run.Err.contains("older")) << run.Err.toStdString();
    }
    StopDevice();
  }
}

// The firmware step of provisioning: a unit that has the version is skipped.
TEST_F(CliTest, ProvisioningBringsEachUnitToTheFirmwareFirst) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("fw.prg"), QByteArray::fromStdString(MakeTestFirmware(2, "02.06")));
  QProcess provision;
  provision.start(VX8CLI_PATH, Port({"provision", "--template", File("template.qst"), "--firmware",
                                     File("fw.prg"), "--record", File("record.csv")}));
  ASSERT_TRUE(provision.waitForStarted());
  const char* const versions[] = {"2.05", "2.06", "2.04"};
  for (int unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(unit);
    TSimConfig config;
    config.Serial = "SN-" + std::to_string(unit + 1);
    config.Version = versions[unit];
    StartDevice(config);
    QElapsedTimer time;
    time.start();
    while (Read(File("record.csv")).count('\n') < unit + 2 && time.elapsed() < 20000)
      QThread::msleep(50);
    EXPECT_EQ(Device->Version(), "2.06");
    EXPECT_EQ(Device->FirmwareRequests(), unit == 1 ? 0 : 1);
    EXPECT_EQ(Device->Settings().at("100"), "Template");
    StopDevice();
  }
  ::kill(static_cast<pid_t>(provision.processId()), SIGINT);
  ASSERT_TRUE(provision.waitForFinished(20000));
  const QByteArray out = provision.readAllStandardOutput();
  EXPECT_EQ(out.count("firmware 2.06 is there already"), 1) << out.toStdString();
  EXPECT_EQ(out.count(" -> 2.06 written"), 2) << out.toStdString();
  const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 4);
  for (int unit = 0; unit < 3; ++unit) EXPECT_TRUE(lines[unit + 1].endsWith(",ok"));
}

TEST_F(CliTest, ProvisioningThreeUnits) {
  Write(File("template.qst"), "0100000\r\n01302\r\n\r\n100Template\r\n\r\n300Door opened\r\n\r\n");
  Write(File("units.csv"),
        "serial,010,100\nSN-2,1002,Shop two\nSN-1,1001,\"Shop one, back\"\n"
        "SN-3,1003,Shop three\n");
  QProcess provision;
  provision.start(VX8CLI_PATH, Port({"provision", "--template", File("template.qst"), "--units",
                                     File("units.csv"), "--record", File("record.csv")}));
  ASSERT_TRUE(provision.waitForStarted());
  const char* const serials[] = {"SN-1", "SN-2", "SN-3"};
  std::vector<std::map<std::string, std::string>> states;
  for (int unit = 0; unit < 3; ++unit) {
    TSimConfig config;
    config.Serial = serials[unit];
    StartDevice(config);
    QElapsedTimer time;
    time.start();
    while (Read(File("record.csv")).count('\n') < unit + 2 && time.elapsed() < 20000)
      QThread::msleep(50);
    states.push_back(Device->Settings());
    StopDevice();  // the next unit on the same port
  }
  ASSERT_TRUE(provision.waitForFinished(20000));
  EXPECT_EQ(provision.exitCode(), 0);
  EXPECT_TRUE(provision.readAllStandardOutput().contains("rows of the units table are used"));

  const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "time,serial,type,version,template,row,sha256,result");
  const std::pair<const char*, const char*> rows[] = {
      {"1001", "Shop one, back"}, {"1002", "Shop two"}, {"1003", "Shop three"}};
  for (int unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(states[unit].at("010"), rows[unit].first);
    EXPECT_EQ(states[unit].at("100"), rows[unit].second);
    EXPECT_EQ(states[unit].at("013"), "02");
    EXPECT_EQ(states[unit].at("300"), "Door opened");
    const QStringList fields = RecordFields(lines[unit + 1]);
    EXPECT_EQ(fields[1], serials[unit]);
    EXPECT_EQ(fields[5], unit == 0 ? "2" : unit == 1 ? "1" : "3");  // matched by serial
    EXPECT_EQ(fields.last(), "ok");
    // The hash of what was written: template and row as a settings file.
    const QByteArray expected =
        "0101001\r\n01302\r\n\r\n100Shop one, back\r\n\r\n"
        "300Door opened\r\n\r\n\r\n";
    if (unit == 0) {
      EXPECT_EQ(fields[6], QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
    }
    EXPECT_FALSE(lines[unit + 1].contains("375100"));
  }
}

TEST_F(CliTest, ABadUnitsTableIsRefusedBeforeAnythingIsWritten) {
  StartDevice();
  Write(File("template.qst"), "100Template\r\n\r\n");
  const std::pair<const char*, QByteArray> tables[] = {
      {"an unknown code", "010,999\n1001,x\n"},
      {"a read-only code", "011\n1234\n"},
      {"a short row", "010,100\n1001\n"},
      {"an open quote", "010,100\n1001,\"Shop\n"},
  };
  for (const auto& [what, table] : tables) {
    Write(File("units.csv"), table);
    const TRun run =
        Cli(Port({"provision", "--template", File("template.qst"), "--units", File("units.csv")}));
    EXPECT_EQ(run.Exit, 2) << what;
  }
  EXPECT_EQ(Requests, 0);
  EXPECT_EQ(Device->Settings().at("100"), "VX8 object");
}

TEST_F(CliTest, CtrlCEndsProvisioningWhileItWaits) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  QProcess provision;
  provision.start(VX8CLI_PATH, Port({"provision", "--template", File("template.qst")}));
  ASSERT_TRUE(provision.waitForStarted());
  QThread::msleep(500);  // waiting for a device that is not there
  ::kill(static_cast<pid_t>(provision.processId()), SIGINT);
  ASSERT_TRUE(provision.waitForFinished(5000));
  EXPECT_EQ(provision.exitCode(), 130);
}

namespace {

// A vx8cli that runs on while the test changes the device under it.
class TRunning {
 public:
  explicit TRunning(const QStringList& args) {
    FProcess.start(VX8CLI_PATH, args);
    EXPECT_TRUE(FProcess.waitForStarted());
  }
  ~TRunning() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }
  // Waits (generously) until the condition holds; false when it never did.
  template <typename Condition>
  bool WaitUntil(Condition condition) {
    QElapsedTimer time;
    time.start();
    while (!condition() && time.elapsed() < 30000) {
      FProcess.waitForReadyRead(20);
      FOut += FProcess.readAllStandardOutput();
    }
    return condition();
  }
  // Sends the signal; the exit status, or -1 when it did not end.
  int Stop(int signal = SIGINT) {
    ::kill(static_cast<pid_t>(FProcess.processId()), signal);
    return Finish();
  }
  int Finish() {
    if (!FProcess.waitForFinished(30000)) return -1;
    FOut += FProcess.readAllStandardOutput();
    return FProcess.exitCode();
  }
  const QByteArray& Out() const { return FOut; }

 private:
  QProcess FProcess;
  QByteArray FOut;
};

}  // namespace

TEST_F(CliTest, AStillConnectedUnitIsNeverGivenAnotherRow) {
  // Requests 1 to 10 provision the unit (status, two groups, a transfer of
  // six packets and its close); the looks whether it is still there follow.
  struct Case {
    const char* what;
    std::vector<std::pair<int, TSimFault>> faults;
  };
  const Case cases[] = {
      {"a garbled look", {{12, TSimFault::Garbage}}},
      {"three looks unanswered",
       {{11, TSimFault::Silent}, {12, TSimFault::Silent}, {13, TSimFault::Silent}}},
  };
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n1002\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    TSimConfig config;
    config.Serial = "SN-1";
    StartDevice(config, c.faults);
    Requests = 0;
    TRunning provision(Port({"provision", "--template", File("template.qst"), "--units",
                             File("units.csv"), "--record", File("record.csv")}));
    EXPECT_TRUE(provision.WaitUntil([&] { return Requests >= 30; }));
    EXPECT_EQ(provision.Stop(), 130);
    StopDevice();
    EXPECT_EQ(Device->Settings().at("010"), "1001");
    const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(",1," + RecordFields(lines[1])[6].toLatin1() + ",ok"));
  }
}

TEST_F(CliTest, ProvisioningGoesOnWhereTheRecordStopped) {
  // Row 1 is done; row 2 may be in the unit "-7", so it is kept for that unit.
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n1002\n1003\n");
  Write(File("record.csv"),
        "time,serial,type,version,template,row,sha256,result\n"
        "2026-12-01T10:00:00,SN-1,VX8,Ver: 2.05,t.qst,1,00,ok\n"
        "2026-12-01T10:01:00,'-7,VX8,Ver: 2.05,t.qst,2,00,\"uncertain: written, but the "
        "read-back failed\"\n");
  TRunning provision(Port({"provision", "--template", File("template.qst"), "--units",
                           File("units.csv"), "--record", File("record.csv")}));
  const std::pair<const char*, const char*> units[] = {{"SN-2", "1003"}, {"-7", "1002"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(units[i].first);
    TSimConfig config;
    config.Serial = units[i].first;
    StartDevice(config);
    EXPECT_TRUE(provision.WaitUntil([&] { return Read(File("record.csv")).count('\n') >= 4 + i; }));
    StopDevice();
    EXPECT_EQ(Device->Settings().at("010"), units[i].second);
  }
  EXPECT_EQ(provision.Finish(), 0);  // every row is used
  const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(RecordFields(lines[4])[1], "'-7");  // not a formula in a spreadsheet
  EXPECT_EQ(RecordFields(lines[4])[5], "2");
}

TEST_F(CliTest, ARowThatMayBeInAUnitIsKeptForIt) {
  // The first unit takes its row, but it is not verified; the second unit
  // gets the next row, and the first, connected again, its own.
  struct Case {
    const char* what;
    std::vector<std::pair<int, TSimFault>> faults;
    const char* result;
  };
  const Case cases[] = {
      // Requests 4 and 5 are the read-back and its second try.
      {"the read-back lost",
       {{4, TSimFault::Silent}, {5, TSimFault::Silent}},
       ",\"uncertain: written, but the read-back failed"},
      // Request 3 is the second group: refused after the first landed.
      {"the write refused part-way",
       {{3, TSimFault::Wrong}},
       ",\"incomplete: write of group 1: the device refused the access code; read back, the "
       "device holds group(s) 0 as written\""},
  };
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n1002\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    TRunning provision(Port({"provision", "--template", File("template.qst"), "--units",
                             File("units.csv"), "--record", File("record.csv")}));
    const char* const serials[] = {"SN-1", "SN-2", "SN-1"};
    const char* const rows[] = {"1001", "1002", "1001"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      TSimConfig config;
      config.Serial = serials[i];
      StartDevice(config, i == 0 ? c.faults : std::vector<std::pair<int, TSimFault>>{});
      EXPECT_TRUE(
          provision.WaitUntil([&] { return Read(File("record.csv")).count('\n') >= 2 + i; }));
      StopDevice();
      EXPECT_EQ(Device->Settings().at("010"), rows[i]);
    }
    EXPECT_EQ(provision.Finish(), 0);
    const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].contains(c.result)) << lines[1].toStdString();
    EXPECT_EQ(RecordFields(lines[2]).last(), "ok");
    EXPECT_EQ(RecordFields(lines[3]).last(), "ok");
  }
}

TEST_F(CliTest, ProvisioningComparesAsWriteDoes) {
  struct Case {
    const char* what;
    QByteArray templateFile, units;
    std::vector<std::pair<int, TSimFault>> faults;
    const char* result;
    std::pair<const char*, const char*> holds;
  };
  const Case cases[] = {
      // A new access code is in force for the read-back.
      {"a new access code",
       "100Template\r\n\r\n",
       "012,010\n4321,1001\n",
       {},
       "ok",
       {"012", "4321"}},
      // The device takes the group, stores nothing, and sends back no "094".
      {"a code the device does not hold",
       "094\r\n\r\n",
       "",
       {{2, TSimFault::Forget}},
       "incomplete: 094 did not land",
       {"100", "VX8 object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    Write(File("template.qst"), c.templateFile);
    StartDevice({}, c.faults);
    QStringList args{"provision", "--template", File("template.qst"), "--record",
                     File("record.csv")};
    if (!c.units.isEmpty()) {
      Write(File("units.csv"), c.units);
      args << "--units" << File("units.csv");
    }
    TRunning provision(Port(args));
    EXPECT_TRUE(provision.WaitUntil([&] { return Read(File("record.csv")).count('\n') >= 2; }));
    provision.Stop();
    StopDevice();
    const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(RecordFields(lines[1]).last(), c.result);
    EXPECT_EQ(Device->Settings().at(c.holds.first), c.holds.second);
  }
}

TEST_F(CliTest, AnUnknownGenerationIsSaidOnceWhileProvisioningWaits) {
  TSimConfig config;
  config.Version = "9.01";
  StartDevice(config);
  Write(File("template.qst"), "100Template\r\n\r\n");
  TRunning provision(Port({"provision", "--template", File("template.qst")}));
  EXPECT_TRUE(provision.WaitUntil(
      [&] { return Requests >= 5 && provision.Out().contains("names no known generation"); }));
  EXPECT_EQ(provision.Stop(), 130);
  EXPECT_EQ(provision.Out().count("names no known generation"), 1);
  EXPECT_EQ(Device->Settings().at("100"), "VX8 object");
}

TEST_F(CliTest, DeviceTextsReachTheTerminalWithoutControlCharacters) {
  TSimConfig config;
  config.Serial = "=1+2\x1b[2J";
  config.Version = "2.05\x1b]0;owned\x07";
  StartDevice(config);
  const TRun status = Cli(Port({"status"}));
  EXPECT_EQ(status.Exit, 0);
  EXPECT_FALSE(status.Out.contains('\x1b'));
  EXPECT_FALSE(status.Out.contains('\x07'));
  EXPECT_TRUE(status.Out.contains("serial =1+2\\x1B[2J")) << status.Out.toStdString();
}

TEST_F(CliTest, AReadReplacesOnlyARegularFileAndOnlyWithSettings) {
  // The status packet comes in place of the transfer's first packet.
  StartDevice({}, {{2, TSimFault::Stale}});
  Write(File("a.qst"), "keep");
  const TRun stale = Cli(Port({"read", "--out", File("a.qst")}));
  EXPECT_NE(stale.Exit, 0);
  EXPECT_EQ(Read(File("a.qst")), "keep");

  StartDevice();
  Requests = 0;
  ASSERT_EQ(::mkfifo(File("fifo").toLocal8Bit().constData(), 0600), 0);
  const TRun fifo = Cli(Port({"read", "--out", File("fifo")}));
  EXPECT_EQ(fifo.Exit, 7);
  struct stat info {};
  ASSERT_EQ(::lstat(File("fifo").toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Requests, 0);
}

TEST_F(CliTest, ASignalEndsACommandThatWaitsForAnAnswer) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    StartDevice({}, {{1, TSimFault::Silent}});
    Requests = 0;
    TRunning status({"status", "--port", Link(), "--timeout", "600000"});
    EXPECT_TRUE(status.WaitUntil([&] { return Requests >= 1; }));
    EXPECT_EQ(status.Stop(signal), 130);
  }
}

TEST_F(CliTest, AGarbledAcknowledgementLeavesTheOutcomeOpenAndReadsBack) {
  // Request 1 is the status, 2 to 5 the four groups; the device takes the
  // group whose "OK" comes garbled.
  Write(File("t.qst"), "0101234\r\n\r\n100Shop\r\n\r\n300Door\r\n\r\n400Closed\r\n\r\n");
  const std::pair<const char*, const char*> values[] = {
      {"010", "1234"}, {"100", "Shop"}, {"300", "Door"}, {"400", "Closed"}};
  const char names[] = {'0', '1', '3', '4'};
  for (int garbled = 0; garbled < 4; ++garbled) {
    SCOPED_TRACE(garbled);
    StartDevice({}, {{garbled + 2, TSimFault::Garbage}});
    const TRun run = Cli(Port({"write", File("t.qst")}));
    QString held;
    for (int g = 0; g < 4; ++g)
      if (Device->Settings().at(values[g].first) == values[g].second)
        held += QString(held.isEmpty() ? "" : ", ") + names[g];
    EXPECT_EQ(held.size(), 3 * garbled + 1);  // the device took the garbled group
    const QString said = run.Out + run.Err;
    EXPECT_TRUE(said.contains(QString("group %1 may have been taken").arg(names[garbled])))
        << said.toStdString();
    if (garbled == 3) {
      EXPECT_EQ(run.Exit, 0) << said.toStdString();
      EXPECT_TRUE(said.contains("holds every group as written"));
    } else {
      EXPECT_EQ(run.Exit, 8);
      EXPECT_TRUE(said.contains("holds group(s) " + held + " as written")) << said.toStdString();
    }
  }
}

TEST_F(CliTest, ReadAndWriteWithADeviceThatAcknowledgesTheClose) {
  // The read's close is request 8; the write's read-back closes with request
  // 20 (status, four groups, the transfer and its close).
  StartDevice({}, {{8, TSimFault::AckClose}, {20, TSimFault::AckClose}});
  const TRun read = Cli(Port({"read", "--out", File("a.qst")}));
  EXPECT_EQ(read.Exit, 0) << read.Err.toStdString();
  const TRun write = Cli(Port({"write", File("a.qst"), "--set", "012=4321"}));
  EXPECT_EQ(write.Exit, 0) << write.Err.toStdString();
  EXPECT_EQ(Device->Settings().at("012"), "4321");
  // The last acknowledgement needs no answer: the program may end before the
  // device's thread has taken it.
  QElapsedTimer waited;
  waited.start();
  while (Requests < 20 && waited.elapsed() < 10000) QThread::msleep(2);
  EXPECT_EQ(Requests, 20);
}
