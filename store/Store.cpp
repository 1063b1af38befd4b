/*
 * Keeps journal entries, the device configurations they name, an outbox of entries waiting for a
 * shared database, and units tables (batches) with each unit's result, in SQLite or PostgreSQL
 * through FDb. Each public method puts its SQL in a callback given to FDb.Read or FDb.Transaction;
 * the callback returns false with the error filled in, and the TStoreError that comes back is
 * empty on success. Device text goes in through Db and comes out through Std, so its bytes survive
 * both engines. Entries and results carry uuids, and every insert of them uses ON CONFLICT DO
 * NOTHING, so the same item sent or imported twice is kept once. A batch row goes from free to
 * claimed (Claim, kept alive by Renew), to writing (StartWrite), then to done, kept or free again
 * (Finish, Release); a claimed row whose lease_until has passed counts as free.
 */
#include "store/Store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <algorithm>

#include "codec/Protocol.h"
#include "platform/DataFolder.h"
#include "platform/FileChecks.h"

namespace {

// Device texts are bytes carried as Latin-1 characters. PostgreSQL text
// cannot hold U+0000, and U+FFFD is no Latin-1 character, so the one stands
// for the other in the database and every byte comes back.
QString Db(const std::string& s) {
  // Each byte becomes the character with the same code, 0 to 255. For example, the bytes 'A' and
  // 0x00 become "A" followed by U+FFFD.
  QString text = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  return text.replace(QChar(0), QChar(0xFFFD));
}

// The reverse of Db. U+FFFD turns back into byte 0 before toLatin1, so a 0 byte written through Db
// reads back as 0 from either engine.
std::string Std(const QVariant& v) {
  QString text = v.toString();
  return text.replace(QChar(0xFFFD), QChar(0)).toLatin1().toStdString();
}

// Like Db but without the U+0000 replacement. It is used where the text goes inside JSON rather
// than into a column of its own.
QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString Compact(const QJsonDocument& doc) {
  return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// The changes of an entry as the journal writes them.
QString ChangesJson(const TJournalEntry& e) {
  // No changes give an empty column rather than "[]"; ReadChanges skips empty text.
  if (e.Changes.empty()) return QString("");
  // The entry holds only the changes, so FormatJournalLine writes them exactly as the journal file
  // would. The "changes" array is then taken out of that line.
  TJournalEntry only;
  only.Changes = e.Changes;
  const QJsonObject line = QJsonDocument::fromJson(FormatJournalLine(only)).object();
  return Compact(QJsonDocument(line["changes"].toArray()));
}

void ReadChanges(const QString& text, TJournalEntry& e) {
  if (text.isEmpty()) return;
  // Time and operation are empty. Only the changes array comes from the column, wrapped the way a
  // journal line carries it.
  const QJsonObject line{
      {"time", ""}, {"operation", ""}, {"changes", QJsonDocument::fromJson(text.toUtf8()).array()}};
  TJournalEntry parsed;
  // Only Changes is copied. When the text does not parse, the entry's changes stay as they were.
  if (ParseJournalLine(QJsonDocument(line).toJson(QJsonDocument::Compact), parsed))
    e.Changes = std::move(parsed.Changes);
}

QString ConfigurationJson(const TConfiguration& c) {
  QJsonObject o;
  // The access code is left out, so it never reaches a database. QJsonObject keeps its keys
  // sorted, so equal items give equal text and therefore equal hashes in KeepConfiguration.
  for (const auto& [code, value] : c)
    if (code != kAccessCodeParameter) o[Latin1(code)] = Latin1(value);
  return Compact(QJsonDocument(o));
}

TConfiguration ReadConfiguration(const QString& json) {
  TConfiguration c;
  // Text that is not a JSON object gives an empty configuration.
  const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
  for (auto it = o.begin(); it != o.end(); ++it)
    c[it.key().toLatin1().toStdString()] = it.value().toString().toLatin1().toStdString();
  return c;
}

QString Sha256(const QString& text) {
  // 64 lowercase hex digits of the SHA-256 of the UTF-8 bytes.
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Values(const std::vector<std::string>& values) {
  QJsonArray a;
  // Each byte string becomes a JSON string of Latin-1 characters, and ReadValues reverses this.
  for (const std::string& v : values) a.append(Latin1(v));
  return Compact(QJsonDocument(a));
}

std::vector<std::string> ReadValues(const QString& json) {
  std::vector<std::string> values;
  // Text that is not a JSON array gives no values. An element that is not a string gives an empty
  // value.
  for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
    values.push_back(v.toString().toLatin1().toStdString());
  return values;
}

// The order here is the order of the indexes that ReadEntry reads, 0 for id through 17 for
// configuration. A column added here must be added there at the same place.
constexpr const char* kEntryColumns =
    "id, uuid, origin, time, program, port, device, serial, version, operation, ok, result, "
    "groups_taken, changes, sha256, firmware_from, firmware_to, configuration";

// Only the configuration's hash is read. The items themselves are fetched by Configuration with
// that hash.
TStoredEntry ReadEntry(const QSqlQuery& q) {
  TStoredEntry s;
  s.Id = q.value(0).toLongLong();
  s.Uuid = q.value(1).toString();
  s.Origin = q.value(2).toString();
  TJournalEntry& e = s.Entry;
  e.Time = Std(q.value(3));
  e.Program = Std(q.value(4));
  e.Port = Std(q.value(5));
  e.Device = Std(q.value(6));
  e.Serial = Std(q.value(7));
  e.Version = Std(q.value(8));
  e.Operation = Std(q.value(9));
  e.Ok = q.value(10).toInt() != 0;
  e.Result = Std(q.value(11));
  e.Groups = Std(q.value(12));
  ReadChanges(q.value(13).toString(), e);
  e.Sha256 = Std(q.value(14));
  e.FirmwareFrom = Std(q.value(15));
  e.FirmwareTo = Std(q.value(16));
  s.ConfigurationSha256 = q.value(17).toString();
  return s;
}

// Keeps the configuration (once) and gives its hash.
bool KeepConfiguration(QSqlDatabase& db, const TConfiguration* c, QString& sha,
                       TStoreError& error) {
  // With no configuration, the hash stays empty and the entry's configuration column holds ''.
  sha = QString("");
  if (!c) return true;
  const QString json = ConfigurationJson(*c);
  // The hash of the JSON text is the row's key. ON CONFLICT keeps one row per configuration,
  // however many entries name it.
  sha = Sha256(json);
  return Exec(db,
              "INSERT INTO configuration (sha256, items) VALUES (?, ?) "
              "ON CONFLICT (sha256) DO NOTHING",
              {sha, json}, error);
}

bool InsertEntry(QSqlDatabase& db, const TStoredEntry& s, const TConfiguration* c,
                 TStoreError& error, int* added = nullptr) {
  QString sha;
  // The configuration is kept first and in the same transaction, so the hash in the entry names a
  // row that exists.
  if (!KeepConfiguration(db, c, sha, error)) return false;
  const TJournalEntry& e = s.Entry;
  QSqlQuery q;
  if (!Exec(db, q,
            "INSERT INTO journal (uuid, origin, time, program, port, device, serial, version, "
            "operation, ok, result, groups_taken, changes, sha256, firmware_from, firmware_to, "
            "configuration) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (uuid) DO NOTHING",
            {s.Uuid, s.Origin, Db(e.Time), Db(e.Program), Db(e.Port), Db(e.Device), Db(e.Serial),
             Db(e.Version), Db(e.Operation), e.Ok ? 1 : 0, Db(e.Result), Db(e.Groups),
             ChangesJson(e), Db(e.Sha256), Db(e.FirmwareFrom), Db(e.FirmwareTo), sha},
            error))
    return false;
  // The count grows only when a row is really inserted. An entry whose uuid is already kept adds
  // 0, so re-importing ten kept lines adds 0.
  if (added) *added += q.numRowsAffected() > 0 ? 1 : 0;
  return true;
}

// An outbox entry: the journal's line and what only the store keeps.
QString OutboxJson(const TStoredEntry& s, const TConfiguration* c) {
  // PeekOutbox reads back exactly these keys. "configuration" is present only when one was given,
  // which tells "none" from an empty configuration.
  QJsonObject o{{"uuid", s.Uuid},
                {"origin", s.Origin},
                {"line", QJsonDocument::fromJson(FormatJournalLine(s.Entry)).object()}};
  if (c) o["configuration"] = QJsonDocument::fromJson(ConfigurationJson(*c).toUtf8()).object();
  return Compact(QJsonDocument(o));
}

// The entry waits for the shared database, and is in this PC's history
// meanwhile.
bool QueueEntry(QSqlDatabase& db, const TStoredEntry& s, const TConfiguration* c,
                TStoreError& error, int* added = nullptr) {
  QSqlQuery q;
  // An entry already waiting under its uuid is not queued twice.
  if (!Exec(db, q, "INSERT INTO outbox (uuid, entry) VALUES (?, ?) ON CONFLICT (uuid) DO NOTHING",
            {s.Uuid, OutboxJson(s, c)}, error))
    return false;
  // Only outbox rows are counted. The copy in this PC's journal is not counted.
  if (added) *added += q.numRowsAffected() > 0 ? 1 : 0;
  // The entry also goes into the local journal, so this PC's history shows it while it waits.
  return InsertEntry(db, s, c, error);
}

QString NewUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The uuid of a journal line that is imported: the same for the same line
// at the same place, so an import run again keeps nothing twice.
QString ImportedUuid(qint64 lineNumber, const QByteArray& line) {
  // A version 5 uuid from a fixed namespace and "number:line". The line number makes two identical
  // lines of one file two entries, and the same file imported again gives the same uuids.
  static const QUuid kNamespace("{6b1f3a52-3c55-4d0e-9a57-6f2f3e4c8d11}");
  return QUuid::createUuidV5(kNamespace, QByteArray::number(lineNumber) + ':' + line)
      .toString(QUuid::WithoutBraces);
}

// Lines per import transaction. A failure loses at most the batch it is in; earlier batches stay
// committed.
constexpr int kImportBatch = 2000;
// Rows per multi-row INSERT of batch_row, which is four parameters each, so at most 1600 per
// statement.
constexpr int kRowsPerInsert = 400;
// Results read per page by ForEachResult.
constexpr int kResultsPerPage = 1000;

}  // namespace

TStore::TStore(TDatabaseUrl url) : FDb(std::move(url)) {}

qint64 TStore::Now() const {
  // When Clock is set, its milliseconds replace the system clock in every lease decision: Claim,
  // Renew, StartWrite and BatchRows.
  return Clock ? Clock() : QDateTime::currentMSecsSinceEpoch();
}

QString TStore::ThisMachine() {
  const QString name = QSysInfo::machineHostName();
  // An empty host name gives "unknown", so origin and station names are never empty.
  return name.isEmpty() ? QString("unknown") : name;
}

QString TStore::StationName(const QString& tag) {
  // For example, "PC1/4242/A": the host, the process id, then the caller's tag. Two programs on
  // one PC therefore get different station names.
  return ThisMachine() + '/' + QString::number(QCoreApplication::applicationPid()) + '/' + tag;
}

void TStore::Stamp(TStoredEntry& entry) {
  // A uuid or origin that is already set is kept, so an entry sent again keeps its identity and ON
  // CONFLICT skips it.
  if (entry.Uuid.isEmpty()) entry.Uuid = NewUuid();
  if (entry.Origin.isEmpty()) entry.Origin = ThisMachine();
}

TStoreError TStore::Reach() {
  // A read of SELECT 1. The error it returns says whether the database can be reached.
  return FDb.Read(
      [](QSqlDatabase& db, TStoreError& error) { return Exec(db, "SELECT 1", {}, error); });
}

TStoreError TStore::Append(TStoredEntry& entry, const TConfiguration* configuration) {
  // Stamping happens before the transaction and on the caller's entry, so the caller sees the uuid
  // that was kept.
  Stamp(entry);
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    return InsertEntry(db, entry, configuration, error);
  });
}

