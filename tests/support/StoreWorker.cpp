// A second program on the same store, for the tests of several at once:
//   store_worker append URL TAG COUNT      appends COUNT journal entries
//   store_worker claim URL BATCH STATION   provisions units until no row is left,
//                                          printing each row it wrote
//   store_worker open URL                  opens it; prints the error, if any
//   store_worker import URL FILE           takes a journal file in; prints how many
//   store_worker keep FOLDER URL           keeps one entry in the records of a data
//                                          folder going to URL; prints each notice
// With VX8_TEST_NO_SQL_DRIVERS set, Qt finds no SQL driver at all; with
// VX8_TEST_SQLITE_ONLY, only SQLite's (as on Windows).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "store/Records.h"
#include "store/Store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("VX8_TEST_NO_SQL_DRIVERS")) QCoreApplication::setLibraryPaths({});
  QTemporaryDir plugins;
  // Windows' Qt has SQLite's driver only: nothing to take away there.
  if (qEnvironmentVariableIsSet("VX8_TEST_SQLITE_ONLY") &&
      !QSysInfo::productType().contains("windows")) {
    QDir().mkpath(plugins.filePath("sqldrivers"));
    QFile::link(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/sqldrivers/libqsqlite.so",
                plugins.filePath("sqldrivers/libqsqlite.so"));
    QCoreApplication::setLibraryPaths({plugins.path()});
  }
  if (argc < 3) return 2;
  const QString mode = argv[1];
  if (mode == "keep" && argc == 4) {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    TRecords records(folder + "/records.sqlite", folder + "/journal.jsonl");
    records.Said = [](TRecords::TNotice, const QString& where, const QString& reason) {
      std::printf("%s: %s\n", qPrintable(where), qPrintable(reason));
    };
    records.Start(QString::fromLocal8Bit(argv[3]));
    TJournalEntry e;
    e.Time = JournalNow();
    e.Operation = "read";
    e.Serial = "VX8-KEPT";
    e.Ok = true;
    records.Keep(e, nullptr);
    return 0;
  }
  TDatabaseUrl url;
  QString error;
  if (!ParseDatabaseUrl(QString::fromLocal8Bit(argv[2]), url, error)) {
    std::printf("%s\n", qPrintable(error));
    return 2;
  }
  TStore store(url);
  // A server that restarts is waited for.
  store.Database().RetryForMs = 60000;
  if (mode == "import" && argc == 4) {
    int imported = 0;
    if (const TStoreError e = store.ImportJournal(QString::fromLocal8Bit(argv[3]), imported); e) {
      std::printf("%s\n", qPrintable(e.Text));
      return 1;
    }
    std::printf("%d\n", imported);
    return 0;
  }
  if (mode == "open") {
    const TStoreError e = store.Open();
    std::printf("%s\n", qPrintable(e.Text));
    return e ? 3 : 0;
  }
  if (mode == "append" && argc == 5) {
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      TStoredEntry s;
      s.Entry.Time = JournalNow();
      s.Entry.Program = argv[3];
      s.Entry.Operation = "write";
      s.Entry.Serial = std::string(argv[3]) + "-" + std::to_string(i);
      s.Entry.Ok = true;
      if (const TStoreError e = store.Append(s); e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Text));
        return 1;
      }
    }
    return 0;
  }
  if (mode == "claim" && argc == 5) {
    TBatch batch;
    bool found = false;
    if (store.FindBatch(argv[3], batch, found) || !found) return 1;
    for (int unit = 0;; ++unit) {
      const std::string serial = std::string(argv[4]) + "-" + std::to_string(unit);
      TBatchClaim claim;
      if (const TStoreError e = store.Claim(batch.Id, serial, argv[4], claim); e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Text));
        return 1;
      }
      if (claim.NoRow) return 0;
      bool held = false;
      if (store.StartWrite(claim, held) || !held) return 1;
      TUnitResult r;
      r.Time = JournalNow();
      r.Serial = serial;
      r.Row = claim.Row;
      r.Result = "ok";
      r.Ok = true;
      if (store.Finish(claim, TUnitOutcome::Ok, r)) return 1;
      std::printf("%d\n", claim.Row);
      std::fflush(stdout);
    }
  }
  return 2;
}
