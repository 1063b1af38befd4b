/*
 * Turns journal entries into one compact JSON object per line and back, and appends such lines to
 * a file. Device texts are Latin-1 bytes, each mapped onto one character, so every byte value
 * survives the trip through JSON. Optional members are written only when they hold something, and
 * reading treats a missing member as empty. TJournal::Append makes the folder, appends the line
 * and reports only its first failure.
 */
#include "journal/Journal.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/AppendFile.h"
#include "platform/DataFolder.h"

namespace {

// The device's texts are bytes of Latin-1; JSON carries them as text.
QString Text(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string Bytes(const QJsonValue& v) {
  // A missing member, or one that is not a string, gives an empty string, since
  // QJsonValue::toString returns an empty string for those.
  return v.toString().toLatin1().toStdString();
}

}  // namespace

QByteArray FormatJournalLine(const TJournalEntry& e) {
  QJsonObject o{{"time", Text(e.Time)},           {"program", Text(e.Program)},
                {"port", Text(e.Port)},           {"device", Text(e.Device)},
                {"serial", Text(e.Serial)},       {"version", Text(e.Version)},
                {"operation", Text(e.Operation)}, {"ok", e.Ok},
                {"result", Text(e.Result)}};
  if (!e.Changes.empty()) {
    QJsonArray changes;
    for (const TJournalChange& c : e.Changes) {
      QJsonObject change{{"code", Text(c.Code)}};
      // "old" is null when nothing was read before; a secret's values are
      // never there, so its "old" is there only as that null.
      if (!c.OldKnown) change["old"] = QJsonValue();
      if (!c.Secret) {
        if (c.OldKnown) change["old"] = Text(c.Old);
        change["new"] = Text(c.New);
      }
      changes.append(change);
    }
    o["changes"] = changes;
  }
  if (!e.Groups.empty()) o["groups"] = Text(e.Groups);
  if (!e.Sha256.empty()) o["sha256"] = Text(e.Sha256);
  if (!e.FirmwareFrom.empty()) o["firmware_from"] = Text(e.FirmwareFrom);
  if (!e.FirmwareTo.empty()) o["firmware_to"] = Text(e.FirmwareTo);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool ParseJournalLine(const QByteArray& line, TJournalEntry& e) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  // Lines missing either member are refused; every other member is optional.
  if (!o.contains("operation") || !o.contains("time")) return false;
  // The entry is reset only after the checks above, so a refused line leaves it unchanged.
  e = {};
  e.Time = Bytes(o["time"]);
  e.Program = Bytes(o["program"]);
  e.Port = Bytes(o["port"]);
  e.Device = Bytes(o["device"]);
  e.Serial = Bytes(o["serial"]);
  e.Version = Bytes(o["version"]);
  e.Operation = Bytes(o["operation"]);
  e.Ok = o["ok"].toBool();
  e.Result = Bytes(o["result"]);
  for (const QJsonValue& v : o["changes"].toArray()) {
    const QJsonObject c = v.toObject();
    TJournalChange change;
    change.Code = Bytes(c["code"]);
    // {"code":"020"} reads as a secret that changed; {"code":"020","old":null} as a secret only
    // written; a change with "new" is never secret.
    change.Secret = !c.contains("new");
    // A secret without "old" changed (older journals name every one so).
    change.OldKnown = change.Secret ? !c.contains("old") : c["old"].isString();
    change.Old = Bytes(c["old"]);
    change.New = Bytes(c["new"]);
    e.Changes.push_back(change);
  }
  e.Groups = Bytes(o["groups"]);
  e.Sha256 = Bytes(o["sha256"]);
  e.FirmwareFrom = Bytes(o["firmware_from"]);
  e.FirmwareTo = Bytes(o["firmware_to"]);
  return true;
}

QString DefaultJournalPath() {
  return ProgramDataFolder() + "/journal.jsonl";
}

std::string JournalNow() {
  // The time is taken in UTC, so the ISO text ends in "Z", the form JournalModel's LocalTime reads
  // back.
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

bool TJournal::Append(const TJournalEntry& entry) {
  QString reason;
  const QString folder = QFileInfo(FFileName).absolutePath();
  bool ok = QDir().mkpath(folder);
  if (!ok) reason = "the folder " + folder + " cannot be made";
  // AppendLine runs only when the folder exists, and either step fills reason on failure.
  ok = ok && AppendLine(FFileName, FormatJournalLine(entry), reason);
  // FTold is never reset, so each TJournal reports to Unwritable at most once.
  if (!ok && !FTold) {
    FTold = true;
    if (Unwritable) Unwritable(FFileName, reason);
  }
  return ok;
}
