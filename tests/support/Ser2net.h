#pragma once
// ser2net, a real serial device server, in the foreground for one test: its
// configuration file in a folder of the test, each line it serves on a free
// port of the loopback address, raw ("socket://") or with RFC 2217
// ("rfc2217://"). Nothing of it outside that folder: no pid file, no lock
// files, no syslog (-n keeps it in the foreground, -u without UUCP locks).

#include <gtest/gtest.h>

#include <signal.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <vector>

class TSer2net {
 public:
  enum class TMode { Raw, Rfc2217 };
  struct TLine {
    QString Device;  // the simulated device's link
    TMode Mode;
    quint16 Port = 0;
    QString Url() const {
      return (Mode == TMode::Raw ? "socket://127.0.0.1:" : "rfc2217://127.0.0.1:") +
             QString::number(Port);
    }
  };

  // folder: where the configuration goes (the test's own).
  explicit TSer2net(QString folder) : FFolder(std::move(folder)) {}
  ~TSer2net() { Stop(); }

  // Serves a device's line; gives its URL (the port is chosen at once).
  QString Serve(const QString& device, TMode mode) {
    FLines.push_back({device, mode, FreePort()});
    return FLines.back().Url();
  }
  const std::vector<TLine>& Lines() const { return FLines; }

  // Starts (again, on the same ports) and waits until every port takes
  // connections.
  void Start() {
    Stop();
    const QString config = FFolder + "/ser2net.yaml";
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    int n = 0;
    for (const TLine& line : FLines) {
      file.write(QString("connection: &line%1\n"
                         "  accepter: %2tcp,127.0.0.1,%3\n"
                         "  connector: serialdev,%4,9600n81,local\n"
                         "  options:\n"
                         "    mdns: false\n")
                     .arg(++n)
                     .arg(line.Mode == TMode::Raw ? "" : "telnet(rfc2217),")
                     .arg(line.Port)
                     .arg(line.Device)
                     .toUtf8());
    }
    file.close();
    // What it says (its complaint that it has no mDNS among it) goes to a log.
    FProcess.setStandardErrorFile(FFolder + "/ser2net.log", QIODevice::Append);
    FProcess.start(SER2NET_PATH, {"-n", "-u", "-c", config, "-P", FFolder + "/ser2net.pid"});
    ASSERT_TRUE(FProcess.waitForStarted()) << "ser2net cannot be started";
    QElapsedTimer time;
    time.start();
    for (const TLine& line : FLines) {
      while (!Listening(line.Port)) {
        ASSERT_LT(time.elapsed(), 20000) << "ser2net does not serve port " << line.Port;
        ASSERT_EQ(FProcess.state(), QProcess::Running) << "ser2net ended: " << Log().toStdString();
        QThread::msleep(20);
      }
    }
  }
  QByteArray Log() const {
    QFile log(FFolder + "/ser2net.log");
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
  }
  // Ends it as a server that is switched off or crashes: at once.
  void Kill() {
    if (FProcess.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(FProcess.processId()), SIGKILL);
    FProcess.waitForFinished(10000);
  }
  void Stop() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) Kill();
  }

  // A port of the loopback address nobody listens on now.
  static quint16 FreePort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
  }

 private:
  // Something listens on the port of the loopback address. Asked of the
  // system, not by connecting: ser2net opens the device for each connection
  // and would be busy closing it when the test connects.
  static bool Listening(quint16 port) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() > 3 && fields[1] == local && fields[3] == "0A") return true;  // LISTEN
    }
    return false;
  }

  QString FFolder;
  std::vector<TLine> FLines;
  QProcess FProcess;
};
