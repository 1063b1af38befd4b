#pragma once
// Keeps the journal of one device session: every read, restore, write and
// upload it ends goes in as an entry, whichever program drives it.

#include <map>
#include <string>

#include "journal/Journal.h"
#include "link/DeviceSession.h"

class TSessionJournal {
 public:
  // Takes the session's Finished hook; one set before is still called.
  TSessionJournal(TDeviceSession& session, TJournal& journal, std::string program);
  ~TSessionJournal();
  TSessionJournal(const TSessionJournal&) = delete;
  TSessionJournal& operator=(const TSessionJournal&) = delete;

  // What a write is called in the journal ("provision" on a station).
  std::string WriteOperation = "write";

 private:
  void Record(const TSessionEvent& event);
  void Remember(const TPacketDataArray& items);

  TDeviceSession& FSession;
  TJournal& FJournal;
  std::string FProgram;
  std::function<void(const TSessionEvent&)> FBefore;
  // What the device held as last read or written in this connection: a
  // write's old values.
  std::map<std::string, std::string> FDevice;
  std::string FDeviceSerial;
};
