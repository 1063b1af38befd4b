// A provisioning station (vx8cli as a separate process) against several
// simulated devices, each on a pseudo-terminal of its own and served on a
// thread of the test; the test swaps units on each port as an installer does.
#include <gtest/gtest.h>

#include <QDir>
#include <optional>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/SimDevice.h"
#include "support/PgTestServer.h"
#include "support/SimOnPty.h"
#include "support/StoredEntries.h"

namespace {

constexpr int kDeadlineMs = 60000;

QByteArray ReadFile(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits (generously) until the condition holds; false when it never did.
bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer time;
  time.start();
  while (!condition() && time.elapsed() < kDeadlineMs) QThread::msleep(20);
  return condition();
}

// The record's lines after the header, split into fields; a field in quotes
// (a result such as "uncertain: written, but ...") may hold commas.
std::vector<QList<QByteArray>> RecordLines(const QString& record) {
  std::vector<QList<QByteArray>> lines;
  for (const QByteArray& line : ReadFile(record).trimmed().split('\n')) {
    if (line.isEmpty() || line.startsWith("time,")) continue;
    QList<QByteArray> fields{QByteArray()};
    bool quoted = false;
    for (const char c : line) {
      if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        fields.append(QByteArray());
      else
        fields.last() += c;
    }
    lines.push_back(fields);
  }
  return lines;
}

class TStation {
 public:
  explicit TStation(const QStringList& args, const QProcessEnvironment& env = {}) {
    if (!env.isEmpty()) FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);  // its errors with its lines
    FProcess.start(VX8CLI_PATH, QStringList{"provision"} << args);
    EXPECT_TRUE(FProcess.waitForStarted());
  }
  ~TStation() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }
  void Interrupt() { ::kill(static_cast<pid_t>(FProcess.processId()), SIGINT); }
  // Killed as a PC that loses its power: nothing of it runs on.
  void Kill() {
    FProcess.kill();
    FProcess.waitForFinished();
  }
  // What it printed so far.
  QByteArray Seen() {
    FProcess.waitForReadyRead(10);
    FSeen += FProcess.readAllStandardOutput();
    return FSeen;
  }
  // The exit status, or -1 when it did not end.
  int Finish() {
    const bool ended = FProcess.waitForFinished(kDeadlineMs);
    Out = Seen();
    EXPECT_TRUE(ended) << Out.toStdString();
    return ended ? FProcess.exitCode() : -1;
  }
  QByteArray Out;

 private:
  QProcess FProcess;
  QByteArray FSeen;
};