TStoreError TStore::History(const THistoryQuery& query, std::vector<TStoredEntry>& page) {
  // Cleared here too, so an error before the query ran leaves an empty page.
  page.clear();
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    page.clear();
    QString sql = QString("SELECT ") + kEntryColumns + " FROM journal";
    QStringList where;
    QVariantList values;
    // Without Contains, a serial matches whole serials only, using the journal_by_serial index.
    if (!query.Serial.empty() && !query.Contains) {
      where << "serial = ?";
      values << Db(query.Serial);
    } else if (!query.Serial.empty()) {
      QString pattern = Db(query.Serial);
      // LIKE's own characters are escaped, so the serial matches literally. For example, "A_1%"
      // becomes the pattern "%A\_1\%%". ILIKE, and SQLite's default LIKE for ASCII, ignore letter
      // case.
      pattern.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
      where << (FDb.IsPostgres() ? "serial ILIKE ? ESCAPE '\\'" : "serial LIKE ? ESCAPE '\\'");
      values << '%' + pattern + '%';
    }
    // Keyset paging: the caller passes the time and id of the previous page's last row. Only rows
    // strictly before it in the ORDER BY order come back, so rows with equal times are neither
    // repeated nor skipped.
    if (query.AfterId > 0) {
      where << "(time, id) < (?, ?)";
      values << Db(query.AfterTime) << query.AfterId;
    }
    if (!where.isEmpty()) sql += " WHERE " + where.join(" AND ");
    sql += " ORDER BY time DESC, id DESC LIMIT ?";
    values << query.Limit;
    QSqlQuery q;
    if (!Exec(db, q, sql, values, error)) return false;
    while (q.next()) page.push_back(ReadEntry(q));
    return true;
  });
}

