#include "platform/PortPath.h"

#include <QFileInfo>

namespace {

bool HoldsPath(const QString& name) {
#ifdef _WIN32
  return name.contains('/') || name.contains('\\');
#else
  return name.contains('/');
#endif
}

}  // namespace

QString SerialPortPath(const QString& name) {
#ifdef _WIN32
  return HoldsPath(name) ? name : "\\\\.\\" + name;
#else
  if (name.isEmpty()) return name;
  return HoldsPath(name) ? QFileInfo(name).absoluteFilePath() : "/dev/" + name;
#endif
}

QString TypedPortName(const QString& typed) {
#ifdef _WIN32
  return typed;
#else
  if (typed.isEmpty() || HoldsPath(typed) || typed == "." || typed == "..") return typed;
  // A link to nowhere is a name that is there, too: it says what to open.
  const QFileInfo here(typed);
  return here.exists() || here.isSymLink() ? "./" + typed : typed;
#endif
}
