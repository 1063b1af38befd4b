#pragma once
// One database of records over QSqlDatabase: SQLite or PostgreSQL, one
// connection per thread that uses it, the schema brought up to date on
// opening, and every piece of work one transaction that is run again when
// the connection was lost or the database was busy.

#include <QSqlDatabase>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "store/DatabaseUrl.h"
#include "store/StoreError.h"

// One step of the schema: the statements for each engine, run in order.
struct TMigration {
  int Version;
  QStringList Sqlite, Postgres;
};

// The schema this program knows, oldest step first.
const std::vector<TMigration>& StoreMigrations();

class TDatabase {
 public:
  explicit TDatabase(TDatabaseUrl url, std::vector<TMigration> migrations = StoreMigrations());
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // Opens this thread's connection and brings the schema up to date (or
  // refuses a newer one). Every other call opens its thread's connection as
  // needed.
  TStoreError Open();
  // NoDriver when this build cannot reach such a database (PostgreSQL on
  // Windows), without trying.
  static TStoreError Usable(const TDatabaseUrl& url);
  const TDatabaseUrl& Url() const { return FUrl; }
  bool IsPostgres() const { return FUrl.IsPostgres(); }
  // The schema version the database holds (after Open), and the newest this
  // program knows.
  int SchemaVersion() const { return FSchema; }
  int KnownVersion() const;

  // The work of one transaction: false (with error set) rolls it back. It
  // may run more than once, so it must do the same each time.
  using TWork = std::function<bool(QSqlDatabase& db, TStoreError& error)>;
  // SQLite takes the write lock at the start (BEGIN IMMEDIATE), so a reader
  // that then writes never fails on another writer. A lost connection, a
  // busy database or a serialization failure runs the work again on a new
  // connection while RetryForMs allows.
  TStoreError Transaction(const TWork& work);
  // Reads without a transaction of its own, retried the same way.
  TStoreError Read(const TWork& work);

  // How long a database that cannot be reached is waited for before the
  // error is given: 0 tries once (a lost connection is opened again once),
  // -1 waits until Interrupted says so.
  std::atomic<int> RetryForMs{0};
  std::function<bool()> Interrupted;
  // Called, at most every few seconds, while the work waits for the database.
  std::function<void(const QString& why)> Waiting;

  // Ends this thread's connection (a worker that ends; otherwise it goes
  // with its thread or with this object).
  void CloseThreadConnection();
  // Closes every connection this thread holds, of any database. A QThread
  // that used a store calls it last: its wait() returns before the thread's
  // own clean-up runs, which would otherwise close them while the program
  // ends.
  static void CloseThreadConnections();

 private:
  TStoreError Run(const TWork& work, bool transaction);
  TStoreError Connect(QSqlDatabase& db);
  TStoreError Migrate(QSqlDatabase& db);
  QString ConnectionName();

  TDatabaseUrl FUrl;
  std::vector<TMigration> FMigrations;
  quint64 FId;
  std::atomic<int> FSchema{0};
  std::mutex FMutex;
  bool FMigrated = false;
};

// Statements for the work.
bool Exec(QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
          TStoreError& error);
bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, TStoreError& error);