TStoreError TStore::Entry(qint64 id, TStoredEntry& entry, bool& found) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, QString("SELECT ") + kEntryColumns + " FROM journal WHERE id = ?", {id},
              error))
      return false;
    // When there is no such row, found is false and entry is left untouched.
    found = q.next();
    if (found) entry = ReadEntry(q);
    return true;
  });
}

TStoreError TStore::EntryByUuid(const QString& uuid, TStoredEntry& entry, bool& found) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, QString("SELECT ") + kEntryColumns + " FROM journal WHERE uuid = ?", {uuid},
              error))
      return false;
    // Same as Entry, by the number that stays the same wherever the entry goes.
    found = q.next();
    if (found) entry = ReadEntry(q);
    return true;
  });
}

TStoreError TStore::Configuration(const QString& sha256, TConfiguration& configuration,
                                  bool& found) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, "SELECT items FROM configuration WHERE sha256 = ?", {sha256}, error))
      return false;
    // When no row has that hash, found is false and configuration is left untouched.
    found = q.next();
    if (found) configuration = ReadConfiguration(q.value(0).toString());
    return true;
  });
}

TStoreError TStore::EntryCount(qint64& count) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, "SELECT COUNT(*) FROM journal", {}, error)) return false;
    count = q.next() ? q.value(0).toLongLong() : 0;
    return true;
  });
}

