#include "journal/SessionJournal.h"

#include "codec/Protocol.h"
#include "settings/Q_SettingsFile.h"

TSessionJournal::TSessionJournal(TDeviceSession& session, TJournalSink& journal,
                                 std::string program)
    : FSession(session),
      FJournal(journal),
      FProgram(std::move(program)),
      FBefore(std::move(session.Finished)) {
  FSession.Finished = [this](const TSessionEvent& event) {
    Record(event);
    if (FBefore) FBefore(event);
  };
}

TSessionJournal::~TSessionJournal() {
  FSession.Finished = std::move(FBefore);
}

void TSessionJournal::Remember(const TPacketDataArray& items) {
  for (const TPacketData& item : items) FDevice[item.Code] = item.Value;
}

void TSessionJournal::Record(const TSessionEvent& event) {
  const std::string& op = event.Operation;
  // Another device on the line: what was read from the last one is no
  // longer what the device holds.
  if (op == "connect" || op == "disconnect" || event.Identity.Serial != FDeviceSerial) {
    FDevice.clear();
    FDeviceSerial = event.Identity.Serial;
  }
  if (op != "read" && op != "restore" && op != "write" && op != "upload") return;

  TJournalEntry entry;
  entry.Time = JournalNow();
  entry.Program = FProgram;
  entry.Port = event.Port;
  entry.Device = event.Identity.Device;
  entry.Serial = event.Identity.Serial;
  entry.Version = event.Identity.Version;
  entry.Operation = op == "write" ? WriteOperation : op;
  entry.Ok = event.Ok;
  entry.Result = event.ResultKey;

  if ((op == "read" || op == "restore") && event.Ok && event.Packets) {
    FDevice.clear();
    for (const TPacket& packet : *event.Packets) Remember(packet.Data);
  }
  if (op == "write" && event.Groups) {
    const std::vector<TPacketDataArray>& groups = *event.Groups;
    entry.Groups = event.Detail;
    entry.Sha256 = SettingsSha256(groups);
    for (std::size_t i = 0; i < groups.size() && i < kSettingsGroupCount; ++i) {
      if (event.Detail.find(kSettingsGroups[i]) == std::string::npos) continue;
      for (const TPacketData& item : groups[i]) {
        const auto held = FDevice.find(item.Code);
        if (held != FDevice.end() && held->second == item.Value) continue;
        TJournalChange change;
        change.Code = item.Code;
        change.Secret = item.Code == kAccessCodeParameter;
        // Without a value read before, the write is known to have sent the
        // value, not to have changed it.
        change.OldKnown = held != FDevice.end();
        if (!change.Secret) {
          if (change.OldKnown) change.Old = held->second;
          change.New = item.Value;
        }
        entry.Changes.push_back(change);
      }
      Remember(groups[i]);
    }
  }
  if (op == "upload") {
    // The device's version before and the file's, also when the file was
    // refused or not taken: what the device runs after is the entry's version.
    entry.FirmwareFrom = event.VersionBefore.empty() ? event.Identity.Version : event.VersionBefore;
    const std::string file = ShownVersion(event.Detail);
    entry.FirmwareTo = file.empty() ? event.Detail : file;
  }
  // What the device holds now, after a read, a restore or a write it took
  // whole; never the access code.
  TConfiguration configuration;
  if (event.Ok && (op == "read" || op == "restore" || op == "write"))
    for (const auto& [code, value] : FDevice)
      if (code != kAccessCodeParameter) configuration[code] = value;
  FJournal.Keep(entry, configuration.empty() ? nullptr : &configuration);
}
