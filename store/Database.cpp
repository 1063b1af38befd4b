/*
 * Keeps one Qt SQL connection per thread for each TDatabase, opens it on a SQLite file or a
 * PostgreSQL server, brings the schema up to date once per object, and runs work on it with
 * retries. Read and Transaction both go through Run, which connects on the calling thread,
 * migrates under FMutex if that has not yet succeeded, wraps the work in BEGIN and COMMIT when
 * asked, and tries again on transient errors with a growing pause. Exec is where every failed
 * statement becomes a TStoreError marked transient or not. Connection names live in a thread_local
 * map keyed by the object's id and are removed when the thread ends or on
 * CloseThreadConnection(s).
 */
#include "store/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <map>

namespace {

// Ids are never reused, so a connection name made for one TDatabase cannot be found again by a
// later object; gNextConnection likewise makes every new connection name differ from one already
// removed.
std::atomic<quint64> gNextDatabase{1};
std::atomic<quint64> gNextConnection{1};

// This thread's connections, by database; removed when the thread ends.
struct TThreadConnections {
  // Database id to the Qt connection name this thread uses for it.
  std::map<quint64, QString> Names;
  void CloseAll() {
    for (const auto& [id, name] : Names) {
      { QSqlDatabase::database(name, false).close(); }
      QSqlDatabase::removeDatabase(name);
    }
    Names.clear();
  }
  ~TThreadConnections() { CloseAll(); }
};
// Qt connections may be used only in the thread that made them, so each thread keeps its own
// names; the destructor closes them as the thread exits.
thread_local TThreadConnections tConnections;

// Waits between tries: short at first, a second at most.
constexpr int kFirstPauseMs = 50;
// The pause doubles from 50: 50, 100, 200, 400, 800, then 1000 for every later try.
constexpr int kLongestPauseMs = 1000;
constexpr int kSayWaitingEveryMs = 5000;
// SQLite: another writer of the file is waited for this long at a time.
constexpr int kBusyTimeoutMs = 10000;

// SQLite errors are judged by their result code alone; for PostgreSQL any error of connection type
// counts as transient.
bool IsTransient(const QSqlError& e, bool postgres) {
  const QString code = e.nativeErrorCode();
  if (!postgres)  // SQLITE_BUSY, SQLITE_LOCKED
    return code == "5" || code == "6";
  if (e.type() == QSqlError::ConnectionError) return true;
  // Connection exceptions, the server shutting down or starting, and the
  // transaction conflicts PostgreSQL asks to retry.
  if (code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
      code == "40001" || code == "40P01")
    return true;
  // libpq says a lost connection in words only.
  const QString text = e.text().toLower();
  // The message is matched in lower case, so the case libpq writes it in does not matter.
  for (const char* words :
       {"server closed the connection", "no connection to the server", "terminating connection",
        "connection refused", "could not connect", "could not send data", "could not receive data",
        "connection to server", "lost synchronization", "the database system is"})
    if (text.contains(words)) return true;
  return false;
}

QString Said(const QSqlError& e) {
  // One line: libpq's messages come in several, indented by tabs.
  const QString text = e.text().simplified();
  return text.isEmpty() ? QString("no reason given") : text;
}

}  // namespace

bool Exec(QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
          TStoreError& error) {
  // A new query for each call, so no bound values carry over from an earlier statement;
  // forward-only because rows are only read once in order.
  query = QSqlQuery(db);
  query.setForwardOnly(true);
  // With no values the SQL runs as it is; with values it is prepared and the values are bound by
  // position, one for each "?".
  bool ok = values.isEmpty() ? query.exec(sql) : query.prepare(sql);
  if (ok && !values.isEmpty()) {
    for (const QVariant& v : values) query.addBindValue(v);
    ok = query.exec();
  }
  if (ok) return true;
  const QSqlError e = query.lastError();
  const bool postgres = db.driverName() == "QPSQL";
  error = TStoreError::Of(TStoreError::TKind::Failed, Said(e));
  // A connection the driver gave up is as good as lost.
  error.Transient = IsTransient(e, postgres) || (postgres && !db.isOpen());
  // Transient PostgreSQL failures become Unreachable; SQLite busy or locked stays Failed, though
  // transient.
  if (error.Transient && postgres) error.Kind = TStoreError::TKind::Unreachable;
  return false;
}

bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, TStoreError& error) {
  QSqlQuery query;
  return Exec(db, query, sql, values, error);
}