TStoreError TStore::ImportJournal(const QString& fileName, int& imported, bool toOutbox) {
  // A missing file is no error: nothing is imported.
  imported = 0;
  const QFileInfo info(fileName);
  if (!info.exists()) return {};
  QFile file;
  // Only a regular file, asked of what was opened: a FIFO would block the
  // program for good.
  if (!OpenRegularFile(file, fileName))
    return TStoreError::Of(
        TStoreError::TKind::Failed,
        "the journal " + fileName +
            (info.exists() && !info.isFile() ? " is not a regular file"
                                             : " cannot be read (no permission)"));
  // Every imported line gets this PC as its origin.
  const QString origin = ThisMachine();
  // Counts every line read, skipped ones too, so the number is the line's place in the file and
  // ImportedUuid stays stable.
  qint64 number = 0;
  bool atEnd = false;
  while (!atEnd) {
    std::vector<TStoredEntry> entries;
    while (static_cast<int>(entries.size()) < kImportBatch) {
      if (file.atEnd()) {
        atEnd = true;
        break;
      }
      QByteArray line = file.readLine();
      ++number;
      while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
      TStoredEntry s;
      // A line cut short (a disk that was full) is skipped, as readers do.
      if (line.isEmpty() || !ParseJournalLine(line, s.Entry)) continue;
      s.Uuid = ImportedUuid(number, line);
      s.Origin = origin;
      entries.push_back(std::move(s));
    }
    int added = 0;
    const TStoreError error = FDb.Transaction([&](QSqlDatabase& db, TStoreError& e) {
      // Reset inside the callback, so only the rows of the committed run are counted.
      added = 0;
      for (const TStoredEntry& s : entries)
        if (toOutbox ? !QueueEntry(db, s, nullptr, e, &added)
                     : !InsertEntry(db, s, nullptr, e, &added))
          return false;
      return true;
    });
    // The batches committed before the failing one stay imported. A later run skips them by their
    // uuids.
    if (error) return error;
    imported += added;
  }
  file.close();
  QString target = fileName + ".imported";
  // A name already taken is never overwritten: "x.imported", then "x.imported.2", "x.imported.3"
  // and so on.
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = fileName + ".imported." + QString::number(n);
  // Another program that imported it at the same time may have renamed it,
  // or may still be reading it (Windows then refuses the rename for a moment).
  for (int attempt = 0;; ++attempt) {
    // A file already gone counts as done too, since another program renamed it. There are up to 51
    // tries, 100 ms apart, about five seconds in all.
    if (QFile::rename(fileName, target) || !QFileInfo::exists(fileName)) return {};
    if (attempt == 50) break;
    QThread::msleep(100);
  }
  return TStoreError::Of(
      TStoreError::TKind::Failed,
      "the journal " + fileName + " was imported but cannot be renamed to " + target);
}

TStoreError TStore::QueueOutbox(const TStoredEntry& entry, const TConfiguration* configuration) {
  // Unlike Append, no uuid is made here. The caller must have stamped the entry, or it could not
  // be matched when it is sent.
  if (entry.Uuid.isEmpty())
    return TStoreError::Of(TStoreError::TKind::Failed, "an entry without its number waits nowhere");
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    return QueueEntry(db, entry, configuration, error);
  });
}

TStoreError TStore::OutboxCount(int& count) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, "SELECT COUNT(*) FROM outbox", {}, error)) return false;
    count = q.next() ? q.value(0).toInt() : 0;
    return true;
  });
}

// Oldest first, by seq, up to limit entries. Nothing is removed: RemoveFromOutbox does that once
// the entries are kept elsewhere.
TStoreError TStore::PeekOutbox(int limit, std::vector<TQueued>& queued) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    queued.clear();
    QSqlQuery q;
    if (!Exec(db, q, "SELECT uuid, entry FROM outbox ORDER BY seq LIMIT ?", {limit}, error))
      return false;
    while (q.next()) {
      const QJsonObject o = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
      TQueued item;
      item.Uuid = q.value(0).toString();
      item.Entry.Uuid = item.Uuid;
      item.Entry.Origin = o["origin"].toString();
      // A line that does not parse leaves the entry's fields at their defaults, with its uuid and
      // origin still set.
      ParseJournalLine(QJsonDocument(o["line"].toObject()).toJson(QJsonDocument::Compact),
                       item.Entry.Entry);
      item.HasConfiguration = o.contains("configuration");
      if (item.HasConfiguration)
        item.Configuration =
            ReadConfiguration(Compact(QJsonDocument(o["configuration"].toObject())));
      queued.push_back(std::move(item));
    }
    return true;
  });
}

TStoreError TStore::AppendQueued(const std::vector<TQueued>& queued) {
  // All the items in one transaction: all are kept or none. Uuids that are already kept are
  // skipped, so items sent again after RemoveFromOutbox failed are kept once.
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    for (const TQueued& item : queued)
      if (!InsertEntry(db, item.Entry, item.HasConfiguration ? &item.Configuration : nullptr,
                       error))
        return false;
    return true;
  });
}

TStoreError TStore::RemoveFromOutbox(const QStringList& uuids) {
  // A uuid that is not waiting deletes nothing and is no error.
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    for (const QString& uuid : uuids)
      if (!Exec(db, "DELETE FROM outbox WHERE uuid = ?", {uuid}, error)) return false;
    return true;
  });
}

