#pragma once
// What the programs recorded, for the tests that look: the entries of the
// records in a data folder, and a data folder of a test's own.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <vector>

#include "platform/DataFolder.h"
#include "store/Store.h"

// The entries of the records in the data folder, oldest first.
inline std::vector<TStoredEntry> StoredEntries(const QString& folder = ProgramDataFolder()) {
  std::vector<TStoredEntry> all;
  TDatabaseUrl url;
  url.Path = folder + "/records.sqlite";
  if (!QFileInfo::exists(url.Path)) return all;
  TStore store(url);
  THistoryQuery query;
  query.Limit = 1000;
  for (;;) {
    std::vector<TStoredEntry> page;
    if (store.History(query, page)) break;
    all.insert(all.end(), page.begin(), page.end());
    if (static_cast<int>(page.size()) < query.Limit) break;
    query.After(page.back());
  }
  std::reverse(all.begin(), all.end());
  return all;
}

// The configuration kept with an entry (empty: none).
inline TConfiguration StoredConfiguration(const TStoredEntry& entry,
                                          const QString& folder = ProgramDataFolder()) {
  TConfiguration configuration;
  TDatabaseUrl url;
  url.Path = folder + "/records.sqlite";
  bool found = false;
  if (!entry.ConfigurationSha256.isEmpty())
    TStore(url).Configuration(entry.ConfigurationSha256, configuration, found);
  return configuration;
}

// The programs' data folder is this one while it lives (the programs a test
// starts take it along).
class TDataFolderScope {
 public:
  explicit TDataFolderScope(const QString& folder) : FBefore(qgetenv(kDataFolderVariable)) {
    QDir().mkpath(folder);
    qputenv(kDataFolderVariable, QDir::toNativeSeparators(folder).toLocal8Bit());
  }
  ~TDataFolderScope() { qputenv(kDataFolderVariable, FBefore); }
  TDataFolderScope(const TDataFolderScope&) = delete;
  TDataFolderScope& operator=(const TDataFolderScope&) = delete;

 private:
  QByteArray FBefore;
};
