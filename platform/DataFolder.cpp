#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

QString ProgramDataFolder() {
  const QString named = qEnvironmentVariable(kDataFolderVariable);
  if (!named.isEmpty()) return QDir::fromNativeSeparators(named);
  // Not the program's own folder: the window and vx8cli share the records.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/VX8config";
}
