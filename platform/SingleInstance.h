#pragma once
// One running window per user. A start finds the running one through a
// local socket (a socket file on Linux, a named pipe on Windows) and hands it
// the files it was given, then ends; the first start listens there. A socket
// left behind by a program that crashed answers nobody and is taken over.
//
// The message: "VX8config" and each file, percent-encoded, one a line, then
// an empty line; the running one answers "OK" at once, before it opens
// anything, so a start never waits for a question the window asks.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit TSingleInstance(QString serverName, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Hands the files (none: the window is only to be shown) to the running
  // instance; true when it took them within timeoutMs.
  bool HandOver(const QStringList& files, int timeoutMs = 5000);
  // Becomes the running instance. False when another one answers there, or
  // the name cannot be had; then this start runs on its own.
  bool Listen();
  bool Listening() const;
  const QString& ServerName() const { return FName; }

 signals:
  // What a later start handed over; sent after it has had its answer.
  void Received(const QStringList& files);

 private:
  void Read(QLocalSocket* socket);

  QString FName;
  QLocalServer* FServer = nullptr;
};

// The name of this user's instance: on Linux a socket in the user's runtime
// folder, on Windows a pipe named after the user. Programs that keep their
// preferences apart (another profile, as tests give) are apart here too.
QString DefaultInstanceName();
