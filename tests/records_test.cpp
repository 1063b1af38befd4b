// The records through the programs, on SQLite and on the build's PostgreSQL
// server: the window (its History page, its Program settings, its status
// bar) and vx8cli (history, --show, --json) against the simulated device;
// the journal file of an earlier version taken in by whichever starts first;
// entries waiting while the shared database is away; and the window, vx8cli
// and a station writing into one SQLite file at once.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <optional>
#include <set>
#include <thread>

#include "support/DeviceWindowFixture.h"
#include "support/PgTestServer.h"
#include "support/StoredEntries.h"

namespace {

enum class TEngine { Sqlite, Postgres };

std::string EngineName(const ::testing::TestParamInfo<TEngine>& info) {
  return info.param == TEngine::Sqlite ? "Sqlite" : "Postgres";
}

struct TRun {
  int Exit = -1;
  QString Out, Err;
};

// vx8cli with this test's data folder and preferences (the environment).
TRun Cli(const QStringList& args) {
  QProcess process;
  process.start(VX8CLI_PATH, args);
  const bool ended = process.waitForFinished(60000);
  EXPECT_TRUE(ended) << args.join(' ').toStdString();
  if (!ended) process.kill();
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

QJsonObject Json(const TRun& run) {
  return QJsonDocument::fromJson(run.Out.toUtf8()).object();
}

TStoredEntry Made(const std::string& serial, const std::string& time,
                  const std::string& version = "VX8 Ver: 2.05") {
  TStoredEntry s;
  s.Entry.Time = time;
  s.Entry.Program = "vx8cli";
  s.Entry.Port = "/dev/ttyUSB0";
  s.Entry.Device = "VX8";
  s.Entry.Serial = serial;
  s.Entry.Version = version;
  s.Entry.Operation = "read";
  s.Entry.Ok = true;
  return s;
}

class RecordsTest : public DeviceWindowFixture, public ::testing::WithParamInterface<TEngine> {
 protected:
  void SetUp() override {
    FData.emplace(Folder());
    if (GetParam() == TEngine::Postgres) {
      FPg.emplace();
      if (FPg->Url().isEmpty()) GTEST_SKIP() << "no PostgreSQL test server (VX8_TEST_PG_DIR)";
      // Where the window and every vx8cli keep the records: the preference.
      Prefer("Database", FPg->Url().toStdString());
    }
  }
  void TearDown() override {
    Window.reset();
    if (GetParam() == TEngine::Postgres) ServerControl("up");  // whatever a test left
  }
  QString Folder() const { return FDir.path() + "/VX8config"; }
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  QStringList Port(QStringList args) const {
    return args << "--port" << LinkPath() << "--timeout"
                << "5000";
  }
  // Where the History is read: the shared database, or this PC's file.
  std::unique_ptr<TStore> Records() const {
    TDatabaseUrl url;
    url.Path = Folder() + "/records.sqlite";
    if (FPg) url = Parsed(FPg->Url());
    return std::make_unique<TStore>(url);
  }
  qint64 Count() const {
    qint64 count = -1;
    EXPECT_FALSE(Records()->EntryCount(count));
    return count;
  }
  // The row of the History page that shows an entry.
  int RowOf(qint64 id) {
    TJournalModel& model = Ui().On<THistoryPage>(kHistoryPage)->Model;
    while (model.canFetchMore({})) model.fetchMore({});
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.Row(r).Id == id) return r;
    return -1;
  }
  // The configuration pane's row of a code: kept value, editors' value, bold.
  struct TShown {
    QString Kept, Editors;
    bool Differs = false;
  };
  std::optional<TShown> Shown(const QString& code) {
    QTableWidget* grid = Ui().On<THistoryPage>(kHistoryPage)->HistoryConfigurationGrd;
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 0)->text() == code)
        return TShown{grid->item(r, 2)->text(), grid->item(r, 3)->text(),
                      grid->item(r, 0)->font().bold()};
    return std::nullopt;
  }

  std::optional<TDataFolderScope> FData;
  std::optional<TPgDatabase> FPg;
};