TStoreError TDatabase::Usable(const TDatabaseUrl& url) {
  if (QSqlDatabase::isDriverAvailable(url.IsPostgres() ? "QPSQL" : "QSQLITE")) return {};
  return TStoreError::Of(
      TStoreError::TKind::NoDriver,
      url.IsPostgres()
          ? "this build keeps records in SQLite only: it has no PostgreSQL driver (QPSQL), so " +
                url.Shown() + " cannot be used"
          : "this build has no SQLite driver (QSQLITE): Qt's SQL drivers are not installed");
}

TDatabase::TDatabase(TDatabaseUrl url, std::vector<TMigration> migrations)
    : FUrl(std::move(url)), FMigrations(std::move(migrations)), FId(gNextDatabase++) {}

TDatabase::~TDatabase() {
  // Closes only the connection of the thread running the destructor; other threads keep theirs
  // until they end or call CloseThreadConnections.
  CloseThreadConnection();
}

int TDatabase::KnownVersion() const {
  // The last migration's version is taken as the newest schema this code knows; 0 when there are
  // none.
  return FMigrations.empty() ? 0 : FMigrations.back().Version;
}

QString TDatabase::ConnectionName() {
  QString& name = tConnections.Names[FId];
  // The name joins the database id and a process-wide counter, as in "vx8store.3.7".
  if (name.isEmpty()) name = QString("vx8store.%1.%2").arg(FId).arg(gNextConnection++);
  return name;
}

void TDatabase::CloseThreadConnection() {
  const auto it = tConnections.Names.find(FId);
  if (it == tConnections.Names.end()) return;
  const QString name = it->second;
  tConnections.Names.erase(it);
  { QSqlDatabase::database(name, false).close(); }
  QSqlDatabase::removeDatabase(name);
}

void TDatabase::CloseThreadConnections() {
  tConnections.CloseAll();
}

TStoreError TDatabase::Connect(QSqlDatabase& db) {
  const QString name = ConnectionName();
  const QString driver = FUrl.IsPostgres() ? "QPSQL" : "QSQLITE";
  // Checked before addDatabase, so a missing driver never leaves a named connection behind.
  if (TStoreError error = Usable(FUrl); error) return error;
  db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                    : QSqlDatabase::addDatabase(driver, name);
  // A connection this thread opened earlier is reused as it is.
  if (db.isOpen()) return {};
  if (FUrl.IsPostgres()) {
    db.setHostName(FUrl.Host);
    db.setPort(FUrl.Port);
    db.setDatabaseName(FUrl.Name);
    db.setUserName(FUrl.User);
    // Empty: libpq finds it (PGPASSWORD, .pgpass, a service file).
    db.setPassword(FUrl.Password);
    db.setConnectOptions(FUrl.ConnectOptions());
  } else {
    const QFileInfo info(FUrl.Path);
    if (info.exists() && !info.isFile())
      return TStoreError::Of(TStoreError::TKind::Unreachable,
                             "the database " + FUrl.Path + " is not a regular file");
    if (!info.exists()) {
      // Private to its user, as the journal was: it holds the same.
      if (!QDir().mkpath(info.absolutePath()))
        return TStoreError::Of(TStoreError::TKind::Unreachable,
                               "the folder " + info.absolutePath() + " cannot be made");
      QFile file(FUrl.Path);
      // NewOnly leaves a file made meanwhile by another program alone; if this open fails, SQLite
      // creates the file itself on open.
      if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    db.setDatabaseName(FUrl.Path);
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=" + QString::number(kBusyTimeoutMs));
  }
  if (!db.open()) {
    TStoreError error = TStoreError::Of(
        TStoreError::TKind::Unreachable,
        "the database " + FUrl.Shown() + " cannot be reached: " + Said(db.lastError()));
    // Run therefore tries again within its time limit.
    error.Transient = true;
    return error;
  }
  if (!FUrl.IsPostgres()) {
    TStoreError error;
    // Several programs write at once: readers never wait for the writer.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
      if (!Exec(db, pragma, {}, error)) {
        db.close();
        return error;
      }
  }
  return {};
}

TStoreError TDatabase::Migrate(QSqlDatabase& db) {
  TStoreError error;
  const bool pg = FUrl.IsPostgres();
  {
    // Up to date, as nearly always: a program that opens the records pays
    // one question, not a transaction.
    QSqlQuery q;
    // A missing schema_version table makes this query fail without being transient, and the full
    // path below creates it.
    if (Exec(db, q, "SELECT MAX(version) FROM schema_version", {}, error) && q.next() &&
        q.value(0).toInt() == KnownVersion()) {
      FSchema = KnownVersion();
      return {};
    }
    if (error.Transient) return error;
  }
  // ROLLBACK's own failure is written into error, but the caller gets the error e handed in.
  auto fail = [&](TStoreError e) {
    Exec(db, "ROLLBACK", {}, error);
    return e;
  };
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so two programs cannot both read an old
  // version and then clash on writing.
  if (!Exec(db, pg ? "BEGIN" : "BEGIN IMMEDIATE", {}, error)) return error;
  // One program at a time brings the schema up to date.
  if (pg && !Exec(db, "SELECT pg_advisory_xact_lock(884210734)", {}, error)) return fail(error);
  if (!Exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {}, error))
    return fail(error);
  QSqlQuery q;
  if (!Exec(db, q, "SELECT MAX(version) FROM schema_version", {}, error)) return fail(error);
  // An empty table gives NULL, which toInt makes 0, so every migration runs.
  const int held = q.next() ? q.value(0).toInt() : 0;
  q = QSqlQuery();
  // A newer schema is refused and only the CREATE TABLE is rolled back.
  if (held > KnownVersion())
    return fail(TStoreError::Of(
        TStoreError::TKind::NewerSchema,
        QString("the database %1 was made by a newer VX8config (schema %2; this one knows up to "
                "%3): it is left as it is")
            .arg(FUrl.Shown())
            .arg(held)
            .arg(KnownVersion())));
  // With held 2 and migrations 1 to 4, only 3 and 4 run, in list order, each with its own
  // dialect's statements.
  for (const TMigration& m : FMigrations) {
    if (m.Version <= held) continue;
    for (const QString& sql : pg ? m.Postgres : m.Sqlite)
      if (!Exec(db, sql, {}, error)) {
        error.Text = QString("schema %1 cannot be made: %2").arg(m.Version).arg(error.Text);
        return fail(error);
      }
  }
  if (KnownVersion() > held) {
    // The table keeps a single row: the version is replaced, not appended.
    if (!Exec(db, "DELETE FROM schema_version", {}, error) ||
        !Exec(db, "INSERT INTO schema_version (version) VALUES (?)", {KnownVersion()}, error))
      return fail(error);
  }
  if (!Exec(db, "COMMIT", {}, error)) return fail(error);
  FSchema = std::max(held, KnownVersion());
  return {};
}