// ---- batches

namespace {

// Indexes follow kBatchColumns. ImportBatch's first query adds content_sha256 as index 6.
TBatch ReadBatch(const QSqlQuery& q) {
  TBatch b;
  b.Id = q.value(0).toLongLong();
  b.Name = q.value(1).toString();
  b.Columns = ReadValues(q.value(2).toString());
  b.SerialColumn = q.value(3).toInt();
  b.Rows = q.value(4).toInt();
  b.RowsDone = q.value(5).toInt();
  return b;
}

constexpr const char* kBatchColumns = "id, name, columns, serial_column, row_count, rows_done";

}  // namespace

// Stores a units table under a unique name, with one batch_row per row in its given order.
// Importing the same name with the same content again gives back the batch that is kept, with
// *existed true. The same name with other content is a Conflict.
TStoreError TStore::ImportBatch(const QString& name, const std::vector<std::string>& columns,
                                int serialColumn, const std::vector<std::vector<std::string>>& rows,
                                TBatch* batch, bool* existed) {
  // The hash covers the columns, the serial column and every row. Any difference in them makes the
  // content differ.
  QJsonArray all{Values(columns), serialColumn};
  for (const auto& row : rows) all.append(Values(row));
  const QString sha = Sha256(Compact(QJsonDocument(all)));
  TBatch made;
  bool was = false;
  const TStoreError failed = FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    // Stations started together import the same table at once: the second
    // waits for the first and then finds its batch, instead of failing on
    // the name the first has just taken. (SQLite's writers wait already.)
    if (FDb.IsPostgres() && !Exec(db, "LOCK TABLE batch IN SHARE ROW EXCLUSIVE MODE", {}, error))
      return false;
    if (!Exec(db, q,
              QString("SELECT ") + kBatchColumns + ", content_sha256 FROM batch WHERE name = ?",
              {name}, error))
      return false;
    if (q.next()) {
      made = ReadBatch(q);
      was = true;
      if (q.value(6).toString() == sha) return true;
      error = TStoreError::Of(TStoreError::TKind::Conflict,
                              "a batch named \"" + name + "\" is kept already with other rows");
      return false;
    }
    was = false;
    // The new row is read back by name, which gives its id the same way in both engines.
    if (!Exec(db,
              "INSERT INTO batch (name, columns, serial_column, content_sha256, row_count, "
              "created) VALUES (?, ?, ?, ?, ?, ?)",
              {name, Values(columns), serialColumn, sha, static_cast<int>(rows.size()),
               QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
              error) ||
        !Exec(db, q, QString("SELECT ") + kBatchColumns + " FROM batch WHERE name = ?", {name},
              error) ||
        !q.next())
      return false;
    made = ReadBatch(q);
    // Rows go in chunks of kRowsPerInsert. For example, 1000 rows make three statements of 400,
    // 400 and 200 rows, all in the one transaction.
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerInsert) {
      const std::size_t end = std::min(rows.size(), first + kRowsPerInsert);
      QString sql = "INSERT INTO batch_row (batch, row_index, serial, vals) VALUES ";
      QVariantList values;
      for (std::size_t i = first; i < end; ++i) {
        sql += i == first ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
        const auto& row = rows[i];
        // A negative serial column, or a row too short to have it, gives the row an empty serial.
        const std::string serial = serialColumn >= 0 && serialColumn < static_cast<int>(row.size())
                                       ? row[static_cast<std::size_t>(serialColumn)]
                                       : std::string();
        values << made.Id << static_cast<int>(i) << Db(serial) << Values(row);
      }
      if (!Exec(db, sql, values, error)) return false;
    }
    return true;
  });
  // batch and existed are written only on success.
  if (failed) return failed;
  if (batch) *batch = made;
  if (existed) *existed = was;
  return {};
}

TStoreError TStore::FindBatch(const QString& name, TBatch& batch, bool& found) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, QString("SELECT ") + kBatchColumns + " FROM batch WHERE name = ?", {name},
              error))
      return false;
    found = q.next();
    // When no batch has that name, found is false and batch is left untouched.
    if (found) batch = ReadBatch(q);
    return true;
  });
}

TStoreError TStore::BatchRows(qint64 batch, std::vector<TBatchRow>& rows) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    rows.clear();
    QSqlQuery q;
    if (!Exec(db, q,
              "SELECT row_index, serial, vals, state, holder, lease_until FROM batch_row "
              "WHERE batch = ? ORDER BY row_index",
              {batch}, error))
      return false;
    const qint64 now = Now();
    while (q.next()) {
      // The fields are row index, serial, values, state and holder, in the order of the SELECT.
      TBatchRow r{q.value(0).toInt(), Std(q.value(1)), ReadValues(q.value(2).toString()),
                  Std(q.value(3)), Std(q.value(4))};
      // A lease that ran out is a free row, whoever took it.
      if (r.State == "claimed" && q.value(5).toLongLong() < now) {
        // This is only what is shown: the database row stays claimed until Claim takes it over.
        r.State = "free";
        r.Holder.clear();
      }
      rows.push_back(std::move(r));
    }
    return true;
  });
}

