/*
 * A table model over journal rows, fetched page by page from a TJournalSource and filtered by
 * serial. Open resets the rows and fetches the first page; the view then calls fetchMore, and each
 * call asks the source for the rows after the last one held until a short page or an error ends
 * the list. data shows times in local time with UTC in the tooltip, turns operations and results
 * into words through Translate, and lists changed codes with their values in a tooltip.
 */
#include "journal/JournalModel.h"

#include <QDateTime>

namespace {

QString Text(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

const char kShownTime[] = "yyyy-MM-dd HH:mm:ss";

}  // namespace

QString TJournalModel::UtcTime(const std::string& utc) {
  QString time = Text(utc);
  // A stored "T" becomes a space and the trailing "Z" is dropped, so the UTC text reads like the
  // local one.
  return time.replace('T', ' ').remove('Z');
}

QString TJournalModel::LocalTime(const std::string& utc) {
  const QDateTime time = QDateTime::fromString(Text(utc), Qt::ISODate);
  // A time that does not parse is still shown, in its UTC form.
  if (!time.isValid()) return UtcTime(utc);
  return time.toLocalTime().toString(kShownTime);
}

bool TJournalModel::Open(TJournalSource* source) {
  beginResetModel();
  FSource = source;
  FRows.clear();
  FError.clear();
  // A null source counts as already at the end, so nothing is fetched.
  FAtEnd = FSource == nullptr;
  endResetModel();
  if (FSource) fetchMore({});
  // True when the first page came without error.
  return FError.isEmpty();
}

void TJournalModel::SetSerialFilter(const QString& text) {
  FFilter = text.trimmed();
  // A new filter starts again from the first page of the same source.
  Open(FSource);
}

int TJournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TJournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

bool TJournalModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !FAtEnd;
}

void TJournalModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || FAtEnd || !FSource) return;
  std::vector<TJournalRow> more;
  // A source that cannot be read now gives no rows: the view asks no more.
  if (!FSource->Page(FFilter, FRows.empty() ? nullptr : &FRows.back(), kPage, more, FError))
    more.clear();
  // A page shorter than kPage, or an error, ends fetching, so canFetchMore turns false.
  FAtEnd = !FError.isEmpty() || static_cast<int>(more.size()) < kPage;
  if (more.empty()) return;
  const int first = static_cast<int>(FRows.size());
  // With 50 rows held and 20 more, the rows inserted are 50 to 69.
  beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
  for (TJournalRow& r : more) FRows.push_back(std::move(r));
  endInsertRows();
}

QString TJournalModel::Word(const std::string& key) const {
  // Without Translate the key itself is shown.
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
    // Only a translated text without a "%" place for details is offered; otherwise no tooltip.
    return Known(e.Result, text) && !text.contains('%') ? QVariant(text) : QVariant();
  }
  // The installer's own clock; UTC for whoever compares with a device's log.
  if (role == Qt::ToolTipRole && index.column() == Time)
    return Word("HistoryTimeUtc").arg(UtcTime(e.Time));
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Time:
      return LocalTime(e.Time);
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
      // An empty result key, or one whose short word the language lacks, falls back to the word
      // for a failure.
      const QString word = e.Result.empty() ? QString() : Word(key);
      return Known(key, word) ? word : Word("JournalFailed");
    }
    case Changes: {
      QStringList codes;
      for (const TJournalChange& c : e.Changes) codes << Text(c.Code);
      // A firmware change is listed after the codes as old version, arrow and new version.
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
  // Sections beyond the header list get no header.
  return section < Headers.size() ? Headers[section] : QVariant();
}
