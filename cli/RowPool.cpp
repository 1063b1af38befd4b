#include "cli/RowPool.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

#include "cli/CliSession.h"

namespace {

// Whether the rows are used up is asked of the database once a second at
// most: every waiting port looks, and another station may take the last row.
constexpr qint64 kUsedUpLookMs = 1000;
// A database reached this recently is not said to be away.
constexpr qint64 kFreshMs = 2000;

TUnitResult ResultOf(const TRecordLine& line, int row, TOutcome outcome) {
  TUnitResult r;
  r.Time = line.Time;
  r.Serial = line.Serial;
  r.Type = line.Type;
  r.Version = line.Version;
  r.Template = line.Template;
  r.Row = row;
  r.Sha256 = line.Sha256;
  r.Result = line.Result;
  r.Ok = outcome == TOutcome::Ok;
  return r;
}

}  // namespace

bool KeepsRow(const std::string& result) {
  return result.rfind("uncertain", 0) == 0 || result.rfind("incomplete", 0) == 0;
}

TRowPool::TRowPool(TStore* store, const TBatch& batch, QString record)
    : FStore(store), FBatch(batch), FRecord(std::move(record)) {
  if (!FStore) return;
  TDatabase& db = FStore->Database();
  // A database that goes away is waited for until Ctrl+C; the station says
  // so once, and goes on when it is back.
  db.RetryForMs = -1;
  db.Interrupted = [this] {
    std::lock_guard<std::mutex> guard(FMutex);
    return gInterrupted.load() || FClosing;
  };
  db.Waiting = [this](const QString& why) {
    std::unique_lock<std::mutex> guard(FMutex);
    // A worker whose try failed just before another's went through has no
    // news: the database was reached a moment ago.
    if (FWaitSaid || (FReached.isValid() && FReached.elapsed() < kFreshMs)) return;
    FWaitSaid = true;
    guard.unlock();
    if (Say)
      Say("waiting for the database " + FStore->Url().Shown().toStdString() + ": " +
              why.toStdString(),
          "database");
  };
  if (FBatch.Rows > 0) FRenewer = std::thread([this] { RenewLoop(); });
}

TRowPool::~TRowPool() {
  Close();
  if (!FStore) return;
  FStore->Database().Interrupted = nullptr;
  FStore->Database().Waiting = nullptr;
}

void TRowPool::Close() {
  {
    std::lock_guard<std::mutex> guard(FMutex);
    FClosing = true;
  }
  FWake.notify_all();
  if (FRenewer.joinable()) FRenewer.join();
}

void TRowPool::RenewLoop() {
  // A third of the lease: a renewal that waits a while still comes in time.
  const auto every = std::chrono::milliseconds(std::max<qint64>(FStore->LeaseMs / 3, 10));
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FClosing) {
    FWake.wait_for(lock, every, [this] { return FClosing; });
    if (FClosing) break;
    std::vector<TBatchClaim> held;
    for (const auto& [uuid, claim] : FHeld) held.push_back(claim);
    lock.unlock();
    for (const TBatchClaim& claim : held) {
      bool still = true;
      // A claim lost meanwhile is found out by its write's start.
      if (Done(FStore->Renew(claim, still)) && !still) {
        std::lock_guard<std::mutex> guard(FMutex);
        FHeld.erase(claim.ResultUuid);
      }
    }
    FStore->Database().CloseThreadConnection();
    lock.lock();
  }
}

void TRowPool::Stop(const std::string& why) {
  std::lock_guard<std::mutex> guard(FMutex);
  if (FFault.empty()) FFault = why;
}

bool TRowPool::Done(const TStoreError& error) {
  std::unique_lock<std::mutex> guard(FMutex);
  if (!error) {
    FReached.start();
    if (!std::exchange(FWaitSaid, false)) return true;
    guard.unlock();
    if (Say) Say("the database is back: going on", "database");
    return true;
  }
  const bool closing = FClosing;
  guard.unlock();
  // Ctrl+C ended a wait: the station ends anyway, with nothing claimed.
  if (!(error.Transient && (gInterrupted || closing)))
    Stop("the database " + FStore->Url().Shown().toStdString() + ": " + error.Text.toStdString());
  return false;
}

void TRowPool::Hold(const TClaim& claim) {
  if (claim.Row < 0) return;
  std::lock_guard<std::mutex> guard(FMutex);
  FHeld[claim.Held.ResultUuid] = claim.Held;
}

