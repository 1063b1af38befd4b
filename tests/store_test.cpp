// The store on SQLite and on a real PostgreSQL server (the build's private
// one): the same tests on both engines, and what only a server shows (a
// restart, an outage, two processes claiming rows).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "cli/UnitsTable.h"
#include "store/HistorySource.h"
#include "store/JournalStore.h"
#include "store/OutboxSender.h"
#include "store/Records.h"
#include "store/Store.h"
#include "support/PgTestServer.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

enum class TEngine { Sqlite, Postgres };

TJournalEntry MakeEntry(const std::string& serial, const std::string& time,
                        const std::string& operation = "write") {
  TJournalEntry e;
  e.Time = time;
  e.Program = "vx8cli";
  e.Port = "/dev/ttyUSB0";
  e.Device = "VX8";
  e.Serial = serial;
  e.Version = "VX8 Ver: 2.05";
  e.Operation = operation;
  e.Ok = true;
  return e;
}

qint64 Count(TStore& store) {
  qint64 count = -1;
  EXPECT_FALSE(store.EntryCount(count));
  return count;
}

class StoreTest : public ::testing::TestWithParam<TEngine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    if (GetParam() == TEngine::Postgres) {
      if (ServerUrl().isEmpty()) GTEST_SKIP() << "no PostgreSQL test server (VX8_TEST_PG_DIR)";
      FAdmin = std::make_unique<TPgAdmin>();
      FName = "t" + QString::number(QRandomGenerator::global()->generate64(), 16);
      ASSERT_TRUE(FAdmin->Run("CREATE DATABASE " + FName));
    }
  }
  void TearDown() override {
    if (FAdmin) FAdmin->Run("DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
  }
  bool Pg() const { return GetParam() == TEngine::Postgres; }
  TDatabaseUrl Url() const {
    if (!Pg()) {
      TDatabaseUrl url;
      url.Path = FDir.filePath("records.sqlite");
      return url;
    }
    TDatabaseUrl url = Parsed(ServerUrl());
    url.Name = FName;
    return url;
  }
  std::unique_ptr<TStore> Make() {
    auto store = std::make_unique<TStore>(Url());
    store->Clock = [this] { return FNow.load(); };
    return store;
  }
  // A batch as a units table gives it.
  TBatch Batch(TStore& store, const QString& name, int rows, bool bySerial = false) {
    std::vector<std::string> columns = {"010", "100"};
    if (bySerial) columns.insert(columns.begin(), "serial");
    std::vector<std::vector<std::string>> values;
    for (int i = 0; i < rows; ++i) {
      std::vector<std::string> row = {std::to_string(1000 + i), "Shop " + std::to_string(i)};
      if (bySerial) row.insert(row.begin(), "VX8-" + std::to_string(i));
      values.push_back(row);
    }
    TBatch batch;
    EXPECT_FALSE(store.ImportBatch(name, columns, bySerial ? 0 : -1, values, &batch));
    return batch;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TPgAdmin> FAdmin;
  QString FName;
  std::atomic<qint64> FNow{1700000000000};
};

QByteArray RunAll(std::vector<std::unique_ptr<QProcess>>& processes);

std::string EngineName(const ::testing::TestParamInfo<TEngine>& info) {
  return info.param == TEngine::Sqlite ? "Sqlite" : "Postgres";
}

// ---- URLs

TEST(DatabaseUrlTest, ReadsTheFormsLibpqAndSqliteTake) {
  struct TCase {
    const char* Text;
    bool Postgres;
    const char *User, *Password, *Host;
    int Port;
    const char *Name, *Path, *Shown;
  } cases[] = {
      {"postgresql://vx8@db.example:5433/records", true, "vx8", "", "db.example", 5433, "records",
       "", "postgresql://vx8@db.example:5433/records"},
      {"postgres://vx8:s%40cret@db/records", true, "vx8", "s@cret", "db", -1, "records", "",
       "postgresql://vx8:***@db/records"},
      {"postgresql://vx8@/records?host=/run/postgresql", true, "vx8", "", "/run/postgresql", -1,
       "records", "", "postgresql://vx8@/records?host=/run/postgresql"},
      {"postgresql://[::1]:5432/r?sslmode=require", true, "", "", "::1", 5432, "r", "",
       "postgresql://[::1]:5432/r?sslmode=require"},
      {"postgresql:///records?password=hidden&user=u", true, "u", "hidden", "", -1, "records", "",
       "postgresql://u:***@/records"},
      {"sqlite:/tmp/r.sqlite", false, "", "", "", -1, "", "/tmp/r.sqlite", "sqlite:/tmp/r.sqlite"},
      {"sqlite:///tmp/r.sqlite", false, "", "", "", -1, "", "/tmp/r.sqlite",
       "sqlite:/tmp/r.sqlite"},
      {"records.sqlite", false, "", "", "", -1, "", "records.sqlite", "sqlite:records.sqlite"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TDatabaseUrl url;
    QString error;
    ASSERT_TRUE(ParseDatabaseUrl(c.Text, url, error)) << error.toStdString();
    EXPECT_EQ(url.IsPostgres(), c.Postgres);
    EXPECT_EQ(url.User, c.User);
    EXPECT_EQ(url.Password, c.Password);
    EXPECT_EQ(url.Host, c.Host);
    EXPECT_EQ(url.Port, c.Port);
    EXPECT_EQ(url.Name, c.Name);
    EXPECT_EQ(url.Path, c.Path);
    EXPECT_EQ(url.Shown(), c.Shown);
    EXPECT_FALSE(url.ConnectOptions().contains("hidden"));
  }
  for (const char* bad :
       {"mysql://u@h/db", "postgresql://h:99999/db", "postgresql://[::1/db", "sqlite:", ""}) {
    TDatabaseUrl url;
    QString error;
    EXPECT_FALSE(ParseDatabaseUrl(bad, url, error)) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
}

// What the preferences keep and the field shows: never a password, also in
// text that is no valid URL.
TEST(DatabaseUrlTest, APasswordIsTakenOutOfEveryUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://vx8:s3cret@db:5432/records", "postgresql://vx8@db:5432/records"},
      {"postgres://vx8:p@ss:word@db/records", "postgres://vx8@db/records"},
      {"postgresql://vx8:secret@db:99999/records", "postgresql://vx8@db:99999/records"},
      {"postgresql://db/records?password=secret", "postgresql://db/records"},
      {"postgresql://db/r?sslmode=require&password=secret&user=u",
       "postgresql://db/r?sslmode=require&user=u"},
      {"postgresql://vx8@db/records?host=/run/postgresql",
       "postgresql://vx8@db/records?host=/run/postgresql"},
      {"  sqlite:/tmp/a:b@c.sqlite ", "sqlite:/tmp/a:b@c.sqlite"},
      {"", ""},
  };
  for (const auto& [typed, kept] : cases) {
    EXPECT_EQ(WithoutPassword(typed), kept) << typed;
    EXPECT_FALSE(WithoutPassword(typed).contains("secret")) << typed;
  }
}

TEST(DatabaseUrlTest, WithoutTheDriverThePostgresqlUrlIsRefusedInPlainWords) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VX8_TEST_NO_SQL_DRIVERS", "1");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(STORE_WORKER_PATH, {"open", "postgresql://vx8:secret@127.0.0.1:1/records"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString said = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 3);
  EXPECT_TRUE(said.contains("SQLite only")) << said.toStdString();
  EXPECT_TRUE(said.contains("no PostgreSQL driver")) << said.toStdString();
  EXPECT_FALSE(said.contains("secret")) << said.toStdString();
}

// ---- the schema

TEST_P(StoreTest, ASchemaIsMadeOnceAndANewerOneIsLeftAlone) {
  auto store = Make();
  ASSERT_FALSE(store->Open());
  EXPECT_EQ(store->Database().SchemaVersion(), store->Database().KnownVersion());
  TStoredEntry e{0, "", "", MakeEntry("VX8-1", "2026-01-01T00:00:00Z"), ""};
  ASSERT_FALSE(store->Append(e));
  // Opened again: nothing is made twice, nothing is lost.
  store = Make();
  ASSERT_FALSE(store->Open());
  EXPECT_EQ(Count(*store), 1);
  ASSERT_FALSE(store->Database().Transaction([](QSqlDatabase& db, TStoreError& error) {
    return Exec(db, "UPDATE schema_version SET version = 99", {}, error);
  }));
  store = Make();
  const TStoreError refused = store->Open();
  EXPECT_EQ(refused.Kind, TStoreError::TKind::NewerSchema);
  EXPECT_TRUE(refused.Text.contains("schema 99")) << refused.Text.toStdString();
  TStoredEntry more{0, "", "", MakeEntry("VX8-2", "2026-01-01T00:00:01Z"), ""};
  EXPECT_EQ(store->Append(more).Kind, TStoreError::TKind::NewerSchema);
}

TEST_P(StoreTest, AMigrationIsAppliedWholeOrNotAtAll) {
  ASSERT_FALSE(Make()->Open());
  std::vector<TMigration> broken = StoreMigrations();
  broken.push_back({broken.back().Version + 1,
                    {"CREATE TABLE extra (x INTEGER)", "THIS IS NO STATEMENT"},
                    {"CREATE TABLE extra (x INTEGER)", "THIS IS NO STATEMENT"}});
  {
    TDatabase db(Url(), broken);
    EXPECT_TRUE(db.Open());
  }
  std::vector<TMigration> next = StoreMigrations();
  next.push_back({next.back().Version + 1,
                  {"CREATE TABLE extra (x INTEGER)", "INSERT INTO extra VALUES (7)"},
                  {"CREATE TABLE extra (x INTEGER)", "INSERT INTO extra VALUES (7)"}});
  TDatabase db(Url(), next);
  ASSERT_FALSE(db.Open());
  EXPECT_EQ(db.SchemaVersion(), next.back().Version);
  int rows = 0;
  ASSERT_FALSE(db.Read([&](QSqlDatabase& c, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(c, q, "SELECT COUNT(*) FROM extra", {}, error)) return false;
    rows = q.next() ? q.value(0).toInt() : -1;
    return true;
  }));
  EXPECT_EQ(rows, 1);  // the broken step left nothing behind
}