TStoreError TStore::RowsLeft(qint64 batch, int& left) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, "SELECT row_count - rows_done FROM batch WHERE id = ?", {batch}, error))
      return false;
    // A batch that is not kept gives 0 rows left.
    left = q.next() ? q.value(0).toInt() : 0;
    return true;
  });
}

TStoreError TStore::UsedUp(qint64 batch, bool& usedUp) {
  return FDb.Read([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, "SELECT row_count, rows_done FROM batch WHERE id = ?", {batch}, error))
      return false;
    // A batch that is not kept, or one with no rows, is never used up.
    usedUp = q.next() && q.value(0).toInt() > 0 && q.value(1).toInt() >= q.value(0).toInt();
    return true;
  });
}

// Gives the unit a row, looking in this order. First, an ok result for this serial makes the claim
// Done with that row. Next comes a row the unit already holds, whatever station holds it. Then a
// claimed row whose lease ran out, then a free row; with a serial column, only rows with the
// unit's serial are taken. When none is found, NoRow is set.
TStoreError TStore::Claim(qint64 batch, const std::string& serial, const QString& station,
                          TBatchClaim& claim) {
  // On PostgreSQL the unit's own row is locked until the transaction ends. Other rows skip those
  // locked by a station claiming at the same moment, so two stations take two rows instead of
  // waiting for each other.
  const QString forUpdate = FDb.IsPostgres() ? " FOR UPDATE" : "";
  const QString skipLocked = FDb.IsPostgres() ? " FOR UPDATE SKIP LOCKED" : "";
  // The same number on every try: a claim run again finds the row it took.
  const QString resultUuid = NewUuid();
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    // The claim is rebuilt on each run of the callback, so it never keeps values from a run that
    // failed.
    claim = TBatchClaim();
    claim.Batch = batch;
    claim.Serial = serial;
    claim.Station = station;
    claim.ResultUuid = resultUuid;
    const qint64 now = Now();
    QSqlQuery q;
    if (!Exec(db, q,
              "SELECT row_index FROM unit_result WHERE batch = ? AND serial = ? AND ok = 1 "
              "ORDER BY id LIMIT 1",
              {batch, Db(serial)}, error))
      return false;
    // The unit already got a row successfully. It gets no new one.
    if (q.next()) {
      claim.Done = true;
      claim.DoneRow = q.value(0).toInt();
      return true;
    }
    if (!Exec(db, q, "SELECT row_count, serial_column FROM batch WHERE id = ?", {batch}, error))
      return false;
    if (!q.next()) {
      error = TStoreError::Of(TStoreError::TKind::Failed, "the batch is not kept (any more)");
      return false;
    }
    if (q.value(0).toInt() == 0) return true;  // the template alone
    // serial_column -1 means any row fits any unit. Otherwise a row fits only the unit named in
    // it; for a batch with serial column 2, unit "S7" takes only rows whose serial is "S7".
    const bool bySerial = q.value(1).toInt() >= 0;
    // The row the unit holds or may hold already.
    if (!Exec(db, q,
              "SELECT row_index, vals FROM batch_row WHERE batch = ? AND holder = ? AND "
              "state IN ('claimed', 'writing', 'kept') ORDER BY row_index LIMIT 1" +
                  forUpdate,
              {batch, Db(serial)}, error))
      return false;
    bool found = q.next();
    // Else a row whose claim ran out, then a free one.
    const QString serialMatch = bySerial ? " AND serial = ?" : "";
    QVariantList match{batch};
    if (bySerial) match << Db(serial);
    if (!found) {
      if (!Exec(db, q,
                "SELECT row_index, vals FROM batch_row WHERE batch = ? AND state = 'claimed' "
                "AND lease_until < ?" +
                    serialMatch + " ORDER BY row_index LIMIT 1" + skipLocked,
                QVariantList{batch, now} + (bySerial ? QVariantList{Db(serial)} : QVariantList{}),
                error))
        return false;
      found = q.next();
    }
    if (!found) {
      if (!Exec(db, q,
                "SELECT row_index, vals FROM batch_row WHERE batch = ? AND state = 'free'" +
                    serialMatch + " ORDER BY row_index LIMIT 1" + skipLocked,
                match, error))
        return false;
      found = q.next();
    }
    if (!found) {
      // Every row that fits is held by others or done.
      claim.NoRow = true;
      return true;
    }
    claim.Row = q.value(0).toInt();
    claim.Values = ReadValues(q.value(1).toString());
    // A row kept for the unit stays kept; a claim holds for one lease.
    return Exec(db,
                "UPDATE batch_row SET state = CASE WHEN state IN ('writing', 'kept') THEN state "
                "ELSE 'claimed' END, holder = ?, station = ?, lease_until = ? "
                "WHERE batch = ? AND row_index = ?",
                {Db(serial), station, now + LeaseMs, batch, claim.Row}, error);
  });
}

namespace {

// Whose the row is: the unit's once its write started, else the station's
// that claimed it.
constexpr const char* kHeld =
    "batch = ? AND row_index = ? AND holder = ? AND "
    "(state IN ('writing', 'kept') OR (state = 'claimed' AND station = ?))";

}  // namespace

