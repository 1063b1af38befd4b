#pragma once
// A test program's own data, configuration and cache folders and its own
// registry hive, whoever starts it: set in main before anything reads them,
// so neither the tests nor the programs they start (vx8cli inherits the
// environment) ever touch the user's records, preferences or caches. The folder
// goes when the program ends.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/DataFolder.h"
#include "platform/Registry.h"

class TOwnFolders {
 public:
  TOwnFolders() : FDir(QDir::tempPath() + "/vx8test-XXXXXX") {
    if (!FDir.isValid()) std::abort();  // never fall back on the user's folders
    const QByteArray root = QDir::toNativeSeparators(FDir.path()).toLocal8Bit();
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // The records: also on Windows, where Qt takes the data folder from the system.
    qputenv(kDataFolderVariable,
            QDir::toNativeSeparators(FDir.path() + "/data/VX8config").toLocal8Bit());
    // The registry: the file hive, also on Windows, where it takes the real one's place.
    qputenv(kRegistryFileVariable,
            QDir::toNativeSeparators(FDir.path() + "/config/VX8config/registry.reg").toLocal8Bit());
  }
  QString Path() const { return FDir.path(); }

 private:
  QTemporaryDir FDir;
};
