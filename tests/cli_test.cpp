// vx8cli as a separate process against the simulated device on a
// pseudo-terminal (the device on a thread of the test).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "cli/CliSession.h"
#include "cli/DeviceSettings.h"
#include "cli/Help.h"
#include "cli/UnitsTable.h"
#include "i18n/LanguageTexts.h"
#include "model/ParameterMaps.h"
#include "model/ShownValues.h"
#include "model/ValueRules.h"
#include "settings/Q_SettingsFile.h"
#include "sim/PtyHost.h"
#include "support/SimOnPty.h"
#include "support/StoredEntries.h"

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
  TRun Cli(QStringList args, const QString& folder = QString()) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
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
    const char* said;  // in the message, when not empty
  };
  const Case cases[] = {
      {"silent", {{1, TSimFault::Silent}}, {"status"}, 4, "the device did not answer"},
      {"abort", {{2, TSimFault::Abort}}, {"restore"}, 6, ""},
      {"wrong code", {}, {"restore", "--code", "9999"}, 5, ""},
      {"status", {}, {"status", "--json"}, 0, ""},
      // Request 3, the read's first "FF", is answered by the status packet:
      // the device answered, only never with packet 2.
      {"out of turn",
       {{3, TSimFault::Stale}},
       {"read", "--out", File("o.qst")},
       6,
       "read: the device answered, but only with packets out of turn, not the one awaited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDevice({}, c.faults);
    QElapsedTimer time;
    time.start();
    const TRun run = Cli(Port(c.args));
    EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.said)) << run.Err.toStdString();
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

// A port's name is a path when it holds a slash or names a file in the
// current folder (a simulator's link "S1"); otherwise it is the system's port,
// and a port that cannot be opened is named by the path tried.
TEST_F(CliTest, APortNameInTheCurrentFolderIsThatFile) {
  StartDevice();
  const QString here = File("here");
  ASSERT_TRUE(QDir().mkpath(here + "/sub"));
  ASSERT_TRUE(QFile::link(Link(), here + "/S1"));
  ASSERT_TRUE(QFile::link(Link(), here + "/sub/S1"));
  for (const char* name : {"S1", "./S1", "sub/S1"}) {
    const TRun run = Cli({"status", "--port", name, "--timeout", "800"}, here);
    EXPECT_EQ(run.Exit, 0) << name << ": " << run.Err.toStdString();
  }
  const TRun missing = Cli({"status", "--port", "S2", "--timeout", "800"}, here);
  EXPECT_EQ(missing.Exit, 3);
  EXPECT_TRUE(missing.Err.contains("cannot open /dev/S2: ")) << missing.Err.toStdString();
  const TRun gone = Cli({"status", "--port", "sub/S2", "--timeout", "800"}, here);
  EXPECT_EQ(gone.Exit, 3);
  EXPECT_TRUE(gone.Err.contains("cannot open " + here + "/sub/S2: ")) << gone.Err.toStdString();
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

// A device whose version text goes on after its number ("Ver: 2.05
// 2019-11-02") is judged by the number; a device that does not take what was
// written fails, named as such.
TEST_F(CliTest, FlashJudgesTheVersionByItsNumberAndWhetherItWasTaken) {
  const QString v205 = File("v205.prg"), v206 = File("v206.prg");
  Write(v205, QByteArray::fromStdString(MakeTestFirmware(2, "02.05")));
  Write(v206, QByteArray::fromStdString(MakeTestFirmware(2, "02.06")));
  const struct {
    const char* name;
    const char* device;
    QString file;
    std::vector<std::pair<int, TSimFault>> faults;
    int exit;
    bool sent;
    const char* after;    // as vx8cli reports it
    const char* version;  // the device's at the end
    const char* said;     // why it failed
  } cases[] = {
      {"a date, same version",
       "2.05 2019-11-02",
       v205,
       {},
       0,
       false,
       "2.05",
       "2.05 2019-11-02",
       ""},
      {"a date, newer", "2.05 2019-11-02", v206, {}, 0, true, "2.06", "2.06", ""},
      {"a build word, same version",
       "2.06 build 7",
       v206,
       {},
       0,
       false,
       "2.06",
       "2.06 build 7",
       ""},
      {"trailing spaces, newer", "2.05  ", v206, {}, 0, true, "2.06", "2.06", ""},
      // Request 2 is the firmware start: acknowledged to the end, not taken.
      {"not taken",
       "2.05",
       v206,
       {{2, TSimFault::Forget}},
       8,
       true,
       "2.05",
       "2.05",
       "the firmware was written, but the device reports 2.05, not 2.06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSimConfig config;
    config.Version = c.device;
    StartDevice(config, c.faults);
    const TRun run = Cli(Port({"flash", c.file, "--json"}));
    EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
    EXPECT_EQ(Device->FirmwareRequests(), c.sent ? 1 : 0);
    EXPECT_EQ(Device->Version(), c.version);
    const QJsonObject json = QJsonDocument::fromJson(run.Out.toLatin1()).object();
    EXPECT_EQ(json["ok"].toBool(), c.exit == 0);
    EXPECT_EQ(json["after"].toString(), c.after);
    EXPECT_EQ(json["packets"].toInt(), c.sent ? 2 : 0);
    if (c.exit == 0) {
      EXPECT_EQ(json["unchanged"].toBool(), !c.sent);
    } else {
      EXPECT_TRUE(json["error"].toString().contains(c.said)) << run.Err.toStdString();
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
  // Said before each upload, not for the unit that has the version.
  EXPECT_EQ(out.count("The unit must stay powered and connected until the upload ends"), 2)
      << out.toStdString();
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
    FErr += FProcess.readAllStandardError();
    // A crash is no exit status: said, so that it is never taken for one.
    if (FProcess.exitStatus() == QProcess::CrashExit)
      ADD_FAILURE() << "vx8cli crashed (signal " << FProcess.exitCode() << ")\n"
                    << FErr.toStdString();
    return FProcess.exitCode();
  }
  const QByteArray& Out() const { return FOut; }
  const QByteArray& Err() const { return FErr; }

 private:
  QProcess FProcess;
  QByteArray FOut, FErr;
};

}  // namespace

// Provisioning's firmware step comes to the same verdicts.
TEST_F(CliTest, ProvisioningJudgesTheFirmwareAsFlashDoes) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("fw.prg"), QByteArray::fromStdString(MakeTestFirmware(2, "02.06")));
  TRunning provision(Port({"provision", "--template", File("template.qst"), "--firmware",
                           File("fw.prg"), "--record", File("record.csv")}));
  const struct {
    const char* version;
    std::vector<std::pair<int, TSimFault>> faults;
    int requests;          // firmware starts
    const char* held;      // the device's version at the end
    const char* result;    // the record's
    const char* settings;  // code 100 at the end
  } units[] = {
      {"2.06 2019-11-02", {}, 0, "2.06 2019-11-02", "ok", "Template"},
      {"2.05 build 7", {}, 1, "2.06", "ok", "Template"},
      // Request 2 is the firmware start: the upload is not taken.
      {"2.05",
       {{2, TSimFault::Forget}},
       1,
       "2.05",
       "failed: firmware: the firmware was written, but the device reports 2.05, not 2.06",
       "VX8 object"},
  };
  int unit = 0;
  for (const auto& u : units) {
    SCOPED_TRACE(u.version);
    TSimConfig config;
    config.Serial = "SN-" + std::to_string(++unit);
    config.Version = u.version;
    StartDevice(config, u.faults);
    EXPECT_TRUE(provision.WaitUntil([&] { return Read(File("record.csv")).count('\n') > unit; }));
    StopDevice();
    EXPECT_EQ(Device->FirmwareRequests(), u.requests);
    EXPECT_EQ(Device->Version(), u.held);
    EXPECT_EQ(Device->Settings().at("100"), u.settings);
  }
  EXPECT_EQ(provision.Stop(), 130);
  EXPECT_EQ(provision.Out().count("firmware 2.06 is there already"), 1)
      << provision.Out().toStdString();
  EXPECT_EQ(provision.Out().count(" -> 2.06 written"), 1) << provision.Out().toStdString();
  const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(lines[i + 1].endsWith(QByteArray(",") + units[i].result) ||
                lines[i + 1].endsWith(QByteArray(",\"") + units[i].result + "\""))
        << lines[i + 1].toStdString();
}

