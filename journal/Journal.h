#pragma once
// The journal of device operations: one file per user that the window and
// vx8cli append to, one JSON object a line, so an installer can tell later
// which settings went into which device. It never holds the access code.

#include <QByteArray>
#include <QString>
#include <functional>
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

// One line of the file, without its line break.
QByteArray FormatJournalLine(const TJournalEntry& entry);
// False when the line is no journal entry.
bool ParseJournalLine(const QByteArray& line, TJournalEntry& entry);

// The journal of this user: one file for every program of the package.
QString DefaultJournalPath();

class TJournal {
 public:
  explicit TJournal(QString fileName = DefaultJournalPath()) : FFileName(std::move(fileName)) {}
  const QString& FileName() const { return FFileName; }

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