TStoreError TDatabase::Open() {
  // Open is a Read whose work does nothing: it connects and migrates, with the same retries.
  return Read([](QSqlDatabase&, TStoreError&) { return true; });
}

TStoreError TDatabase::Transaction(const TWork& work) {
  return Run(work, true);
}

TStoreError TDatabase::Read(const TWork& work) {
  return Run(work, false);
}

TStoreError TDatabase::Run(const TWork& work, bool transaction) {
  QElapsedTimer waited;
  waited.start();
  // Starting one interval back makes the first transient error reach Waiting at once.
  qint64 lastSaid = -kSayWaitingEveryMs;
  int pause = kFirstPauseMs;
  bool retried = false;
  for (;;) {
    QSqlDatabase db;
    TStoreError error = Connect(db);
    if (!error) {
      std::unique_lock<std::mutex> lock(FMutex);
      // Other threads wait on FMutex while one migrates; FMigrated is set only on success, so a
      // failed migration is tried again on the next Run.
      if (!FMigrated) {
        error = Migrate(db);
        FMigrated = !error;
      }
    }
    if (!error && transaction) Exec(db, IsPostgres() ? "BEGIN" : "BEGIN IMMEDIATE", {}, error);
    if (!error) {
      if (work(db, error) && (!transaction || Exec(db, "COMMIT", {}, error))) return {};
      TStoreError ignored;
      // The rollback's own error is ignored, so the error the work or COMMIT set decides whether
      // to retry.
      if (transaction) Exec(db, "ROLLBACK", {}, ignored);
    }
    if (!error.Transient) return error;
    // A connection that failed is made anew for the next try.
    if (IsPostgres()) db.close();
    const int limit = RetryForMs;
    // A negative RetryForMs waits without end; once the limit has passed, one retry is still made
    // if none has been.
    const bool mayWait = limit < 0 || waited.elapsed() < limit;
    if ((!mayWait && retried) || (Interrupted && Interrupted())) return error;
    if (mayWait && Waiting && waited.elapsed() - lastSaid >= kSayWaitingEveryMs) {
      lastSaid = waited.elapsed();
      Waiting(error.Text);
    }
    // The first PostgreSQL retry follows at once; SQLite always pauses, since busy means another
    // writer holds the file.
    if (retried || !IsPostgres()) {
      QThread::msleep(static_cast<unsigned long>(pause));
      pause = std::min(pause * 2, kLongestPauseMs);
    }
    retried = true;
  }
}
