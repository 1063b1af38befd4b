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
  void Interrupt() { ::kill(static_cast<pid_t>(FProcess.processId()), SIGINT); }
  // The exit status, or -1 when it did not end.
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

class StationTest : public ::testing::Test {
 protected:
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  QString Link(int port) const { return File("tty" + QString::number(port)); }
  void SetUp() override {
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
