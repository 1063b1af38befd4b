// A provisioning station of 1, 2 and 4 ports against paced simulated
// devices: each unit is swapped for the next a fixed time after its record
// line appears. Units per hour, and each port's seconds per unit against its
// line time plus the swap time.
//   station_bench             the stations of 1, 2 and 4 ports
//   station_bench --batch     a station of 4 ports on a batch of 100,000 rows
//                             and 100,000 units done against one on a fresh
//                             batch (units per hour, peak memory), and what
//                             its waiting ports cost
//   station_bench --shared    four stations of 4 ports on one PostgreSQL
//                             batch against one station of 16 ports (a
//                             private server this benchmark starts and stops)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "sim/PtyHost.h"
#include "store/Store.h"

#include <csignal>

namespace {

constexpr int kUnitsPerPort = 4;
constexpr int kSwapMs = 1500;

bool Recorded(const QStringList& records, const std::string& serial) {
  for (const QString& record : records) {
    QFile f(record);
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(("," + serial + ",").c_str()))
      return true;
  }
  return false;
}

// A field of a process's status, in MB (VmHWM: its peak).
double StatusMb(qint64 pid, const char* field) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ')[0].toDouble() / 1024;
  return 0;
}

// The processor time a process has used, in seconds.
double CpuSeconds(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
  // utime and stime, fields 14 and 15 of the line (11 and 12 after the name).
  return f.size() > 12 ? (f[11].toDouble() + f[12].toDouble()) / sysconf(_SC_CLK_TCK) : 0;
}

struct TPortFigures {
  double Seconds = 0, LineSeconds = 0;
  bool Ok = true;
};

// One port's installer: a unit, its record line, the swap time, the next.
TPortFigures RunPort(const QString& link, const QStringList& record, int port) {
  TPortFigures figures;
  QElapsedTimer time;
  time.start();
  for (int unit = 0; unit < kUnitsPerPort; ++unit) {
    TSimConfig config;
    config.Serial = "P" + std::to_string(port) + "-" + std::to_string(unit);
    TSimDevice device(config);
    TPtyHostOptions options;
    options.LinkPath = link.toStdString();
    options.Pace = true;
    TPtyHost host(device, options);
    if (!host.Start()) return {0, 0, false};
    std::atomic<bool> stop{false};
    std::thread line([&] { host.Run(stop); });
    QElapsedTimer wait;
    wait.start();
    while (!Recorded(record, config.Serial) && wait.elapsed() < 60000) QThread::msleep(5);
    figures.Ok = figures.Ok && Recorded(record, config.Serial);
    figures.LineSeconds += (host.BytesIn() + host.BytesOut()) * 10.0 / 9600.0;
    stop = true;
    line.join();
    QThread::msleep(kSwapMs);  // the installer takes the unit off and plugs in the next
  }
  figures.Seconds = time.elapsed() / 1000.0;
  return figures;
}

// Units per hour of a station with this many ports; 0 when it failed.
double RunStation(int ports, double& worstRatio) {
  QTemporaryDir dir;
  const QString units = dir.path() + "/units.csv", record = dir.path() + "/record.csv";
  QFile f(units);
  f.open(QIODevice::WriteOnly);
  f.write("010,100\n");
  for (int i = 0; i < ports * kUnitsPerPort; ++i)
    f.write(QString("%1,Site %1\n").arg(1000 + i).toLatin1());
  f.close();
  QStringList args{"provision", "--template", VX8_SOURCE_DIR "/docs/examples/template.qst",
                   "--units",   units,        "--record",
                   record,      "--database", "sqlite:" + dir.path() + "/records.sqlite"};
  for (int p = 0; p < ports; ++p) args << "--port" << dir.path() + "/tty" + QString::number(p);
  QProcess cli;
  cli.start(VX8CLI_PATH, args);
  std::vector<TPortFigures> figures(static_cast<std::size_t>(ports));
  std::vector<std::thread> installers;
  QElapsedTimer time;
  time.start();
  for (int p = 0; p < ports; ++p)
    installers.emplace_back([&, p] {
      figures[static_cast<std::size_t>(p)] =
          RunPort(dir.path() + "/tty" + QString::number(p), {record}, p);
    });
  for (auto& t : installers) t.join();
  const double hours = time.elapsed() / 3600000.0;
  cli.waitForFinished(10000);
  worstRatio = 0;
  for (const TPortFigures& p : figures) {
    if (!p.Ok) return 0;
    const double perUnit = p.Seconds / kUnitsPerPort;
    const double budget = p.LineSeconds / kUnitsPerPort + kSwapMs / 1000.0;
    worstRatio = std::max(worstRatio, perUnit / budget);
  }
  return ports * kUnitsPerPort / hours;
}

