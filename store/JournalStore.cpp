#include "store/JournalStore.h"

namespace {

constexpr int kFlushPage = 200;

}  // namespace

TJournalStore::TJournalStore(std::shared_ptr<TStore> local, std::shared_ptr<TStore> shared)
    : FLocal(std::move(local)), FShared(std::move(shared)) {
  // A program that writes an entry does not wait for a server that is down.
  if (FShared) FShared->Database().RetryForMs = 0;
}

bool TJournalStore::MayTry() {
  std::lock_guard<std::mutex> guard(FStateMutex);
  return !FDown || !FSinceTry.isValid() || FSinceTry.elapsed() >= RetryAfterMs;
}

void TJournalStore::Reached() {
  std::lock_guard<std::mutex> guard(FStateMutex);
  FDown = false;
  FTold = false;
}

TStoreError TJournalStore::Unreached(const TStoreError& error) {
  std::lock_guard<std::mutex> guard(FStateMutex);
  FDown = true;
  FSinceTry.start();
  if (FTold) return {};
  FTold = true;
  return TStoreError::Of(TStoreError::TKind::Unreachable, error.Text + kKeptOnThisPc);
}

TStoreError TJournalStore::Append(const TJournalEntry& entry, const TConfiguration* configuration) {
  TStoredEntry stored;
  stored.Entry = entry;
  // Numbered once, here: the same entry is the same wherever it goes.
  TStore::Stamp(stored);
  if (!FShared) return FLocal->Append(stored, configuration);
  // Outside the lock: a Flush that waits for the server does not hold it up.
  if (QueueFirst) return FLocal->QueueOutbox(stored, configuration);
  std::lock_guard<std::mutex> guard(FMutex);
  if (MayTry()) {
    // What waits goes first, so the shared journal keeps the order.
    TStoreError error = FlushLocked(nullptr);
    if (!error) error = FShared->Append(stored, configuration);
    if (!error) {
      Reached();
      return {};
    }
    const TStoreError said = Unreached(error);
    if (const TStoreError kept = FLocal->QueueOutbox(stored, configuration); kept)
      return TStoreError::Of(kept.Kind,
                             error.Text + "; nor can it be kept on this PC: " + kept.Text);
    return said;
  }
  if (const TStoreError kept = FLocal->QueueOutbox(stored, configuration); kept) return kept;
  return {};
}

TStoreError TJournalStore::FlushLocked(int* sent) {
  if (sent) *sent = 0;
  if (!FShared) return {};
  for (;;) {
    std::vector<TStore::TQueued> queued;
    if (const TStoreError error = FLocal->PeekOutbox(kFlushPage, queued); error) return error;
    // Nothing to send: a database found away is asked whether it is back.
    if (queued.empty()) return FDown ? FShared->Reach() : TStoreError();
    // Each keeps its number, so an entry sent before (a program that ended
    // between sending and forgetting it) is not kept twice.
    if (const TStoreError error = FShared->AppendQueued(queued); error) return error;
    QStringList uuids;
    for (const TStore::TQueued& q : queued) uuids << q.Uuid;
    if (const TStoreError error = FLocal->RemoveFromOutbox(uuids); error) return error;
    if (sent) *sent += static_cast<int>(queued.size());
  }
}

TStoreError TJournalStore::Flush(int* sent) {
  std::lock_guard<std::mutex> guard(FMutex);
  const TStoreError error = FlushLocked(sent);
  if (!FShared) return error;
  if (!error) {
    Reached();
    return {};
  }
  // Asked for, it is said each time (a timer that sends may leave it unsaid).
  Unreached(error);
  return error;
}

int TJournalStore::Waiting() {
  int count = 0;
  FLocal->OutboxCount(count);
  return count;
}

TStore& TJournalStore::Reading() {
  return FShared && !FDown ? *FShared : *FLocal;
}

TStoreError TJournalStore::ImportJournal(const QString& fileName, int& imported) {
  if (const TStoreError error = FLocal->ImportJournal(fileName, imported, FShared != nullptr);
      error)
    return error;
  // Imported, it waits; what cannot be sent now is an Unreachable error.
  return FShared && !QueueFirst ? Flush() : TStoreError();
}