// ---- the journal

TEST_P(StoreTest, AnEntryComesBackAsItWentInWithItsConfiguration) {
  auto store = Make();
  TJournalEntry e = MakeEntry(std::string("VX8-\xC4\xD6", 6), "2026-12-12T20:46:39Z");
  e.Device = std::string("VX8\0\xE9", 5);  // every byte survives, a NUL too
  e.Result = "ErrorNoResponse";
  e.Ok = false;
  e.Groups = "0134";
  e.Sha256 = std::string(64, 'a');
  e.Changes = {{"100", "Bakery", "Bakery \"Main\" St", true, false},
               {"012", "", "", false, true},
               {"091", "", "0612", false, false}};
  const TConfiguration configuration = {{"010", "1001"},
                                        {"012", "3751"},
                                        {"100",
                                         "B\xE4"
                                         "ckerei"}};
  TStoredEntry stored{0, "", "", e, ""};
  ASSERT_FALSE(store->Append(stored, &configuration));
  EXPECT_FALSE(stored.Uuid.isEmpty());
  EXPECT_EQ(stored.Origin, TStore::ThisMachine());

  TJournalEntry upload = MakeEntry("VX8-7", "2026-12-12T20:47:00Z", "upload");
  upload.FirmwareFrom = "2.05";
  upload.FirmwareTo = "2.06";
  TStoredEntry second{0, "", "", upload, ""};
  ASSERT_FALSE(store->Append(second));

  std::vector<TStoredEntry> page;
  ASSERT_FALSE(store->History({}, page));
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(HistoryJsonLine(page[0]), FormatJournalLine(upload));
  EXPECT_EQ(HistoryJsonLine(page[1]), FormatJournalLine(e));
  EXPECT_EQ(page[1].Uuid, stored.Uuid);
  EXPECT_TRUE(page[0].ConfigurationSha256.isEmpty());

  TConfiguration kept;
  bool found = false;
  ASSERT_FALSE(store->Configuration(page[1].ConfigurationSha256, kept, found));
  ASSERT_TRUE(found);
  EXPECT_EQ(kept, (TConfiguration{{"010", "1001"},
                                  {"100",
                                   "B\xE4"
                                   "ckerei"}}));  // never 012

  TStoredEntry byId, byUuid;
  ASSERT_FALSE(store->Entry(page[1].Id, byId, found));
  ASSERT_TRUE(found);
  ASSERT_FALSE(store->EntryByUuid(stored.Uuid, byUuid, found));
  ASSERT_TRUE(found);
  EXPECT_EQ(FormatJournalLine(byId.Entry), FormatJournalLine(e));
  EXPECT_EQ(byUuid.Id, byId.Id);

  // Sent again with its number (an outbox sent twice): kept once.
  ASSERT_FALSE(store->Append(stored, &configuration));
  EXPECT_EQ(Count(*store), 2);
}

