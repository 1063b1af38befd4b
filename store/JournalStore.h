#pragma once
// The journal as a program keeps it: in the database every PC shares when
// one is set, else in this PC's own. While the shared one cannot be reached,
// entries wait in this PC's outbox and are sent, each once, when it is back.

#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "store/Store.h"

// What the first Unreachable of Append adds to the reason.
inline constexpr char kKeptOnThisPc[] = "; entries are kept on this PC and sent when it is back";

class TJournalStore {
 public:
  // local: this PC's store (SQLite); shared: the database of all PCs, or none.
  explicit TJournalStore(std::shared_ptr<TStore> local, std::shared_ptr<TStore> shared = {});

  // Keeps the entry. With a shared database that cannot be reached, the
  // entry waits on this PC and the error (Unreachable) says so once: then
  // not again until the database was reached again. Any other error means
  // the entry could not be kept at all.
  TStoreError Append(const TJournalEntry& entry, const TConfiguration* configuration = nullptr);
  // Every entry waits on this PC first and goes when Flush sends it: a
  // window whose thread must not wait for a server sends from another.
  // Then Append touches only this PC's store and never waits for a Flush.
  bool QueueFirst = false;
  // Sends what waits, oldest first; sent gets how many went. Every failure
  // is given, the shared database away too.
  TStoreError Flush(int* sent = nullptr);
  // How many entries wait on this PC (for the status bar).
  int Waiting();
  // Where the history is read: the shared database, unless it was found
  // unreachable at the last try.
  TStore& Reading();
  bool HasShared() const { return FShared != nullptr; }
  // The shared database was found unreachable at the last try.
  bool Away() const { return FDown; }
  // The shared database failed a reader: it counts as away until a Flush
  // reaches it. Gives the error to say, once per time away (else none).
  TStoreError FoundAway(const TStoreError& error) { return Unreached(error); }
  TStore& Local() { return *FLocal; }
  // Imports the journal file of old (into the shared database through the
  // outbox when there is one) and renames it.
  TStoreError ImportJournal(const QString& fileName, int& imported);

  // After a failed try, entries go straight to the outbox for this long
  // (a server that does not answer costs its connect time-out only once).
  int RetryAfterMs = 30000;

 private:
  TStoreError FlushLocked(int* sent);
  bool MayTry();
  void Reached();
  TStoreError Unreached(const TStoreError& error);

  std::shared_ptr<TStore> FLocal, FShared;
  std::mutex FMutex;  // one Flush, or Append, at a time
  std::mutex FStateMutex;
  std::atomic<bool> FDown{false};
  bool FTold = false;
  QElapsedTimer FSinceTry;
};
