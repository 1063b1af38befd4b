#include "cli/RowPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <memory>
#include <utility>

#include "platform/OwnFile.h"
#include "platform/Process.h"

namespace {

// The lock is held for a file read and a line written; one held longer
// belongs to a station that hangs.
constexpr int kLockWaitMs = 30000;

// The pool's lock, never taken through a link or from another user; Held()
// is false with the reason when it could not be taken.
class TFileLock {
 public:
  explicit TFileLock(const QString& path) {
    if (path.isEmpty()) return;
    const QString unfit = OwnFileProblem(path);
    if (!unfit.isEmpty()) {
      FProblem = "the lock " + path.toStdString() + " cannot be used: " + unfit.toStdString();
      return;
    }
    FLock = std::make_unique<QLockFile>(path);
    if (!FLock->tryLock(kLockWaitMs)) {
      FProblem = "the lock " + path.toStdString() +
                 (FLock->error() == QLockFile::LockFailedError
                      ? " is held by another program and was not given up within " +
                            std::to_string(kLockWaitMs / 1000) + " s"
                      : " cannot be made");
      FLock.reset();
      return;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  bool Held() const { return FProblem.empty(); }
  const std::string& Problem() const { return FProblem; }

 private:
  std::unique_ptr<QLockFile> FLock;
  std::string FProblem;
};

qint64 Self() {
  return QCoreApplication::applicationPid();
}

}  // namespace

bool KeepsRow(const std::string& result) {
  return result.rfind("uncertain", 0) == 0 || result.rfind("incomplete", 0) == 0;
}

TRowPool::TRowPool(const TUnitsTable* units, const QString& unitsFile, QString record)
    : FUnits(units), FRecord(std::move(record)) {
  if (FUnits) FClaims = unitsFile + ".claims";
  if (FUnits)
    FLock = FClaims + ".lock";
  else if (!FRecord.isEmpty())
    FLock = FRecord + ".lock";
}

TRowPool::~TRowPool() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (FClaims.isEmpty()) return;
  const TFileLock lock(FLock);
  std::vector<TShared> claims;
  if (!lock.Held() || !ReadClaims(claims)) return;  // a claim of a process that is gone is void
  // What this station finished stays while another runs; the last station
  // to end takes the file away, and the records carry on from there.
  std::vector<TShared> kept;
  bool othersRun = false;
  for (const TShared& c : claims) {
    if (c.Pid == Self() && (c.State == "claimed" || c.State == "station")) continue;
    othersRun = othersRun || (c.State == "station" && ProcessAlive(c.Pid));
    kept.push_back(c);
  }
  WriteClaims(othersRun ? kept : std::vector<TShared>());
}

void TRowPool::Stop(const std::string& why) {
  if (FFault.empty()) FFault = why;
}

bool TRowPool::Open(std::string& error) {
  std::lock_guard<std::mutex> guard(FMutex);
  const TFileLock lock(FLock);
  if (!lock.Held()) {
    error = lock.Problem();
    return false;
  }
  std::vector<TRecordLine> recorded;
  if (!FRecord.isEmpty() && !LoadRecord(FRecord, recorded, error)) return false;
  if (!FClaims.isEmpty()) {
    // This station is running: its entry goes when it ends.
    std::vector<TShared> entries;
    if (ReadClaims(entries)) {
      entries.push_back({-1, std::string(), Self(), "station"});
      WriteClaims(entries);
    }
  }
  if (Refresh() && FFault.empty()) return true;
  error = FFault;
  return false;
}

bool TRowPool::ReadClaims(std::vector<TShared>& claims) {
  claims.clear();
  QByteArray bytes;
  QString why;
  if (FClaims.isEmpty()) return true;
  if (!ReadOwnFile(FClaims, bytes, why)) {
    Stop("the file of claimed rows " + FClaims.toStdString() +
         " cannot be used: " + why.toStdString());
    return false;
  }
  for (const QByteArray& raw : bytes.split('\n')) {
    const QList<QByteArray> f = raw.trimmed().split(',');
    if (f.size() != 4) continue;
    bool rowOk = false, pidOk = false;
    const TShared c{f[0].toInt(&rowOk), QByteArray::fromPercentEncoding(f[1]).toStdString(),
                    f[2].toLongLong(&pidOk), f[3].toStdString()};
    if (rowOk && pidOk) claims.push_back(c);
  }
  return true;
}

bool TRowPool::WriteClaims(const std::vector<TShared>& claims) {
  if (FClaims.isEmpty()) return true;
  if (claims.empty()) {
    RemoveOwnFile(FClaims);
    return true;
  }
  QByteArray text;
  for (const TShared& c : claims)
    text += QByteArray::number(c.Row) + ',' +
            QByteArray::fromStdString(c.Serial).toPercentEncoding() + ',' +
            QByteArray::number(c.Pid) + ',' + QByteArray::fromStdString(c.State) + '\n';
  QString why;
  if (WriteOwnFile(FClaims, text, why)) return true;
  Stop("the file of claimed rows " + FClaims.toStdString() +
       " cannot be written: " + why.toStdString());
  return false;
}

void TRowPool::Remember(const std::string& serial, int row, TOutcome outcome) {
  if (outcome == TOutcome::Ok) {
    FDone[serial] = row;
    if (row >= 0) {
      FUsed.insert(row);
      FKept.erase(row);
    }
  } else if (outcome == TOutcome::Uncertain && row >= 0 && !FUsed.count(row)) {
    FKept[row] = serial;
  }
}

bool TRowPool::Refresh() {
  // Built anew each time, in the order things happened: the record, then
  // what the stations running now finished.
  std::vector<TRecordLine> recorded;
  std::vector<TShared> claims;
  std::string error;
  if (!FRecord.isEmpty() && !LoadRecord(FRecord, recorded, error)) Stop(error);
  if (!FFault.empty() || !ReadClaims(claims)) return false;
  FUsed.clear();
  FKept.clear();
  FDone.clear();
  FClaimed.clear();
  for (const TRecordLine& line : recorded)
    Remember(line.Serial, line.Row.empty() ? -1 : std::stoi(line.Row) - 1,
             line.Result == "ok"     ? TOutcome::Ok
             : KeepsRow(line.Result) ? TOutcome::Uncertain
                                     : TOutcome::Failed);
  std::vector<TShared> live;
  for (const TShared& c : claims) {
    // The claims of a station that was killed are void.
    const bool ofStation = c.State == "claimed" || c.State == "station";
    if (ofStation && c.Pid != Self() && !ProcessAlive(c.Pid)) continue;
    live.push_back(c);
    if (c.State == "station") continue;
    if (c.State == "claimed")
      FClaimed.insert(c.Row);
    else
      Remember(c.Serial, c.Row, c.State == "ok" ? TOutcome::Ok : TOutcome::Uncertain);
  }
  for (const TShared& c : FOwn)
    Remember(c.Serial, c.Row, c.State == "ok" ? TOutcome::Ok : TOutcome::Uncertain);
  return live.size() == claims.size() || WriteClaims(live);
}

int TRowPool::RowFor(const std::string& serial, const std::set<int>& claimed) const {
  if (!FUnits) return -1;
  for (const auto& [row, holder] : FKept)
    if (holder == serial && !FUsed.count(row) && !claimed.count(row)) return row;
  for (int i = 0; i < static_cast<int>(FUnits->Rows.size()); ++i) {
    if (FUsed.count(i) || FKept.count(i) || claimed.count(i)) continue;
    if (FUnits->SerialColumn < 0 ||
        FUnits->Rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(FUnits->SerialColumn)] ==
            serial)
      return i;
  }
  return -1;
}