TEST_P(StoreTest, HistoryComesNewestFirstPageByPageAndBySerial) {
  auto store = Make();
  constexpr int kEntries = 420;
  for (int i = 0; i < kEntries; ++i) {
    // Three entries in each second: the order within one comes from the id.
    const QString time =
        QDateTime::fromSecsSinceEpoch(1790000000 + i / 3, Qt::UTC).toString(Qt::ISODate);
    TStoredEntry s{
        0, "", "",
        MakeEntry(i % 50 == 0 ? "Abc-X_1" : "VX8-" + std::to_string(i % 7), time.toStdString()),
        ""};
    s.Entry.Result = std::to_string(i);
    ASSERT_FALSE(store->Append(s));
  }
  THistoryQuery query;
  query.Limit = 64;
  std::vector<int> order;
  for (;;) {
    std::vector<TStoredEntry> page;
    ASSERT_FALSE(store->History(query, page));
    for (const TStoredEntry& s : page) order.push_back(std::stoi(s.Entry.Result));
    if (static_cast<int>(page.size()) < query.Limit) break;
    query.After(page.back());
  }
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i)
    EXPECT_EQ(order[static_cast<std::size_t>(i)], kEntries - 1 - i);

  struct TCase {
    std::string Serial;
    bool Contains;
    int Expected;
  } cases[] = {{"VX8-3", false, 0}, {"abc-x_1", true, 9}, {"ABC", true, 9}, {"Abc-X_1", false, 9},
               {"c-x", false, 0},   {"%", true, 0},       {"X.1", true, 0}};
  int vx83 = 0;
  for (int i = 0; i < kEntries; ++i) vx83 += i % 50 != 0 && i % 7 == 3;
  cases[0].Expected = vx83;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Serial);
    THistoryQuery q;
    q.Serial = c.Serial;
    q.Contains = c.Contains;
    q.Limit = 1000;
    std::vector<TStoredEntry> page;
    ASSERT_FALSE(store->History(q, page));
    EXPECT_EQ(static_cast<int>(page.size()), c.Expected);
    for (std::size_t i = 1; i < page.size(); ++i)
      EXPECT_GT(std::stoi(page[i - 1].Entry.Result), std::stoi(page[i].Entry.Result));
  }
}

TEST_P(StoreTest, AJournalFileIsImportedOnceEntryForEntry) {
  const QString journal = FDir.filePath("journal.jsonl");
  std::vector<TJournalEntry> entries = {MakeEntry("VX8-1", "2026-01-01T10:00:00Z", "read"),
                                        MakeEntry("VX8-2", "2026-01-01T10:00:05Z"),
                                        MakeEntry("VX8-1", "2026-01-01T10:00:05Z")};
  entries[1].Changes = {{"100", "", "Shop", false, false}, {"012", "", "", false, true}};
  {
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FormatJournalLine(entries[0]) + "\n" + FormatJournalLine(entries[1]) + "\n");
    file.write("{\"time\":\"2026-01-01T10:00:06Z\",\"oper\n\n");  // a line cut short
    // Twice the same line: two operations in one second are two entries.
    file.write(FormatJournalLine(entries[2]) + "\n" + FormatJournalLine(entries[2]));
  }
  entries.push_back(entries[2]);
  auto store = Make();
  int imported = -1;
  ASSERT_FALSE(store->ImportJournal(journal, imported));
  EXPECT_EQ(imported, 4);
  EXPECT_FALSE(QFile::exists(journal));
  EXPECT_TRUE(QFile::exists(journal + ".imported"));
  std::vector<TStoredEntry> page;
  ASSERT_FALSE(store->History({}, page));
  ASSERT_EQ(page.size(), 4u);
  for (std::size_t i = 0; i < page.size(); ++i)
    EXPECT_EQ(HistoryJsonLine(page[i]), FormatJournalLine(entries[entries.size() - 1 - i]));

  // Started again: nothing is there to import.
  ASSERT_FALSE(store->ImportJournal(journal, imported));
  EXPECT_EQ(imported, 0);
  // A program that ended before it renamed the file: imported again, nothing twice.
  ASSERT_TRUE(QFile::copy(journal + ".imported", journal));
  ASSERT_FALSE(store->ImportJournal(journal, imported));
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(Count(*store), 4);
  EXPECT_TRUE(QFile::exists(journal + ".imported.2"));
}

// ---- batches and claims

TEST_P(StoreTest, RowsFollowTheStationsRules) {
  auto store = Make();
  EXPECT_EQ(store->LeaseMs, 120000);
  const TBatch batch = Batch(*store, "spring", 4);
  EXPECT_EQ(batch.Rows, 4);
  auto claim = [&](const std::string& serial, const QString& station = "A") {
    TBatchClaim c;
    EXPECT_FALSE(store->Claim(batch.Id, serial, station, c));
    return c;
  };
  auto finish = [&](const TBatchClaim& c, TUnitOutcome outcome, const std::string& result) {
    TUnitResult r;
    r.Time = "2026-01-01T10:00:00";
    r.Serial = c.Serial;
    r.Row = c.Row;
    r.Result = result;
    r.Ok = outcome == TUnitOutcome::Ok;
    EXPECT_FALSE(store->Finish(c, outcome, r));
  };
  auto started = [&](const TBatchClaim& c) {
    bool held = false;
    EXPECT_FALSE(store->StartWrite(c, held));
    return held;
  };

  // A unit done: its row is its for good, it never gets another.
  const TBatchClaim a = claim("U-a");
  ASSERT_EQ(a.Row, 0);
  EXPECT_EQ(a.Values, (std::vector<std::string>{"1000", "Shop 0"}));
  ASSERT_TRUE(started(a));
  finish(a, TUnitOutcome::Ok, "ok");
  const TBatchClaim again = claim("U-a");
  EXPECT_TRUE(again.Done);
  EXPECT_EQ(again.DoneRow, 0);

  // Failed with nothing written: the row goes to the next unit.
  const TBatchClaim b = claim("U-b");
  ASSERT_EQ(b.Row, 1);
  ASSERT_TRUE(started(b));
  finish(b, TUnitOutcome::Failed, "failed: the device did not answer");
  EXPECT_EQ(claim("U-c").Row, 1);

  // Not verified: kept for that unit alone, also when a later try fails.
  const TBatchClaim d = claim("U-d");
  ASSERT_EQ(d.Row, 2);
  ASSERT_TRUE(started(d));
  finish(d, TUnitOutcome::Uncertain, "uncertain: no answer to group 1");
  EXPECT_EQ(claim("U-e").Row, 3);
  EXPECT_TRUE(claim("U-f").NoRow);
  const TBatchClaim d2 = claim("U-d", "B");
  EXPECT_EQ(d2.Row, 2);
  ASSERT_TRUE(started(d2));
  finish(d2, TUnitOutcome::Failed, "failed: the device did not answer");
  EXPECT_TRUE(claim("U-g").NoRow);
  EXPECT_EQ(claim("U-d").Row, 2);

  // Claims that wrote nothing run out; a row kept for its unit never does.
  FNow += 10 * store->LeaseMs;
  EXPECT_EQ(claim("U-h").Row, 1);
  EXPECT_EQ(claim("U-i").Row, 3);
  EXPECT_TRUE(claim("U-j").NoRow);
  int left = -1;
  ASSERT_FALSE(store->RowsLeft(batch.Id, left));
  EXPECT_EQ(left, 3);
  bool usedUp = true;
  ASSERT_FALSE(store->UsedUp(batch.Id, usedUp));
  EXPECT_FALSE(usedUp);

  std::vector<TBatchRow> rows;
  ASSERT_FALSE(store->BatchRows(batch.Id, rows));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].State, "done");
  EXPECT_EQ(rows[0].Holder, "U-a");
  EXPECT_EQ(rows[2].State, "kept");
  EXPECT_EQ(rows[2].Holder, "U-d");
}

