#pragma once
// The rows of the units table as every worker of a station, and every other
// station given the same table on this computer, see them: a row is claimed
// once, a failed unit gives it back, a row that may be in a unit stays with
// that unit. Other stations are seen through a lock file and a file of claims
// beside the table, and through the record. These files are the station's
// own (platform/OwnFile.h): one that is a link, another user's or unreadable
// stops the station with the reason, as does a record line it cannot read.

#include <QString>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/UnitsTable.h"

// What a unit got: its row verified, nothing of it, or (perhaps) part or all
// of it without proof; the row of the last stays with the unit.
enum class TOutcome { Ok, Failed, Uncertain };

// The record's results that keep a row for its unit.
bool KeepsRow(const std::string& result);

struct TClaim {
  bool Done = false;  // the unit is provisioned already, with DoneRow
  int DoneRow = -1;
  bool NoRow = false;    // a units table, but no row is left for the unit
  int Row = -1;          // the row claimed for it; -1 for the template alone
  bool Stopped = false;  // the station cannot go on (Fault says why): nothing claimed
};

class TRowPool {
 public:
  // units is null when the template alone is written.
  TRowPool(const TUnitsTable* units, const QString& unitsFile, QString record);
  ~TRowPool();
  // Reads the record (a run that was ended goes on where it stopped); false
  // with the reason.
  bool Open(std::string& error);
  TClaim Claim(const std::string& serial);
  // Where a unit's outcome is finished: its record line, the pool's account,
  // and its claim given up. False when the station stops (the record cannot
  // be appended to, the pool's files cannot be used).
  bool Finish(const std::string& serial, int row, TOutcome outcome, const TRecordLine& line);
  // Gives up a claim without an outcome (nothing was sent to the unit).
  void Release(int row);
  bool UsedUp();
  // The rows are used up, or the station cannot go on: every wait ends here.
  bool Over();
  // Why the station cannot go on; empty while it can.
  std::string Fault();
  int RowsLeft();
  int Rows() const { return FUnits ? static_cast<int>(FUnits->Rows.size()) : 0; }
  QString ClaimsFile() const { return FClaims; }

 private:
  struct TShared {
    int Row;
    std::string Serial;
    qint64 Pid;
    std::string State;  // "claimed", "ok", "kept", or "station" (one that runs)
  };
  // Under the lock: the record and the claims of every live station. False
  // (the station stopped) when they cannot be read.
  bool Refresh();
  bool ReadClaims(std::vector<TShared>& claims);
  bool WriteClaims(const std::vector<TShared>& claims);
  // The station cannot go on; the first reason is kept.
  void Stop(const std::string& why);
  void Remember(const std::string& serial, int row, TOutcome outcome);
  int RowFor(const std::string& serial, const std::set<int>& claimed) const;
  bool UsedUpNow() const;

  const TUnitsTable* FUnits;
  QString FRecord;
  QString FClaims;
  QString FLock;
  std::mutex FMutex;
  std::set<int> FUsed;
  std::map<int, std::string> FKept;  // row -> the serial of the unit that may hold it
  std::map<std::string, int> FDone;  // serial -> its row (-1: the template alone)
  std::set<int> FClaimed;            // by any live station, this one too
  std::vector<TShared> FOwn;         // this station's finished units
  std::set<int> FMine;               // rows this station has claimed
  std::string FFault;
};
