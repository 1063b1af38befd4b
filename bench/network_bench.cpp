// Through a serial device server on the loopback address (ser2net, raw and
// RFC 2217) against a simulated device paced at 9600 baud, next to the same
// device on its own line: a full read, a write of the four groups and a
// 64-packet firmware upload, each as its time over the line's own time for
// the bytes on the wire; and a station's units per hour on two network ports
// against two local ones. Nothing is judged here: the figures are printed.
// --trace prints each chunk sent and received, timed, and leaves the station out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "codec/Protocol.h"
#include "firmware/Q_Firmware.h"
#include "link/DeviceSession.h"
#include "platform/AnySerialPort.h"
#include "platform/EventPump.h"
#include "sim/PtyHost.h"

namespace {

constexpr int kUnitsPerPort = 3;
constexpr int kSwapMs = 1500;

// --trace: when each chunk went out and came in, to see where a ratio's time
// goes (the line's own time against the waits between an answer and the next
// request).
bool Trace = false;

class TCountingOwner : public TLinkOwner {
 public:
  void LogBytes(const std::string& direction, const TByteArray& bytes) override {
    Bytes += bytes.size();
    if (Trace)
      std::printf("  %9.3f ms %-8s %4zu bytes\n", Clock.nsecsElapsed() / 1e6, direction.c_str(),
                  bytes.size());
  }
  bool DebugMemoVisible() const override { return false; }
  void DebugMemoAdd(const std::string&) override {}
  void DeviceAborted() override {}
  std::size_t Bytes = 0;
  QElapsedTimer Clock;
};

quint16 FreePort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

bool Listening(quint16 port) {
  QFile table("/proc/net/tcp");
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local =
      "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() > 3 && f[1] == local && f[3] == "0A") return true;
  }
  return false;
}