// What vx8cli and the window did is on the History page and in vx8cli
// history, each with the configuration the device held; the page compares
// one with the editors and puts it back into them, ready for a Write.
TEST_P(RecordsTest, EachConfigurationIsShownComparedAndPutBack) {
  StartDevice();
  const std::string original = Device->Settings().at("100");
  ASSERT_EQ(Cli(Port({"read", "--out", File("a.qst")})).Exit, 0);
  const TRun write = Cli(Port({"write", File("a.qst"), "--set", "100=Bakery"}));
  ASSERT_EQ(write.Exit, 0) << write.Err.toStdString();
  ASSERT_EQ(Device->Settings().at("100"), "Bakery");
  // An entry of the other generation's device, kept with its configuration.
  TStoredEntry v1 = Made("VX8-000001", "2020-01-01T00:00:00Z", "VX8 Ver: 1.07");
  const TConfiguration v1Configuration{{"010", "0007"}, {"100", "Old shop"}};
  ASSERT_FALSE(Records()->Append(v1, &v1Configuration));
  bool found = false;
  ASSERT_FALSE(Records()->EntryByUuid(v1.Uuid, v1, found));

  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);  // connected, and the settings read
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages.front();
  Ui().Type(kMainPage, "Account", "Window Shop");
  // A shared database gets the window's entries from a sender of its own.
  QTRY_COMPARE_WITH_TIMEOUT(Count(), qint64(5), 60000);

  // vx8cli's read, write and read-back, the window's read, and the v1 entry.
  const TRun json = Cli({"history", "--json"});
  ASSERT_EQ(json.Exit, 0) << json.Err.toStdString();
  const QJsonArray entries = Json(json)["entries"].toArray();
  const QJsonArray ids = Json(json)["ids"].toArray();
  ASSERT_EQ(entries.size(), 5);
  ASSERT_EQ(ids.size(), 5);
  EXPECT_EQ(entries[0].toObject()["program"], "VX8config");
  EXPECT_EQ(Json(json)["journal"].toString(),
            FPg ? FPg->Url() : "sqlite:" + Folder() + "/records.sqlite");
  const qint64 firstRead = ids[3].toInteger();
  EXPECT_EQ(entries[3].toObject()["operation"], "read");

  Ui().Show(kHistoryPage);
  THistoryPage& page = *Ui().On<THistoryPage>(kHistoryPage);
  page.Reload();
  ASSERT_EQ(page.Model.rowCount(), 5) << page.Model.Error().toStdString();
  // The first read's configuration against the editors.
  const int row = RowOf(firstRead);
  ASSERT_GE(row, 0);
  page.HistoryTable->selectRow(row);
  const std::optional<TShown> shop = Shown("100");
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->Kept, QString::fromStdString(original));
  EXPECT_EQ(shop->Editors, "Window Shop");
  EXPECT_TRUE(shop->Differs);
  EXPECT_FALSE(Shown("012"));  // never the access code
  EXPECT_TRUE(page.NoLangHistoryConfigurationLab->text().contains("VX8-004711"));
  page.HistoryOnlyDifferencesChk->setChecked(true);
  EXPECT_EQ(page.HistoryConfigurationGrd->rowCount(), 1);
  EXPECT_TRUE(page.HistoryOpenBtn->isEnabled());

  // The other generation's configuration never goes to this device.
  page.HistoryTable->selectRow(RowOf(v1.Id));
  EXPECT_TRUE(page.HistoryOpenBtn->isEnabled());
  page.HistoryOpenBtn->click();
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_EQ(Messages.Messages[0],
            FromQ(Window->Language().TranslateToQ("HistoryOtherGeneration").arg(1).arg(2)));
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "Window Shop");

  // Put back: the edit is dropped (the question answered No), the editors
  // hold the kept values, marked against the device, and Write sends them.
  page.HistoryTable->selectRow(RowOf(firstRead));
  page.HistoryOpenBtn->click();
  EXPECT_EQ(Messages.Choices.size(), 1u);
  EXPECT_EQ(Ui().ShownPage(), kMainPage);  // the settings put back are shown
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), QString::fromStdString(original));
  EXPECT_GT(Window->UpdateChangeMarks(), 0);  // differs from the device's "Bakery"
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
  Key(Qt::Key_F6);
  EXPECT_EQ(Device->Settings().at("100"), original);
  EXPECT_EQ(Window->UpdateChangeMarks(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(Count(), qint64(6), 60000);

  // The window's write, as vx8cli shows it and writes it as a settings file.
  const TRun after = Cli({"history", "--json"});
  const QJsonArray afterIds = Json(after)["ids"].toArray();
  ASSERT_EQ(afterIds.size(), 6);
  EXPECT_EQ(Json(after)["entries"].toArray()[0].toObject()["operation"], "write");
  const TRun shown = Cli({"history", "--show", QString::number(afterIds[0].toInteger()), "--json"});
  ASSERT_EQ(shown.Exit, 0) << shown.Err.toStdString();
  const QJsonObject kept = Json(shown)["configuration"].toObject();
  EXPECT_EQ(kept["100"].toString(), QString::fromStdString(original));
  EXPECT_FALSE(kept.contains("012"));
  ASSERT_EQ(Cli({"history", "--show", QString::number(firstRead), "--out", File("kept.qst")}).Exit,
            0);
  QFile a(File("a.qst")), keptFile(File("kept.qst"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), a.readAll());  // as the read gave it
}

// The journal file of an earlier version is taken in once, entry for entry,
// by the first program to start, window or vx8cli, and kept beside it.
TEST_P(RecordsTest, TheJournalFileIsTakenInOnceByWhicheverProgramStartsFirst) {
  auto write = [](const QString& folder, const std::vector<std::string>& serials) {
    QDir().mkpath(folder);
    QFile f(folder + "/journal.jsonl");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const std::string& serial : serials)
      f.write(FormatJournalLine(Made(serial, "2025-05-05T10:00:00Z").Entry) + "\n");
  };
  // The window first.
  write(Folder(), {"OLD-1", "OLD-2"});
  StartWindow();
  QTRY_COMPARE_WITH_TIMEOUT(Count(), qint64(2), 60000);
  Ui().Show(kHistoryPage);
  Ui().On<THistoryPage>(kHistoryPage)->Reload();
  EXPECT_EQ(Ui().On<THistoryPage>(kHistoryPage)->Model.rowCount(), 2);
  EXPECT_TRUE(QFile::exists(Folder() + "/journal.jsonl.imported"));
  EXPECT_FALSE(QFile::exists(Folder() + "/journal.jsonl"));
  Window.reset();
  StartWindow();  // started again: nothing twice
  EXPECT_EQ(Count(), 2);
  Window.reset();
  EXPECT_EQ(Json(Cli({"history", "--json"}))["entries"].toArray().size(), 2);

  // vx8cli first, on another PC's data folder with the same preferences.
  const QString other = FDir.path() + "/other";
  TDataFolderScope otherFolder(other);
  write(other, {"OLD-3"});
  const TRun history = Cli({"history", "--serial", "OLD-3"});
  EXPECT_EQ(history.Exit, 0) << history.Err.toStdString();
  EXPECT_TRUE(history.Out.contains("read  OLD-3  ok")) << history.Out.toStdString();
  EXPECT_TRUE(QFile::exists(other + "/journal.jsonl.imported"));
  EXPECT_TRUE(history.Err.isEmpty()) << history.Err.toStdString();
  // A shared database holds both PCs' entries.
  EXPECT_EQ(Json(Cli({"history", "--json"}))["entries"].toArray().size(), FPg ? 3 : 1);
}

