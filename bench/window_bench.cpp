// The program's own figures, through the real window (offscreen):
//  - process start to the main window shown, and the resident memory then,
//    each against a Qt hello-world window (a main window with one label)
//    started the same way: the median of several starts of each, in
//    processes of their own; the window's start split into its steps;
//  - against vx8sim at the 9600-baud line's own pace: a full second-generation
//    read, a write of the four groups and a 64-packet firmware upload, each as
//    its time over the line's limit (bytes on the wire x 10 / 9600); the
//    resident memory after the read.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/Main.h"
#include "app/Q_About.h"
#include "codec/Protocol.h"
#include "platform/QtSerialPort.h"
#include "platform/Registry.h"
#include "sim/PtyHost.h"
#include "support/WindowDriver.h"

namespace {

// Seconds since the process started, from the kernel's own records.
double SinceProcessStart() {
  QFile stat("/proc/self/stat"), uptime("/proc/uptime");
  if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // Fields after the command name, which is in parentheses; starttime is field 22.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const double started = fields.value(19).toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK));
  return uptime.readAll().split(' ').value(0).toDouble() - started;
}

double ResidentMB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}

// Messages are printed, never waited for.
class TPrintedMessages : public TMessageService {
 public:
  void ShowMessage(const std::string& text) override { std::printf("  (%s)\n", text.c_str()); }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  TAnswer AskYesNoCancel(const std::string&, const std::string&) override { return TAnswer::No; }
  std::optional<QString> OpenFileName(const TFileDialogOptions&) override { return File; }
  std::optional<QString> SaveFileName(const TFileDialogOptions&) override { return {}; }
  std::optional<QString> File;
};

// Time of one command over the line's limit for the bytes it moved.
void Report(const char* what, const TPtyHost& host, std::size_t in0, std::size_t out0, double ms) {
  const std::size_t bytes = host.BytesIn() - in0 + host.BytesOut() - out0;
  const double limit = bytes * 10.0 * 1000.0 / 9600.0;
  std::printf("%s: %.0f ms for %zu bytes on the wire, line limit %.0f ms: %.3fx (target <= 1.05)\n",
              what, ms, bytes, limit, ms / limit);
}

// One start in a process of its own: "hello" or "window"; prints the
// seconds from process start to the window shown and the resident MB.
int StartOnce(int argc, char** argv, const char* what, const QString& registry) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv(kRegistryFileVariable, registry.toLocal8Bit());
  QApplication app(argc, argv);
  const double application = SinceProcessStart();
  if (std::strcmp(what, "hello") == 0) {
    QMainWindow window;
    window.setCentralWidget(new QLabel("Hello, world"));
    window.show();
    QApplication::processEvents();
    std::printf("%.4f %.2f\n", SinceProcessStart(), ResidentMB());
    std::fflush(stdout);
    return 0;
  }
  TPrintedMessages messages;
  TExecModalRunner modal;
  TQtSerialPort port;
  TSystemPortLister lister;
  TQtEventPump pump;
  QElapsedTimer step;
  step.start();
  TMainFormFrm window({&messages, &modal, &port, &lister, &pump, QString(), {}});
  const double built = step.nsecsElapsed() / 1e9;
  window.show();
  QApplication::processEvents();
  const double shown = step.nsecsElapsed() / 1e9;
  std::printf("%.4f %.2f %.4f %.4f %.4f\n", SinceProcessStart(), ResidentMB(), application, built,
              shown - built);
  std::fflush(stdout);
  return 0;
}