TStoreError TStore::Renew(const TBatchClaim& claim, bool& held) {
  held = true;
  // A claim without a row, the template alone, has nothing to renew and is always held.
  if (claim.Row < 0) return {};
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q, QString("UPDATE batch_row SET lease_until = ? WHERE ") + kHeld,
              {Now() + LeaseMs, claim.Batch, claim.Row, Db(claim.Serial), claim.Station}, error))
      return false;
    // 0 rows means the row is no longer this unit's at this station, for example because its lease
    // ran out and another station took it.
    held = q.numRowsAffected() == 1;
    return true;
  });
}

// Once its write starts, a row is the unit's for good. lease_until 0 takes it out of expiry,
// because only claimed rows expire in Claim and BatchRows. A row already kept stays kept.
TStoreError TStore::StartWrite(const TBatchClaim& claim, bool& held) {
  held = true;
  if (claim.Row < 0) return {};
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q,
              QString("UPDATE batch_row SET state = CASE WHEN state = 'kept' THEN 'kept' ELSE "
                      "'writing' END, station = ?, lease_until = 0 WHERE ") +
                  kHeld,
              {claim.Station, claim.Batch, claim.Row, Db(claim.Serial), claim.Station}, error))
      return false;
    // held is false when the row is not this unit's or this station's any more. The caller then
    // has no row to write.
    held = q.numRowsAffected() == 1;
    return true;
  });
}

// Records the unit's result under the claim's ResultUuid, then moves its row. Ok marks the row
// done and counts it in rows_done. Uncertain marks it kept. Failed frees a row that was only
// claimed or being written.
TStoreError TStore::Finish(const TBatchClaim& claim, TUnitOutcome outcome, const TUnitResult& r) {
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    QSqlQuery q;
    if (!Exec(db, q,
              "INSERT INTO unit_result (uuid, batch, time, serial, device, version, template, "
              "row_index, sha256, result, ok, station) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT (uuid) DO NOTHING",
              {claim.ResultUuid, claim.Batch, Db(r.Time), Db(r.Serial), Db(r.Type), Db(r.Version),
               Db(r.Template), claim.Row, Db(r.Sha256), Db(r.Result),
               outcome == TUnitOutcome::Ok ? 1 : 0, claim.Station},
              error))
      return false;
    // Kept already: this is the same finish sent again.
    if (q.numRowsAffected() == 0 || claim.Row < 0) return true;
    const QVariantList where{claim.Batch, claim.Row, Db(claim.Serial)};
    switch (outcome) {
      case TUnitOutcome::Ok:
        if (!Exec(db, q,
                  "UPDATE batch_row SET state = 'done', lease_until = 0 WHERE batch = ? AND "
                  "row_index = ? AND holder = ? AND state <> 'done'",
                  where, error))
          return false;
        // A row that was done already is not counted twice in rows_done.
        return q.numRowsAffected() == 0 ||
               Exec(db, "UPDATE batch SET rows_done = rows_done + 1 WHERE id = ?", {claim.Batch},
                    error);
      case TUnitOutcome::Uncertain:
        return Exec(db,
                    "UPDATE batch_row SET state = 'kept', lease_until = 0 WHERE batch = ? AND "
                    "row_index = ? AND holder = ? AND state <> 'done'",
                    where, error);
      case TUnitOutcome::Failed:
        // Nothing of this try is in the unit; a row kept from an earlier
        // try stays kept.
        return Exec(db,
                    "UPDATE batch_row SET state = 'free', holder = '', station = '', "
                    "lease_until = 0 WHERE batch = ? AND row_index = ? AND holder = ? AND "
                    "state IN ('claimed', 'writing')",
                    where, error);
    }
    // Reached only for an outcome that none of the cases names. The result is then kept and no row
    // changes.
    return true;
  });
}

TStoreError TStore::Release(const TBatchClaim& claim) {
  // Only a claimed row of this unit at this station is freed. A row whose write started stays the
  // unit's.
  if (claim.Row < 0) return {};
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    return Exec(db,
                "UPDATE batch_row SET state = 'free', holder = '', station = '', lease_until = 0 "
                "WHERE batch = ? AND row_index = ? AND holder = ? AND station = ? AND "
                "state = 'claimed'",
                {claim.Batch, claim.Row, Db(claim.Serial), claim.Station}, error);
  });
}

QString TStore::ResultUuidOf(qint64 batch, const TUnitResult& r) {
  static const QUuid kNamespace("{0c3c5f1e-7d4b-4b8e-a1f6-3f1b2c9d7e55}");
  // Batch, row and each field, separated by newlines. Percent-encoding turns a newline inside a
  // field into %0A, so fields cannot run into each other. The station is not part of it, so the
  // same result from two places gets one uuid.
  QByteArray text = QByteArray::number(batch) + '\n' + QByteArray::number(r.Row);
  for (const std::string* field :
       {&r.Time, &r.Serial, &r.Type, &r.Version, &r.Template, &r.Sha256, &r.Result})
    text += '\n' + QByteArray::fromStdString(*field).toPercentEncoding();
  return QUuid::createUuidV5(kNamespace, text).toString(QUuid::WithoutBraces);
}