// The Program settings name the database; a password typed into it is
// taken out (never kept, never shown), and the records go there at once.
TEST_P(RecordsTest, TheDatabaseOfTheProgramSettingsNeverKeepsAPassword) {
  StartWindow();
  const QString named = FPg ? FPg->Url() : QString();
  EXPECT_EQ(Ui().On<QLineEdit>(kProgramPage, "Database")->text(), named);
  EXPECT_EQ(Window->Records().Shown(), FPg ? named : "sqlite:" + Folder() + "/records.sqlite");
  const QString typed = FPg ? QString(named).replace("vx8test@", "vx8test:not secret@")
                            : "sqlite:" + File("elsewhere.sqlite");
  Ui().Type(kProgramPage, "Database", typed);
  emit Ui().On<QLineEdit>(kProgramPage, "Database")->editingFinished();
  const QString kept = FPg ? named : typed;
  EXPECT_EQ(Ui().On<QLineEdit>(kProgramPage, "Database")->text(), kept);
  EXPECT_EQ(PreferredDatabase(), kept);
  EXPECT_EQ(Window->Records().Shown(), FPg ? named : typed);
  QFile registry(QString::fromLocal8Bit(qgetenv(kRegistryFileVariable)));
  ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
  EXPECT_FALSE(registry.readAll().contains("secret"));
  EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages.front();
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordsTest,
                         ::testing::Values(TEngine::Sqlite, TEngine::Postgres), EngineName);

