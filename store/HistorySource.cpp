#include "store/HistorySource.h"

#include "platform/Text.h"

bool THistorySource::Page(const QString& serial, const TJournalRow* after, int limit,
                          std::vector<TJournalRow>& rows, QString& error) {
  rows.clear();
  THistoryQuery query;
  // The device's texts are Latin-1: a character beyond it is in no serial.
  query.Serial = FromQ(serial);
  query.Contains = !FWholeSerial;
  query.Limit = limit;
  if (after) {
    query.AfterTime = after->Entry.Time;
    query.AfterId = after->Id;
  }
  std::vector<TStoredEntry> page;
  if (const TStoreError e = FStore.History(query, page); e) {
    error = e.Text;
    return false;
  }
  rows.reserve(page.size());
  for (TStoredEntry& s : page) rows.push_back({std::move(s.Entry), s.Id, s.ConfigurationSha256});
  return true;
}

bool THistorySource::Configuration(const TJournalRow& row, TConfiguration& configuration,
                                   QString& error) {
  configuration.clear();
  if (row.Configuration.isEmpty()) return true;
  bool found = false;
  if (const TStoreError e = FStore.Configuration(row.Configuration, configuration, found); e) {
    error = e.Text;
    return false;
  }
  return true;
}

bool THistorySource::Entry(qint64 id, TJournalRow& row, bool& found, QString& error) {
  TStoredEntry stored;
  if (const TStoreError e = FStore.Entry(id, stored, found); e) {
    error = e.Text;
    return false;
  }
  if (found) row = {std::move(stored.Entry), stored.Id, stored.ConfigurationSha256};
  return true;
}
