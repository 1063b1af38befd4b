// The store's figures on SQLite and on PostgreSQL (a private server this
// benchmark starts and stops):
// - the History's first page and one serial's entries among 1,000,000
//   entries (goals: under 0.2 s and under 0.1 s, both under 60 MB), each
//   measured in a fresh process that opens the store as a program does;
// - row claims per second (claim, write started, finished) with N claimers
//   at once on one PostgreSQL batch.
//   store_bench [ENTRIES]       (default 1000000)
//   store_bench --claims        the row claims alone
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "store/Store.h"

namespace {

// Fills a journal table with synthetic entries in SQLite and then in a private PostgreSQL
// database, times History queries, and times row claims from several threads at once. Each History
// query runs in a child process that reruns this binary with --measure, so each timing and peak
// figure belongs to a fresh process. main fills and measures SQLite first, then starts the server,
// reads its url file, creates and switches to the database bench, fills and vacuums it, measures
// it, and runs Claims before stopping the server.
constexpr int kSerials = 50000;
constexpr int kRuns = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With kRuns at 5, the sorted index 5 / 2 = 2 is the true middle time.
  return v[v.size() / 2];
}

// The most memory this process has held, in MB.
double PeakMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
  return 0;
}

// Made by the database itself: a million rows through the driver would
// measure the driver.
bool Fill(TStore& store, int entries) {
  qint64 held = 0;
  if (store.EntryCount(held)) return false;
  // Filling resumes at the current count, so a store that already holds enough entries is left as
  // it is.
  if (held >= entries) return true;
  QElapsedTimer t;
  t.start();
  const bool pg = store.Database().IsPostgres();
  const QString columns =
      "INSERT INTO journal (uuid, origin, time, program, port, device, serial, version, "
      "operation, ok, groups_taken, changes, sha256) ";
  // Odd i becomes a VX8config entry and even i a vx8cli entry, and times advance 7 s per entry, so
  // entry 10 lies 70 s after entry 0.
  const QString values =
      QString(
          "SELECT 'bench-' || i, 'bench', %1, CASE WHEN i % 2 = 1 THEN 'VX8config' ELSE 'vx8cli' "
          "END, "
          "'/dev/ttyUSB0', 'VX8', 'VX8-' || (i % %2), 'VX8 Ver: 2.05', 'write', 1, '0134', "
          "'[{\"code\":\"100\",\"new\":\"Bakery Main "
          "St\",\"old\":\"Bakery\"},{\"code\":\"012\"}]', "
          "'%3' ")
          .arg(pg ? "to_char(to_timestamp(1700000000 + i * 7) AT TIME ZONE 'UTC', "
                    "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
                  : "strftime('%Y-%m-%dT%H:%M:%SZ', 1700000000 + i * 7, 'unixepoch')")
          .arg(kSerials)
          .arg(QString(64, 'a'));
  // Both engines number i from held to entries - 1 inclusive, so held 0 and entries 1000000 insert
  // 1,000,000 rows.
  const QString sql =
      pg ? columns + values +
               QString("FROM generate_series(%1, %2) AS s (i)").arg(held).arg(entries - 1)
         : QString(
               "WITH RECURSIVE s (i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM s WHERE i < %2) ")
                   .arg(held)
                   .arg(entries - 1) +
               columns + values + "FROM s";
  // The whole insert runs as one statement in one transaction, so a failure leaves the earlier
  // count as it was.
  const TStoreError error = store.Database().Transaction(
      [&](QSqlDatabase& db, TStoreError& e) { return Exec(db, sql, {}, e); });
  if (error) {
    std::fprintf(stderr, "filling: %s\n", qPrintable(error.Text));
    return false;
  }
  std::printf("  filled %d entries in %.0f s\n", entries, t.elapsed() / 1000.0);
  return true;
}

// In a process of its own: what a program opening the History pays.
int Measure(const QString& url, const QString& what) {
  TDatabaseUrl parsed;
  QString error;
  if (!ParseDatabaseUrl(url, parsed, error)) return 2;
  std::vector<double> times;
  std::size_t rows = 0;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer t;
    t.start();
    // Opening the store lies inside the timed span, so each of the kRuns times includes
    // connecting.
    TStore store(parsed);  // a new connection each time, as a program starts
    THistoryQuery q;
    q.Limit = 256;
    // "serial" asks for the exact stored form; "contains" passes a lower-case fragment with
    // Contains set, so it only matches if the match ignores case.
    if (what == "serial") q.Serial = "VX8-4711";
    if (what == "contains") {
      q.Serial = "x8-4711";
      q.Contains = true;
    }
    std::vector<TStoredEntry> page;
    if (store.History(q, page)) return 1;
    times.push_back(t.nsecsElapsed() / 1e6);
    rows = page.size();
  }
  // The three space-separated numbers here are median ms, row count and peak MB; History splits on
  // spaces and treats any other count as a failure.
  std::printf("%.1f %zu %.1f\n", Median(times), rows, PeakMb());
  return 0;
}