TEST_P(StoreTest, AClaimThatRanOutGoesBackToThePool) {
  auto store = Make();
  const TBatch batch = Batch(*store, "lease", 1);
  TBatchClaim first, second, third;
  ASSERT_FALSE(store->Claim(batch.Id, "U-1", "A", first));
  ASSERT_EQ(first.Row, 0);
  FNow += store->LeaseMs - 1;
  ASSERT_FALSE(store->Claim(batch.Id, "U-2", "B", second));
  EXPECT_TRUE(second.NoRow);
  bool held = false;
  ASSERT_FALSE(store->Renew(first, held));
  EXPECT_TRUE(held);
  FNow += store->LeaseMs - 1;
  ASSERT_FALSE(store->Claim(batch.Id, "U-2", "B", second));
  EXPECT_TRUE(second.NoRow);  // renewed
  // The station went quiet: after its lease the row is another's.
  FNow += 2;
  ASSERT_FALSE(store->Claim(batch.Id, "U-2", "B", second));
  ASSERT_EQ(second.Row, 0);
  ASSERT_FALSE(store->StartWrite(first, held));
  EXPECT_FALSE(held);  // the first station must not write it now
  ASSERT_FALSE(store->Renew(first, held));
  EXPECT_FALSE(held);
  ASSERT_FALSE(store->StartWrite(second, held));
  EXPECT_TRUE(held);
  // Once its write started, no lease takes it away.
  FNow += 100 * store->LeaseMs;
  ASSERT_FALSE(store->Claim(batch.Id, "U-3", "C", third));
  EXPECT_TRUE(third.NoRow);
  // Released without a write: free at once.
  const TBatch other = Batch(*store, "release", 1);
  ASSERT_FALSE(store->Claim(other.Id, "U-4", "A", first));
  ASSERT_FALSE(store->Release(first));
  ASSERT_FALSE(store->Claim(other.Id, "U-5", "B", second));
  EXPECT_EQ(second.Row, 0);
}

TEST_P(StoreTest, RowsMatchTheirUnitsBySerialAndATemplateAloneHasNone) {
  auto store = Make();
  const TBatch batch = Batch(*store, "by serial", 3, true);
  EXPECT_EQ(batch.SerialColumn, 0);
  TBatchClaim c;
  ASSERT_FALSE(store->Claim(batch.Id, "VX8-2", "A", c));
  EXPECT_EQ(c.Row, 2);
  EXPECT_EQ(c.Values[0], "VX8-2");
  ASSERT_FALSE(store->Claim(batch.Id, "VX8-9", "A", c));
  EXPECT_TRUE(c.NoRow);

  const TBatch alone = Batch(*store, "template", 0);
  ASSERT_FALSE(store->Claim(alone.Id, "VX8-1", "A", c));
  EXPECT_FALSE(c.NoRow);
  EXPECT_EQ(c.Row, -1);
  TUnitResult r;
  r.Serial = "VX8-1";
  r.Result = "ok";
  r.Ok = true;
  ASSERT_FALSE(store->Finish(c, TUnitOutcome::Ok, r));
  ASSERT_FALSE(store->Claim(alone.Id, "VX8-1", "A", c));
  EXPECT_TRUE(c.Done);
  EXPECT_EQ(c.DoneRow, -1);
  bool usedUp = true;
  ASSERT_FALSE(store->UsedUp(alone.Id, usedUp));
  EXPECT_FALSE(usedUp);  // a template alone goes on until stopped
}

TEST_P(StoreTest, ABatchIsImportedOnceAndAFinishSentTwiceCountsOnce) {
  auto store = Make();
  const TBatch batch = Batch(*store, "autumn", 2);
  bool existed = false;
  TBatch same;
  ASSERT_FALSE(store->ImportBatch("autumn", {"010", "100"}, -1,
                                  {{"1000", "Shop 0"}, {"1001", "Shop 1"}}, &same, &existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(same.Id, batch.Id);
  EXPECT_EQ(store->ImportBatch("autumn", {"010", "100"}, -1, {{"1000", "Shop 0"}}).Kind,
            TStoreError::TKind::Conflict);

  TBatchClaim c;
  ASSERT_FALSE(store->Claim(batch.Id, "U-1", "A", c));
  bool held = false;
  ASSERT_FALSE(store->StartWrite(c, held));
  TUnitResult r;
  r.Serial = "U-1";
  r.Row = c.Row;
  r.Result = "ok";
  r.Ok = true;
  ASSERT_FALSE(store->Finish(c, TUnitOutcome::Ok, r));
  ASSERT_FALSE(store->Finish(c, TUnitOutcome::Ok, r));  // its answer was lost: sent again
  int left = -1;
  ASSERT_FALSE(store->RowsLeft(batch.Id, left));
  EXPECT_EQ(left, 1);
  int lines = 0;
  ASSERT_FALSE(store->ForEachResult(batch.Id, [&](const TUnitResult&) { ++lines; }));
  EXPECT_EQ(lines, 1);
}

TEST_P(StoreTest, TheRecordIsWrittenFromTheStoreInTheRecordsFormat) {
  auto store = Make();
  const TBatch batch = Batch(*store, "record", 0);
  constexpr int kLines = 1003;  // more than one page
  std::vector<TRecordLine> expected;
  ASSERT_FALSE(store->Database().Transaction([](QSqlDatabase&, TStoreError&) { return true; }));
  for (int i = 0; i < kLines; ++i) {
    TBatchClaim c;
    ASSERT_FALSE(store->Claim(batch.Id, "U-" + std::to_string(i), "A", c));
    TUnitResult r{"2026-01-01T10:00:00",
                  i == 5 ? "=cmd|x" : "U-" + std::to_string(i),
                  "VX8, \"GSM\"",
                  "VX8 Ver: 2.05",
                  "template.qst",
                  -1,
                  std::string(64, 'f'),
                  i % 3 ? "ok" : "failed: no answer",
                  i % 3 != 0,
                  c.Station};
    ASSERT_FALSE(store->Finish(c, i % 3 ? TUnitOutcome::Ok : TUnitOutcome::Failed, r));
    expected.push_back({r.Time, r.Serial, r.Type, r.Version, r.Template, "", r.Sha256, r.Result});
  }
  const QString file = FDir.filePath("record.csv");
  ASSERT_FALSE(store->ForEachResult(batch.Id, [&](const TUnitResult& r) {
    const TRecordLine line{r.Time,     r.Serial,
                           r.Type,     r.Version,
                           r.Template, r.Row < 0 ? std::string() : std::to_string(r.Row + 1),
                           r.Sha256,   r.Result};
    std::string error;
    ASSERT_TRUE(AppendRecord(file, line, error)) << error;
  }));
  std::vector<TRecordLine> read;
  std::string error;
  ASSERT_TRUE(LoadRecord(file, read, error)) << error;
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].Serial, expected[i].Serial);
    EXPECT_EQ(read[i].Type, expected[i].Type);
    EXPECT_EQ(read[i].Result, expected[i].Result);
    EXPECT_EQ(read[i].Row, expected[i].Row);
  }
}