TClaim TRowPool::Claim(const std::string& serial) {
  std::lock_guard<std::mutex> guard(FMutex);
  TClaim claim;
  const TFileLock lock(FLock);
  if (!lock.Held()) Stop(lock.Problem());
  if (!FFault.empty() || !Refresh()) {
    claim.Stopped = true;
    return claim;
  }
  const auto done = FDone.find(serial);
  if (done != FDone.end()) {
    claim.Done = true;
    claim.DoneRow = done->second;
    return claim;
  }
  if (!FUnits) return claim;
  claim.Row = RowFor(serial, FClaimed);
  if (claim.Row < 0) {
    claim.NoRow = true;
    return claim;
  }
  std::vector<TShared> claims;
  if (!ReadClaims(claims)) {
    claim = TClaim();
    claim.Stopped = true;
    return claim;
  }
  claims.push_back({claim.Row, serial, Self(), "claimed"});
  if (!WriteClaims(claims)) {
    claim = TClaim();
    claim.Stopped = true;
    return claim;
  }
  FMine.insert(claim.Row);
  return claim;
}

void TRowPool::Release(int row) {
  std::lock_guard<std::mutex> guard(FMutex);
  if (row < 0 || FClaims.isEmpty()) return;
  FMine.erase(row);
  const TFileLock lock(FLock);
  std::vector<TShared> claims, kept;
  if (!lock.Held() || !ReadClaims(claims)) return;
  for (const TShared& c : claims)
    if (!(c.Pid == Self() && c.Row == row && c.State == "claimed")) kept.push_back(c);
  WriteClaims(kept);
}

bool TRowPool::Finish(const std::string& serial, int row, TOutcome outcome,
                      const TRecordLine& line) {
  std::lock_guard<std::mutex> guard(FMutex);
  const TFileLock lock(FLock);
  // The unit's line matters most: it is appended even without the lock (in
  // one write, as a whole line), and the station stops after it.
  if (!lock.Held()) Stop(lock.Problem());
  std::string error;
  if (!FRecord.isEmpty() && !AppendRecord(FRecord, line, error))
    Stop(error + "; the station stops, so that no row goes into two units");
  if (outcome != TOutcome::Failed)
    FOwn.push_back({row, serial, Self(), outcome == TOutcome::Ok ? "ok" : "kept"});
  FMine.erase(row);
  Remember(serial, row, outcome);
  std::vector<TShared> claims, kept;
  if (lock.Held() && ReadClaims(claims)) {
    for (const TShared& c : claims)
      if (!(c.Pid == Self() && c.Row == row && c.State == "claimed")) kept.push_back(c);
    // The stations running now learn of it here, whatever record each keeps.
    if (outcome != TOutcome::Failed && row >= 0) kept.push_back(FOwn.back());
    WriteClaims(kept);
  }
  return FFault.empty();
}

bool TRowPool::UsedUpNow() const {
  return FUnits && FUsed.size() == FUnits->Rows.size();
}

bool TRowPool::UsedUp() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (UsedUpNow() || FLock.isEmpty() || !FFault.empty()) return UsedUpNow();
  const TFileLock lock(FLock);
  if (!lock.Held())
    Stop(lock.Problem());
  else
    Refresh();
  return UsedUpNow();
}

bool TRowPool::Over() {
  const bool usedUp = UsedUp();
  std::lock_guard<std::mutex> guard(FMutex);
  return usedUp || !FFault.empty();
}

std::string TRowPool::Fault() {
  std::lock_guard<std::mutex> guard(FMutex);
  return FFault;
}

int TRowPool::RowsLeft() {
  std::lock_guard<std::mutex> guard(FMutex);
  return FUnits ? static_cast<int>(FUnits->Rows.size() - FUsed.size()) : 0;
}
