// A second program on the same store, for the tests of several at once:
//   store_worker append URL TAG COUNT      appends COUNT journal entries
//   store_worker claim URL BATCH STATION   provisions units until no row is left,
//                                          printing each row it wrote
//   store_worker open URL                  opens it; prints the error, if any
// With VX8_TEST_NO_SQL_DRIVERS set, Qt finds no SQL driver at all.
#include <QCoreApplication>
#include <cstdio>

#include "store/Store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("VX8_TEST_NO_SQL_DRIVERS")) QCoreApplication::setLibraryPaths({});
  if (argc < 3) return 2;
  const QString mode = argv[1];
  TDatabaseUrl url;
  QString error;
  if (!ParseDatabaseUrl(QString::fromLocal8Bit(argv[2]), url, error)) {
    std::printf("%s\n", qPrintable(error));
    return 2;
  }
  TStore store(url);
  // A server that restarts is waited for.
  store.Database().RetryForMs = 60000;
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
