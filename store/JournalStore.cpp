#include "store/JournalStore.h"

namespace {

constexpr int kFlushPage = 200;

}  // namespace

TJournalStore::TJournalStore(std::shared_ptr<TStore> local, std::shared_ptr<TStore> shared)
    : FLocal(std::move(local)), FShared(std::move(shared)) {
  // A program that writes an entry does not wait for a server that is down.
  if (FShared) FShared->Database().RetryForMs = 0;
}

bool TJournalStore::MayTry() const {
  return !FDown || !FSinceTry.isValid() || FSinceTry.elapsed() >= RetryAfterMs;
}

void TJournalStore::Reached() {
  FDown = false;
  FTold = false;
}

TStoreError TJournalStore::Unreached(const TStoreError& error) {
  FDown = true;
  FSinceTry.start();
  if (FTold) return {};
  FTold = true;
  return TStoreError::Of(TStoreError::TKind::Unreachable,
                         error.Text + "; entries are kept on this PC and sent when it is back");
}

TStoreError TJournalStore::Append(const TJournalEntry& entry, const TConfiguration* configuration) {
  std::lock_guard<std::mutex> guard(FMutex);
  TStoredEntry stored;
  stored.Entry = entry;
  // Numbered once, here: the same entry is the same wherever it goes.
  TStore::Stamp(stored);
  if (!FShared) return FLocal->Append(stored, configuration);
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
    if (queued.empty()) return {};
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
  std::lock_guard<std::mutex> guard(FMutex);
  return FShared && !FDown ? *FShared : *FLocal;
}

TStoreError TJournalStore::ImportJournal(const QString& fileName, int& imported) {
  if (const TStoreError error = FLocal->ImportJournal(fileName, imported, FShared != nullptr);
      error)
    return error;
  return FShared ? Flush() : TStoreError();
}