class StationTest : public ::testing::Test {
 protected:
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  QString Link(int port) const { return File("tty" + QString::number(port)); }
  void SetUp() override {
    // The records (and the batches in them) of this test alone.
    FData = std::make_unique<TDataFolderScope>(FDir.path() + "/data");
    QFile t(File("template.qst"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("100Template\r\n\r\n");
  }
  // A units table of rows "1001" ... for code 010.
  void WriteUnits(int rows) {
    QFile u(File("units.csv"));
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    u.write("010\n");
    for (int i = 1; i <= rows; ++i) u.write(QByteArray::number(1000 + i) + "\n");
  }
  // Answers are waited for long enough that a machine whose cores are all
  // busy still gets them: no test here waits for one that never comes.
  QStringList Args(const std::vector<int>& ports, const QString& record) const {
    QStringList args{"--template", File("template.qst"), "--units", File("units.csv"), "--record",
                     record,       "--timeout",          "5000"};
    for (int port : ports) args << "--port" << Link(port);
    return args;
  }
  TSimOnPty& Sim(int port) {
    std::lock_guard<std::mutex> guard(FMutex);
    auto& sim = FSims[port];
    if (!sim) sim = std::make_unique<TSimOnPty>(Link(port));
    return *sim;
  }
  // Connects the units one after another on a port: each stays until a
  // record holds its serial, then goes. Gives each unit's code 010 as it
  // was left.
  std::map<QByteArray, std::string> Swap(int port, const QStringList& serials,
                                         const QStringList& records,
                                         std::vector<std::pair<int, TSimFault>> firstFaults = {}) {
    std::map<QByteArray, std::string> held;
    TSimOnPty& sim = Sim(port);
    for (const QString& serial : serials) {
      TSimConfig config;
      config.Serial = serial.toStdString();
      sim.Start(config, std::exchange(firstFaults, {}));
      const bool recorded = WaitUntil([&] {
        for (const QString& record : records)
          if (ReadFile(record).contains("," + serial.toLatin1() + ",")) return true;
        return false;
      });
      EXPECT_TRUE(recorded) << serial.toStdString();
      sim.Stop();
      held[serial.toLatin1()] = sim.Device->Settings().at("010");
    }
    return held;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDataFolderScope> FData;
  std::mutex FMutex;
  std::map<int, std::unique_ptr<TSimOnPty>> FSims;
};

// Each port's units swapped on a thread of their own, so ports finish
// their units at different moments.
std::map<QByteArray, std::string> SwapOnAllPorts(
    const std::vector<std::function<std::map<QByteArray, std::string>()>>& ports) {
  std::vector<std::map<QByteArray, std::string>> results(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i)
    threads.emplace_back([&, i] { results[i] = ports[i](); });
  for (auto& t : threads) t.join();
  std::map<QByteArray, std::string> all;
  for (const auto& r : results) all.insert(r.begin(), r.end());
  return all;
}

QStringList Serials(const QString& prefix, int count) {
  QStringList serials;
  for (int i = 1; i <= count; ++i) serials << prefix + "-" + QString::number(i);
  return serials;
}

// Every record line whole, every row once, and each unit holding its row.
void ExpectEachRowOnce(const std::vector<QList<QByteArray>>& lines,
                       const std::map<QByteArray, std::string>& held, int rows) {
  QSet<QByteArray> used;
  for (const auto& f : lines) {
    ASSERT_EQ(f.size(), 8) << f.join(',').toStdString();
    EXPECT_EQ(f[7], "ok");
    EXPECT_FALSE(used.contains(f[5])) << "row " << f[5].toStdString() << " twice";
    used.insert(f[5]);
    ASSERT_TRUE(held.count(f[1])) << f[1].toStdString();
    EXPECT_EQ(held.at(f[1]), std::to_string(1000 + f[5].toInt())) << f[1].toStdString();
  }
  EXPECT_EQ(used.size(), rows);
}

}  // namespace

TEST_F(StationTest, ThreePortsTakeTwelveRowsOnceEach) {
  WriteUnits(12);
  // The station's records in this test's folder (the station takes it along).
  std::optional<TDataFolderScope> data(std::in_place, FDir.path() + "/VX8config");
  TStation station(Args({1, 2, 3}, File("record.csv")));
  data.reset();
  const QStringList records{File("record.csv")};
  const auto held = SwapOnAllPorts({[&] { return Swap(1, Serials("A", 4), records); },
                                    [&] { return Swap(2, Serials("B", 4), records); },
                                    [&] { return Swap(3, Serials("C", 4), records); }});
  EXPECT_EQ(station.Finish(), 0);
  EXPECT_TRUE(station.Out.contains("units done 12, failed 0, rows left 0"));
  const auto lines = RecordLines(File("record.csv"));
  EXPECT_EQ(lines.size(), 12u);
  ExpectEachRowOnce(lines, held, 12);
  // Each unit's write is in the records as a provisioning, with the hash its
  // record line gives and the unit's configuration.
  std::map<QByteArray, QByteArray> journal;  // serial -> sha256
  for (const TStoredEntry& e : StoredEntries(FDir.path() + "/VX8config"))
    if (e.Entry.Operation == "provision") {
      journal[QByteArray::fromStdString(e.Entry.Serial)] =
          QByteArray::fromStdString(e.Entry.Sha256);
      EXPECT_FALSE(StoredConfiguration(e, FDir.path() + "/VX8config").empty()) << e.Entry.Serial;
    }
  EXPECT_EQ(journal.size(), 12u);
  for (const auto& f : lines) EXPECT_EQ(journal[f[1]], f[6]) << f[1].toStdString();
}

TEST_F(StationTest, TwoStationsGivenOneTableUseEachRowOnce) {
  WriteUnits(8);
  TStation first(Args({1, 2}, File("first.csv")));
  TStation second(Args({3, 4}, File("second.csv")));
  const QStringList records{File("first.csv"), File("second.csv")};
  const auto held = SwapOnAllPorts({[&] { return Swap(1, Serials("A", 2), records); },
                                    [&] { return Swap(2, Serials("B", 2), records); },
                                    [&] { return Swap(3, Serials("C", 2), records); },
                                    [&] { return Swap(4, Serials("D", 2), records); }});
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
  auto lines = RecordLines(File("first.csv"));
  const auto more = RecordLines(File("second.csv"));
  lines.insert(lines.end(), more.begin(), more.end());
  EXPECT_EQ(lines.size(), 8u);
  ExpectEachRowOnce(lines, held, 8);
  EXPECT_FALSE(QFile::exists(File("units.csv.claims")));
}

TEST_F(StationTest, APulledPortIsWaitedForWhileTheOthersCarryOn) {
  WriteUnits(4);
  TStation station(Args({1, 2}, File("record.csv")));
  const QStringList records{File("record.csv")};
  auto held = Swap(1, {"A-1"}, records);  // then the adapter of port 1 is pulled
  const auto more = Swap(2, Serials("B", 2), records);
  held.insert(more.begin(), more.end());
  const auto last = Swap(1, {"A-2"}, records);  // plugged in again
  held.insert(last.begin(), last.end());
  EXPECT_EQ(station.Finish(), 0);
  const auto lines = RecordLines(File("record.csv"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3][1], "A-2");
  ExpectEachRowOnce(lines, held, 4);
}

TEST_F(StationTest, AFailedUnitsRowGoesToTheNextUnit) {
  WriteUnits(2);
  TStation station(Args({1, 2}, File("record.csv")));
  const QStringList records{File("record.csv")};
  // Request 2 is the first group: refused, nothing lands.
  const auto failed = Swap(1, {"A-1"}, records, {{2, TSimFault::Wrong}});
  EXPECT_EQ(failed.at("A-1"), "0000");
  const auto held = SwapOnAllPorts(
      {[&] { return Swap(2, {"B-1"}, records); }, [&] { return Swap(1, {"A-2"}, records); }});
  EXPECT_EQ(station.Finish(), 0);
  auto lines = RecordLines(File("record.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0][1], "A-1");
  EXPECT_EQ(lines[0][5], "1");
  EXPECT_TRUE(lines[0][7].startsWith("failed")) << lines[0][7].toStdString();
  lines.erase(lines.begin());
  ExpectEachRowOnce(lines, held, 2);
}

TEST_F(StationTest, CtrlCDuringWritesRecordsNoHalfWrittenUnitAsDone) {
  WriteUnits(4);
  TStation station(Args({1, 2}, File("record.csv")));
  // The paced line keeps each unit in its writes long enough to be stopped.
  TPtyHostOptions paced;
  paced.Pace = true;
  for (int port : {1, 2}) {
    TSimConfig config;
    config.Serial = "U-" + std::to_string(port);
    Sim(port).Start(config, {}, paced);
  }
  // Request 1 is the status; 2 to 5 the groups and the read-back.
  EXPECT_TRUE(WaitUntil([&] { return Sim(1).Requests >= 2 && Sim(2).Requests >= 2; }));
  station.Interrupt();
  EXPECT_EQ(station.Finish(), 130);
  EXPECT_TRUE(station.Out.contains("interrupted: provisioning ends"));
  EXPECT_TRUE(station.Out.contains("units done"));
  for (int port : {1, 2}) Sim(port).Stop();
  for (const auto& f : RecordLines(File("record.csv"))) {
    ASSERT_EQ(f.size(), 8);
    const int port = f[1] == "U-1" ? 1 : 2;
    // Only a unit that holds its row is recorded as done.
    if (f[7] == "ok") {
      EXPECT_EQ(Sim(port).Device->Settings().at("010"), std::to_string(1000 + f[5].toInt()));
    }
  }
}

TEST_F(StationTest, PortsFromListTakeThePortsAPatternMatches) {
  WriteUnits(2);
  for (int port : {1, 2}) {
    TSimConfig config;
    config.Serial = "U-" + std::to_string(port);
    Sim(port).Start(config);
  }
  QFile other(File("ttyOther"));  // matches no pattern below: never opened
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  QStringList args = Args({}, File("record.csv"));
  TStation station(args << "--ports-from-list" << File("tty[0-9]"));
  EXPECT_EQ(station.Finish(), 0);
  const auto lines = RecordLines(File("record.csv"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0][1], lines[1][1]);
  for (int port : {1, 2}) Sim(port).Stop();
}

TEST_F(StationTest, JsonUnitEventsSayWhetherTheUnitWasProvisioned) {
  WriteUnits(1);
  TStation station(Args({1}, File("record.csv")) << "--json");
  const QStringList records{File("record.csv")};
  // Request 2 is the first group: refused, nothing lands; the next unit takes the row.
  Swap(1, {"A-1"}, records, {{2, TSimFault::Wrong}});
  Swap(1, {"A-2"}, records);
  EXPECT_EQ(station.Finish(), 0);
  std::map<QString, QJsonObject> units;
  for (const QByteArray& line : station.Out.split('\n')) {
    const QJsonObject e = QJsonDocument::fromJson(line).object();
    if (e.value("event").toString() == "unit") units[e.value("serial").toString()] = e;
  }
  ASSERT_EQ(units.size(), 2u) << station.Out.toStdString();
  EXPECT_TRUE(units["A-1"].value("result").toString().startsWith("failed"));
  EXPECT_EQ(units["A-1"].value("ok"), QJsonValue(false));
  EXPECT_EQ(units["A-2"].value("result").toString(), "ok");
  EXPECT_EQ(units["A-2"].value("ok"), QJsonValue(true));
}

// A port that never opens (no adapter in it) holds up no end: once the rows
// are used on the others, its worker stops waiting too.
TEST_F(StationTest, APortThatNeverOpensEndsWithTheRows) {
  WriteUnits(1);
  QStringList args = Args({1}, File("record.csv"));
  TStation station(args << "--port" << File("no-adapter"));
  Swap(1, {"A-1"}, {File("record.csv")});
  EXPECT_EQ(station.Finish(), 0);
  EXPECT_TRUE(station.Out.contains("rows of the units table are used"))
      << station.Out.toStdString();
}

// Each unit that ends ok leaves its configuration sheet in the folder,
// named by its serial; a serial cannot lead it out of the folder, and a
// sheet that cannot be written is said and fails no unit.
TEST_F(StationTest, EachUnitLeavesASheetNamedByItsSerialInTheFolder) {
  WriteUnits(3);
  const QString sheets = File("sheets");
  ASSERT_TRUE(QDir().mkpath(sheets + "/C-3.pdf"));  // a folder where C-3's sheet would go
  QStringList args = Args({1}, File("record.csv"));
  args << "--sheets" << sheets << "--language"
       << "Deutsch"
       << "--installer"
       << "Jonas Weber";
  TStation station(args);
  const auto held = Swap(1, {"A-1", "../B-2", "C-3"}, {File("record.csv")});
  EXPECT_EQ(station.Finish(), 0);
  const auto lines = RecordLines(File("record.csv"));
  ASSERT_EQ(lines.size(), 3u);
  ExpectEachRowOnce(lines, held, 3);

  QStringList made = QDir(sheets).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  made.sort();
  ASSERT_EQ(made.size(), 3) << made.join(' ').toStdString();
  EXPECT_EQ(made[0], "A-1.pdf");
  EXPECT_EQ(made[1], "C-3.pdf");  // still the folder
  EXPECT_TRUE(QRegularExpression("^___B-2-[0-9a-f]{8}\\.pdf$").match(made[2]).hasMatch())
      << made[2].toStdString();
  EXPECT_FALSE(QFile::exists(File("B-2.pdf")));
  EXPECT_TRUE(station.Out.contains("the sheet of C-3 cannot be written"))
      << station.Out.toStdString();

  for (const auto& [file, serial] : {std::pair{made[0], QString("A-1")}, {made[2], "../B-2"}}) {
    QProcess text;
    text.start("pdftotext", {"-layout", "-enc", "UTF-8", sheets + "/" + file, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains("Konfigurationsblatt " + serial)) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("Jonas Weber"));
    EXPECT_TRUE(sheet.contains("Template"));  // the template's account name, read back
    EXPECT_TRUE(sheet.contains(QString::fromStdString(held.at(serial.toLatin1()))));  // its row
    EXPECT_TRUE(sheet.contains("aus dem Gerät gelesen"));
  }
}

// ---- stations sharing one database

namespace {

// The rows of the batch as the database holds them now.
std::vector<TBatchRow> BatchRowsIn(const TDatabaseUrl& url, const QString& name) {
  TStore store(url);
  TBatch batch;
  bool found = false;
  std::vector<TBatchRow> rows;
  if (!store.FindBatch(name, batch, found) && found) store.BatchRows(batch.Id, rows);
  return rows;
}

QByteArray RunCli(const QStringList& args, int& exit) {
  QProcess cli;
  cli.start(VX8CLI_PATH, args);
  EXPECT_TRUE(cli.waitForFinished(kDeadlineMs));
  exit = cli.exitCode();
  return cli.readAllStandardOutput() + cli.readAllStandardError();
}

}  // namespace

// Two stations (two processes, as on two PCs) of four ports each, one
// PostgreSQL database and one units table: every row goes into one unit.
TEST_F(StationTest, TwoStationsOnOnePostgresqlTakeEachRowOnce) {
  TPgDatabase db;
  if (db.Url().isEmpty()) GTEST_SKIP() << "no PostgreSQL test server (VX8_TEST_PG_DIR)";
  WriteUnits(16);
  const QStringList first = Args({1, 2, 3, 4}, File("first.csv")) << "--database" << db.Url();
  const QStringList second = Args({5, 6, 7, 8}, File("second.csv")) << "--database" << db.Url();
  TStation a(first), b(second);
  const QStringList records{File("first.csv"), File("second.csv")};
  std::vector<std::function<std::map<QByteArray, std::string>()>> ports;
  for (int port = 1; port <= 8; ++port)
    ports.push_back(
        [&, port] { return Swap(port, Serials(QString(QChar('A' + port - 1)), 2), records); });
  const auto held = SwapOnAllPorts(ports);
  EXPECT_EQ(a.Finish(), 0) << a.Out.toStdString();
  EXPECT_EQ(b.Finish(), 0) << b.Out.toStdString();
  auto lines = RecordLines(File("first.csv"));
  const auto more = RecordLines(File("second.csv"));
  EXPECT_FALSE(lines.empty());
  EXPECT_FALSE(more.empty());
  lines.insert(lines.end(), more.begin(), more.end());
  EXPECT_EQ(lines.size(), 16u);
  ExpectEachRowOnce(lines, held, 16);
  // The batch's record holds every station's lines.
  int exit = -1;
  const QByteArray exported =
      RunCli({"units", "export", "--batch", "units.csv", "--database", db.Url()}, exit);
  EXPECT_EQ(exit, 0) << exported.toStdString();
  EXPECT_EQ(exported.count(",ok\n"), 16) << exported.toStdString();
}

// A station killed in the middle of a unit: a row whose write started stays
// with its unit (and that unit gets it on another station); a row claimed
// before anything was written (the firmware was being uploaded) goes back
// to the pool when its lease runs out.
TEST_F(StationTest, AKilledStationsRowsGoBackAfterTheLeaseOrStayWithTheirUnit) {
  WriteUnits(3);
  QFile fw(File("fw.prg"));
  ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
  fw.write(QByteArray::fromStdString(MakeTestFirmware(40, "02.06")));
  fw.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VX8_STATION_LEASE_MS", "1500");
  TPtyHostOptions paced;
  paced.Pace = true;
  // Port 1: the first group's answer never comes, so the write has started.
  TSimConfig writing;
  writing.Serial = "K-1";
  Sim(1).Start(writing, {{2, TSimFault::Silent}}, paced);
  TStation one(Args({1}, File("one.csv")) << "--timeout"
                                          << "60000",
               env);
  EXPECT_TRUE(WaitUntil([&] { return Sim(1).Requests >= 2; }));
  one.Kill();
  Sim(1).Stop();
  // Port 2: the unit's firmware is being uploaded, nothing written yet.
  TSimConfig uploading;
  uploading.Serial = "K-2";
  uploading.Version = "2.05";
  Sim(2).Start(uploading, {}, paced);
  TStation two(Args({2}, File("two.csv")) << "--firmware" << File("fw.prg"), env);
  EXPECT_TRUE(WaitUntil([&] { return Sim(2).Requests >= 4; }));
  two.Kill();
  Sim(2).Stop();

  TDatabaseUrl url;
  url.Path = FDir.path() + "/data/records.sqlite";
  auto state = [&](int row) { return BatchRowsIn(url, "units.csv").at(row).State; };
  auto holder = [&](int row) { return BatchRowsIn(url, "units.csv").at(row).Holder; };
  EXPECT_EQ(state(0), "writing");
  EXPECT_EQ(holder(0), "K-1");
  // The lease of the killed upload runs out (the store reads it so).
  EXPECT_TRUE(WaitUntil([&] { return state(1) == "free"; }));
  EXPECT_EQ(state(2), "free");

  // A third station: two new units take rows 2 and 3; K-1, connected
  // again, gets its own row 1.
  TStation three(Args({3, 4}, File("three.csv")), env);
  const QStringList records{File("three.csv")};
  auto held = SwapOnAllPorts(
      {[&] { return Swap(3, {"N-1"}, records); }, [&] { return Swap(4, {"N-2"}, records); }});
  const auto again = Swap(3, {"K-1"}, records);
  held.insert(again.begin(), again.end());
  EXPECT_EQ(three.Finish(), 0) << three.Out.toStdString();
  EXPECT_EQ(held.at("K-1"), "1001");
  const auto lines = RecordLines(File("three.csv"));
  EXPECT_EQ(lines.size(), 3u);
  ExpectEachRowOnce(lines, held, 3);
}

// A claim is renewed while its unit's firmware is uploaded, however long
// that takes: a unit on another station meanwhile finds no row free, and
// the uploading unit gets its row.
TEST_F(StationTest, AClaimHoldsThroughALongFirmwareUpload) {
  WriteUnits(1);
  QFile fw(File("fw.prg"));
  ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
  fw.write(QByteArray::fromStdString(MakeTestFirmware(16, "02.06")));
  fw.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VX8_STATION_LEASE_MS", "1000");
  TPtyHostOptions paced;
  paced.Pace = true;
  TSimConfig uploading;
  uploading.Serial = "F-1";
  uploading.Version = "2.05";
  Sim(1).Start(uploading, {}, paced);
  TStation first(Args({1}, File("first.csv")) << "--firmware" << File("fw.prg"), env);
  // Several leases into the upload (each packet takes half a second).
  EXPECT_TRUE(WaitUntil([&] { return Sim(1).Requests >= 8; }));
  TSimConfig other;
  other.Serial = "F-2";
  Sim(2).Start(other);
  TStation second(Args({2}, File("second.csv")), env);
  EXPECT_TRUE(WaitUntil([&] { return second.Seen().contains("no row of the units table"); }))
      << second.Seen().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(File("first.csv")).contains(",F-1,"); }));
  Sim(1).Stop();
  EXPECT_EQ(first.Finish(), 0) << first.Out.toStdString();
  EXPECT_EQ(second.Finish(), 0) << second.Out.toStdString();
  Sim(2).Stop();
  const auto lines = RecordLines(File("first.csv"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][7], "ok");
  EXPECT_EQ(Sim(1).Device->Settings().at("010"), "1001");
  EXPECT_TRUE(RecordLines(File("second.csv")).empty());
}

// The database server restarted during a run: the station says once that
// it waits, and goes on; nothing is lost, no row is given twice.
TEST_F(StationTest, AStationWaitsForARestartedServerAndGoesOn) {
  TPgDatabase db;
  if (db.Url().isEmpty() || ServerDir().isEmpty())
    GTEST_SKIP() << "no PostgreSQL test server that can be stopped (VX8_TEST_PG_DIR)";
  WriteUnits(4);
  struct TServerUp {
    ~TServerUp() { ServerControl("up"); }  // whatever the test left
  } up;
  TStation station(Args({1, 2}, File("record.csv")) << "--database" << db.Url());
  const QStringList records{File("record.csv")};
  auto held = Swap(1, {"R-1"}, records);
  ASSERT_TRUE(ServerControl("down"));
  // A unit that comes while the server is away waits for it.
  std::map<QByteArray, std::string> during;
  std::thread unit([&] { during = Swap(2, {"R-2"}, records); });
  const bool said = WaitUntil([&] { return station.Seen().contains("waiting for the database"); });
  EXPECT_TRUE(ServerControl("up"));
  unit.join();
  EXPECT_TRUE(said) << station.Seen().toStdString();
  held.insert(during.begin(), during.end());
  const auto rest = SwapOnAllPorts(
      {[&] { return Swap(1, {"R-3"}, records); }, [&] { return Swap(2, {"R-4"}, records); }});
  held.insert(rest.begin(), rest.end());
  EXPECT_EQ(station.Finish(), 0) << station.Out.toStdString();
  EXPECT_EQ(station.Out.count("waiting for the database"), 1) << station.Out.toStdString();
  EXPECT_TRUE(station.Out.contains("the database is back"));
  const auto lines = RecordLines(File("record.csv"));
  EXPECT_EQ(lines.size(), 4u);
  ExpectEachRowOnce(lines, held, 4);
}

// A units table imported as a named batch, provisioned by name, and its
// record exported: the lines the station wrote. The same table again
// changes nothing; another table under that name is refused.
TEST_F(StationTest, AUnitsTableImportedAsABatchComesBackAsItsRecord) {
  WriteUnits(2);
  int exit = -1;
  QByteArray said = RunCli({"units", "import", File("units.csv"), "--batch", "spring"}, exit);
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(said.contains("imported 2 rows as the batch \"spring\"")) << said.toStdString();
  TStation station(QStringList{"--template", File("template.qst"), "--batch", "spring", "--record",
                               File("record.csv"), "--port", Link(1)});
  const auto held = Swap(1, Serials("E", 2), {File("record.csv")});
  EXPECT_EQ(station.Finish(), 0) << station.Out.toStdString();
  ExpectEachRowOnce(RecordLines(File("record.csv")), held, 2);

  said = RunCli({"units", "export", "--batch", "spring", "--out", File("export.csv")}, exit);
  EXPECT_EQ(exit, 0) << said.toStdString();
  EXPECT_EQ(ReadFile(File("export.csv")), ReadFile(File("record.csv")));

  said = RunCli({"units", "import", File("units.csv"), "--batch", "spring"}, exit);
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(said.contains("holds these 2 rows already (2 done)")) << said.toStdString();
  WriteUnits(3);
  said = RunCli({"units", "import", File("units.csv"), "--batch", "spring"}, exit);
  EXPECT_EQ(exit, 2);
  EXPECT_TRUE(said.contains("kept already with other rows")) << said.toStdString();
  said = RunCli({"units", "export", "--batch", "autumn"}, exit);
  EXPECT_EQ(exit, 2);
  EXPECT_TRUE(said.contains("no batch is named \"autumn\"")) << said.toStdString();
}