// Takes in results recorded elsewhere, pairing results and outcomes up to the shorter list. Each
// new result also marks its row: done for Ok, kept for Uncertain. This happens when the row is
// free or already this serial's, and never to a row that is done.
TStoreError TStore::ImportResults(qint64 batch, const std::vector<TUnitResult>& results,
                                  const std::vector<TUnitOutcome>& outcomes, int& added) {
  added = 0;
  return FDb.Transaction([&](QSqlDatabase& db, TStoreError& error) {
    added = 0;
    QSqlQuery q;
    if (!Exec(db, q, "SELECT row_count FROM batch WHERE id = ?", {batch}, error)) return false;
    const int rows = q.next() ? q.value(0).toInt() : 0;
    for (std::size_t i = 0; i < results.size() && i < outcomes.size(); ++i) {
      const TUnitResult& r = results[i];
      const TUnitOutcome outcome = outcomes[i];
      // A row index the batch does not have, or any index when the batch is not kept, stores the
      // result without touching a row.
      const int row = r.Row < rows ? r.Row : -1;
      if (!Exec(db, q,
                "INSERT INTO unit_result (uuid, batch, time, serial, device, version, template, "
                "row_index, sha256, result, ok, station) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?) ON CONFLICT (uuid) DO NOTHING",
                {ResultUuidOf(batch, r), batch, Db(r.Time), Db(r.Serial), Db(r.Type), Db(r.Version),
                 Db(r.Template), r.Row, Db(r.Sha256), Db(r.Result),
                 outcome == TUnitOutcome::Ok ? 1 : 0, r.Station.isNull() ? QString("") : r.Station},
                error))
        return false;
      // A uuid that is already kept means this result was imported before: its row was marked
      // then.
      if (q.numRowsAffected() == 0) continue;  // taken in before
      ++added;
      if (row < 0 || outcome == TUnitOutcome::Failed) continue;
      // The serial is both the new holder and the holder that may already hold the row.
      const QVariantList where{Db(r.Serial), batch, row, Db(r.Serial)};
      if (outcome == TUnitOutcome::Ok) {
        if (!Exec(db, q,
                  "UPDATE batch_row SET state = 'done', holder = ?, lease_until = 0 WHERE "
                  "batch = ? AND row_index = ? AND (state = 'free' OR holder = ?) AND "
                  "state <> 'done'",
                  where, error))
          return false;
        // rows_done grows only when a row really became done.
        if (q.numRowsAffected() > 0 &&
            !Exec(db, "UPDATE batch SET rows_done = rows_done + 1 WHERE id = ?", {batch}, error))
          return false;
      } else if (!Exec(db,
                       "UPDATE batch_row SET state = 'kept', holder = ?, lease_until = 0 WHERE "
                       "batch = ? AND row_index = ? AND (state = 'free' OR holder = ?) AND "
                       "state <> 'done'",
                       where, error)) {
        return false;
      }
    }
    return true;
  });
}

TStoreError TStore::ForEachResult(qint64 batch,
                                  const std::function<void(const TUnitResult&)>& line) {
  // Page by page: a record of any length costs one page of memory.
  qint64 after = 0;
  for (;;) {
    std::vector<std::pair<qint64, TUnitResult>> page;
    const TStoreError error = FDb.Read([&](QSqlDatabase& db, TStoreError& e) {
      page.clear();
      QSqlQuery q;
      if (!Exec(db, q,
                "SELECT id, time, serial, device, version, template, row_index, sha256, result, "
                "ok, station FROM unit_result WHERE batch = ? AND id > ? ORDER BY id LIMIT ?",
                {batch, after, kResultsPerPage}, e))
        return false;
      while (q.next())
        page.push_back({q.value(0).toLongLong(),
                        {Std(q.value(1)), Std(q.value(2)), Std(q.value(3)), Std(q.value(4)),
                         Std(q.value(5)), q.value(6).toInt(), Std(q.value(7)), Std(q.value(8)),
                         q.value(9).toInt() != 0, q.value(10).toString()}});
      return true;
    });
    if (error) return error;
    // line is called after the page's read has ended, so it never runs inside a database callback.
    // Lines already given stay given if a later page fails.
    for (const auto& [id, result] : page) line(result);
    // A short page is the last. A batch with exactly 1000 results costs one more read, which comes
    // back empty.
    if (static_cast<int>(page.size()) < kResultsPerPage) return {};
    after = page.back().first;
  }
}

QString DefaultStorePath() {
  // The window, vx8cli and the stations of this user share it.
  return ProgramDataFolder() + "/records.sqlite";
}

TDatabaseUrl DefaultStoreUrl() {
  // Only the path is set. The other fields keep their defaults, which name this PC's SQLite file.
  TDatabaseUrl url;
  url.Path = DefaultStorePath();
  return url;
}

QByteArray HistoryJsonLine(const TStoredEntry& entry) {
  // The journal's line only: the uuid, the origin and the configuration's hash are not in it.
  return FormatJournalLine(entry.Entry);
}
