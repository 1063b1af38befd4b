#include "platform/FileChecks.h"

#include <QFileInfo>

bool MayReplaceFile(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  const QFileInfo info(fileName);
  // A link to nowhere reads as missing: the save creates its target.
  return !info.exists() || info.isFile();
}
