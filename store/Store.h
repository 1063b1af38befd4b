#pragma once
// The records of the window, vx8cli and the stations in one database: the
// journal of device operations with each device's configuration, the units
// tables (batches) a station hands out row by row, and what each unit got.
// Every call may be made from any thread; each thread has its connection.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "store/Database.h"

struct TStoredEntry {
  qint64 Id = 0;   // this database's number for it
  QString Uuid;    // the same in every database the entry reaches
  QString Origin;  // the PC that made it
  TJournalEntry Entry;
  QString ConfigurationSha256;  // empty when none was kept
};

// Which entries, newest first, one page at a time.
struct THistoryQuery {
  std::string Serial;     // empty for all
  bool Contains = false;  // any part of the serial, in any case (else the whole)
  int Limit = 256;
  // The page after the one that ended with this entry.
  std::string AfterTime;
  qint64 AfterId = 0;
  void After(const TStoredEntry& last) {
    AfterTime = last.Entry.Time;
    AfterId = last.Id;
  }
};

// A units table imported as a named batch.
struct TBatch {
  qint64 Id = 0;
  QString Name;
  std::vector<std::string> Columns;  // codes, and "serial" at most once
  int SerialColumn = -1;
  int Rows = 0;
  int RowsDone = 0;
};

// What a station is told for a unit: provisioned already, no row left, or
// the row to write (Row -1: the batch has no rows, the template alone).
struct TBatchClaim {
  bool Done = false;
  int DoneRow = -1;
  bool NoRow = false;
  int Row = -1;
  std::vector<std::string> Values;  // the row's values, in the batch's columns
  // Who holds it, and the number its result gets (so a result sent twice is
  // kept once).
  qint64 Batch = 0;
  std::string Serial;
  QString Station;
  QString ResultUuid;
};

enum class TUnitOutcome { Ok, Failed, Uncertain };

// One line of a station's record.
struct TUnitResult {
  std::string Time, Serial, Type, Version, Template;
  int Row = -1;
  std::string Sha256, Result;
  bool Ok = false;
  QString Station;
};

// One row as the batch holds it now.
struct TBatchRow {
  int Row = 0;
  std::string Serial;  // the row's own serial column, if any
  std::vector<std::string> Values;
  std::string State;   // free, claimed, writing, kept, done
  std::string Holder;  // the unit it is claimed for or belongs to
};

class TStore {
 public:
  explicit TStore(TDatabaseUrl url);
  TDatabase& Database() { return FDb; }
  const TDatabaseUrl& Url() const { return FDb.Url(); }
  // Opens and brings the schema up to date; every call does so as needed.
  TStoreError Open() { return FDb.Open(); }
  // Asks the database something, so a connection that went is found out.
  TStoreError Reach();

  // ---- the journal
  // Keeps an entry (with the device's configuration when given). An entry
  // whose Uuid is kept already is not kept again. Uuid and Origin are filled
  // in when empty.
  TStoreError Append(TStoredEntry& entry, const TConfiguration* configuration = nullptr);
  TStoreError History(const THistoryQuery& query, std::vector<TStoredEntry>& page);
  TStoreError Entry(qint64 id, TStoredEntry& entry, bool& found);
  TStoreError EntryByUuid(const QString& uuid, TStoredEntry& entry, bool& found);
  TStoreError Configuration(const QString& sha256, TConfiguration& configuration, bool& found);
  TStoreError EntryCount(qint64& count);

  // Imports a journal file once, entry for entry, and renames it beside
  // itself (FILE.imported). Run again after it broke off, it keeps nothing
  // twice. A missing file imports nothing. toOutbox: into the outbox.
  TStoreError ImportJournal(const QString& fileName, int& imported, bool toOutbox = false);

  // ---- the outbox: entries waiting for a shared database
  TStoreError QueueOutbox(const TStoredEntry& entry, const TConfiguration* configuration);
  TStoreError OutboxCount(int& count);
  struct TQueued {
    QString Uuid;
    TStoredEntry Entry;
    bool HasConfiguration = false;
    TConfiguration Configuration;
  };
  TStoreError PeekOutbox(int limit, std::vector<TQueued>& queued);
  TStoreError RemoveFromOutbox(const QStringList& uuids);
  // Keeps entries taken from another database's outbox, each once.
  TStoreError AppendQueued(const std::vector<TQueued>& queued);

  // ---- batches and their rows
  // Imports a units table as a batch. The same name and rows again is no
  // change; the same name with other rows is refused (Conflict).
  TStoreError ImportBatch(const QString& name, const std::vector<std::string>& columns,
                          int serialColumn, const std::vector<std::vector<std::string>>& rows,
                          TBatch* batch = nullptr, bool* existed = nullptr);
  TStoreError FindBatch(const QString& name, TBatch& batch, bool& found);
  TStoreError BatchRows(qint64 batch, std::vector<TBatchRow>& rows);
  TStoreError RowsLeft(qint64 batch, int& left);
  // True when the batch has rows and every one is done.
  TStoreError UsedUp(qint64 batch, bool& usedUp);

  // How long a claimed row stays with a station that writes nothing to it.
  static constexpr qint64 kDefaultLeaseMs = 120000;
  qint64 LeaseMs = kDefaultLeaseMs;
  // Milliseconds since 1970 (UTC); tests set their own.
  std::function<qint64()> Clock;

  // The row for a unit: the one kept for its serial first, else a free one
  // (one whose serial column names it, if the batch has that column).
  TStoreError Claim(qint64 batch, const std::string& serial, const QString& station,
                    TBatchClaim& claim);
  // The claim holds for another lease; false when it was lost meanwhile.
  TStoreError Renew(const TBatchClaim& claim, bool& held);
  // The first packet of the row goes out: from now on the row is the unit's
  // until it is verified. False when the claim was lost (write nothing).
  TStoreError StartWrite(const TBatchClaim& claim, bool& held);
  // The outcome: Ok (done), Failed (nothing was written: the row goes back,
  // unless it is kept for the unit from before), Uncertain (kept for the
  // unit). The result line is kept with it, once.
  TStoreError Finish(const TBatchClaim& claim, TUnitOutcome outcome, const TUnitResult& result);
  // Gives the row back without an outcome (nothing was sent).
  TStoreError Release(const TBatchClaim& claim);
  // The number a result line keeps in a batch, from what it says: the same
  // line finished again, or taken in again from a station's record, is kept
  // once.
  static QString ResultUuidOf(qint64 batch, const TUnitResult& result);
  // Takes in the lines of a station's record (of earlier versions, or of a
  // station that wrote it from this batch): each line once, an "ok" row
  // done for its unit, an unverified one (Uncertain) kept for it, where the
  // row is free or the unit's already.
  TStoreError ImportResults(qint64 batch, const std::vector<TUnitResult>& results,
                            const std::vector<TUnitOutcome>& outcomes, int& added);
  // The batch's record, oldest line first.
  TStoreError ForEachResult(qint64 batch, const std::function<void(const TUnitResult&)>& line);

  // Gives an entry its number and this PC as its origin, where it has none.
  static void Stamp(TStoredEntry& entry);
  // The name this PC goes by in the records.
  static QString ThisMachine();
  // A station's name: this PC, this process and a tag (a port).
  static QString StationName(const QString& tag);

 private:
  qint64 Now() const;
  TDatabase FDb;
};

// The database of this user on this PC: a SQLite file beside the journal.
QString DefaultStorePath();
TDatabaseUrl DefaultStoreUrl();

// The line `vx8cli history --json` prints for an entry: the journal's own.
QByteArray HistoryJsonLine(const TStoredEntry& entry);