// A station's record of earlier versions (its memory then) is taken in
// once: its "ok" rows are done, an unverified row is kept for its unit, a
// failed line is a line only, and a row another unit holds stays its own.
TEST_P(StoreTest, ARecordIsTakenInOnceWithWhatEachRowGot) {
  auto store = Make();
  const TBatch batch = Batch(*store, "taken in", 4);
  TBatchClaim other;
  ASSERT_FALSE(store->Claim(batch.Id, "U-other", "A", other));
  ASSERT_EQ(other.Row, 0);
  bool held = false;
  ASSERT_FALSE(store->StartWrite(other, held));
  auto line = [](const std::string& serial, int row, const std::string& result) {
    TUnitResult r;
    r.Time = "2026-12-01T10:00:00";
    r.Serial = serial;
    r.Row = row;
    r.Result = result;
    r.Ok = result == "ok";
    return r;
  };
  const std::vector<TUnitResult> record = {line("U-1", 1, "ok"), line("U-2", 2, "uncertain: x"),
                                           line("U-3", 3, "failed: y"), line("U-4", 0, "ok")};
  const std::vector<TUnitOutcome> outcomes = {TUnitOutcome::Ok, TUnitOutcome::Uncertain,
                                              TUnitOutcome::Failed, TUnitOutcome::Ok};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    int added = -1;
    const TStoreError imported = store->ImportResults(batch.Id, record, outcomes, added);
    ASSERT_FALSE(imported) << imported.Text.toStdString();
    EXPECT_EQ(added, pass == 0 ? 4 : 0);
    std::vector<TBatchRow> rows;
    ASSERT_FALSE(store->BatchRows(batch.Id, rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].State, "writing");
    EXPECT_EQ(rows[0].Holder, "U-other");
    EXPECT_EQ(rows[1].State, "done");
    EXPECT_EQ(rows[2].State, "kept");
    EXPECT_EQ(rows[2].Holder, "U-2");
    EXPECT_EQ(rows[3].State, "free");
    int left = -1;
    ASSERT_FALSE(store->RowsLeft(batch.Id, left));
    EXPECT_EQ(left, 3);
  }
  TBatchClaim c;
  ASSERT_FALSE(store->Claim(batch.Id, "U-1", "B", c));
  EXPECT_TRUE(c.Done);
  EXPECT_EQ(c.DoneRow, 1);
  ASSERT_FALSE(store->Claim(batch.Id, "U-2", "B", c));
  EXPECT_EQ(c.Row, 2);
  ASSERT_FALSE(store->Claim(batch.Id, "U-5", "B", c));
  EXPECT_EQ(c.Row, 3);
  // A line finished by a station is the same line when its record is taken in.
  TUnitResult r = line("U-5", 3, "ok");
  c.ResultUuid = TStore::ResultUuidOf(batch.Id, r);
  ASSERT_FALSE(store->StartWrite(c, held));
  ASSERT_FALSE(store->Finish(c, TUnitOutcome::Ok, r));
  int added = -1;
  ASSERT_FALSE(store->ImportResults(batch.Id, {r}, {TUnitOutcome::Ok}, added));
  EXPECT_EQ(added, 0);
  int lines = 0;
  ASSERT_FALSE(store->ForEachResult(batch.Id, [&](const TUnitResult&) { ++lines; }));
  EXPECT_EQ(lines, 5);
}

TEST_P(StoreTest, WorkersOnThreadsShareOneStoreAndTakeEachRowOnce) {
  auto store = Make();
  constexpr int kRows = 45;
  const TBatch batch = Batch(*store, "threads", kRows);
  std::mutex mutex;
  std::multiset<int> taken;
  std::atomic<int> failures{0};
  std::vector<std::unique_ptr<QThread>> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back(QThread::create([&, t] {
      for (int unit = 0;; ++unit) {
        TBatchClaim c;
        const std::string serial = "T" + std::to_string(t) + "-" + std::to_string(unit);
        if (store->Claim(batch.Id, serial, "T" + QString::number(t), c)) {
          ++failures;
          return;
        }
        if (c.NoRow) break;
        bool held = false;
        TUnitResult r;
        r.Serial = serial;
        r.Row = c.Row;
        r.Ok = true;
        r.Result = "ok";
        if (store->StartWrite(c, held) || !held || store->Finish(c, TUnitOutcome::Ok, r)) {
          ++failures;
          return;
        }
        std::lock_guard<std::mutex> guard(mutex);
        taken.insert(c.Row);
      }
      store->Database().CloseThreadConnection();
    }));
    threads.back()->start();
  }
  for (auto& thread : threads) thread->wait();
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kRows));
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(taken.count(row), 1u) << row;
  bool usedUp = false;
  ASSERT_FALSE(store->UsedUp(batch.Id, usedUp));
  EXPECT_TRUE(usedUp);
}

// The History page's model on the store: a page at a time, newest first,
// any part of a serial in any case, and the configuration kept with a row.
TEST_P(StoreTest, TheHistoryModelReadsTheRecordsAPageAtATime) {
  auto store = Make();
  constexpr int kEntries = 520;
  const TConfiguration configuration{{"010", "1003"}, {"100", "Shop"}};
  for (int i = 0; i < kEntries; ++i) {
    const QString time =
        QDateTime::fromSecsSinceEpoch(1790000000 + i, Qt::UTC).toString(Qt::ISODate);
    TStoredEntry s{0, "", "",
                   MakeEntry(i % 3 == 0 ? "VX8-" + std::to_string(i) : "other", time.toStdString()),
                   ""};
    ASSERT_FALSE(store->Append(s, i == 501 ? &configuration : nullptr));
  }
  THistorySource source(*store);
  TJournalModel model;
  ASSERT_TRUE(model.Open(&source)) << model.Error().toStdString();
  EXPECT_EQ(model.rowCount(), TJournalModel::kPage);
  while (model.canFetchMore({})) model.fetchMore({});
  ASSERT_EQ(model.rowCount(), kEntries);
  EXPECT_EQ(model.Entry(0).Serial, "VX8-519");
  EXPECT_EQ(model.Entry(1).Serial, "other");
  EXPECT_EQ(model.Entry(kEntries - 1).Serial, "VX8-0");

  model.SetSerialFilter(" vx8-5 ");  // any case, spaces around are no part of it
  while (model.canFetchMore({})) model.fetchMore({});
  ASSERT_EQ(model.rowCount(), 10);  // 51, 54, 57 and 501 to 519 in steps of 3
  TConfiguration kept;
  QString error;
  for (int r = 0; r < model.rowCount(); ++r) {
    EXPECT_EQ(model.Entry(r).Serial.rfind("VX8-5", 0), 0u);
    ASSERT_TRUE(source.Configuration(model.Row(r), kept, error)) << error.toStdString();
    EXPECT_EQ(kept, model.Entry(r).Serial == "VX8-501" ? configuration : TConfiguration())
        << model.Entry(r).Serial;
  }
  // The whole serial only, as vx8cli history --serial takes it.
  THistorySource whole(*store, true);
  ASSERT_TRUE(model.Open(&whole));
  model.SetSerialFilter("VX8-5");
  EXPECT_EQ(model.rowCount(), 0);
  model.SetSerialFilter("VX8-501");
  EXPECT_EQ(model.rowCount(), 1);
}

