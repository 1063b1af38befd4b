#pragma once
// Keeps the journal of one device session: every read, restore, write and
// upload it ends goes in as an entry, whichever program drives it; a
// successful read, restore or write with the device's whole configuration
// as far as the session knows it (never the access code).

#include <map>
#include <string>

#include "journal/Journal.h"
#include "link/DeviceSession.h"

class TSessionJournal {
 public:
  // Takes the session's Finished hook; one set before is still called.
  TSessionJournal(TDeviceSession& session, TJournalSink& journal, std::string program);
  ~TSessionJournal();
  TSessionJournal(const TSessionJournal&) = delete;
  TSessionJournal& operator=(const TSessionJournal&) = delete;

  // What a write is called in the journal ("provision" on a station).
  std::string WriteOperation = "write";

 private:
  void Record(const TSessionEvent& event);
  void Remember(const TPacketDataArray& items);

  TDeviceSession& FSession;
  TJournalSink& FJournal;
  std::string FProgram;
  std::function<void(const TSessionEvent&)> FBefore;
  // What the device held as last read or written in this connection: a
  // write's old values, and the configuration kept with an entry.
  std::map<std::string, std::string> FDevice;
  std::string FDeviceSerial;
};