void History(const QString& engine, const QString& url) {
  for (const char* what : {"first", "serial", "contains"}) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--measure", url, what});
    // A child gets up to ten minutes; if it fails or times out, its output does not split into
    // three fields.
    p.waitForFinished(600000);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3) {
      std::printf("  %s: failed\n", what);
      continue;
    }
    const char* label = QByteArray(what) == "first"    ? "History's first page (256)"
                        : QByteArray(what) == "serial" ? "one serial's entries (exact)"
                                                       : "serial containing text (any case)";
    std::printf("  %-9s %-36s %7.1f ms median of %d, %zu rows, peak %.0f MB\n", qPrintable(engine),
                label, f[0].toDouble(), kRuns, static_cast<size_t>(f[1].toInt()), f[2].toDouble());
  }
}

void Claims(const TDatabaseUrl& url) {
  TStore setup(url);
  for (int claimers : {1, 2, 4, 8, 16}) {
    const QString name = QString("bench-claims-%1").arg(claimers);
    // All 20,000 rows carry the same values; with the default budget of three seconds, a fast rate
    // could use every row and end in NoRow.
    std::vector<std::vector<std::string>> rows(20000, {"1001", "Shop"});
    TBatch batch;
    if (setup.ImportBatch(name, {"010", "100"}, -1, rows, &batch)) return;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0}, failed{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < claimers; ++c) {
      // Each thread opens its own TStore, so each claimer is a separate database connection.
      threads.emplace_back(QThread::create([&, c] {
        TStore store(url);
        const QString station = QString("bench-%1").arg(c);
        for (int unit = 0; !stop; ++unit) {
          TBatchClaim claim;
          const std::string serial = "S" + std::to_string(c) + "-" + std::to_string(unit);
          bool held = false;
          TUnitResult r;
          r.Serial = serial;
          r.Result = "ok";
          r.Ok = true;
          // The chain stops at the first step that fails, a claim with no row, or a write not
          // held; that thread then stops and counts one failure, while the others go on.
          if (store.Claim(batch.Id, serial, station, claim) || claim.NoRow ||
              store.StartWrite(claim, held) || !held || store.Finish(claim, TUnitOutcome::Ok, r)) {
            ++failed;
            return;
          }
          ++done;
        }
      }));
    }
    QElapsedTimer t;
    t.start();
    for (auto& thread : threads) thread->start();
    // The rate divides units done by the elapsed time measured after the threads are joined, so
    // join time is included.
    QThread::msleep(3000);
    stop = true;
    for (auto& thread : threads) thread->wait();
    std::printf("  %2d claimers: %6.0f units/s (claim + write started + finish)%s\n", claimers,
                done * 1000.0 / t.elapsed(), failed ? " (some failed)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // This is the child mode that History starts: URL and query kind, nothing else.
  if (args.size() == 4 && args[1] == "--measure") return Measure(args[2], args[3]);
  const bool claimsOnly = args.contains("--claims");
  // A non-numeric first argument gives toInt() 0, so no entries are added.
  const int entries = args.size() > 1 && !claimsOnly ? args[1].toInt() : 1000000;
  QTemporaryDir dir;
  if (!claimsOnly) {
    std::printf("store: %d journal entries, %d serials\n", entries, kSerials);
    TDatabaseUrl sqlite;
    sqlite.Path = dir.filePath("records.sqlite");
    {
      TStore store(sqlite);
      if (!Fill(store, entries)) return 1;
    }
    History("SQLite", "sqlite:" + sqlite.Path);
  }

  const QString server = VX8_PG_SERVER;
  const QString serverDir = dir.filePath("pg");
  // Without a server, only the SQLite figures are printed and the exit status stays 0.
  if (QProcess::execute(server, {"start", serverDir}) != 0) {
    std::printf("  PostgreSQL: no server could be started\n");
    return 0;
  }
  QFile urlFile(serverDir + "/url");
  urlFile.open(QIODevice::ReadOnly);
  TDatabaseUrl pg;
  QString error;
  ParseDatabaseUrl(QString::fromUtf8(urlFile.readAll()).trimmed(), pg, error);
  {
    TStore admin(pg);
    // The result of CREATE DATABASE is not checked, so a failure shows up only when connecting to
    // bench.
    admin.Database().Read(
        [](QSqlDatabase& db, TStoreError& e) { return Exec(db, "CREATE DATABASE bench", {}, e); });
  }
  // Every store after this one connects to the bench database rather than the server's default
  // one.
  pg.Name = "bench";
  if (!claimsOnly) {
    TStore store(pg);
    if (!Fill(store, entries)) return 1;
    // VACUUM ANALYZE refreshes the planner statistics after the bulk insert, before the queries
    // are timed.
    store.Database().Read(
        [](QSqlDatabase& db, TStoreError& e) { return Exec(db, "VACUUM ANALYZE journal", {}, e); });
    History("PostgreSQL", pg.Shown());
  }
  std::printf("row claims on one PostgreSQL batch, each claimer a connection of its own:\n");
  Claims(pg);
  QProcess::execute(server, {"stop", serverDir});
  return 0;
}
