// The records' schema, step by step. A step is never changed once released:
// a change is a new step.
#include "store/Database.h"

namespace {

// The statements of both engines differ only in how a row gets its number.
QStringList Both(const QString& id, const QStringList& statements) {
  QStringList out;
  for (QString s : statements) out << s.replace("{ID}", id);
  return out;
}

TMigration First() {
  const QStringList statements = {
      // Device operations, as the journal kept them, with a number that stays
      // the same wherever the entry goes (uuid) and the PC that made it.
      "CREATE TABLE journal ("
      " id {ID},"
      " uuid TEXT NOT NULL UNIQUE,"
      " time TEXT NOT NULL,"
      " origin TEXT NOT NULL DEFAULT '',"
      " program TEXT NOT NULL DEFAULT '',"
      " port TEXT NOT NULL DEFAULT '',"
      " device TEXT NOT NULL DEFAULT '',"
      " serial TEXT NOT NULL DEFAULT '',"
      " version TEXT NOT NULL DEFAULT '',"
      " operation TEXT NOT NULL,"
      " ok INTEGER NOT NULL,"
      " result TEXT NOT NULL DEFAULT '',"
      " groups_taken TEXT NOT NULL DEFAULT '',"
      " changes TEXT NOT NULL DEFAULT '',"
      " sha256 TEXT NOT NULL DEFAULT '',"
      " firmware_from TEXT NOT NULL DEFAULT '',"
      " firmware_to TEXT NOT NULL DEFAULT '',"
      " configuration TEXT NOT NULL DEFAULT '')",
      "CREATE INDEX journal_by_time ON journal (time, id)",
      "CREATE INDEX journal_by_serial ON journal (serial, time, id)",
      // A device's whole configuration, kept once however many entries name it.
      "CREATE TABLE configuration (sha256 TEXT PRIMARY KEY, items TEXT NOT NULL)",
      // Units tables imported for stations, and their rows.
      "CREATE TABLE batch ("
      " id {ID},"
      " name TEXT NOT NULL UNIQUE,"
      " columns TEXT NOT NULL,"
      " serial_column INTEGER NOT NULL,"
      " content_sha256 TEXT NOT NULL,"
      " row_count INTEGER NOT NULL,"
      " rows_done INTEGER NOT NULL DEFAULT 0,"
      " created TEXT NOT NULL)",
      // state: free, claimed (for holder, by station, until lease_until),
      // writing (holder's: its write started), kept (holder's: not verified),
      // done (holder's, verified).
      "CREATE TABLE batch_row ("
      " batch BIGINT NOT NULL REFERENCES batch (id),"
      " row_index INTEGER NOT NULL,"
      " serial TEXT NOT NULL DEFAULT '',"
      " vals TEXT NOT NULL,"
      " state TEXT NOT NULL DEFAULT 'free',"
      " holder TEXT NOT NULL DEFAULT '',"
      " station TEXT NOT NULL DEFAULT '',"
      " lease_until BIGINT NOT NULL DEFAULT 0,"
      " PRIMARY KEY (batch, row_index))",
      "CREATE INDEX batch_row_by_state ON batch_row (batch, state, row_index)",
      "CREATE INDEX batch_row_by_holder ON batch_row (batch, holder)",
      "CREATE INDEX batch_row_by_serial ON batch_row (batch, serial, row_index)",
      // What each unit got: the lines of a station's record.
      "CREATE TABLE unit_result ("
      " id {ID},"
      " uuid TEXT NOT NULL UNIQUE,"
      " batch BIGINT NOT NULL REFERENCES batch (id),"
      " time TEXT NOT NULL,"
      " serial TEXT NOT NULL,"
      " device TEXT NOT NULL DEFAULT '',"
      " version TEXT NOT NULL DEFAULT '',"
      " template TEXT NOT NULL DEFAULT '',"
      " row_index INTEGER NOT NULL,"
      " sha256 TEXT NOT NULL DEFAULT '',"
      " result TEXT NOT NULL,"
      " ok INTEGER NOT NULL,"
      " station TEXT NOT NULL DEFAULT '')",
      "CREATE INDEX unit_result_by_serial ON unit_result (batch, serial, ok)",
      "CREATE INDEX unit_result_by_batch ON unit_result (batch, id)",
      // Entries kept on this PC while the shared database cannot be reached.
      "CREATE TABLE outbox ("
      " seq {ID},"
      " uuid TEXT NOT NULL UNIQUE,"
      " entry TEXT NOT NULL)",
  };
  return {1, Both("INTEGER PRIMARY KEY", statements), Both("BIGSERIAL PRIMARY KEY", statements)};
}

}  // namespace

const std::vector<TMigration>& StoreMigrations() {
  static const std::vector<TMigration> migrations = {First()};
  return migrations;
}
