// A provisioning station of 1, 2 and 4 ports against paced simulated
// devices: each unit is swapped for the next a fixed time after its record
// line appears. Units per hour, and each port's seconds per unit against its
// line time plus the swap time.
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

namespace {

constexpr int kUnitsPerPort = 4;
constexpr int kSwapMs = 1500;

bool Recorded(const QString& record, const std::string& serial) {
  QFile f(record);
  return f.open(QIODevice::ReadOnly) && f.readAll().contains(("," + serial + ",").c_str());
}

struct TPortFigures {
  double Seconds = 0, LineSeconds = 0;
  bool Ok = true;
};

// One port's installer: a unit, its record line, the swap time, the next.
TPortFigures RunPort(const QString& link, const QString& record, int port) {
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
                   record};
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
          RunPort(dir.path() + "/tty" + QString::number(p), record, p);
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
