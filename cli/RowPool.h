#pragma once
// The rows of a units table as every worker of a station, and every other
// station on this PC or another, see them: a batch in the records' database
// (store/Store.h). A row is claimed in a transaction, once; a failed unit
// gives it back; a row whose write started stays with its unit; a claim of a
// station that died before writing runs out after its lease. The claims of
// this station are renewed on a thread of their own, so a long step (a
// firmware upload) keeps its row. A database that goes away is waited for
// (said once); a record line that cannot be appended, or a database that
// refuses the work, stops the station with the reason.

#include <QElapsedTimer>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "cli/UnitsTable.h"
#include "store/Store.h"

// What a unit got: its row verified, nothing of it, or (perhaps) part or all
// of it without proof; the row of the last stays with the unit.
using TOutcome = TUnitOutcome;

// The record's results that keep a row for its unit.
bool KeepsRow(const std::string& result);

struct TClaim {
  bool Done = false;  // the unit is provisioned already, with DoneRow
  int DoneRow = -1;
  bool NoRow = false;               // a units table, but no row is left for the unit
  int Row = -1;                     // the row claimed for it; -1 for the template alone
  bool Stopped = false;             // the station cannot go on (Fault says why): nothing claimed
  std::vector<std::string> Values;  // the row's values, in the batch's columns
  TBatchClaim Held;                 // the store's claim
};

class TRowPool {
 public:
  // The batch's rows in the store; no store: the template alone, nothing
  // remembered. record: the station's CSV record (empty: none).
  TRowPool(TStore* store, const TBatch& batch, QString record);
  ~TRowPool();
  TRowPool(const TRowPool&) = delete;
  TRowPool& operator=(const TRowPool&) = delete;

  // Said once when the database went away, and once when it is back.
  std::function<void(const std::string& text, const std::string& event)> Say;

  // Takes in the station's record (a record of earlier versions was its
  // memory; lines the store has are not taken twice). False with the reason
  // when the record cannot be read.
  bool Open(std::string& error);
  TClaim Claim(const std::string& serial, const QString& station);
  // The first packet of the row goes out: from now on the row is the unit's
  // until it is verified. False when the claim was lost (write nothing) or
  // the station stops.
  bool StartWrite(const TClaim& claim);
  // Where a unit's outcome is finished: kept in the store, its record line
  // appended, and its claim ended. False when the station stops.
  bool Finish(const TClaim& claim, TOutcome outcome, const TRecordLine& line);
  // Gives up a claim without an outcome (nothing was sent to the unit).
  void Release(const TClaim& claim);
  bool UsedUp();
  // The rows are used up, or the station cannot go on: every wait ends here.
  bool Over();
  // Why the station cannot go on; empty while it can.
  std::string Fault();
  int RowsLeft();
  int Rows() const { return FBatch.Rows; }
  const TBatch& Batch() const { return FBatch; }
  // Stops the renewals (before the store is told to give up waiting).
  void Close();

 private:
  // A call to the store: false (the station stopped) when it failed for
  // good; said when it went through after a wait.
  bool Done(const TStoreError& error);
  void Stop(const std::string& why);
  void Hold(const TClaim& claim);
  void Drop(const TClaim& claim);
  void RenewLoop();

  TStore* FStore;
  const TBatch FBatch;
  const QString FRecord;
  std::mutex FMutex;
  std::string FFault;
  bool FWaitSaid = false;
  QElapsedTimer FReached;  // when the database last answered
  // Used up, as last asked, and when (a look a second at most).
  bool FUsedUp = false;
  qint64 FUsedUpAt = -1;
  // Claims to renew, by result number.
  std::map<QString, TBatchClaim> FHeld;
  std::condition_variable FWake;
  bool FClosing = false;
  std::thread FRenewer;
};