// ---- a shared database that goes away

class SharedRecordsTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    if (IsSkipped()) return;
    if (ServerDir().isEmpty())
      GTEST_SKIP() << "the test server cannot be stopped and started from here";
  }
  int WaitingHere() const {
    TDatabaseUrl url;
    url.Path = Folder() + "/records.sqlite";
    int waiting = -1;
    EXPECT_FALSE(TStore(url).OutboxCount(waiting));
    return waiting;
  }
};

// The test server stopped: vx8cli and the window say so once, keep what they
// did on this PC (the window's status bar counts it), and send it when the
// server is back: each entry arrives once.
TEST_P(SharedRecordsTest, EntriesWaitWhileTheSharedDatabaseIsAwayAndArriveOnce) {
  StartDevice();
  ASSERT_TRUE(ServerControl("down"));
  const TRun read = Cli(Port({"read", "--out", File("a.qst")}));
  EXPECT_EQ(read.Exit, 0);
  EXPECT_EQ(read.Err.count('\n'), 1) << read.Err.toStdString();
  EXPECT_TRUE(read.Err.contains("cannot be reached")) << read.Err.toStdString();
  EXPECT_EQ(WaitingHere(), 1);

  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);  // the read after connecting
  QTRY_COMPARE_WITH_TIMEOUT(Ui().Named<QLabel>("NoLangRecordsLab")->text(),
                            Window->Language().TranslateToQ("RecordsWaiting").arg(2), 60000);
  QTRY_COMPARE_WITH_TIMEOUT(Messages.Messages.size(), std::size_t(1), 60000);
  EXPECT_NE(Messages.Messages[0].find(FromQ(FPg->Url())), std::string::npos)
      << Messages.Messages[0];
  Key(Qt::Key_F7);  // said once
  QTRY_COMPARE_WITH_TIMEOUT(Ui().Named<QLabel>("NoLangRecordsLab")->text(),
                            Window->Language().TranslateToQ("RecordsWaiting").arg(3), 60000);
  EXPECT_EQ(Messages.Messages.size(), 1u);

  ASSERT_TRUE(ServerControl("up"));
  // Any program that runs sends what waits on this PC.
  const TRun history = Cli({"history", "--json"});
  EXPECT_TRUE(history.Err.isEmpty()) << history.Err.toStdString();
  EXPECT_EQ(Json(history)["entries"].toArray().size(), 3);
  EXPECT_EQ(WaitingHere(), 0);
  // The window's next entry wakes its sender.
  Key(Qt::Key_F7);
  QTRY_COMPARE_WITH_TIMEOUT(Ui().Named<QLabel>("NoLangRecordsLab")->text(), QString(), 60000);
  QTRY_COMPARE_WITH_TIMEOUT(Count(), qint64(4), 60000);
  EXPECT_EQ(Cli({"history"}).Exit, 0);
  EXPECT_EQ(Count(), 4);
  std::set<QString> uuids;
  std::vector<TStoredEntry> all;
  THistoryQuery everything;
  ASSERT_FALSE(Records()->History(everything, all));
  for (const TStoredEntry& e : all) uuids.insert(e.Uuid);
  EXPECT_EQ(uuids.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedRecordsTest, ::testing::Values(TEngine::Postgres),
                         EngineName);