struct TRunFigures {
  double PerHour = 0, PeakMb = 0, WorstRatio = 0;
};

// Stations of portsEach paced ports each, on one batch (args name it and the
// database), every port kUnitsPerPort units; the stations are stopped when
// the units are done.
TRunFigures RunStations(int stations, int portsEach, const QStringList& common) {
  QTemporaryDir dir;
  std::vector<std::unique_ptr<QProcess>> clis;
  QStringList records;
  for (int st = 0; st < stations; ++st) {
    const QString record = dir.path() + "/record" + QString::number(st) + ".csv";
    records << record;
    QStringList args{"provision", "--template", VX8_SOURCE_DIR "/docs/examples/template.qst",
                     "--record", record};
    args << common;
    for (int p = 0; p < portsEach; ++p)
      args << "--port" << dir.path() + "/tty" + QString::number(st * portsEach + p);
    clis.push_back(std::make_unique<QProcess>());
    clis.back()->start(VX8CLI_PATH, args);
  }
  const int ports = stations * portsEach;
  std::vector<TPortFigures> figures(static_cast<std::size_t>(ports));
  std::vector<std::thread> installers;
  QElapsedTimer time;
  time.start();
  for (int p = 0; p < ports; ++p)
    installers.emplace_back([&, p] {
      figures[static_cast<std::size_t>(p)] =
          RunPort(dir.path() + "/tty" + QString::number(p), records, p);
    });
  // A station ends by itself when the rows are used up: its peak is looked
  // at while it runs.
  TRunFigures run;
  std::atomic<bool> over{false};
  std::vector<qint64> pids;
  for (auto& cli : clis) pids.push_back(cli->processId());
  std::thread sampler([&] {
    while (!over) {
      for (const qint64 pid : pids) run.PeakMb = std::max(run.PeakMb, StatusMb(pid, "VmHWM:"));
      QThread::msleep(200);
    }
  });
  for (auto& t : installers) t.join();
  const double hours = time.elapsed() / 3600000.0;
  over = true;
  sampler.join();
  for (auto& cli : clis) {
    ::kill(static_cast<pid_t>(cli->processId()), SIGINT);
    cli->waitForFinished(30000);
  }
  for (const TPortFigures& p : figures) {
    if (!p.Ok) return {};
    const double perUnit = p.Seconds / kUnitsPerPort;
    const double budget = p.LineSeconds / kUnitsPerPort + kSwapMs / 1000.0;
    run.WorstRatio = std::max(run.WorstRatio, perUnit / budget);
  }
  run.PerHour = ports * kUnitsPerPort / hours;
  return run;
}

// A batch of rows for 010 and 100; done of them done by units of their own.
bool MakeBatch(const TDatabaseUrl& url, const QString& name, int rows, int done) {
  TStore store(url);
  std::vector<std::vector<std::string>> values;
  for (int i = 0; i < rows; ++i)
    values.push_back({std::to_string(1000 + i % 9000), "Site " + std::to_string(i)});
  TBatch batch;
  if (const TStoreError e = store.ImportBatch(name, {"010", "100"}, -1, values, &batch); e) {
    std::fprintf(stderr, "batch: %s\n", qPrintable(e.Text));
    return false;
  }
  std::vector<TUnitResult> results;
  std::vector<TUnitOutcome> outcomes;
  for (int i = 0; i < done; ++i) {
    TUnitResult r;
    r.Time = "2026-12-01T10:00:00";
    r.Serial = "DONE-" + std::to_string(i);
    r.Type = "VX8";
    r.Version = "VX8 Ver: 2.05";
    r.Template = "template.qst";
    r.Row = i;
    r.Sha256 = std::string(64, 'a');
    r.Result = "ok";
    r.Ok = true;
    results.push_back(r);
    outcomes.push_back(TUnitOutcome::Ok);
  }
  int added = 0;
  if (const TStoreError e = store.ImportResults(batch.Id, results, outcomes, added); e) {
    std::fprintf(stderr, "results: %s\n", qPrintable(e.Text));
    return false;
  }
  return true;
}