// Every program takes the journal file in at its first start: two that
// start at once keep each entry once, and neither fails.
TEST_P(StoreTest, TwoProgramsTakingTheJournalInAtOnceKeepEachEntryOnce) {
  ASSERT_FALSE(Make()->Open());
  const QString journal = FDir.filePath("journal.jsonl");
  constexpr int kEntries = 3000;
  {
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < kEntries; ++i)
      f.write(FormatJournalLine(MakeEntry("VX8-" + std::to_string(i), "2025-01-01T10:00:00Z")) +
              "\n");
  }
  std::vector<std::unique_ptr<QProcess>> programs;
  for (int i = 0; i < 2; ++i) {
    programs.push_back(std::make_unique<QProcess>());
    programs.back()->start(STORE_WORKER_PATH,
                           {"import", Pg() ? Url().Shown() : Url().Path, journal});
  }
  RunAll(programs);
  EXPECT_EQ(Count(*Make()), kEntries);
  EXPECT_FALSE(QFile::exists(journal));
  EXPECT_TRUE(QFile::exists(journal + ".imported"));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(TEngine::Sqlite, TEngine::Postgres),
                         EngineName);

// ---- the records as a program keeps them

// Notices as a program is told them.
struct TNotices {
  std::mutex Mutex;
  std::vector<std::pair<TRecords::TNotice, QString>> Said;
  void Listen(TRecords& records) {
    records.Said = [this](TRecords::TNotice notice, const QString& where, const QString& reason) {
      std::lock_guard<std::mutex> guard(Mutex);
      Said.push_back({notice, where + ": " + reason});
    };
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> guard(Mutex);
    return Said.size();
  }
};

std::vector<TJournalRow> HistoryOf(TRecords& records) {
  std::vector<TJournalRow> rows;
  QString error;
  EXPECT_TRUE(records.History().Page({}, nullptr, 100, rows, error)) << error.toStdString();
  return rows;
}

// A database no program can keep entries in now (one of a newer version):
// they go into the journal file, said once, and the first start that can
// takes them in.
TEST(RecordsTest, EntriesNoDatabaseCanKeepGoIntoTheJournalFileAndComeInLater) {
  QTemporaryDir dir;
  const QString local = dir.filePath("records.sqlite"), journal = dir.filePath("journal.jsonl");
  {
    TDatabaseUrl url;
    url.Path = local;
    TStore newer(url);
    ASSERT_FALSE(newer.Database().Transaction([](QSqlDatabase& db, TStoreError& error) {
      return Exec(db, "UPDATE schema_version SET version = 99", {}, error);
    }));
  }
  {
    TRecords records(local, journal);
    TNotices notices;
    notices.Listen(records);
    records.Start({});
    records.Keep(MakeEntry("VX8-1", "2026-01-01T10:00:00Z"), nullptr);
    records.Keep(MakeEntry("VX8-2", "2026-01-01T10:00:01Z"), nullptr);
    ASSERT_EQ(notices.Count(), 1u);
    EXPECT_EQ(notices.Said[0].first, TRecords::TNotice::Unkept);
    EXPECT_TRUE(notices.Said[0].second.contains("newer")) << notices.Said[0].second.toStdString();
    std::vector<TJournalRow> rows;
    QString error;
    EXPECT_FALSE(records.History().Page({}, nullptr, 10, rows, error));
    EXPECT_TRUE(error.contains("newer")) << error.toStdString();
  }
  QFile f(journal);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().count('\n'), 2);
  f.close();
  // The newer program's file moved away: this one keeps its own again.
  ASSERT_TRUE(QFile::rename(local, local + ".newer"));
  TRecords records(local, journal);
  TNotices notices;
  notices.Listen(records);
  records.Start({});
  EXPECT_EQ(notices.Count(), 0u);
  const std::vector<TJournalRow> rows = HistoryOf(records);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Entry.Serial, "VX8-2");
  EXPECT_TRUE(QFile::exists(journal + ".imported"));
}

// Another SQLite file named as the database is where the records go.
TEST(RecordsTest, ASqliteUrlNamesTheFileTheRecordsGoTo) {
  QTemporaryDir dir;
  TRecords records(dir.filePath("records.sqlite"), dir.filePath("journal.jsonl"));
  TNotices notices;
  notices.Listen(records);
  records.Start("sqlite:" + dir.filePath("other.sqlite"));
  records.Keep(MakeEntry("VX8-1", "2026-01-01T10:00:00Z"), nullptr);
  EXPECT_EQ(notices.Count(), 0u);
  EXPECT_FALSE(records.HasShared());
  EXPECT_EQ(records.Shown(), "sqlite:" + dir.filePath("other.sqlite"));
  EXPECT_TRUE(QFile::exists(dir.filePath("other.sqlite")));
  EXPECT_FALSE(QFile::exists(dir.filePath("records.sqlite")));
  // A URL that cannot be read is said, and this PC's file keeps them.
  records.Start("postgresql://vx8:secret@db:99999/records");
  records.Keep(MakeEntry("VX8-2", "2026-01-01T10:00:01Z"), nullptr);
  ASSERT_EQ(notices.Count(), 1u);
  EXPECT_EQ(notices.Said[0].first, TRecords::TNotice::Unusable);
  EXPECT_FALSE(notices.Said[0].second.contains("secret")) << notices.Said[0].second.toStdString();
  EXPECT_EQ(HistoryOf(records).size(), 1u);
  EXPECT_TRUE(QFile::exists(dir.filePath("records.sqlite")));
}

// Windows' Qt has SQLite only: a PostgreSQL URL is said so plainly, and the
// records stay on this PC.
TEST(RecordsTest, APostgresqlUrlOnABuildWithSqliteOnlyKeepsTheRecordsOnThisPc) {
  QTemporaryDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VX8_TEST_SQLITE_ONLY", "1");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(STORE_WORKER_PATH, {"keep", dir.path(), "postgresql://vx8:secret@127.0.0.1:1/records"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString said = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains("SQLite only")) << said.toStdString();
  EXPECT_FALSE(said.contains("secret")) << said.toStdString();
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
  TDatabaseUrl url;
  url.Path = dir.filePath("records.sqlite");
  TStore store(url);
  EXPECT_EQ(Count(store), 1);
}

