#pragma once
// The journal of device operations: what the window and vx8cli did with
// which device, so an installer can tell later which settings went into
// which device. It never holds the access code. The entries are kept in the
// records' database (store/); here are the entry, its JSON line (the journal
// file of earlier versions, and what `vx8cli history --json` prints), the
// sink the session's hook writes to, and the file the entries go to when the
// database cannot be used.

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One value a write changed; a secret one is named without its values.
// Without the old value the value was written, not known to have changed.
struct TJournalChange {
  std::string Code, Old, New;
  bool OldKnown = false;  // the device's value was read before the write
  bool Secret = false;    // only that it changed (or was written) is told
};

struct TJournalEntry {
  std::string Time;  // UTC, as "2026-12-12T20:46:39Z"
  std::string Program, Port, Device, Serial, Version;
  std::string Operation;  // "read", "write", "restore", "upload", "provision"
  bool Ok = false;
  std::string Result;  // the link's result key; empty on a plain success
  std::vector<TJournalChange> Changes;
  std::string Groups;  // the groups the device took, by their letters
  std::string Sha256;  // of the settings written, as a settings file of them
  std::string FirmwareFrom, FirmwareTo;
};

// A device's whole configuration: code -> value. The access code (012) is
// never part of it.
using TConfiguration = std::map<std::string, std::string>;

// Where the session's entries go.
class TJournalSink {
 public:
  virtual ~TJournalSink() = default;
  // Keeps the entry, with the device's configuration when one is known. A
  // sink that cannot keep it stops nothing: it says so itself.
  virtual void Keep(const TJournalEntry& entry, const TConfiguration* configuration) = 0;
};

// One line of the file, without its line break.
QByteArray FormatJournalLine(const TJournalEntry& entry);
// False when the line is no journal entry.
bool ParseJournalLine(const QByteArray& line, TJournalEntry& entry);

// The journal file of this user, in the programs' data folder: the one
// earlier versions wrote, imported into the records once.
QString DefaultJournalPath();

// The journal file. Earlier versions kept every entry there; now entries go
// there only while the records' database cannot be used, and come into it
// at the next start (a configuration is not kept in the file).
class TJournal : public TJournalSink {
 public:
  explicit TJournal(QString fileName = DefaultJournalPath()) : FFileName(std::move(fileName)) {}
  const QString& FileName() const { return FFileName; }
  void Keep(const TJournalEntry& entry, const TConfiguration*) override { Append(entry); }

  // Adds the entry on a line of its own. A journal that cannot be written
  // (also one that is no regular file) stops nothing: the first failure goes
  // to Unwritable, later ones are silent.
  bool Append(const TJournalEntry& entry);
  std::function<void(const QString& fileName, const QString& reason)> Unwritable;

 private:
  QString FFileName;
  bool FTold = false;
};

// The current time as the journal writes it.
std::string JournalNow();