// What a station of ports waiting for a device (none plugged in) costs, in
// per cent of a core per port, over this many seconds.
double IdlePortPercent(const QStringList& common, int ports, int seconds) {
  QTemporaryDir dir;
  QStringList args{"provision", "--template", VX8_SOURCE_DIR "/docs/examples/template.qst"};
  args << common;
  for (int p = 0; p < ports; ++p) args << "--port" << dir.path() + "/none" + QString::number(p);
  QProcess cli;
  cli.start(VX8CLI_PATH, args);
  cli.waitForStarted();
  QThread::msleep(2000);  // started, its batch looked at
  const double before = CpuSeconds(cli.processId());
  QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
  const double used = CpuSeconds(cli.processId()) - before;
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  cli.waitForFinished(30000);
  return used * 100.0 / seconds / ports;
}

int BatchFigures() {
  QTemporaryDir dir;
  TDatabaseUrl url;
  url.Path = dir.path() + "/records.sqlite";
  constexpr int kBig = 100000, kPorts = 4;
  QElapsedTimer made;
  made.start();
  if (!MakeBatch(url, "fresh", kPorts * kUnitsPerPort, 0) ||
      !MakeBatch(url, "big", kBig + kPorts * kUnitsPerPort, kBig))
    return 1;
  std::printf("batches made in %.0f s (SQLite)\n", made.elapsed() / 1000.0);
  const QString database = "sqlite:" + url.Path;
  for (int round = 0; round < 3; ++round)
    for (const char* batch : {"fresh", "big"}) {
      // Each round its own batches (a station uses its batch up), made as
      // the first were.
      const QString name = round == 0 ? QString(batch) : QString("%1-%2").arg(batch).arg(round);
      const bool big = QByteArray(batch) == "big";
      if (round > 0 &&
          !MakeBatch(url, name, (big ? kBig : 0) + kPorts * kUnitsPerPort, big ? kBig : 0))
        return 1;
      const TRunFigures f = RunStations(1, kPorts, {"--batch", name, "--database", database});
      std::printf("%-6s batch: %d ports, %.0f units per hour, peak %.1f MB, worst port %.3fx\n",
                  batch, kPorts, f.PerHour, f.PeakMb, f.WorstRatio);
      std::fflush(stdout);
    }
  if (!MakeBatch(url, "idle-fresh", 16, 0) || !MakeBatch(url, "idle-big", kBig + 16, kBig))
    return 1;
  for (const char* batch : {"idle-fresh", "idle-big"})
    std::printf("%-10s batch: waiting ports cost %.2f %% of a core each (4 ports, 20 s)\n", batch,
                IdlePortPercent({"--batch", batch, "--database", database}, 4, 20));
  return 0;
}

int SharedFigures() {
  QTemporaryDir dir;
  const QString server = VX8_PG_SERVER;
  const QString serverDir = dir.filePath("pg");
  if (QProcess::execute(server, {"start", serverDir}) != 0) {
    std::printf("PostgreSQL: no server could be started\n");
    return 1;
  }
  QFile urlFile(serverDir + "/url");
  urlFile.open(QIODevice::ReadOnly);
  TDatabaseUrl pg;
  QString error;
  ParseDatabaseUrl(QString::fromUtf8(urlFile.readAll()).trimmed(), pg, error);
  for (int round = 0; round < 2; ++round) {
    for (const int stations : {1, 4}) {
      const QString name = QString("shared-%1-%2").arg(stations).arg(round);
      if (!MakeBatch(pg, name, 16 * kUnitsPerPort, 0)) break;
      const TRunFigures f =
          RunStations(stations, 16 / stations, {"--batch", name, "--database", pg.Shown()});
      std::printf(
          "%d station(s) of %d ports on one PostgreSQL batch: %.0f units per hour, "
          "worst port %.3fx\n",
          stations, 16 / stations, f.PerHour, f.WorstRatio);
    }
  }
  QProcess::execute(server, {"stop", serverDir});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (app.arguments().contains("--batch")) return BatchFigures();
  if (app.arguments().contains("--shared")) return SharedFigures();
  double single = 0;
  for (int ports : {1, 2, 4}) {
    double ratio = 0;
    const double perHour = RunStation(ports, ratio);
    if (ports == 1) single = perHour;
    std::printf(
        "vx8cli provision station (paced, swap %.1f s): %d port(s), %.0f units per hour "
        "(%.2fx one port), worst port %.3fx its line time plus swap time\n",
        kSwapMs / 1000.0, ports, perHour, single > 0 ? perHour / single : 0.0, ratio);
  }
  return 0;
}