#ifdef Q_OS_UNIX
// A FIFO in the journal file's place is never taken in, and never waited on.
TEST(RecordsTest, AFifoInTheJournalsPlaceIsNeverWaitedOn) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("journal.jsonl");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QProcess p;
  p.start(STORE_WORKER_PATH, {"import", dir.filePath("records.sqlite"), fifo});
  const bool ended = p.waitForFinished(20000);
  if (!ended) p.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardOutput().contains("is not a regular file"));
  EXPECT_TRUE(QFileInfo(fifo).exists());
}
#endif

// ---- several programs at once

class StoreProcessesTest : public StoreTest {};

QByteArray RunAll(std::vector<std::unique_ptr<QProcess>>& processes) {
  QByteArray out;
  for (auto& p : processes) {
    EXPECT_TRUE(p->waitForFinished(180000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    out += p->readAllStandardOutput();
  }
  return out;
}

TEST_P(StoreProcessesTest, ProgramsAppendingAtOnceLoseNothing) {
  ASSERT_FALSE(Make()->Open());
  constexpr int kPrograms = 4, kEach = 120;
  std::vector<std::unique_ptr<QProcess>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<QProcess>());
    programs.back()->start(STORE_WORKER_PATH, {"append", Pg() ? Url().Shown() : Url().Path,
                                               "P" + QString::number(i), QString::number(kEach)});
  }
  RunAll(programs);
  auto store = Make();
  EXPECT_EQ(Count(*store), kPrograms * kEach);
  THistoryQuery q;
  q.Limit = kPrograms * kEach;
  std::vector<TStoredEntry> page;
  ASSERT_FALSE(store->History(q, page));
  std::set<std::string> serials;
  for (const TStoredEntry& s : page) serials.insert(s.Entry.Serial);
  EXPECT_EQ(serials.size(), static_cast<std::size_t>(kPrograms * kEach));
}

TEST_P(StoreProcessesTest, TwoStationsClaimingFromOneBatchTakeEachRowOnce) {
  auto store = Make();
  constexpr int kRows = 80;
  Batch(*store, "shared", kRows);
  std::vector<std::unique_ptr<QProcess>> stations;
  for (const char* name : {"S1", "S2"}) {
    stations.push_back(std::make_unique<QProcess>());
    stations.back()->start(STORE_WORKER_PATH,
                           {"claim", Pg() ? Url().Shown() : Url().Path, "shared", name});
  }
  std::multiset<int> rows;
  for (const QByteArray& line : RunAll(stations).split('\n'))
    if (!line.isEmpty()) rows.insert(line.toInt());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(rows.count(row), 1u) << row;
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreProcessesTest,
                         ::testing::Values(TEngine::Sqlite, TEngine::Postgres), EngineName);

// ---- what only a server shows

class StoreServerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    if (ServerDir().isEmpty())
      GTEST_SKIP() << "the test server cannot be stopped and started from here";
  }
  void TearDown() override {
    ServerControl("up");  // whatever a test left
    StoreTest::TearDown();
  }
};

TEST_P(StoreServerTest, AServerRestartedDuringUseIsWaitedForAndNothingIsLostOrTwice) {
  auto store = Make();
  store->Database().RetryForMs = -1;
  constexpr int kEntries = 150, kRows = 60;
  const TBatch batch = Batch(*store, "restart", kRows);
  std::atomic<int> appended{0}, failures{0};
  std::multiset<int> rows;
  std::unique_ptr<QThread> appender(QThread::create([&] {
    for (int i = 0; i < kEntries; ++i) {
      TStoredEntry s{0, "", "", MakeEntry("A-" + std::to_string(i), JournalNow()), ""};
      if (store->Append(s)) ++failures;
      ++appended;
    }
    store->Database().CloseThreadConnection();
  }));
  std::unique_ptr<QThread> station(QThread::create([&] {
    for (int unit = 0;; ++unit) {
      TBatchClaim c;
      const std::string serial = "S-" + std::to_string(unit);
      if (store->Claim(batch.Id, serial, "S", c)) ++failures;
      if (c.NoRow) break;
      bool held = false;
      TUnitResult r;
      r.Serial = serial;
      r.Row = c.Row;
      r.Ok = true;
      r.Result = "ok";
      if (store->StartWrite(c, held) || !held || store->Finish(c, TUnitOutcome::Ok, r)) ++failures;
      rows.insert(c.Row);
    }
    store->Database().CloseThreadConnection();
  }));
  appender->start();
  station->start();
  while (appended < 20 && !appender->isFinished()) QThread::msleep(5);
  ASSERT_TRUE(ServerControl("restart"));
  appender->wait();
  station->wait();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Count(*store), kEntries);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(rows.count(row), 1u) << row;
}

TEST_P(StoreServerTest, EntriesWaitOnThisPcWhileTheSharedDatabaseIsAwayAndGoOnce) {
  TDatabaseUrl localUrl;
  localUrl.Path = FDir.filePath("local.sqlite");
  auto local = std::make_shared<TStore>(localUrl);
  auto shared = std::make_shared<TStore>(Url());
  TJournalStore journal(local, shared);
  ASSERT_FALSE(journal.Append(MakeEntry("VX8-1", "2026-01-01T10:00:00Z")));
  EXPECT_EQ(Count(*shared), 1);
  EXPECT_EQ(&journal.Reading(), shared.get());

  ASSERT_TRUE(ServerControl("down"));
  const TConfiguration configuration{{"010", "1002"}};
  const TStoreError said =
      journal.Append(MakeEntry("VX8-2", "2026-01-01T10:00:01Z"), &configuration);
  EXPECT_EQ(said.Kind, TStoreError::TKind::Unreachable);
  EXPECT_TRUE(said.Text.contains("kept on this PC")) << said.Text.toStdString();
  const TStoreError once = journal.Append(MakeEntry("VX8-3", "2026-01-01T10:00:02Z"));
  EXPECT_FALSE(once) << once.Text.toStdString();  // said once
  EXPECT_EQ(journal.Waiting(), 2);
  EXPECT_EQ(&journal.Reading(), local.get());
  EXPECT_TRUE(journal.Flush());  // still away: said again on asking

  ASSERT_TRUE(ServerControl("up"));
  int sent = -1;
  ASSERT_FALSE(journal.Flush(&sent));
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(journal.Waiting(), 0);
  EXPECT_EQ(Count(*shared), 3);
  ASSERT_FALSE(journal.Flush(&sent));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(Count(*shared), 3);
  THistoryQuery q;
  q.Serial = "VX8-2";
  std::vector<TStoredEntry> page;
  ASSERT_FALSE(shared->History(q, page));
  ASSERT_EQ(page.size(), 1u);
  TConfiguration kept;
  bool found = false;
  ASSERT_FALSE(shared->Configuration(page[0].ConfigurationSha256, kept, found));
  EXPECT_EQ(kept, configuration);

  // Sent, but the program ended before it forgot the entry: not kept twice.
  TStoredEntry lost{0, "", "", MakeEntry("VX8-4", "2026-01-01T10:00:03Z"), ""};
  lost.Uuid = "5d7c7e54-3f7e-4c38-9a53-7d8f0b0c0a01";
  ASSERT_FALSE(local->QueueOutbox(lost, nullptr));
  std::vector<TStore::TQueued> queued;
  ASSERT_FALSE(local->PeekOutbox(10, queued));
  ASSERT_FALSE(shared->AppendQueued(queued));
  ASSERT_FALSE(journal.Flush(&sent));
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(Count(*shared), 4);

  // Away again: said again.
  ASSERT_TRUE(ServerControl("down"));
  EXPECT_EQ(journal.Append(MakeEntry("VX8-5", "2026-01-01T10:00:04Z")).Kind,
            TStoreError::TKind::Unreachable);
  ASSERT_TRUE(ServerControl("up"));
  ASSERT_FALSE(journal.Flush(&sent));
  EXPECT_EQ(Count(*shared), 5);

  // The journal file of old goes through the outbox into the shared database.
  const QString file = FDir.filePath("journal.jsonl");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FormatJournalLine(MakeEntry("VX8-6", "2025-01-01T10:00:00Z")) + "\n");
  }
  int imported = 0;
  ASSERT_FALSE(journal.ImportJournal(file, imported));
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(Count(*shared), 6);
  EXPECT_EQ(journal.Waiting(), 0);
}