// ser2net serving these device lines, each in its mode, on free ports. As
// the README advises for the device: without the wait for more characters
// after each one (by default two characters' time, at least 1 ms), which
// every answer would otherwise pay once more.
class TServer {
 public:
  TServer(const QString& folder, const std::vector<std::pair<QString, bool>>& lines) {
    QFile config(folder + "/ser2net.yaml");
    config.open(QIODevice::WriteOnly);
    int n = 0;
    for (const auto& [device, rfc2217] : lines) {
      const quint16 port = FreePort();
      Urls << QString(rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" + QString::number(port);
      config.write(QString("connection: &l%1\n  accepter: %2tcp,127.0.0.1,%3\n"
                           "  connector: serialdev,%4,9600n81,local\n  options:\n"
                           "    mdns: false\n    chardelay: false\n")
                       .arg(++n)
                       .arg(rfc2217 ? "telnet(rfc2217)," : "")
                       .arg(port)
                       .arg(device)
                       .toUtf8());
      FPorts.push_back(port);
    }
    config.close();
    FProcess.setStandardErrorFile(folder + "/ser2net.log");
    FProcess.start(SER2NET_PATH,
                   {"-n", "-u", "-c", config.fileName(), "-P", folder + "/ser2net.pid"});
    QElapsedTimer time;
    time.start();
    for (quint16 port : FPorts)
      while (!Listening(port) && time.elapsed() < 20000) QThread::msleep(20);
  }
  ~TServer() {
    FProcess.terminate();
    FProcess.waitForFinished();
  }
  QStringList Urls;

 private:
  std::vector<quint16> FPorts;
  QProcess FProcess;
};

// A paced device on a line of its own, served on a thread.
struct TDevice {
  TDevice(const QString& link, const std::string& serial = "VX8-004711")
      : Device([&] {
          TSimConfig c;
          c.Serial = serial;
          return c;
        }()) {
    TPtyHostOptions options;
    options.LinkPath = link.toStdString();
    options.Pace = true;
    Host = std::make_unique<TPtyHost>(Device, options);
    if (!Host->Start()) std::printf("cannot start the device: %s\n", Host->Error().c_str());
    Thread = std::thread([this] { Host->Run(Stop); });
  }
  ~TDevice() {
    Stop = true;
    Thread.join();
  }
  TSimDevice Device;
  std::unique_ptr<TPtyHost> Host;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

struct TRatios {
  double Read = 0, Write = 0, Firmware = 0;
};

// Each operation's time over the line's time for its bytes.
TRatios Measure(const QString& portName, const TFirmware& firmware) {
  TAnySerialPort port;
  port.SetPortName(portName);
  TQtEventPump pump;
  TCountingOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TRatios r;
  if (!session.Connect()) {
    std::printf("%s: cannot open: %s\n", qPrintable(portName), qPrintable(port.ErrorString()));
    return r;
  }
  TDeviceIdentity identity;
  session.Status(identity);
  const auto timed = [&](const char* what, const std::function<bool()>& operation) {
    owner.Bytes = 0;
    owner.Clock.start();
    if (Trace) std::printf(" %s through %s\n", what, qPrintable(portName));
    QElapsedTimer t;
    t.start();
    if (!operation()) std::printf("%s failed: %s\n", what, session.ResultKey().c_str());
    const double line = owner.Bytes * 10.0 / 9600 * 1000;
    return (t.nsecsElapsed() / 1e6) / line;
  };
  TPacketArray read;
  r.Read = timed("read", [&] { return session.Read(kDefaultAccessCode, false, &read); });
  const std::vector<TPacketDataArray> groups = {
      {{"010", "1234"}}, {{"100", "Bakery"}}, {{"300", "Door"}}, {{"400", "Closed"}}};
  TWriteResult written;
  r.Write = timed("write", [&] { return session.Write(kDefaultAccessCode, groups, written); });
  r.Firmware = timed("firmware", [&] {
    TUploadResult result;
    return session.Upload(kDefaultAccessCode, firmware, {true, true}, nullptr, result);
  });
  session.Disconnect();
  return r;
}

bool Recorded(const QString& record, const std::string& serial) {
  QFile f(record);
  return f.open(QIODevice::ReadOnly) && f.readAll().contains(("," + serial + ",").c_str());
}

// A station on two ports: each port's units one after another, swapped
// kSwapMs after its record line; units per hour. network: the ports are
// ser2net's (one raw, one RFC 2217).
double StationUnitsPerHour(bool network) {
  QTemporaryDir dir;
  const QString units = dir.path() + "/units.csv", record = dir.path() + "/record.csv";
  QFile f(units);
  f.open(QIODevice::WriteOnly);
  f.write("010,100\n");
  for (int i = 0; i < 2 * kUnitsPerPort; ++i)
    f.write(QString("%1,Site %1\n").arg(1000 + i).toLatin1());
  f.close();
  const QStringList links{dir.path() + "/tty0", dir.path() + "/tty1"};
  std::unique_ptr<TServer> server;
  QStringList ports = links;
  if (network) {
    server = std::make_unique<TServer>(
        dir.path(), std::vector<std::pair<QString, bool>>{{links[0], false}, {links[1], true}});
    ports = server->Urls;
  }
  QStringList args{"provision", "--template", VX8_SOURCE_DIR "/docs/examples/template.qst",
                   "--units",   units,        "--record",
                   record};
  for (const QString& p : ports) args << "--port" << p;
  QProcess cli;
  cli.start(VX8CLI_PATH, args);
  QElapsedTimer time;
  time.start();
  std::vector<std::thread> installers;
  for (int p = 0; p < 2; ++p) {
    installers.emplace_back([&, p] {
      for (int unit = 0; unit < kUnitsPerPort; ++unit) {
        const std::string serial = "P" + std::to_string(p) + "-" + std::to_string(unit);
        TDevice device(links[p], serial);
        QElapsedTimer wait;
        wait.start();
        while (!Recorded(record, serial) && wait.elapsed() < 120000) QThread::msleep(5);
        QThread::msleep(kSwapMs);
      }
    });
  }
  for (auto& t : installers) t.join();
  cli.waitForFinished(60000);
  const double hours = time.elapsed() / 3600000.0;
  return 2 * kUnitsPerPort / hours;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Trace = app.arguments().contains("--trace");
  QTemporaryDir dir;
  const QString file = dir.path() + "/bench.prg";
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(MakeTestFirmware(64, "09.99")));
  }
  TFirmware firmware;
  if (!firmware.LoadFromFile(file.toStdString())) return 1;

  struct {
    const char* name;
    int mode;  // 0 local, 1 raw, 2 RFC 2217
  } kinds[] = {{"local line", 0}, {"socket:// ", 1}, {"rfc2217://", 2}};
  for (const auto& kind : kinds) {
    const QString link = dir.path() + "/tty-" + QString::number(kind.mode);
    TDevice device(link);
    std::unique_ptr<TServer> server;
    QString name = link;
    if (kind.mode) {
      server = std::make_unique<TServer>(
          dir.path(), std::vector<std::pair<QString, bool>>{{link, kind.mode == 2}});
      name = server->Urls.front();
    }
    const TRatios r = Measure(name, firmware);
    std::printf(
        "network %s: time / line time: read %.3f (target <= 1.03), write %.3f (target <= "
        "1.03), firmware %.3f (target <= 1.02)\n",
        kind.name, r.Read, r.Write, r.Firmware);
  }
  if (Trace) return 0;  // the station's figure needs no trace
  const double local = StationUnitsPerHour(false);
  const double network = StationUnitsPerHour(true);
  std::printf(
      "network station, 2 ports x %d units, %d ms swaps: local %.0f units/h, through ser2net "
      "%.0f units/h: %.1f %% of local (target >= 95 %%)\n",
      kUnitsPerPort, kSwapMs, local, network, 100.0 * network / local);
  return 0;
}
