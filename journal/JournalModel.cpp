#include "journal/JournalModel.h"

#include <cstring>

#include "platform/FileChecks.h"

namespace {

constexpr int kBatch = 256;

QString Text(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Whether the raw serial number of a line holds the (lower case) text, found
// without parsing the line.
bool SerialMayHold(const QByteArray& line, const QByteArray& text) {
  static const QByteArray kField = "\"serial\":\"";
  const qsizetype start = line.indexOf(kField);
  if (start < 0) return true;  // the parser decides
  const qsizetype from = start + kField.size();
  qsizetype end = from;
  while (end < line.size() && line[end] != '"') ++end;
  return QByteArrayView(line.constData() + from, end - from).toByteArray().toLower().contains(text);
}

// Where the line that ends at end begins.
qint64 LineStart(const char* data, qint64 end) {
#ifdef __GLIBC__
  const void* lf = memrchr(data, '\n', static_cast<std::size_t>(end));
  return lf ? static_cast<const char*>(lf) - data + 1 : 0;
#else
  while (end > 0 && data[end - 1] != '\n') --end;
  return end;
#endif
}

}  // namespace

bool TJournalReader::Open(const QString& fileName) {
  Close();
  // A FIFO in the journal's place would block the reader for good.
  if (!OpenRegularFile(FFile, fileName)) return false;
  FPos = FFile.size();
  if (FPos == 0) return true;
  FData = reinterpret_cast<const char*>(FFile.map(0, FPos));
  if (!FData) {
    Close();
    return false;
  }
  return true;
}

void TJournalReader::Close() {
  FData = nullptr;
  FPos = 0;
  FFile.close();  // unmaps too
}

bool TJournalReader::Previous(QByteArray& line) {
  // Empty lines (and the break after the last one) are passed over.
  while (FPos > 0) {
    qint64 end = FPos;
    while (end > 0 && (FData[end - 1] == '\n' || FData[end - 1] == '\r')) --end;
    const qint64 start = LineStart(FData, end);
    FPos = start;
    if (end > start) {
      line = QByteArray::fromRawData(FData + start, end - start);
      return true;
    }
  }
  return false;
}

bool TJournalModel::Open(const QString& fileName) {
  beginResetModel();
  FFileName = fileName;
  FRows.clear();
  const bool ok = FReader.Open(fileName);
  FAtStart = !ok;
  endResetModel();
  if (ok) fetchMore({});
  return ok;
}

void TJournalModel::SetSerialFilter(const QString& text) {
  FFilter = text.trimmed();
  // A quick look at the raw line is only sound for text JSON never escapes.
  bool ascii = true;
  for (QChar c : FFilter)
    ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x80 && c != '"' && c != '\\';
  FFilterBytes = ascii ? FFilter.toLower().toLatin1() : QByteArray();
  Open(FFileName);
}

bool TJournalModel::Matches(const TJournalEntry& entry) const {
  return FFilter.isEmpty() || Text(entry.Serial).contains(FFilter, Qt::CaseInsensitive);
}

int TJournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TJournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

bool TJournalModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !FAtStart;
}

void TJournalModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || FAtStart) return;
  std::vector<TJournalEntry> more;
  QByteArray line;
  while (static_cast<int>(more.size()) < kBatch) {
    if (!FReader.Previous(line)) {
      FAtStart = true;
      break;
    }
    if (!FFilterBytes.isEmpty() && !SerialMayHold(line, FFilterBytes)) continue;
    TJournalEntry entry;
    if (ParseJournalLine(line, entry) && Matches(entry)) more.push_back(std::move(entry));
  }
  if (more.empty()) return;
  const int first = static_cast<int>(FRows.size());
  beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
  for (TJournalEntry& e : more) FRows.push_back(std::move(e));
  endInsertRows();
}

QString TJournalModel::Word(const std::string& key) const {
  return Translate ? Translate(key) : Text(key);
}

bool TJournalModel::Known(const std::string& key, const QString& word) {
  // A key the language lacks comes back as itself, or as "?" + key + "?".
  return !word.isEmpty() && word != Text(key) && word != "?" + Text(key) + "?";
}

QVariant TJournalModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TJournalEntry& e = Entry(index.row());
  if (role == Qt::ToolTipRole && index.column() == Changes) {
    QStringList lines;
    for (const TJournalChange& c : e.Changes) {
      const QString value = "\"" + Text(c.New) + "\"";
      QString what;
      if (c.Secret)
        what = Word(c.OldKnown ? "JournalSecretChanged" : "JournalSecretWritten");
      else if (c.OldKnown)
        what = "\"" + Text(c.Old) + "\" \u2192 " + value;
      else
        what = Word("JournalWritten").arg(value);
      lines << Text(c.Code) + ": " + what;
    }
    return lines.isEmpty() ? QVariant() : QVariant(lines.join('\n'));
  }
  if (role == Qt::ToolTipRole && index.column() == Result && !e.Ok && !e.Result.empty()) {
    // The whole message as the window said it, where it needs no details.
    const QString text = Word(e.Result);
    return Known(e.Result, text) && !text.contains('%') ? QVariant(text) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Time: {
      // "2026-12-12 20:46:39": the caption says it is UTC.
      QString time = Text(e.Time);
      return time.replace('T', ' ').remove('Z');
    }
    case Program:
      return Text(e.Program);
    case Port:
      return Text(e.Port);
    case Device:
      return Text(e.Device);
    case Serial:
      return Text(e.Serial);
    case Version:
      return Text(e.Version);
    case Operation:
      return Word("JournalOperation_" + e.Operation);
    case Result: {
      if (e.Ok) return Word("JournalOk");
      // A short word for the outcome; the message keys' texts are long
      // sentences, some with places for details the journal does not keep.
      const std::string key = "JournalResult_" + e.Result;
      const QString word = e.Result.empty() ? QString() : Word(key);
      return Known(key, word) ? word : Word("JournalFailed");
    }
    case Changes: {
      QStringList codes;
      for (const TJournalChange& c : e.Changes) codes << Text(c.Code);
      if (!e.FirmwareTo.empty()) codes << Text(e.FirmwareFrom) + " \u2192 " + Text(e.FirmwareTo);
      return codes.join(", ");
    }
    case Sha256:
      return Text(e.Sha256);
    default:
      return {};
  }
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section < Headers.size() ? Headers[section] : QVariant();
}