// The median of each column of several starts; the first column is the
// time from starting the process to its line, measured here to the
// millisecond (the kernel's own start time counts in ticks of 10 ms).
std::vector<double> MedianStart(const QString& program, const char* what, const QString& registry,
                                int runs) {
  std::vector<std::vector<double>> columns;
  for (int i = 0; i < runs; ++i) {
    QProcess child;
    QElapsedTimer time;
    time.start();
    child.start(program, {"--start", what, registry});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(60000))
      line += child.readAllStandardOutput();
    const double seconds = time.nsecsElapsed() / 1e9;
    child.waitForFinished(60000);
    QList<QByteArray> fields = line.trimmed().split(' ');
    fields[0] = QByteArray::number(seconds);
    for (int c = 0; c < fields.size(); ++c) {
      if (static_cast<int>(columns.size()) <= c) columns.emplace_back();
      columns[static_cast<std::size_t>(c)].push_back(fields[c].toDouble());
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& column : columns) {
    std::sort(column.begin(), column.end());
    medians.push_back(column[column.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--start") == 0) {
    int one = 1;
    return StartOnce(one, argv, argv[2], QString::fromLocal8Bit(argv[3]));
  }
  {
    // A profile with preferences, as an installer's (the window's own size).
    QTemporaryDir profile;
    const QString registry = profile.path() + "/registry.reg";
    const QString program = QString::fromLocal8Bit(argv[0]);
    constexpr int kRuns = 11;
    MedianStart(program, "window", registry, 1);  // the disk's caches warm
    const std::vector<double> hello = MedianStart(program, "hello", registry, kRuns);
    const std::vector<double> window = MedianStart(program, "window", registry, kRuns);
    if (hello.size() >= 2 && window.size() >= 5) {
      std::printf(
          "start (median of %d): hello-world window %.3f s, %.1f MB; VX8config window %.3f s, "
          "%.1f MB\n",
          kRuns, hello[0], hello[1], window[0], window[1]);
      std::printf("start: time %.2fx, memory %.2fx a hello-world window (targets <= 1.3x)\n",
                  window[0] / hello[0], window[1] / hello[1]);
      std::printf(
          "start steps: process and QApplication %.3f s (in ticks of 10 ms), window built %.3f s, "
          "shown %.3f s\n",
          window[2], window[3], window[4]);
    }
  }

  QTemporaryDir dir;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  QApplication app(argc, argv);
  TPrintedMessages messages;
  TExecModalRunner modal;
  TQtSerialPort port;
  TSystemPortLister lister;
  TQtEventPump pump;
  TMainFormFrm window({&messages, &modal, &port, &lister, &pump, QString(), QStringList()});
  QAboutFrm = new TQAboutFrm();
  window.show();
  QApplication::processEvents();
  // This process has started the windows above first: its start time is theirs.
  std::printf("window: resident memory %.1f MB (target <= 80 MB)\n", ResidentMB());
  {
    // What parts of a start cost on their own, here where the caches are warm.
    QElapsedTimer part;
    part.start();
    lister.ListPorts();
    const double ports = part.nsecsElapsed() / 1e6;
    part.restart();
    TQLanguage language(messages);
    language.LoadLanguage(TQLanguage::kFileName);
    const double texts = part.nsecsElapsed() / 1e6;
    part.restart();
    { TMainFormFrm another({&messages, &modal, &port, &lister, &pump, QString(), {}}); }
    std::printf(
        "start parts: one listing of the system's ports %.1f ms, the language file %.1f ms, a "
        "second window built and freed %.1f ms\n",
        ports, texts, part.nsecsElapsed() / 1e6);
  }

  // The device at the line's own pace.
  TSimDevice device({});
  TPtyHostOptions options;
  options.LinkPath = (dir.path() + "/ttyVX8").toStdString();
  options.Pace = true;
  TPtyHost host(device, options);
  if (!host.Start()) {
    std::printf("cannot start the simulated device: %s\n", host.Error().c_str());
    return 1;
  }
  std::atomic<bool> stop{false};
  std::thread line([&] { host.Run(stop); });
  port.SetPortName(QString::fromStdString(options.LinkPath));
  TWindowDriver ui(window);
  ui.Tick(kV1Page, "SaveAccessCode", true);
  window.SessionAccessCode = kDefaultAccessCode;
  window.ConnectDisconnectBtnClick();  // with the status query
  ui.Tick(kMainPage, "SaveAccessCode", true);

  QElapsedTimer time;
  std::size_t in = host.BytesIn(), out = host.BytesOut();
  time.start();
  window.ReadFromDevice(false);
  Report("read v2 (paced)", host, in, out, time.elapsed());
  std::printf("read: resident memory after a full read %.1f MB\n", ResidentMB());

  // The marks of a full second-generation map: once as a read leaves them,
  // once with every editor of the main page changed.
  time.restart();
  int changed = window.UpdateChangeMarks();
  std::printf("marks after a read: %d changed, %.2f ms (target < 50 ms)\n", changed,
              time.nsecsElapsed() / 1e6);
  ui.Type(kMainPage, "Account", "bench");
  ui.Type(kMainPage, "AccessCode", "1111");
  auto* hours = ui.On<QSpinBox>(kMainPage, "TestTime");
  ui.Type(hours, QString::number(hours->value() + 1));
  auto* calls = ui.On<QSpinBox>(kMainPage, "callTimes");
  ui.Type(calls, QString::number(calls->value() % 9 + 1));
  ui.Type(kNotificationsPage, "phone1", "123");
  time.restart();
  changed = window.UpdateChangeMarks();
  std::printf("marks after edits: %d changed, %.2f ms (target < 50 ms)\n", changed,
              time.nsecsElapsed() / 1e6);

  in = host.BytesIn();
  out = host.BytesOut();
  time.restart();
  window.WriteToDevice();
  Report("write v2 (paced)", host, in, out, time.elapsed());

  QFile firmware(dir.path() + "/new.prg");
  firmware.open(QIODevice::WriteOnly);
  firmware.write(QByteArray::fromStdString(MakeTestFirmware(64, "02.06")));
  firmware.close();
  messages.File = firmware.fileName();
  ui.Click(kFirmwarePage, "BrowseFirmFile");
  in = host.BytesIn();
  out = host.BytesOut();
  time.restart();
  ui.Click(kFirmwarePage, "Start");
  Report("firmware 64 packets (paced)", host, in, out, time.elapsed());

  stop = true;
  line.join();
  delete QAboutFrm.data();
  return 0;
}