// Ctrl+C while the answer to a group is on its way: the group has left and
// the device may hold it. write says so; provisioning records the unit
// uncertain and keeps its row for it.
TEST_F(CliTest, CtrlCWhileAGroupIsOnItsWayMayHaveWrittenIt) {
  Write(File("t.qst"), "0101234\r\n\r\n100Shop\r\n\r\n");
  // The device takes each request at once and answers it after two seconds.
  TPtyHostOptions slow;
  slow.DelayMs = 2000;
  Sim.Start({}, {}, slow);
  Requests = 0;
  TRunning write({"write", File("t.qst"), "--port", Link(), "--timeout", "60000", "--json"});
  // Request 1 is the status, 2 the first group.
  EXPECT_TRUE(write.WaitUntil([&] { return Requests >= 2; }));
  EXPECT_EQ(write.Stop(), 130);
  const QJsonObject json = QJsonDocument::fromJson(write.Out()).object();
  EXPECT_EQ(json["error"].toString(),
            "write of group 0: interrupted; group 0 may have been taken; the device was not read "
            "back");
  StopDevice();
  EXPECT_EQ(Device->Settings().at("010"), "1234");  // the device holds the group
  EXPECT_NE(Device->Settings().at("100"), "Shop");
}

TEST_F(CliTest, CtrlCWhileAGroupIsOnItsWayKeepsTheRowForTheUnit) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n1002\n");
  TSimConfig config;
  config.Serial = "SN-1";
  // Request 1 is the status, 2 the first group, whose answer never comes.
  StartDevice(config, {{2, TSimFault::Silent}});
  Requests = 0;
  const QStringList station = {"provision",
                               "--template",
                               File("template.qst"),
                               "--units",
                               File("units.csv"),
                               "--record",
                               File("record.csv"),
                               "--port",
                               Link(),
                               "--timeout",
                               "60000"};
  {
    TRunning provision(station);
    EXPECT_TRUE(provision.WaitUntil([&] { return Requests >= 2; }));
    EXPECT_EQ(provision.Stop(), 130);
  }
  StopDevice();
  const QList<QByteArray> lines = Read(File("record.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(RecordFields(lines[1])[1], "SN-1");
  EXPECT_EQ(RecordFields(lines[1])[5], "1");
  EXPECT_TRUE(RecordFields(lines[1]).last().startsWith(
      "uncertain: write of group 0: interrupted; the device may have taken it"))
      << lines[1].toStdString();

  // Started again: another unit gets the next row; row 1 stays with SN-1.
  TRunning again(station);
  config.Serial = "SN-2";
  StartDevice(config);
  EXPECT_TRUE(again.WaitUntil([&] { return Read(File("record.csv")).count('\n') >= 3; }));
  StopDevice();
  EXPECT_EQ(Device->Settings().at("010"), "1002");
  EXPECT_EQ(again.Stop(), 130);
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    // A table of its own: the records remember what each batch's rows got.
    const QString units = File(QString("units-%1.csv").arg(&c - cases));
    Write(units, "010\n1001\n1002\n");
    TSimConfig config;
    config.Serial = "SN-1";
    StartDevice(config, c.faults);
    Requests = 0;
    TRunning provision(Port({"provision", "--template", File("template.qst"), "--units", units,
                             "--record", File("record.csv")}));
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    // A table of its own: the records remember what each batch's rows got.
    const QString units = File(QString("units-%1.csv").arg(&c - cases));
    Write(units, "010\n1001\n1002\n");
    TRunning provision(Port({"provision", "--template", File("template.qst"), "--units", units,
                             "--record", File("record.csv")}));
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
      // The device takes the group and stores nothing of it: "098" comes
      // back as it was. (A code the device's generation lacks is never sent.)
      {"a group the device forgets",
       "0980101\r\n\r\n",
       "",
       {{2, TSimFault::Forget}},
       "incomplete: 098 did not land",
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

// The first read-back after a clean write gets no answer. One lost answer on
// a line that still answers says nothing of what landed: write and a station
// both read once more after the line has fallen quiet, and only a second
// loss leaves the write unverified.
TEST_F(CliTest, AWriteIsReadBackOnceMoreWhenTheFirstReadBackIsLost) {
  // Request 1 is the status, 2 and 3 the two groups, 4 the read-back.
  Write(File("t.qst"), "0101234\r\n\r\n100Shop\r\n\r\n");
  Write(File("template.qst"), "100Shop\r\n\r\n");
  Write(File("units.csv"), "010\n1234\n");
  struct Case {
    const char* what;
    bool station;
    std::vector<std::pair<int, TSimFault>> faults;
    int exit;
    const char* said;  // in the output, or the station's record
  };
  const Case cases[] = {
      {"write, the first read-back lost",
       false,
       {{4, TSimFault::Silent}},
       0,
       "read back, all landed"},
      {"write, both read-backs lost",
       false,
       {{4, TSimFault::Silent}, {5, TSimFault::Silent}},
       4,
       "written, but the read-back failed: read: the device did not answer"},
      {"station, the first read-back lost", true, {{4, TSimFault::Silent}}, 0, ",ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(File("record.csv"));
    StartDevice({}, c.faults);
    const TRun run =
        Cli(Port(c.station ? QStringList{"provision", "--template", File("template.qst"), "--units",
                                         File("units.csv"), "--record", File("record.csv")}
                           : QStringList{"write", File("t.qst")}));
    StopDevice();
    EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
    const QString said =
        c.station ? QString::fromLatin1(Read(File("record.csv")).trimmed()) : run.Out + run.Err;
    EXPECT_TRUE(c.station ? said.endsWith(c.said) : said.contains(c.said)) << said.toStdString();
    EXPECT_EQ(Device->Settings().at("010"), "1234");
    EXPECT_EQ(Device->Settings().at("100"), "Shop");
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

TEST_F(CliTest, AValueThatBreaksItsRuleIsRefusedBeforeThePortIsOpened) {
  Write(File("a.qst"), "0100042\r\n\r\n100Shop\r\n\r\n");
  // A port that does not exist: any attempt to open it would fail with 3.
  const QString nowhere = File("no-such-port");
  const std::pair<QStringList, const char*> cases[] = {
      {{"--set", "016=999"}, "016 TestTime: 999 is above 240"},
      {{"--set", "016=0240"}, "016 TestTime: \"0240\" must have 3 digits, 000 to 240"},
      {{"--set", "010=abc"}, "010 AccountNr: \"abc\" is not a number"},
      {{"--set", "090=+49-170"}, "090 SmsPhoneNr1: \"+49-170\" holds \"+\""},
      {{"--set", "350=1x"}, "350 IN1_Event: \"1x\" is not 8 flags"},
      {{"--set", "100=" + QString(60, 'a')}, "100 AccountName: 60 characters, at most 31"},
      {{"--set", "999=1"}, "999 is not a parameter code"},
      {{"--set", QString::fromUtf8("300=5 \xE2\x82\xAC")},
       "--set 300: \"\xE2\x82\xAC\" is not in the device's code page (Latin-1)"},
      {{"--set", "100=Shop\x01"},
       "100 AccountName: the control character 0x01 at character 5 cannot be sent"},
      {{"--set", "300=\x1b[2J"}, "300 zone: the control character 0x1B at character 1"},
  };
  for (const auto& [set, message] : cases) {
    QProcess process;
    process.start(VX8CLI_PATH, QStringList{"write", File("a.qst"), "--port", nowhere} + set);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 2) << message << ": " << err.toStdString();
    EXPECT_TRUE(err.contains(message)) << err.toStdString();
    EXPECT_FALSE(err.contains("cannot open")) << err.toStdString();
  }
  // A file's values are held to the same rules, and all are named at once.
  Write(File("b.qst"), "010abc\r\n016999\r\n\r\n");
  const TRun file = Cli({"write", File("b.qst"), "--port", nowhere});
  EXPECT_EQ(file.Exit, 2);
  EXPECT_TRUE(file.Err.contains("010 AccountNr")) << file.Err.toStdString();
  EXPECT_TRUE(file.Err.contains("016 TestTime: 999 is above 240")) << file.Err.toStdString();
  // So is a template, before provisioning touches any port.
  const TRun provision = Cli({"provision", "--template", File("b.qst"), "--port", nowhere});
  EXPECT_EQ(provision.Exit, 2);
  EXPECT_TRUE(provision.Err.contains("010 AccountNr")) << provision.Err.toStdString();
  // The access code is held to its rule like every other value, and every
  // value that breaks its rule is named: in a file, a template and a units
  // table's rows.
  const QString code = "012 AccessCode: \"12345\" must have 1 to 4 digits";
  const QString test = "016 TestTime: 999 is above 240";
  Write(File("c.qst"), "01212345\r\n016999\r\n\r\n100Shop\r\n\r\n");
  Write(File("t.qst"), "100Shop\r\n\r\n");
  Write(File("units.csv"), "012,016\n12345,010\n1234,999\n");
  const std::pair<QStringList, QStringList> named[] = {
      {{"write", File("c.qst")}, {code, test}},
      {{"provision", "--template", File("c.qst")}, {code, test}},
      {{"provision", "--template", File("t.qst"), "--units", File("units.csv")},
       {"line 2 of the units table: " + code, "line 3 of the units table: " + test}},
  };
  for (const auto& [args, messages] : named) {
    const TRun run = Cli(QStringList(args) << "--port" << nowhere);
    EXPECT_EQ(run.Exit, 2) << args.join(' ').toStdString();
    for (const QString& message : messages)
      EXPECT_TRUE(run.Err.contains(message)) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("cannot open")) << run.Err.toStdString();
  }
  // A zero byte in a file's value never reaches the device either.
  Write(File("c.qst"), QByteArray("100Sh\0op\r\n", 10));
  const TRun zero = Cli({"write", File("c.qst"), "--port", nowhere});
  EXPECT_EQ(zero.Exit, 2);
  EXPECT_TRUE(
      zero.Err.contains("line 1: 100 AccountName: the control character 0x00 at character 3"))
      << zero.Err.toStdString();
}

// A line whose code belongs to neither generation is refused with its line
// wherever it stands, also first in a group, where it once took the group's
// other lines with it unseen: nothing is sent, and diff compares nothing.
TEST_F(CliTest, ACodeOfNeitherGenerationIsRefusedWhereverItStands) {
  const QString nowhere = File("no-such-port");
  const std::pair<QByteArray, const char*> cases[] = {
      {"999x\r\n100NewName\r\n", "line 1: 999 is not a parameter code of either generation"},
      {"100NewName\r\n999x\r\n", "line 2: 999 is not a parameter code"},
      {"100a\r\n\r\n700x\r300b\r", "line 3: 700 is not a parameter code"},
      {"600A\r\n601B\r\n100C\r\n", "line 1: 600 is not a parameter code"},
  };
  for (const auto& [bytes, message] : cases) {
    Write(File("a.qst"), bytes);
    for (const char* command : {"write", "diff"}) {
      const TRun run = Cli({command, File("a.qst"), "--port", nowhere});
      EXPECT_EQ(run.Exit, 2) << command << " " << message << ": " << run.Err.toStdString();
      EXPECT_TRUE(run.Err.contains(message)) << command << ": " << run.Err.toStdString();
      EXPECT_FALSE(run.Err.contains("cannot open")) << run.Err.toStdString();
    }
  }
  // Lines ended by CR alone are lines: both values land.
  StartDevice();
  Write(File("b.qst"), "100NewName\r\r300Door\r");
  const TRun write = Cli(Port({"write", File("b.qst")}));
  EXPECT_EQ(write.Exit, 0) << write.Err.toStdString();
  EXPECT_TRUE(write.Out.contains("wrote 2 settings")) << write.Out.toStdString();
  EXPECT_EQ(Device->Settings().at("100"), "NewName");
  EXPECT_EQ(Device->Settings().at("300"), "Door");
}

TEST_F(CliTest, ACodeOfTheOtherGenerationIsRefusedBeforeAnythingIsSent) {
  TSimConfig config;
  config.Generation = 1;
  StartDevice(config);
  const auto before = Device->Settings();
  Write(File("a.qst"), "100Shop\r\n\r\n");
  const TRun run = Cli(Port({"write", File("a.qst"), "--set", "027=03"}));
  EXPECT_EQ(run.Exit, 2);
  EXPECT_TRUE(run.Err.contains("027 Call Nr. belongs to VX8 v2.x only")) << run.Err.toStdString();
  EXPECT_EQ(Device->Settings(), before);
}

TEST_F(CliTest, TextInEveryEncodingReachesTheDeviceAsTheSameBytes) {
  const std::string bakery =
      "B\xE4"
      "ckerei M\xFC"
      "ller";
  const QByteArray utf8 =
      "100B\xC3\xA4"
      "ckerei M\xC3\xBC"
      "ller\r\n\r\n";
  const QByteArray files[] = {QByteArray("100") + bakery.c_str() + "\r\n\r\n", utf8,
                              "\xEF\xBB\xBF" + utf8};
  for (const QByteArray& bytes : files) {
    StartDevice();
    Write(File("a.qst"), bytes);
    const TRun run = Cli(Port({"write", File("a.qst")}));
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(Device->Settings().at("100"), bakery);
    StopDevice();
  }
  StartDevice();
  Write(File("b.qst"), "300Door\r\n\r\n");
  EXPECT_EQ(Cli(Port({"write", File("b.qst"), "--set",
                      QString::fromUtf8("100B\xC3\xA4"
                                        "ckerei")
                          .replace(0, 3, "100=")}))
                .Exit,
            0);
  EXPECT_EQ(Device->Settings().at("100"),
            "B\xE4"
            "ckerei");

  // A character outside the device's code page names its line and column.
  Write(File("c.qst"), "010\r\n\r\n100Caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n");
  const TRun euro = Cli(Port({"write", File("c.qst")}));
  EXPECT_EQ(euro.Exit, 2);
  EXPECT_TRUE(euro.Err.contains("line 3, column 9")) << euro.Err.toStdString();
}

TEST_F(CliTest, UnitsTablesInEveryEncodingAndSeparatorGiveTheSameRows) {
  const QByteArray tables[] = {
      "serial,010,100\nSN-1,1001,\"B\xE4"
      "ckerei, M\xFC"
      "ller\"\n",
      "serial,010,100\nSN-1,1001,\"B\xC3\xA4"
      "ckerei, M\xC3\xBC"
      "ller\"\n",
      "\xEF\xBB\xBF"
      "serial,010,100\r\nSN-1,1001,\"B\xC3\xA4"
      "ckerei, M\xC3\xBC"
      "ller\"\r\n",
      "\xEF\xBB\xBF"
      "serial;010;100\r\nSN-1;1001;B\xC3\xA4"
      "ckerei, M\xC3\xBC"
      "ller\r\n",
  };
  for (const QByteArray& bytes : tables) {
    SCOPED_TRACE(bytes.toStdString());
    Write(File("units.csv"), bytes);
    TUnitsTable table;
    std::string error;
    bool unreadable = false;
    ASSERT_TRUE(LoadUnitsTable(File("units.csv"), table, error, unreadable)) << error;
    EXPECT_EQ(table.Columns, (std::vector<std::string>{"serial", "010", "100"}));
    ASSERT_EQ(table.Rows.size(), 1u);
    EXPECT_EQ(table.Rows[0][2],
              "B\xE4"
              "ckerei, M\xFC"
              "ller");
  }
  const std::pair<QByteArray, const char*> bad[] = {
      {"serial,010,100\nSN-1,1001,Caf\xC3\xA9 \xE2\x82\xAC\n",
       "line 2 of the units table, column \"100\": \"\xE2\x82\xAC\" is not in the device's code "
       "page (Latin-1)"},
      {"010;016\n1001;999\n", "line 2 of the units table: 016 TestTime: 999 is above 240"},
      {"010,100\n10x1,Shop\n",
       "line 2 of the units table: 010 AccountNr: \"10x1\" is not a number"},
  };
  for (const auto& [bytes, message] : bad) {
    Write(File("units.csv"), bytes);
    TUnitsTable table;
    std::string error;
    bool unreadable = false;
    EXPECT_FALSE(LoadUnitsTable(File("units.csv"), table, error, unreadable));
    EXPECT_EQ(error.substr(0, std::strlen(message)), message);
  }
}

TEST_F(CliTest, DiffShowsTheDevicesTextsInUtf8) {
  StartDevice();
  Write(File("a.qst"),
        "100B\xE4"
        "ckerei\r\n\r\n");
  ASSERT_EQ(Cli(Port({"write", File("a.qst")})).Exit, 0);
  Write(File("b.qst"), "100Shop\r\n\r\n");
  QProcess process;
  process.start(VX8CLI_PATH, Port({"diff", File("b.qst")}));
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 8);
  const QByteArray out = process.readAllStandardOutput();
  EXPECT_TRUE(
      out.contains("device \"B\xC3\xA4"
                   "ckerei\""))
      << out.toStdString();
}

TEST_F(CliTest, CodesListsEveryCodeOfBothGenerations) {
  const TRun run = Cli({"codes", "--json"});
  ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
  const QJsonArray codes = QJsonDocument::fromJson(run.Out.toLatin1()).object()["codes"].toArray();
  EXPECT_EQ(codes.size(),
            static_cast<int>(2 * StatusRows().size() + V1Rows().size() + V2Rows().size()));
  const TRun v1 = Cli({"codes", "--generation", "1"});
  EXPECT_TRUE(v1.Out.contains("016  TestTime      3 digits, 000 to 240")) << v1.Out.toStdString();
  EXPECT_FALSE(v1.Out.contains("027"));
}

// Each command's help, asked for either way, names every option the command
// takes; the general help names every command.
TEST_F(CliTest, EveryCommandHasAHelpThatNamesItsOptions) {
  // The options the parser knows, from its source.
  QFile source(VX8_SOURCE_DIR "/cli/CliOptions.cpp");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  std::set<QString> options;
  auto found = QRegularExpression(R"re(arg == "(--[a-z-]+)")re")
                   .globalMatch(QString::fromUtf8(source.readAll()));
  while (found.hasNext()) options.insert(found.next().captured(1));
  EXPECT_GT(options.size(), 20u);
  // What each command needs to parse at all, and a value each option takes.
  const std::map<std::string, QStringList> needs = {
      {"ports", {}},
      {"status", {"--port", "p"}},
      {"read", {"--port", "p", "--out", "f"}},
      {"write", {"--port", "p", "f.qst"}},
      {"diff", {"--port", "p", "f.qst"}},
      {"restore", {"--port", "p"}},
      {"flash", {"--port", "p", "f.prg"}},
      {"provision", {"--port", "p", "--template", "t.qst"}},
      {"codes", {}},
      {"history", {}},
      {"sheet", {"f.qst", "--out", "f.pdf"}},
      {"units", {"export", "--batch", "b"}},
  };
  const std::map<QString, QString> values = {
      {"--port", "p2"},        {"--code", "1234"},    {"--out", "o"},
      {"--set", "100=x"},      {"--generation", "1"}, {"--language", "English"},
      {"--installer", "x"},    {"--site", "x"},       {"--sheets", "d"},
      {"--template", "t"},     {"--units", "u"},      {"--record", "r"},
      {"--serial", "s"},       {"--show", "1"},       {"--database", "sqlite:x"},
      {"--firmware", "f.prg"}, {"--timeout", "100"},  {"--batch", "b"},
  };
  const std::set<QString> flags = {"--json", "--allow-downgrade", "--allow-generation-change",
                                   "--ports-from-list"};
  // Taken by every command: said in the general help, which every command's
  // help repeats.
  const std::set<QString> common = {"--json", "--timeout", "--database", "--code"};

  const TRun general = Cli({"help"});
  EXPECT_EQ(general.Exit, 0);
  EXPECT_EQ(Cli({"--help"}).Out, general.Out);
  EXPECT_EQ(CliCommands().size(), needs.size());
  for (const auto& [command, args] : needs) {
    SCOPED_TRACE(command);
    const QString name = QString::fromStdString(command);
    EXPECT_TRUE(general.Out.contains("\n  " + name + " ")) << general.Out.toStdString();
    const TRun help = Cli({"help", name}), asked = Cli(QStringList{name} << args << "--help");
    EXPECT_EQ(help.Exit, 0);
    EXPECT_EQ(asked.Exit, 0);
    EXPECT_EQ(asked.Out, help.Out);
    EXPECT_TRUE(help.Out.startsWith("usage: vx8cli " + name)) << help.Out.toStdString();
    EXPECT_EQ(help.Out.contains("--port P"), args.contains("--port") || command == "sheet");
    for (const QString& option : options) {
      std::string error;
      QStringList line = QStringList{name} << args << option;
      if (!flags.count(option)) {
        ASSERT_TRUE(values.count(option)) << "a value for " << option.toStdString();
        line << values.at(option);
      }
      if (!ParseCliOptions(line, error)) continue;  // not this command's
      const QString& text = common.count(option) ? general.Out : help.Out;
      EXPECT_TRUE(text.contains(option)) << option.toStdString() << "\n" << text.toStdString();
    }
  }
  const TRun unknown = Cli({"help", "frobnicate"});
  EXPECT_EQ(unknown.Exit, 2);
  EXPECT_TRUE(unknown.Err.contains("unknown command: frobnicate"));
  // An option the command would pass over is refused.
  for (const QStringList& slip :
       {QStringList{"write", "--port", "p", "f.qst", "--record", "r"},
        QStringList{"status", "--port", "p", "--out", "o"}, QStringList{"codes", "--port", "p"}}) {
    std::string error;
    EXPECT_FALSE(ParseCliOptions(slip, error)) << slip.join(' ').toStdString();
  }
  // A command line that does not parse shows the command's own help.
  const TRun wrong = Cli({"write", "--port", "p"});
  EXPECT_EQ(wrong.Exit, 2);
  EXPECT_TRUE(wrong.Err.contains("write needs a file\n\nusage: vx8cli write"))
      << wrong.Err.toStdString();
}

// The version is the packages' (the newest entry of the changelog) and the
// Qt that runs vx8cli.
TEST_F(CliTest, VersionSaysTheProgramThePackagesVersionAndQt) {
  QFile changelog(VX8_SOURCE_DIR "/packaging/changelog");
  ASSERT_TRUE(changelog.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch entry =
      QRegularExpression(R"(^vx8config \(([0-9.]+)\))").match(QString(changelog.readLine()));
  ASSERT_TRUE(entry.hasMatch());
  const TRun run = Cli({"--version"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "vx8cli " + entry.captured(1) + " (Qt " + qVersion() + ")\n");
}

// Before the firmware goes, vx8cli says the device must stay powered; a
// version that is not sent needs no such line.
TEST_F(CliTest, FlashSaysTheDeviceMustStayPoweredBeforeTheFirmwareGoes) {
  Write(File("fw.prg"), QByteArray::fromStdString(MakeTestFirmware(3, "02.06")));
  const QString notice = "The device must stay powered and connected until the upload ends";
  for (const char* version : {"2.05", "2.06"}) {
    SCOPED_TRACE(version);
    TSimConfig config;
    config.Version = version;
    StartDevice(config);
    const TRun run = Cli(Port({"flash", File("fw.prg")}));
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    const bool sent = std::string(version) == "2.05";
    EXPECT_EQ(run.Out.count(notice), sent ? 1 : 0) << run.Out.toStdString();
    if (sent) {
      EXPECT_LT(run.Out.indexOf(notice), run.Out.indexOf("packet 1/3")) << run.Out.toStdString();
      EXPECT_TRUE(run.Out.contains("without working firmware"));
    }
    // With --json the line goes beside the JSON, which stays whole.
    StopDevice();
    config.Version = version;
    StartDevice(config);
    const TRun json = Cli(Port({"flash", File("fw.prg"), "--json"}));
    EXPECT_TRUE(QJsonDocument::fromJson(json.Out.toLatin1()).isObject()) << json.Out.toStdString();
    EXPECT_EQ(json.Err.count(notice), sent ? 1 : 0) << json.Err.toStdString();
    StopDevice();
  }
}

// Ctrl+C while the firmware goes: vx8cli says the device may be left without
// working firmware, as the window does when it is closed then.
TEST_F(CliTest, CtrlCDuringAnUploadSaysTheDeviceMayBeLeftWithoutFirmware) {
  Write(File("fw.prg"), QByteArray::fromStdString(MakeTestFirmware(6, "02.06")));
  TSimConfig config;
  config.Version = "2.05";
  TPtyHostOptions slow;
  slow.DelayMs = 300;
  Sim.Start(config, {}, slow);
  Requests = 0;
  TRunning flash({"flash", File("fw.prg"), "--port", Link(), "--timeout", "60000"});
  // Request 1 is the status, 2 the firmware start, 3 on the packets.
  EXPECT_TRUE(flash.WaitUntil([&] { return Requests >= 4; }));
  EXPECT_EQ(flash.Stop(), 130);
  EXPECT_TRUE(flash.Out().contains("must stay powered")) << flash.Out().toStdString();
  EXPECT_TRUE(flash.Err().contains(
      "of 6 packets: the device may be left without working firmware; keep it powered and "
      "upload the firmware again"))
      << flash.Err().toStdString();
  StopDevice();
}

// What vx8cli says of an outcome (also in its history) is words, never the
// link's key.
TEST(CliWords, EveryResultKeyOfTheLinkIsSaidInWords) {
  const QRegularExpression literal(R"re(ResultKey = "([A-Za-z0-9_]+)")re");
  std::set<std::string> keys, raw;
  QDirIterator it(QString(VX8_SOURCE_DIR "/link"), {"*.cpp", "*.h"}, QDir::Files);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto matches = literal.globalMatch(QString::fromUtf8(f.readAll()));
    while (matches.hasNext()) keys.insert(matches.next().captured(1).toStdString());
  }
  EXPECT_GT(keys.size(), 10u);
  for (const std::string& key : keys)
    if (DescribeResult(key) == key) raw.insert(key);
  EXPECT_EQ(raw, std::set<std::string>{});
}

TEST(CliManual, ListsEveryCodeWithItsRule) {
  QFile page(VX8_SOURCE_DIR "/packaging/vx8cli.1");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(page.readAll()).replace("\\-", "-").replace("\\e", "\\");
  for (int generation : {1, 2}) {
    for (const TValueRule& rule : ValueRules(generation)) {
      const QString row = QString::fromStdString(rule.Code) + "\t";
      const qsizetype at = text.indexOf("\n" + row);
      ASSERT_GE(at, 0) << rule.Code;
      EXPECT_TRUE(
          text.indexOf(QString::fromStdString(RuleText(rule) + ". " + rule.Description), at) >= 0)
          << rule.Code;
    }
  }
}

TEST_F(CliTest, HistoryListsWhatWentIntoWhichDeviceButNeverTheAccessCode) {
  // This test's own records; the programs it starts take the folder along.
  const TDataFolderScope data(FDir.path() + "/VX8config");
  StartDevice();
  ASSERT_EQ(Cli(Port({"read", "--out", File("a.qst")})).Exit, 0);
  const TRun write =
      Cli(Port({"write", File("a.qst"), "--set", "100=Bakery", "--set", "012=4321"}));
  ASSERT_EQ(write.Exit, 0) << write.Err.toStdString();
  EXPECT_EQ(Device->AccessCode(), "432100");  // the new code went in

  const std::vector<TStoredEntry> stored = StoredEntries();
  ASSERT_EQ(stored.size(), 3u);  // read; write and its read-back; statuses are none
  for (const TStoredEntry& e : stored) {
    const QByteArray line = FormatJournalLine(e.Entry);
    EXPECT_FALSE(line.contains("4321")) << line.toStdString();
    EXPECT_FALSE(line.contains("375100"));
    // Each kept the device's configuration, without the access code.
    const TConfiguration kept = StoredConfiguration(e);
    EXPECT_FALSE(kept.empty()) << e.Entry.Operation;
    EXPECT_EQ(kept.count("012"), 0u);
    for (const auto& [code, value] : kept) EXPECT_EQ(value.find("4321"), std::string::npos);
  }

  const TRun json = Cli({"history", "--serial", "VX8-004711", "--json"});
  ASSERT_EQ(json.Exit, 0) << json.Err.toStdString();
  const QJsonObject result = QJsonDocument::fromJson(json.Out.toLatin1()).object();
  const QJsonArray entries = result["entries"].toArray();
  ASSERT_EQ(entries.size(), 3);
  // Each entry as the journal's line gives it, byte for byte.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(json.Out.contains(FormatJournalLine(stored[static_cast<std::size_t>(2 - i)].Entry)))
        << i;
  const QJsonObject written = entries[1].toObject();  // newest first: the read-back, the write
  EXPECT_EQ(written["operation"], "write");
  EXPECT_EQ(written["program"], "vx8cli");
  EXPECT_EQ(written["port"], Link());
  EXPECT_EQ(written["sha256"].toString().size(), 64);
  QStringList codes;
  for (const QJsonValue& c : written["changes"].toArray()) {
    codes << c["code"].toString();
    if (c["code"] == "012") {
      EXPECT_FALSE(c.toObject().contains("new"));
    }
    if (c["code"] == "100") {
      EXPECT_EQ(c["new"], "Bakery");
    }
  }
  EXPECT_TRUE(codes.contains("012") && codes.contains("100")) << codes.join(',').toStdString();

  // The write came without a read before it: what was sent is known, not
  // what it changed.
  const TRun text = Cli({"history"});
  EXPECT_TRUE(text.Out.contains("012: written\n")) << text.Out.toStdString();
  EXPECT_TRUE(text.Out.contains("100: written \"Bakery\" (not read before)"))
      << text.Out.toStdString();

  // The configuration kept with the read-back, shown and as a settings file:
  // the same file a read gives now.
  const QString readBack = QString::number(result["ids"].toArray()[0].toInteger());
  const TRun shown = Cli({"history", "--show", readBack});
  ASSERT_EQ(shown.Exit, 0) << shown.Err.toStdString();
  EXPECT_TRUE(shown.Out.contains("100 AccountName: \"Bakery\"")) << shown.Out.toStdString();
  EXPECT_FALSE(shown.Out.contains("012")) << shown.Out.toStdString();
  ASSERT_EQ(Cli({"history", "--show", readBack, "--out", File("kept.qst")}).Exit, 0);
  ASSERT_EQ(Cli(Port({"read", "--out", File("now.qst"), "--code", "4321"})).Exit, 0);
  EXPECT_EQ(Read(File("kept.qst")), Read(File("now.qst")));
  EXPECT_TRUE(Read(File("kept.qst")).contains("100Bakery\r\n"));
  const TRun none = Cli({"history", "--show", "9999"});
  EXPECT_EQ(none.Exit, 2);
  EXPECT_TRUE(none.Err.contains("no entry #9999")) << none.Err.toStdString();

  // Outcomes in words, never the link's keys.
  EXPECT_EQ(Cli(Port({"read", "--out", File("b.qst"), "--code", "999999"})).Exit, 5);
  const TRun refused = Cli({"history", "--serial", "VX8-004711"});
  EXPECT_TRUE(refused.Out.contains("read  VX8-004711  failed: the device refused the access code"))
      << refused.Out.toStdString();
  EXPECT_FALSE(refused.Out.contains("ErrorWrongPassword")) << refused.Out.toStdString();
  const TRun failed = Cli({"history", "--show", QString::number(StoredEntries().back().Id)});
  EXPECT_EQ(failed.Exit, 2);
  EXPECT_TRUE(failed.Err.contains("keeps no configuration")) << failed.Err.toStdString();
  const TRun other = Cli({"history", "--serial", "VX8-1"});
  EXPECT_EQ(other.Out.trimmed(), "the journal holds no entry for VX8-1");
}

// A FIFO in the journal's place once made every command wait for a reader
// for good, the port locked, and Ctrl+C could not end it. Now the journal
// file is only taken into the records, and a FIFO never is.
TEST_F(CliTest, AJournalThatIsAFifoStopsNoCommand) {
  const TDataFolderScope data(FDir.path() + "/VX8config");
  const QString journal = FDir.path() + "/VX8config/journal.jsonl";
  ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
  StartDevice();
  const TRun read = Cli(Port({"read", "--out", File("a.qst")}));
  EXPECT_EQ(read.Exit, 0) << read.Err.toStdString();
  EXPECT_TRUE(Read(File("a.qst")).startsWith("010")) << Read(File("a.qst")).toStdString();
  EXPECT_EQ(read.Err.count("warning"), 1) << read.Err.toStdString();
  EXPECT_TRUE(read.Err.contains("cannot be taken into the records: the journal " + journal +
                                " is not a regular file"))
      << read.Err.toStdString();
  const TRun history = Cli({"history"});
  EXPECT_EQ(history.Exit, 0);
  EXPECT_TRUE(history.Out.contains("read  VX8-004711  ok")) << history.Out.toStdString();
  EXPECT_TRUE(history.Err.contains("is not a regular file")) << history.Err.toStdString();
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(journal).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Records the database cannot keep stop no command: said once, they go into
// the journal file, and the next command that can takes them in.
TEST_F(CliTest, RecordsThatCannotBeKeptStopNoCommandAndAreToldOnce) {
  const TDataFolderScope data(FDir.path() + "/VX8config");
  const QString records = FDir.path() + "/VX8config/records.sqlite";
  ASSERT_TRUE(QDir().mkpath(records));  // a folder in its way
  StartDevice();
  const TRun read = Cli(Port({"read", "--out", File("a.qst")}));
  EXPECT_EQ(read.Exit, 0);
  const TRun write = Cli(Port({"write", File("a.qst")}));  // a write and a read-back
  EXPECT_EQ(write.Exit, 0);
  EXPECT_EQ(write.Err.count("warning"), 1) << write.Err.toStdString();
  EXPECT_TRUE(write.Err.contains("they go into the journal file")) << write.Err.toStdString();
  EXPECT_EQ(Read(FDir.path() + "/VX8config/journal.jsonl").count('\n'), 3);
  ASSERT_TRUE(QDir(records).removeRecursively());
  const TRun history = Cli({"history", "--json"});
  EXPECT_EQ(history.Exit, 0) << history.Err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(history.Out.toLatin1()).object()["entries"].toArray().size(),
            3);
  EXPECT_TRUE(QFile::exists(FDir.path() + "/VX8config/journal.jsonl.imported"));
}

// The record is read with the rules it is written with: whatever the device
// calls itself comes back as it was, and so does a record a spreadsheet saved
// again (semicolons, quotes everywhere, a byte-order mark, CR LF, no last line
// feed); a line it cannot read is named, never passed over.
TEST_F(CliTest, TheRecordIsReadWithTheRulesItIsWrittenWith) {
  const QString record = File("record.csv");
  auto line = [](const std::string& serial, const std::string& row) {
    return TRecordLine{"2026-12-01T10:00:00", serial, serial, serial, "t.qst", row, "00", "ok"};
  };
  std::string error;
  std::vector<TRecordLine> lines;
  for (const std::string serial :
       {"'=7", "=1+1", "-7", "@x", "'x", "''=", "a,b", "a;b", "say \"hi\"", "two\nlines", ""}) {
    SCOPED_TRACE(serial);
    QFile::remove(record);
    ASSERT_TRUE(AppendRecord(record, line(serial, "1"), error)) << error;
    ASSERT_TRUE(LoadRecord(record, lines, error)) << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Serial, serial);
    EXPECT_EQ(lines[0].Version, serial);
  }
  QFile::remove(record);
  ASSERT_TRUE(AppendRecord(record, line("'=7", "1"), error)) << error;
  EXPECT_TRUE(Read(record).contains(",''=7,")) << Read(record).toStdString();  // not a formula

  const QByteArray header = "time,serial,type,version,template,row,sha256,result";
  const std::pair<const char*, QByteArray> saved[] = {
      {"no last line feed", header + "\nT,SN-1,VX8,V,t.qst,1,00,ok"},
      {"semicolons",
       "time;serial;type;version;template;row;sha256;result\r\n"
       "T;SN-1;VX8;V;t.qst;1;00;ok\r\n"},
      {"quotes everywhere",
       "\"time\",\"serial\",\"type\",\"version\",\"template\",\"row\","
       "\"sha256\",\"result\"\n\"T\",\"SN-1\",\"VX8\",\"V\",\"t.qst\",\"1\","
       "\"00\",\"ok\"\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + header + "\r\nT,SN-1,VX8,V,t.qst,1,00,ok"},
  };
  for (const auto& [what, bytes] : saved) {
    SCOPED_TRACE(what);
    Write(record, bytes);
    ASSERT_TRUE(LoadRecord(record, lines, error)) << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Serial, "SN-1");
    EXPECT_EQ(lines[0].Row, "1");
    // The next unit's line is a line of its own, in the record's own form.
    ASSERT_TRUE(AppendRecord(record, line("SN-2; 2", "2"), error)) << error;
    ASSERT_TRUE(LoadRecord(record, lines, error)) << error;
    ASSERT_EQ(lines.size(), 2u) << Read(record).toStdString();
    EXPECT_EQ(lines[1].Serial, "SN-2; 2");
    EXPECT_EQ(lines[1].Row, "2");
  }

  const std::pair<QByteArray, std::string> unreadable[] = {
      {header + "\nT,SN-1,VX8,V,t.qst,1,00,okT,SN-2,VX8,V,t.qst,2,00,ok\n",
       ("line 2 of the record " + record.toLatin1() + " cannot be read: it has 15 fields")
           .toStdString()},
      {header + "\nT,SN-1,VX8,V,t.qst,1,00,ok\nT;SN-2;VX8;V;t.qst;2;00;ok\n",
       ("line 3 of the record " + record.toLatin1() + " cannot be read: it has 1 fields")
           .toStdString()},
      {header + "\nT,\"SN-1,VX8,V,t.qst,1,00,ok\n\n", "line 2 of the record"},
      {header + "\nT,SN-1,VX8,V,t.qst,one,00,ok\n", "\"one\" is not a row number"},
      {header + "\nT,SN-1,VX8,V,t.qst,1,00,\n", "it has no result"},
  };
  for (const auto& [bytes, message] : unreadable) {
    SCOPED_TRACE(bytes.toStdString());
    Write(record, bytes);
    EXPECT_FALSE(LoadRecord(record, lines, error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A record line the station cannot read stops it before any unit is
// touched, with the line named; a record a spreadsheet saved with
// semicolons is read, not taken for an empty one.
TEST_F(CliTest, AStationStartsOnlyWithARecordItCanRead) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n");
  const QStringList args{"provision",        "--template",      File("template.qst"),
                         "--units",          File("units.csv"), "--record",
                         File("record.csv"), "--port",          File("no-such-port")};
  Write(File("record.csv"),
        "time;serial;type;version;template;row;sha256;result\r\nT;SN-1;VX8;V;t.qst;1;00;ok\r\n");
  const TRun done = Cli(args);
  EXPECT_EQ(done.Exit, 0) << done.Err.toStdString();
  EXPECT_TRUE(done.Out.contains("nothing to provision")) << done.Out.toStdString();

  Write(File("record.csv"),
        "time,serial,type,version,template,row,sha256,result\n"
        "T,SN-1,VX8,V,t.qst,1,00,okT,SN-2,VX8,V,t.qst,2,00,ok\n");
  const TRun glued = Cli(args);
  EXPECT_EQ(glued.Exit, 7);
  EXPECT_TRUE(glued.Err.contains("line 2 of the record " + File("record.csv") + " cannot be read"))
      << glued.Err.toStdString();

  // What the record held is in the records now: without the record the
  // station still knows row 1 is done.
  QFile::remove(File("record.csv"));
  const TRun remembered = Cli(args);
  EXPECT_EQ(remembered.Exit, 0) << remembered.Err.toStdString();
  EXPECT_TRUE(remembered.Out.contains("nothing to provision")) << remembered.Out.toStdString();
}

// The record is the station's own: one planted in its place (a link to
// another file) stops the station at once with the file named, and leaves
// every file as it was.
TEST_F(CliTest, ARecordPlantedInItsPlaceStopsTheStation) {
  Write(File("template.qst"), "100Template\r\n\r\n");
  Write(File("units.csv"), "010\n1001\n1002\n");
  Write(File("victim"), "precious\n");
  const QStringList args{"provision",        "--template",      File("template.qst"),
                         "--units",          File("units.csv"), "--record",
                         File("record.csv"), "--port",          File("no-such-port")};
  struct Case {
    const char* what;
    QString planted;
    std::function<void()> plant;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a record linked to another file", File("record.csv"),
       [&] { QFile::link(File("victim"), File("record.csv")); }, "it is a link"},
      {"a record every user may write to", File("record.csv"),
       [&] {
         Write(File("record.csv"), "time,serial,type,version,template,row,sha256,result\n");
         ::chmod(QFile::encodeName(File("record.csv")).constData(), 0666);
       },
       "every user may write to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    QElapsedTimer time;
    time.start();
    const TRun run = Cli(args);
    EXPECT_EQ(run.Exit, 7) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(c.planted + " cannot be used: " + c.problem))
        << run.Err.toStdString();
    EXPECT_LT(time.elapsed(), 10000);  // at once
    EXPECT_EQ(Read(File("victim")), "precious\n");
    EXPECT_TRUE(QFile::remove(c.planted));
  }
  // The record is not believed either when it is another user's (such a
  // file can be made here only with the rights to give it away).
  if (::geteuid() == 0) {
    Write(File("record.csv"), "time,serial,type,version,template,row,sha256,result\n");
    ASSERT_EQ(::chown(QFile::encodeName(File("record.csv")).constData(), 65534, 65534), 0);
    const TRun run = Cli(args);
    EXPECT_EQ(run.Exit, 7);
    EXPECT_TRUE(
        run.Err.contains(File("record.csv") + " cannot be used: it belongs to another user"))
        << run.Err.toStdString();
    QFile::remove(File("record.csv"));
  }
}

namespace {

// A PDF's text as pdftotext lays it out.
QString PdfText(const QString& pdf) {
  QProcess process;
  process.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  EXPECT_TRUE(process.waitForFinished(30000));
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a language of the language file vx8cli takes.
TLanguageTexts CliLanguage(const std::string& language) {
  QFile file(QFileInfo(VX8CLI_PATH).absolutePath() + "/QLanguage.lng");
  TLanguageTexts texts;
  std::string error;
  EXPECT_TRUE(file.open(QIODevice::ReadOnly) &&
              texts.Load(file.readAll().toStdString(), language, error))
      << error;
  return texts;
}

}  // namespace

TEST_F(CliTest, TheSheetOfADeviceHoldsEveryValueAsTheWindowShowsItButNeverTheAccessCode) {
  for (int generation : {1, 2}) {
    TSimConfig config;
    config.Generation = generation;
    config.Serial = "VX8-0815";
    config.FactoryAccessCode = "9137";
    StartDevice(config);
    auto settings = Device->Settings();
    settings["100"] =
        "B\xe4"
        "ckerei M\xf6"
        "ller";  // the device's code page
    settings["090"] = "37060012345";
    settings[generation == 1 ? "095" : "351"] = generation == 1 ? "0101" : "01100001";
    Device->SetSettings(settings);
    for (const char* language : {"English", "Deutsch"}) {
      SCOPED_TRACE(std::to_string(generation) + " " + language);
      const TRun run =
          Cli(Port({"sheet", "--code", "9137", "--out", File("unit.pdf"), "--language", language,
                    "--installer", "Jonas Weber", "--site", "Hauptstraße 12", "--json"}));
      ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
      const QJsonObject result = QJsonDocument::fromJson(run.Out.toLatin1()).object();
      EXPECT_EQ(result["language"].toString(), language);
      EXPECT_EQ(result["pages"].toInt(), generation);
      const QString text = PdfText(File("unit.pdf"));
      const TLanguageTexts texts = CliLanguage(language);
      const TWords words([&](const std::string& key) {
        return QString::fromLatin1(texts.Translate(key).c_str());
      });
      TDeviceLists lists;
      lists.PanelTypes = std::vector<std::string>{"01-Contact ID", "02-Paradox"};
      lists.SmsLanguages = std::vector<std::string>{"01-English", "02-Deutsch"};
      const TShownValues shown(generation, words, lists);
      for (const auto& [code, value] : settings) {
        const TValueRule* rule = FindValueRule(code, generation);
        if (!rule || rule->Kind == TValueKind::ReadOnly || rule->Kind == TValueKind::Flags)
          continue;
        EXPECT_TRUE(text.contains(shown.Value(code, value)))
            << code << " " << shown.Value(code, value).toStdString();
      }
      EXPECT_TRUE(text.contains("Contact ID"));  // the device's own list
      if (generation == 1)
        EXPECT_TRUE(text.contains(*shown.Reports("0101")));
      else
        EXPECT_TRUE(text.contains(*shown.NotifyCell("01100001", 2)));
      for (const QString& given :
           QStringList{"VX8-0815", "Jonas Weber", "Hauptstraße 12", "Bäckerei Möller",
                       "VX8 v" + QString::number(generation)})
        EXPECT_TRUE(text.contains(given)) << given.toStdString();
      EXPECT_FALSE(text.contains("9137")) << "the access code is printed";
      EXPECT_TRUE(text.contains(words.Translate("ShownSecretSet")));
    }
    StopDevice();
  }
}

TEST_F(CliTest, TheSheetOfASettingsFileTellsItsGenerationOrAsksForIt) {
  Write(File("v1.qst"), "0101001\r\n016024\r\n0940011\r\n\r\n100Site A\r\n\r\n");
  Write(File("any.qst"), "100Site B\r\n\r\n");
  Write(File("both.qst"), "0940011\r\n0980001\r\n\r\n");
  struct TCase {
    QStringList Args;
    int Exit;
    const char* Said;  // in the output or the error
  };
  const TCase cases[] = {
      {{"sheet", File("v1.qst"), "--out", File("a.pdf")}, 0, "1 page(s)"},
      {{"sheet", File("any.qst"), "--out", File("b.pdf")}, 2, "give --generation 1 or 2"},
      {{"sheet", File("both.qst"), "--out", File("b.pdf")}, 2, "codes of both generations"},
      {{"sheet", File("any.qst"), "--generation", "2", "--out", File("b.pdf")}, 0, "(English"},
      {{"sheet", File("v1.qst")}, 2, "sheet needs --out FILE.pdf"},
      {{"sheet", "--out", File("c.pdf")}, 2, "sheet needs a settings file or --port"},
      {{"sheet", File("v1.qst"), "--port", Link(), "--out", File("c.pdf")}, 2, "not both"},
      {{"sheet", File("v1.qst"), "--out", File("c.pdf"), "--language", "Klingon"},
       2,
       "there is no language \"Klingon\" (there are English, Deutsch)"},
      {{"sheet", File("missing.qst"), "--out", File("c.pdf")}, 7, "missing.qst"},
      {{"sheet", File("v1.qst"), "--out", FDir.path()}, 7, "is not a regular file"},
      {{"read", "--port", Link(), "--out", File("x.qst"), "--site", "S"},
       2,
       "--site belongs to sheet and provision"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    const TRun run = Cli(c.Args);
    EXPECT_EQ(run.Exit, c.Exit) << run.Err.toStdString();
    EXPECT_TRUE((run.Out + run.Err).contains(c.Said)) << (run.Out + run.Err).toStdString();
  }
  EXPECT_FALSE(QFile::exists(File("c.pdf")));
  const QString text = PdfText(File("a.pdf"));
  for (const char* shown : {"VX8 v1.x", "from the settings file v1.qst", "Site A", "1001",
                            "24 hours", "T1, T2", "not given (a settings file never holds it)"})
    EXPECT_TRUE(text.contains(shown)) << shown << "\n" << text.toStdString();
  // A sheet of a file names no device: lines to fill in.
  EXPECT_TRUE(text.contains("______"));
}
