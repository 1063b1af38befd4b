// Units tables as batches in the records' database: imported for stations
// (on this PC or many), and their record written out again as CSV.
#include <QFileInfo>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/UnitsTable.h"
#include "platform/OwnFile.h"
#include "store/Store.h"

std::unique_ptr<TStore> RowStore(const TCliOptions& o, std::string& error) {
  // An explicit --database wins, else the preferred one; a blank name leaves the default URL.
  const QString named = (o.DatabaseGiven ? o.Database : PreferredDatabase()).trimmed();
  TDatabaseUrl url = DefaultStoreUrl();
  QString why;
  if (!named.isEmpty() && !ParseDatabaseUrl(named, url, why)) {
    error = "--database: " + why.toStdString();
    return nullptr;
  }
  // Checked before a store is made: a TStoreError that failed reads as true.
  if (const TStoreError unusable = TDatabase::Usable(url); unusable) {
    error = unusable.Text.toStdString();
    return nullptr;
  }
  auto store = std::make_unique<TStore>(url);
  // Only for the tests of a station that died: its claims run out sooner.
  bool ok = false;
  // Only a positive integer in the variable changes the lease; unset or not a number leaves ok
  // false.
  const qint64 lease = qEnvironmentVariableIntValue("VX8_STATION_LEASE_MS", &ok);
  if (ok && lease > 0) store->LeaseMs = lease;
  // Opened after the lease is set, so the lease is in place before the store opens.
  if (const TStoreError failed = store->Open(); failed) {
    error = failed.Text.toStdString();
    return nullptr;
  }
  return store;
}

bool ImportUnits(TStore& store, const QString& file, const QString& name, TBatch& batch,
                 bool& existed, int& status, std::string& error) {
  TUnitsTable units;
  bool unreadable = false;
  if (!LoadUnitsTable(file, units, error, unreadable)) {
    // An unreadable file and a table whose content is wrong get different exit codes.
    status = unreadable ? ExitFileUnreadable : ExitUsage;
    return false;
  }
  // A header alone is refused before the store is touched.
  if (units.Rows.empty()) {
    status = ExitUsage;
    error = "the units table has no rows";
    return false;
  }
  const TStoreError failed =
      store.ImportBatch(name, units.Columns, units.SerialColumn, units.Rows, &batch, &existed);
  if (!failed) return true;
  // Conflict: a batch of that name holds other rows, which is a usage error with a hint to rename;
  // any other store failure is ExitFileUnreadable.
  status = failed.Kind == TStoreError::TKind::Conflict ? ExitUsage : ExitFileUnreadable;
  error = failed.Text.toStdString();
  if (failed.Kind == TStoreError::TKind::Conflict)
    error += " (" + file.toStdString() +
             " differs from it): give the table another name with --batch NAME";
  return false;
}

QString BatchNameOf(const QString& unitsFile) {
  // The name without its folder: the same file name in two folders gives one batch name.
  return QFileInfo(unitsFile).fileName();
}

namespace {

int Import(const TCliOptions& o, TStore& store, const TOutput& out) {
  const QString name = o.Batch.isEmpty() ? BatchNameOf(o.File) : o.Batch;
  TBatch batch;
  bool existed = false;
  int status = ExitOk;
  std::string error;
  if (!ImportUnits(store, o.File, name, batch, existed, status, error))
    return out.Fail(status, error);
  // Importing a batch again changes nothing and reports its counts.
  const std::string text = existed ? "the batch \"" + name.toStdString() + "\" holds these " +
                                         std::to_string(batch.Rows) + " rows already (" +
                                         std::to_string(batch.RowsDone) + " done): nothing changed"
                                   : "imported " + std::to_string(batch.Rows) +
                                         " rows as the batch \"" + name.toStdString() + "\"";
  out.Result({{"text", QString::fromStdString(text)},
              {"batch", name},
              {"rows", batch.Rows},
              {"rows_done", batch.RowsDone},
              {"existed", existed}});
  return ExitOk;
}

int Export(const TCliOptions& o, TStore& store, const TOutput& out) {
  TBatch batch;
  bool found = false;
  if (const TStoreError failed = store.FindBatch(o.Batch, batch, found); failed)
    return out.Fail(ExitFileUnreadable, failed.Text.toStdString());
  // A name not in the store is a usage error that names the database.
  if (!found)
    return out.Fail(ExitUsage, "no batch is named \"" + o.Batch.toStdString() + "\" in " +
                                   store.Url().Shown().toStdString());
  std::vector<TRecordLine> lines;
  const TStoreError failed = store.ForEachResult(batch.Id, [&](const TUnitResult& r) {
    // Rows count from 0 in the store and from 1 in the record; a negative row (the template alone)
    // becomes an empty field.
    lines.push_back({r.Time, r.Serial, r.Type, r.Version, r.Template,
                     r.Row < 0 ? std::string() : std::to_string(r.Row + 1), r.Sha256, r.Result});
  });
  if (failed) return out.Fail(ExitFileUnreadable, failed.Text.toStdString());
  const QByteArray text = QByteArray::fromStdString(RecordText(lines));
  // Without --out the CSV goes to standard output and no result is reported.
  if (o.Out.isEmpty()) {
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return ExitOk;
  }
  QString why;
  if (!WriteOwnFile(o.Out, text, why))
    return out.Fail(ExitFileUnreadable, "the record " + o.Out.toStdString() +
                                            " cannot be written: " + why.toStdString());
  out.Result(
      {{"text",
        QString("wrote %1 lines of the batch \"%2\" to %3").arg(lines.size()).arg(o.Batch, o.Out)},
       {"batch", o.Batch},
       {"lines", static_cast<int>(lines.size())},
       {"out", o.Out}});
  return ExitOk;
}

}  // namespace

int RunUnits(const TCliOptions& o, const TOutput& out) {
  std::string error;
  const std::unique_ptr<TStore> store = RowStore(o, error);
  if (!store) return out.Fail(ExitFileUnreadable, error);
  // A units file given means import; without one the named batch is exported.
  return o.File.isEmpty() ? Export(o, *store, out) : Import(o, *store, out);
}