void TRowPool::Drop(const TClaim& claim) {
  std::lock_guard<std::mutex> guard(FMutex);
  FHeld.erase(claim.Held.ResultUuid);
}

bool TRowPool::Open(std::string& error) {
  if (!FStore || FRecord.isEmpty()) return true;
  std::vector<TRecordLine> lines;
  if (!LoadRecord(FRecord, lines, error)) return false;
  std::vector<TUnitResult> results;
  std::vector<TOutcome> outcomes;
  for (const TRecordLine& line : lines) {
    const TOutcome outcome = line.Result == "ok"     ? TOutcome::Ok
                             : KeepsRow(line.Result) ? TOutcome::Uncertain
                                                     : TOutcome::Failed;
    results.push_back(ResultOf(line, line.Row.empty() ? -1 : std::stoi(line.Row) - 1, outcome));
    outcomes.push_back(outcome);
  }
  int added = 0;
  if (!Done(FStore->ImportResults(FBatch.Id, results, outcomes, added))) {
    error = Fault();
    return false;
  }
  std::lock_guard<std::mutex> guard(FMutex);
  FUsedUpAt = -1;
  return true;
}

TClaim TRowPool::Claim(const std::string& serial, const QString& station) {
  TClaim claim;
  if (!Fault().empty()) {
    claim.Stopped = true;
    return claim;
  }
  if (!FStore) return claim;
  if (!Done(FStore->Claim(FBatch.Id, serial, station, claim.Held))) {
    claim.Stopped = true;
    return claim;
  }
  claim.Done = claim.Held.Done;
  claim.DoneRow = claim.Held.DoneRow;
  claim.NoRow = claim.Held.NoRow;
  claim.Row = claim.Held.Row;
  claim.Values = claim.Held.Values;
  Hold(claim);
  return claim;
}

bool TRowPool::StartWrite(const TClaim& claim) {
  if (!FStore || claim.Row < 0) return Fault().empty();
  bool held = false;
  const bool reached = Done(FStore->StartWrite(claim.Held, held));
  // No lease holds the row now.
  Drop(claim);
  return reached && held;
}

void TRowPool::Release(const TClaim& claim) {
  Drop(claim);
  if (FStore && claim.Row >= 0) Done(FStore->Release(claim.Held));
}

bool TRowPool::Finish(const TClaim& claim, TOutcome outcome, const TRecordLine& line) {
  Drop(claim);
  // The store is the truth every station goes by; the record is this
  // station's copy of its lines.
  if (FStore) {
    const TUnitResult result = ResultOf(line, claim.Row, outcome);
    TBatchClaim held = claim.Held;
    // The record's line and the store's are one: taken in again, it is the same.
    held.ResultUuid = TStore::ResultUuidOf(FBatch.Id, result);
    Done(FStore->Finish(held, outcome, result));
  }
  std::string error;
  if (!FRecord.isEmpty() && !AppendRecord(FRecord, line, error))
    Stop(error + "; the station stops");
  if (outcome == TOutcome::Ok && claim.Row >= 0) {
    std::lock_guard<std::mutex> guard(FMutex);
    FUsedUpAt = -1;  // perhaps the last row: look again
  }
  return Fault().empty();
}

bool TRowPool::UsedUp() {
  if (!FStore || FBatch.Rows == 0) return false;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  {
    std::lock_guard<std::mutex> guard(FMutex);
    if (FUsedUp || !FFault.empty() || (FUsedUpAt >= 0 && now - FUsedUpAt < kUsedUpLookMs))
      return FUsedUp;
  }
  bool usedUp = false;
  if (!Done(FStore->UsedUp(FBatch.Id, usedUp))) return false;
  std::lock_guard<std::mutex> guard(FMutex);
  FUsedUp = FUsedUp || usedUp;
  FUsedUpAt = now;
  return FUsedUp;
}

bool TRowPool::Over() {
  return UsedUp() || !Fault().empty();
}

std::string TRowPool::Fault() {
  std::lock_guard<std::mutex> guard(FMutex);
  return FFault;
}

int TRowPool::RowsLeft() {
  if (!FStore || FBatch.Rows == 0) return 0;
  int left = 0;
  return Done(FStore->RowsLeft(FBatch.Id, left)) ? left : 0;
}