TEST_P(StoreServerTest, PasswordsComeFromTheUrlOrLibpqAndAreNeverShown) {
  ASSERT_TRUE(FAdmin->Run("CREATE DATABASE " + FName + "pw OWNER vx8pw"));
  TDatabaseUrl url = Url();
  url.User = "vx8pw";
  url.Name = FName + "pw";
  url.Password = "pw secret";
  {
    TStore store(url);
    EXPECT_FALSE(store.Open());
    EXPECT_FALSE(store.Url().Shown().contains("secret"));
  }
  url.Password.clear();
  qunsetenv("PGPASSWORD");
  {
    TStore store(url);
    const TStoreError refused = store.Open();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(refused.Text.contains("secret"));
  }
  qputenv("PGPASSWORD", "pw secret");
  {
    TStore store(url);
    EXPECT_FALSE(store.Open());
  }
  qunsetenv("PGPASSWORD");
  // The Unix socket of the server, by the URL's host option.
  QFile socketUrl(ServerDir() + "/socket-url");
  if (socketUrl.open(QIODevice::ReadOnly)) {
    TDatabaseUrl bySocket = Parsed(QString::fromUtf8(socketUrl.readAll()).trimmed());
    bySocket.Name = FName;
    TStore store(bySocket);
    TStoredEntry s{0, "", "", MakeEntry("VX8-9", "2026-01-01T10:00:00Z"), ""};
    EXPECT_FALSE(store.Append(s));
  }
  FAdmin->Run("DROP DATABASE IF EXISTS " + FName + "pw WITH (FORCE)");
}

// The shared database away: entries wait on this PC, said once while it is
// away, the History reads this PC's meanwhile, and each goes once.
TEST_P(StoreServerTest, RecordsWaitOnThisPcSaidOnceAndTheHistoryReadsThemMeanwhile) {
  TRecords records(FDir.filePath("local.sqlite"), FDir.filePath("journal.jsonl"));
  TNotices notices;
  notices.Listen(records);
  records.Start(Url().Shown());
  ASSERT_TRUE(records.HasShared());
  auto shared = Make();
  records.Keep(MakeEntry("VX8-1", "2026-01-01T10:00:00Z"), nullptr);
  EXPECT_EQ(Count(*shared), 1);

  ASSERT_TRUE(ServerControl("down"));
  records.Keep(MakeEntry("VX8-2", "2026-01-01T10:00:01Z"), nullptr);
  records.Keep(MakeEntry("VX8-3", "2026-01-01T10:00:02Z"), nullptr);
  ASSERT_EQ(notices.Count(), 1u);
  EXPECT_EQ(notices.Said[0].first, TRecords::TNotice::Unreachable);
  EXPECT_EQ(records.Waiting(), 2);
  const std::vector<TJournalRow> meanwhile = HistoryOf(records);
  ASSERT_EQ(meanwhile.size(), 2u);  // what this PC holds
  EXPECT_EQ(meanwhile[0].Entry.Serial, "VX8-3");
  EXPECT_FALSE(records.Flush());
  EXPECT_EQ(notices.Count(), 1u);

  ASSERT_TRUE(ServerControl("up"));
  EXPECT_TRUE(records.Flush());
  EXPECT_EQ(records.Waiting(), 0);
  EXPECT_EQ(Count(*shared), 3);
  EXPECT_TRUE(records.Flush());
  EXPECT_EQ(Count(*shared), 3);
  EXPECT_EQ(HistoryOf(records).size(), 3u);

  // Away again: said again.
  ASSERT_TRUE(ServerControl("down"));
  records.Keep(MakeEntry("VX8-4", "2026-01-01T10:00:03Z"), nullptr);
  EXPECT_EQ(notices.Count(), 2u);
  ASSERT_TRUE(ServerControl("up"));
  EXPECT_TRUE(records.Flush());
  EXPECT_EQ(Count(*shared), 4);
}

// A window's entries only wait on this PC; a sender of their own takes them
// to the server, and again while it is away, until it is back.
TEST_P(StoreServerTest, ASenderOfItsOwnTakesWhatWaitsToTheServerWhenItIsBack) {
  TRecords records(FDir.filePath("local.sqlite"), FDir.filePath("journal.jsonl"));
  records.SendLater = true;
  TNotices notices;
  notices.Listen(records);
  records.Start(Url().Shown());
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> tried;
  auto waitFor = [&](int waiting) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return !tried.empty() && tried.back() == waiting; });
  };
  TOutboxSender sender(records, 100);
  sender.Tried = [&](int waiting) {
    std::lock_guard<std::mutex> guard(mutex);
    tried.push_back(waiting);
    changed.notify_all();
  };
  records.Queued = [&] { sender.Wake(); };
  auto shared = Make();
  records.Keep(MakeEntry("VX8-1", "2026-01-01T10:00:00Z"), nullptr);
  ASSERT_TRUE(waitFor(0));
  EXPECT_EQ(Count(*shared), 1);

  ASSERT_TRUE(ServerControl("down"));
  records.Keep(MakeEntry("VX8-2", "2026-01-01T10:00:01Z"), nullptr);
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(notices.Count(), 1u);
  ASSERT_TRUE(ServerControl("up"));
  ASSERT_TRUE(waitFor(0));  // the sender tried again by itself
  EXPECT_EQ(Count(*shared), 2);
  EXPECT_EQ(notices.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreServerTest, ::testing::Values(TEngine::Postgres),
                         EngineName);

}  // namespace
