#pragma once
// The records as a program keeps them: the journal's entries, each with the
// device's configuration, in this PC's SQLite file; or in a PostgreSQL
// database that several PCs share, with this PC's file holding what waits
// while that cannot be reached. The journal file of earlier versions is taken
// in once. Nothing here stops a device command: what goes wrong is said once,
// and an entry no database can keep goes into the journal file, which the
// next start takes in.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "journal/JournalModel.h"
#include "store/JournalStore.h"

class TRecords : public TJournalSink {
 public:
  // What a program is told of its records.
  enum class TNotice {
    Unreachable,   // the shared database cannot be reached: entries wait on this PC
    Unusable,      // the database named cannot be used here: this PC's file keeps the records
    Unkept,        // the records' database cannot keep entries: they go into the journal file
    ImportFailed,  // the journal file of earlier versions was not taken in (again at next start)
    Lost,          // the journal file cannot be written either: entries are lost
  };

  explicit TRecords(QString localPath = DefaultStorePath(),
                    QString journalFile = DefaultJournalPath());
  ~TRecords() override;
  TRecords(const TRecords&) = delete;
  TRecords& operator=(const TRecords&) = delete;

  // Set before Start: entries only wait on this PC, and the caller sends
  // them with Flush from a thread of its own (a window never waits for a
  // server). Otherwise each entry goes to the shared database at once.
  bool SendLater = false;

  // Where the records go: empty for this PC's file, else a database URL
  // (postgresql://..., or sqlite:PATH for another file). Opens this PC's
  // file, takes the journal file in, and sends what waits (unless
  // SendLater). Called again, the records go where the new URL says.
  void Start(const QString& database);

  // Every call may come from any thread; those below Start it (with no
  // shared database) when it was not.
  void Keep(const TJournalEntry& entry, const TConfiguration* configuration) override;
  // Sends what waits for the shared database: true when it was reached (or
  // none is named, or nothing can wait).
  bool Flush();
  // How many entries wait for the shared database.
  int Waiting();
  // A shared database is named, and this build can use it.
  bool HasShared();
  // The database the records go to, as it may be shown (never a password).
  QString Shown();
  // The History's entries: the shared database, or this PC's while that
  // cannot be reached (said once). Lives as long as this object.
  // wholeSerial: a serial filter matches whole serials only.
  TJournalSource& History(bool wholeSerial = false);
  // One entry by its number, where the History reads now.
  bool Entry(qint64 id, TJournalRow& row, bool& found, QString& error);

  // Each problem, once while it lasts: what, where (a database as it may
  // be shown, or a file), and the reason in English. May be called on any
  // thread that uses the records.
  std::function<void(TNotice notice, const QString& where, const QString& reason)> Said;
  // With SendLater: an entry waits to be sent (the sender may go now).
  std::function<void()> Queued;
  // A notice in English words, as vx8cli says it.
  static QString Words(TNotice notice, const QString& where, const QString& reason);

 private:
  class THistory;
  // Where the records go now. A new Start makes a new one; whoever holds the
  // old one ends its work there. No lock is held while a database is asked.
  struct TState {
    std::shared_ptr<TStore> Local, Shared;
    std::unique_ptr<TJournalStore> Journal;  // none: no database keeps entries
    QString Shown;
    QString Problem;  // why none does
  };
  std::shared_ptr<TState> Current();
  void StartLocked(const QString& database);
  bool FlushState(TState& state);
  void Say(TNotice notice, const QString& where, const QString& reason);
  // The shared database was found away (by a reader, a flush or a write):
  // said when toSay holds an error and it was not said since it was last
  // reached.
  void SayAway(const TState& state, const TStoreError& toSay, const QString& reason);

  const QString FLocalPath;
  TJournal FFallback;
  std::mutex FMutex;
  bool FStarted = false;
  std::shared_ptr<TState> FState;
  std::unique_ptr<THistory> FHistory, FWholeHistory;
  std::atomic<bool> FToldAway{false}, FToldUnkept{false};
};

// The database URL kept in the preferences ("Database" of
// "Software\VX8config"); empty for this PC's file.
QString PreferredDatabase();
bool KeepPreferredDatabase(const QString& url);
// The URL without any password in it (user:password@, ?password=): what
// may be kept and shown. Also for text that is no valid URL.
QString WithoutPassword(const QString& url);
