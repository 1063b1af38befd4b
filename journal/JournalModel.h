#pragma once
// The journal as a table, newest entry first, read a page at a time from
// wherever the entries are kept as the view asks for more rows, so a long
// journal opens at once and never lies in memory whole.

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

#include "journal/Journal.h"

// One entry as its source gives it.
struct TJournalRow {
  TJournalEntry Entry;
  qint64 Id = 0;          // the source's number for it
  QString Configuration;  // how the source finds the configuration kept with it; empty: none
};

// Where the History reads its entries.
class TJournalSource {
 public:
  virtual ~TJournalSource() = default;
  // Up to limit entries, newest first, older than after (from the newest
  // when null), only those whose serial number holds serial in any case
  // (every entry when it is empty). False, with the reason, when they cannot
  // be read.
  virtual bool Page(const QString& serial, const TJournalRow* after, int limit,
                    std::vector<TJournalRow>& rows, QString& error) = 0;
  // The configuration kept with a row; false, with the reason, when it
  // cannot be read.
  virtual bool Configuration(const TJournalRow& row, TConfiguration& configuration,
                             QString& error) = 0;
};

class TJournalModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { Time, Program, Port, Device, Serial, Version, Operation, Result, Changes, Sha256 };
  static constexpr int kColumnCount = Sha256 + 1;
  static constexpr int kPage = 256;

  // Reads the source again from its newest entry; false (with Error set)
  // when it cannot be read. None: no rows.
  bool Open(TJournalSource* source);
  bool Reload() { return Open(FSource); }
  // Only entries whose serial number holds this text (any case); empty for all.
  void SetSerialFilter(const QString& text);
  const TJournalEntry& Entry(int row) const { return Row(row).Entry; }
  const TJournalRow& Row(int row) const { return FRows[static_cast<std::size_t>(row)]; }
  // An entry's time ("2026-12-12T20:46:39Z") as this computer's clock shows
  // it ("2026-12-12 21:46:39"), or as UTC ("2026-12-12 20:46:39"); a time
  // that cannot be read as it is.
  static QString LocalTime(const std::string& utc);
  static QString UtcTime(const std::string& utc);
  TJournalSource* Source() const { return FSource; }
  // Why the last read failed; empty when it did not.
  const QString& Error() const { return FError; }

  // The captions of the columns, and the words for operations and result keys.
  QStringList Headers;
  std::function<QString(const std::string& key)> Translate;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  QString Word(const std::string& key) const;
  // Whether the word is the language's own text for the key.
  static bool Known(const std::string& key, const QString& word);

  TJournalSource* FSource = nullptr;
  bool FAtEnd = true;
  QString FFilter;
  QString FError;
  std::vector<TJournalRow> FRows;
};
