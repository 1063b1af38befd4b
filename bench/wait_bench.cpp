// What waiting on a device that does not answer costs: the share of a core
// and the wake-ups a second of the waiting program, from the kernel's records
// of each of its threads, over ten seconds of the wait:
//  - vx8cli status against a silent device, and how soon Ctrl+C then ends it;
//  - the window (offscreen) asking a silent device for its status, with the
//    wait window and its own timer on screen; once as the program runs, and
//    once with a port list that costs nothing to ask, which leaves the wait
//    without the window's look at the system's ports each second.
// The bench starts itself with --window PORT for the window's side, so the
// figures are the window's process alone.
#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app/Main.h"
#include "app/Q_About.h"
#include "platform/QtSerialPort.h"
#include "platform/Registry.h"
#include "sim/PtyHost.h"

namespace {

constexpr int kSettleMs = 1000;  // the wait under way before the figures start
constexpr int kSampleMs = 10000;

// Time on a core (ns) and context switches, summed over a process's threads.
struct TUsage {
  double CpuNs = 0;
  long long Switches = 0;
};

TUsage UsageOf(qint64 pid) {
  TUsage usage;
  const QString tasks = QString("/proc/%1/task").arg(pid);
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile schedstat(tasks + "/" + task + "/schedstat");
    if (schedstat.open(QIODevice::ReadOnly))
      usage.CpuNs += schedstat.readAll().split(' ').value(0).toDouble();
    QFile status(tasks + "/" + task + "/status");
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:") ||
          line.startsWith("nonvoluntary_ctxt_switches:"))
        usage.Switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
  }
  return usage;
}

// A device whose answer to the given request (1-based) never comes; the
// requests it has taken are counted.
struct TSilentDevice {
  explicit TSilentDevice(const QString& link, int silentRequest) : Device(TSimConfig{}) {
    Device.AddFault(silentRequest, TSimFault::Silent);
    TPtyHostOptions options;
    options.LinkPath = link.toStdString();
    Host = std::make_unique<TPtyHost>(Device, options);
    Host->OnTrace = [this](const std::string& line) {
      if (line.rfind("->", 0) == 0) ++Requests;
    };
    if (!Host->Start())
      std::printf("cannot start the simulated device: %s\n", Host->Error().c_str());
    else
      Thread = std::thread([this] { Host->Run(Stop); });
  }
  ~TSilentDevice() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
  }
  TSimDevice Device;
  std::unique_ptr<TPtyHost> Host;
  std::atomic<int> Requests{0};
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// Messages are printed, never waited for.
class TPrintedMessages : public TMessageService {
 public:
  void ShowMessage(const std::string& text) override { std::printf("  (%s)\n", text.c_str()); }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  TAnswer AskYesNoCancel(const std::string&, const std::string&) override { return TAnswer::No; }
  std::optional<QString> OpenFileName(const TFileDialogOptions&) override { return {}; }
  std::optional<QString> SaveFileName(const TFileDialogOptions&) override { return {}; }
};

bool WaitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer time;
  time.start();
  while (!condition() && time.elapsed() < ms) QThread::msleep(10);
  return condition();
}

// Measures the process while it waits on the device's silent request.
void Measure(const char* what, QProcess& process, TSilentDevice& device, int silentRequest) {
  if (!WaitFor([&] { return device.Requests >= silentRequest; }, 30000)) {
    std::printf("%s: the request never came (%s)\n", what,
                process.readAllStandardError().constData());
    return;
  }
  QThread::msleep(kSettleMs);
  const qint64 pid = process.processId();
  const TUsage before = UsageOf(pid);
  QElapsedTimer time;
  time.start();
  QThread::msleep(kSampleMs);
  const TUsage after = UsageOf(pid);
  const double seconds = time.nsecsElapsed() / 1e9;
  const bool stillWaiting = process.state() == QProcess::Running;
  std::printf(
      "%s, waiting on a silent device: %.3f %% of a core (target < 0.5), %.1f wake-ups a "
      "second (target < 20)%s\n",
      what, (after.CpuNs - before.CpuNs) / 1e9 / seconds * 100,
      static_cast<double>(after.Switches - before.Switches) / seconds,
      stillWaiting ? "" : " (it stopped waiting before the end)");
}

int RunCli(const QString& dir) {
  const QString link = dir + "/ttyCli";
  TSilentDevice device(link, 1);
  QProcess cli;
  cli.start(VX8CLI_PATH, {"status", "--port", link, "--timeout", "60000"});
  if (!cli.waitForStarted()) return 1;
  Measure("vx8cli", cli, device, 1);
  QElapsedTimer time;
  time.start();
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  cli.waitForFinished(30000);
  std::printf("vx8cli: Ctrl+C during the wait ended it in %lld ms (exit status %d)\n",
              static_cast<long long>(time.elapsed()), cli.exitCode());
  return 0;
}

int RunWindow(const QString& dir, const char* self, bool fixedPorts) {
  const QString link = dir + (fixedPorts ? "/ttyFixed" : "/ttyWindow");
  // The connection's status is answered, the status asked for again is not.
  TSilentDevice device(link, 2);
  QProcess window;
  window.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  QStringList args{"--window", link};
  if (fixedPorts) args << "--fixed-ports";
  window.start(self, args);
  if (!window.waitForStarted()) return 1;
  Measure(fixedPorts ? "window with a fixed port list" : "window", window, device, 2);
  window.kill();
  window.waitForFinished();
  return 0;
}

// A port list that costs nothing to ask.
class TFixedPorts : public TPortLister {
 public:
  std::optional<QStringList> ListPorts() override { return QStringList{"ttyS0"}; }
};

// The window's side: connects, then asks for the status the device leaves
// unanswered, and ends when the wait has timed out.
int WindowSide(int argc, char** argv, const QString& link, bool fixedPorts) {
  QTemporaryDir dir;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  QApplication app(argc, argv);
  TPrintedMessages messages;
  TExecModalRunner modal;
  TQtSerialPort port;
  TSystemPortLister system;
  TFixedPorts fixed;
  TPortLister& lister = fixedPorts ? static_cast<TPortLister&>(fixed) : system;
  TQtEventPump pump;
  TMainFormFrm window({&messages, &modal, &port, &lister, &pump, QString(), QStringList()});
  QAboutFrm = new TQAboutFrm();
  window.show();
  QApplication::processEvents();
  port.SetPortName(link);
  window.ConnectDisconnectBtnClick();  // with the status query, answered
  window.StatusBtnClick();             // unanswered: the wait window shows
  delete QAboutFrm.data();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "--window")
    return WindowSide(argc, argv, QString::fromLocal8Bit(argv[2]),
                      argc > 3 && QByteArray(argv[3]) == "--fixed-ports");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  std::printf("load average at the start: %s",
              [] {
                QFile f("/proc/loadavg");
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
              }()
                  .constData());
  if (RunCli(dir.path()) != 0) return 1;
  if (RunWindow(dir.path(), argv[0], false) != 0) return 1;
  return RunWindow(dir.path(), argv[0], true);
}