// ---- several writers on one SQLite file

class OneFileRecordsTest : public RecordsTest {};

// The window reading, vx8cli reading on another line and a station
// provisioning on a third, all at once into this PC's file: nothing lost.
TEST_P(OneFileRecordsTest, TheWindowVx8cliAndAStationWritingAtOnceLoseNothing) {
  constexpr int kWindowReads = 6, kCliReads = 6, kUnits = 3;
  StartDevice();
  TSimOnPty cliDevice(File("ttyCli"));
  TSimConfig cliConfig;
  cliConfig.Serial = "VX8-CLI";
  cliDevice.Start(cliConfig);
  {
    QFile t(File("template.qst"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("100Template\r\n\r\n");
  }
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);  // the read after connecting

  std::thread cli([&] {
    for (int i = 0; i < kCliReads; ++i)
      EXPECT_EQ(
          Cli({"read", "--out", File("cli.qst"), "--port", File("ttyCli"), "--timeout", "5000"})
              .Exit,
          0);
  });
  // The station takes one unit after another on its line.
  QProcess station;
  station.start(VX8CLI_PATH,
                {"provision", "--port", File("ttyStation"), "--template", File("template.qst"),
                 "--record", File("record.csv"), "--timeout", "5000"});
  ASSERT_TRUE(station.waitForStarted());
  std::thread units([&] {
    TSimOnPty line(File("ttyStation"));
    for (int u = 1; u <= kUnits; ++u) {
      TSimConfig config;
      config.Serial = "VX8-UNIT" + std::to_string(u);
      line.Start(config);
      QElapsedTimer waited;
      waited.start();
      for (;;) {
        QFile record(File("record.csv"));
        if (record.open(QIODevice::ReadOnly) &&
            record.readAll().contains(QByteArray::fromStdString(config.Serial)))
          break;
        ASSERT_LT(waited.elapsed(), 60000) << config.Serial;
        QThread::msleep(20);
      }
      line.Stop();
    }
  });
  for (int i = 0; i < kWindowReads; ++i) Key(Qt::Key_F7);
  cli.join();
  units.join();
  ::kill(static_cast<pid_t>(station.processId()), SIGINT);
  ASSERT_TRUE(station.waitForFinished(60000));

  int window = 0, vx8cli = 0, provisioned = 0;
  for (const TStoredEntry& e : StoredEntries(Folder())) {
    window += e.Entry.Program == "VX8config";
    vx8cli += e.Entry.Port == FromQ(File("ttyCli"));
    provisioned += e.Entry.Operation == "provision" && e.Entry.Ok;
  }
  EXPECT_EQ(window, 1 + kWindowReads);
  EXPECT_EQ(vx8cli, kCliReads);
  EXPECT_EQ(provisioned, kUnits);
  EXPECT_FALSE(QFile::exists(Folder() + "/journal.jsonl"));  // none went beside the database
  EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages.front();
  cliDevice.Stop();
}

INSTANTIATE_TEST_SUITE_P(Engines, OneFileRecordsTest, ::testing::Values(TEngine::Sqlite),
                         EngineName);

}  // namespace
