#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "platform/Registry.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QByteArray kGreeting = "VX8config";
const QByteArray kAnswer = "OK\n";
// A message longer than any list of file names is no message of ours.
constexpr qsizetype kMaxMessage = 256 * 1024;
constexpr int kProbeMs = 1000;

QByteArray Message(const QStringList& files) {
  QByteArray message = kGreeting + '\n';
  for (const QString& file : files)
    if (!file.isEmpty()) message += QUrl::toPercentEncoding(file) + '\n';
  return message + '\n';
}

// The files of a whole message; nothing when it is not one of ours.
std::optional<QStringList> Files(const QByteArray& message) {
  QList<QByteArray> lines = message.split('\n');
  // A whole message ends in an empty line: "...\n\n" splits into two empties.
  if (lines.size() < 3 || lines.front() != kGreeting) return std::nullopt;
  QStringList files;
  for (qsizetype i = 1; i < lines.size() - 2; ++i) files << QUrl::fromPercentEncoding(lines.at(i));
  return files;
}

}  // namespace

TSingleInstance::TSingleInstance(QString serverName, QObject* parent)
    : QObject(parent), FName(std::move(serverName)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::HandOver(const QStringList& files, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(FName);
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] {
    const qint64 rest = timeoutMs - clock.elapsed();
    return rest > 1 ? static_cast<int>(rest) : 1;
  };
  if (!socket.waitForConnected(timeoutMs)) return false;
#ifdef Q_OS_WIN
  // This start is the user's latest act: it may let the running window come
  // to the front, which Windows refuses a program in the background.
  AllowSetForegroundWindow(ASFW_ANY);
#endif
  socket.write(Message(files));
  if (!socket.waitForBytesWritten(left())) return false;
  QByteArray answer;
  while (!answer.endsWith('\n')) {
    if (clock.elapsed() >= timeoutMs || !socket.waitForReadyRead(left())) return false;
    answer += socket.readAll();
  }
  socket.disconnectFromServer();
  return answer == kAnswer;
}

bool TSingleInstance::Listen() {
  if (!FServer) {
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);  // this user's only
    connect(FServer, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        Read(socket);
      }
    });
  }
  if (FServer->isListening()) return true;
  // The name may be taken: by a running instance, which answers, or by the
  // socket a crashed one left, which nobody answers and which is removed.
  // (Qt's listen would take a socket file over even from a running one.)
  QLocalSocket probe;
  probe.connectToServer(FName);
  if (probe.waitForConnected(kProbeMs)) return false;
  QLocalServer::removeServer(FName);
  return FServer->listen(FName);
}

bool TSingleInstance::Listening() const {
  return FServer && FServer->isListening();
}

void TSingleInstance::Read(QLocalSocket* socket) {
  QByteArray buffer = socket->property("vx8Message").toByteArray() + socket->readAll();
  if (buffer.size() > kMaxMessage) {
    socket->abort();
    return;
  }
  socket->setProperty("vx8Message", buffer);
  if (!buffer.endsWith("\n\n")) return;
  const std::optional<QStringList> files = Files(buffer);
  socket->setProperty("vx8Message", QByteArray());
  if (!files) {
    socket->abort();
    return;
  }
  socket->write(kAnswer);
  socket->flush();
  // The window may ask a question now: the start that handed the file over
  // has its answer first.
  QTimer::singleShot(0, this, [this, files = *files] { emit Received(files); });
}

QString DefaultInstanceName() {
#ifdef Q_OS_WIN
  const QString who = qEnvironmentVariable("USERDOMAIN") + "\\" + qEnvironmentVariable("USERNAME") +
                      "|" + qEnvironmentVariable(kRegistryFileVariable);
#else
  const QString who = TFileRegistryHive::DefaultFileName();
#endif
  const QString key = QString::fromLatin1(
      QCryptographicHash::hash(who.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_WIN
  return "VX8config-" + key;
#else
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + "/VX8config-" + key;
#endif
}
