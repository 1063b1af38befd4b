#pragma once
// The journal as a table, newest entry first. The file is mapped and read
// from its end as the view asks for more rows, so a long journal opens at
// once.

#include <QAbstractTableModel>
#include <QFile>
#include <functional>
#include <vector>

#include "journal/Journal.h"

// The lines of a file from the last to the first.
class TJournalReader {
 public:
  // False when the file is missing, unreadable or no regular file (a FIFO is
  // never waited on).
  bool Open(const QString& fileName);
  void Close();
  // The line before the last one given; false at the start of the file.
  bool Previous(QByteArray& line);

 private:
  QFile FFile;
  const char* FData = nullptr;
  qint64 FPos = 0;  // the end of the next line to give
};

class TJournalModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { Time, Program, Port, Device, Serial, Version, Operation, Result, Changes, Sha256 };
  static constexpr int kColumnCount = Sha256 + 1;

  // Reads the file again from its end; false when there is none to read.
  bool Open(const QString& fileName);
  // Only entries whose serial number holds this text (any case); empty for all.
  void SetSerialFilter(const QString& text);
  const TJournalEntry& Entry(int row) const { return FRows[static_cast<std::size_t>(row)]; }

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
  bool Matches(const TJournalEntry& entry) const;

  QString FFileName;
  TJournalReader FReader;
  bool FAtStart = true;
  QString FFilter;
  QByteArray FFilterBytes;  // lower case, for a quick look before parsing
  std::vector<TJournalEntry> FRows;
};
