#include "cli/RowPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <memory>
#include <utility>

#include "platform/Process.h"

namespace {

// The lock is held for a file read and a line written; one held longer
// belongs to a station that hangs.
constexpr int kLockWaitMs = 30000;

class TFileLock {
 public:
  explicit TFileLock(const QString& path) {
    if (path.isEmpty()) return;
    FLock = std::make_unique<QLockFile>(path);
    FLock->tryLock(kLockWaitMs);
  }

 private:
  std::unique_ptr<QLockFile> FLock;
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
  // What this station finished stays while another runs; the last station
  // to end takes the file away, and the records carry on from there.
  std::vector<TShared> kept;
  bool othersRun = false;
  for (const TShared& c : ReadClaims()) {
    if (c.Pid == Self() && (c.State == "claimed" || c.State == "station")) continue;
    othersRun = othersRun || (c.State == "station" && ProcessAlive(c.Pid));
    kept.push_back(c);
  }
  WriteClaims(othersRun ? kept : std::vector<TShared>());
}

bool TRowPool::Open(std::string& error) {
  std::lock_guard<std::mutex> guard(FMutex);
  const TFileLock lock(FLock);
  std::vector<TRecordLine> recorded;
  if (!FRecord.isEmpty() && !LoadRecord(FRecord, recorded)) {
    error = "the record " + FRecord.toStdString() + " cannot be read";
    return false;
  }
  if (!FClaims.isEmpty()) {
    QFile claims(FClaims);
    if (!claims.open(QIODevice::ReadWrite | QIODevice::Append)) {
      error = "the file of claimed rows " + FClaims.toStdString() + " cannot be written";
      return false;
    }
    claims.close();
    // This station is running: its entry goes when it ends.
    std::vector<TShared> entries = ReadClaims();
    entries.push_back({-1, std::string(), Self(), "station"});
    WriteClaims(entries);
  }
  Refresh();
  return true;
}

std::vector<TRowPool::TShared> TRowPool::ReadClaims() const {
  std::vector<TShared> claims;
  QFile file(FClaims);
  if (FClaims.isEmpty() || !file.open(QIODevice::ReadOnly)) return claims;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QList<QByteArray> f = raw.trimmed().split(',');
    if (f.size() != 4) continue;
    bool rowOk = false, pidOk = false;
    const TShared c{f[0].toInt(&rowOk), QByteArray::fromPercentEncoding(f[1]).toStdString(),
                    f[2].toLongLong(&pidOk), f[3].toStdString()};
    if (rowOk && pidOk) claims.push_back(c);
  }
  return claims;
}

void TRowPool::WriteClaims(const std::vector<TShared>& claims) const {
  if (FClaims.isEmpty()) return;
  if (claims.empty()) {
    QFile::remove(FClaims);
    return;
  }
  QByteArray text;
  for (const TShared& c : claims)
    text += QByteArray::number(c.Row) + ',' +
            QByteArray::fromStdString(c.Serial).toPercentEncoding() + ',' +
            QByteArray::number(c.Pid) + ',' + QByteArray::fromStdString(c.State) + '\n';
  QFile file(FClaims);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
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

void TRowPool::Refresh() {
  // Built anew each time, in the order things happened: the record, then
  // what the stations running now finished.
  FUsed.clear();
  FKept.clear();
  FDone.clear();
  FClaimed.clear();
  std::vector<TRecordLine> recorded;
  if (!FRecord.isEmpty()) LoadRecord(FRecord, recorded);
  for (const TRecordLine& line : recorded) {
    bool ok = false;
    const int row = QString::fromStdString(line.Row).toInt(&ok) - 1;
    if (line.Row.empty() || (ok && row >= 0))
      Remember(line.Serial, line.Row.empty() ? -1 : row,
               line.Result == "ok"     ? TOutcome::Ok
               : KeepsRow(line.Result) ? TOutcome::Uncertain
                                       : TOutcome::Failed);
  }
  std::vector<TShared> live;
  for (const TShared& c : ReadClaims()) {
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
  if (!FClaims.isEmpty() && live.size() != ReadClaims().size()) WriteClaims(live);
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
  const TFileLock lock(FLock);
  Refresh();
  TClaim claim;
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
  FMine.insert(claim.Row);
  std::vector<TShared> claims = ReadClaims();
  claims.push_back({claim.Row, serial, Self(), "claimed"});
  WriteClaims(claims);
  return claim;
}

void TRowPool::Release(int row) {
  std::lock_guard<std::mutex> guard(FMutex);
  if (row < 0 || FClaims.isEmpty()) return;
  const TFileLock lock(FLock);
  std::vector<TShared> claims;
  for (const TShared& c : ReadClaims())
    if (!(c.Pid == Self() && c.Row == row && c.State == "claimed")) claims.push_back(c);
  WriteClaims(claims);
  FMine.erase(row);
}

bool TRowPool::Finish(const std::string& serial, int row, TOutcome outcome,
                      const TRecordLine& line) {
  std::lock_guard<std::mutex> guard(FMutex);
  const TFileLock lock(FLock);
  const bool recorded = FRecord.isEmpty() || AppendRecord(FRecord, line);
  std::vector<TShared> claims;
  for (const TShared& c : ReadClaims())
    if (!(c.Pid == Self() && c.Row == row && c.State == "claimed")) claims.push_back(c);
  if (outcome != TOutcome::Failed) {
    // The stations running now learn of it here, whatever record each keeps.
    const TShared finished{row, serial, Self(), outcome == TOutcome::Ok ? "ok" : "kept"};
    FOwn.push_back(finished);
    if (row >= 0) claims.push_back(finished);
  }
  WriteClaims(claims);
  FMine.erase(row);
  Remember(serial, row, outcome);
  return recorded;
}

bool TRowPool::UsedUpNow() const {
  return FUnits && FUsed.size() == FUnits->Rows.size();
}

bool TRowPool::UsedUp() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (UsedUpNow() || FLock.isEmpty()) return UsedUpNow();
  const TFileLock lock(FLock);
  Refresh();
  return UsedUpNow();
}

int TRowPool::RowsLeft() {
  std::lock_guard<std::mutex> guard(FMutex);
  return FUnits ? static_cast<int>(FUnits->Rows.size() - FUsed.size()) : 0;
}
