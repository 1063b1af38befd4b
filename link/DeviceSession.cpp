/*
 * Carries every device operation over one link: each public call starts with Begin, which clears
 * the result key and sets the answer time-out, then runs one link call and reports through End, or
 * through the upload's own event, to Finished. While Status and Read run, FCollect points at a
 * local packet array, so the link's packet callback copies each packet there. Status stores the
 * identity that PlanUpload and Upload rely on. The version helpers turn version text into a
 * four-hex-digit key, and upload checks compare those keys. The lock from CommunicationLock is
 * held while the link is made and destroyed.
 */
#include "link/DeviceSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "link/Q_Common.h"

namespace {

// Turns the link's position reports into packets and time left.
class TTimedProgress : public TProgressIndicator {
 public:
  // Only a reference to the reporting function is kept, so that function must outlive the
  // indicator; in Upload both are locals that live until UploadFirmware returns.
  TTimedProgress(TEventPump& pump, const std::function<void(const TUploadProgress&)>& report)
      : FPump(pump), FReport(report) {}
  void SetRange(int, int maximum) override {
    // The minimum is ignored. SecondsLeft starts at -1 and stays there until a packet has gone,
    // and the clock starts now.
    FProgress = {0, maximum, -1};
    FStart = FPump.Ticks();
  }
  void SetPosition(int position) override {
    FProgress.Position = position;
    if (position > 0) {
      // The time left follows the pace of the packets so far.
      const double perPacket =
          static_cast<std::uint32_t>(FPump.Ticks() - FStart) / 1000.0 / position;
      // Rounded up, so 15.01 seconds is shown as 16.
      FProgress.SecondsLeft = static_cast<int>(std::ceil(perPacket * (FProgress.Total - position)));
    }
    // Also reported at position 0, with SecondsLeft still -1.
    if (FReport) FReport(FProgress);
  }

 private:
  TEventPump& FPump;
  const std::function<void(const TUploadProgress&)>& FReport;
  TUploadProgress FProgress;
  std::uint32_t FStart = 0;
};

// "Ver: 1.07", "1.07" or "0107" as four upper-case hex digits; empty when
// neither form. A device's text may go on after its number ("Ver: 2.05
// 2019-11-02"): the number ends at the first character that is neither a
// digit nor a dot.
std::string VersionKey(const std::string& version) {
  // Traced: "Ver: 2.05 2019-11-02" becomes "2.05" after the cut, then major "2" and minor "05",
  // and finally "0205"; "1.7" gives "0107"; "0107" with no dot is split two and two.
  std::string text = version;
  const std::size_t ver = text.find("Ver:");
  if (ver != std::string::npos) {
    text = text.substr(ver + 4);
    text.erase(0, text.find_first_not_of(' '));
    // When everything after "Ver:" is digits and dots, npos keeps it whole.
    text = text.substr(0, text.find_first_not_of("0123456789."));
  }
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  std::string major, minor;
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) {
    // With no dot, only exactly four characters are taken.
    if (text.size() != 4) return {};
    major = text.substr(0, 2);
    minor = text.substr(2);
  } else {
    major = text.substr(0, dot);
    minor = text.substr(dot + 1);
  }
  // Each side must have one or two characters, so "1.2.3" fails because its minor "2.3" is too
  // long; "1.2." passes here but its dot fails the hex check below.
  if (major.empty() || major.size() > 2 || minor.empty() || minor.size() > 2) return {};
  std::string key =
      std::string(2 - major.size(), '0') + major + std::string(2 - minor.size(), '0') + minor;
  for (char& c : key) {
    // Any non-hex character rejects the whole key; hex letters are kept in upper case ("02a6"
    // gives "02A6").
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

}  // namespace

std::string ShownVersion(const std::string& version) {
  const std::string key = VersionKey(version);
  if (key.empty()) return {};
  // Only one leading zero is dropped: "0206" gives "2.06", while "1207" gives "12.07".
  return (key[0] == '0' ? key.substr(1, 1) : key.substr(0, 2)) + "." + key.substr(2);
}

int FirmwareGeneration(const std::string& version) {
  const std::string key = VersionKey(version);
  // Based on the key, so "Ver: 2.06", "2.06" and "0206" all give 2; an unreadable version gives an
  // empty key and so 0.
  if (key.substr(0, 2) == "01") return 1;
  if (key.substr(0, 2) == "02") return 2;
  return 0;
}

// Worked numbers: if a packet, its zero byte and its answer came to 300 bytes, 100 packets would
// be 30000 bytes, or 300000 bits, and 31.25 s is rounded up to 32.
int UploadSecondsAt9600(int packets) {
  // Each packet goes with its zero byte and comes back as an "OK" with its
  // own; ten bits a byte on the line.
  TPacket ok;
  ok.PacketCount = ok.PacketNumber = 1;
  ok.Command = "OK";
  // The answer's length is the encoded "OK" packet plus the zero byte after it.
  const std::size_t answer = SharedPacketParser().Encode(ok, "").size() + 1;
  const double bytes = static_cast<double>(packets) * (kFirmwarePacketSize + 1 + answer);
  return static_cast<int>(std::ceil(bytes * 10 / 9600));
}

void CreateLinkObjects() {
  // Each accessor is called once only so that the objects exist early; their return values are not
  // used.
  CommunicationLock();
  SharedPacketParser();
}

// This needs the literal "Ver: " prefix, unlike FirmwareGeneration: "0206" or "2.06" gives 0 here.
// Status uses it, and PlanUpload classes any file as OtherGeneration for a device at 0.
int GenerationOf(const std::string& version) {
  if (version.find("Ver: 1.") != std::string::npos) return 1;
  if (version.find("Ver: 2.") != std::string::npos) return 2;
  return 0;
}

TDeviceSession::TDeviceSession(TSerialPort& port, TEventPump& pump, TPacketHandler handler,
                               TLinkOwner* owner)
    : FPort(port),
      FPump(pump),
      FHandler(std::move(handler)),
      FAnswerTimeoutMs(TDataCommunication::kDefaultAnswerTimeoutMs) {
  std::lock_guard<std::mutex> lock(CommunicationLock());
  FLink = std::make_unique<TDataCommunication>(
      &port,
      [this](const TPacket& packet) {
        // A packet is copied into the operation's array before the handler sees it.
        if (FCollect) FCollect->push_back(packet);
        if (FHandler) FHandler(packet);
      },
      owner, &pump);
}

TDeviceSession::~TDeviceSession() {
  std::lock_guard<std::mutex> lock(CommunicationLock());
  FLink.reset();
}

bool TDeviceSession::Connected() const {
  return FLink->IsConnected();
}

bool TDeviceSession::ReadIncomplete() const {
  return FLink->ReadIncomplete();
}

bool TDeviceSession::Busy() const {
  return FLink->Busy();
}

void TDeviceSession::Cancel() {
  FLink->Cancel();
}

bool TDeviceSession::LinkIdle() const {
  // Both checks are needed: the link may not be busy, yet its status may still not be Idle.
  return !FLink->Busy() && FLink->Status() == Idle;
}

void TDeviceSession::Begin() {
  FResultKey.clear();
  FLink->ClearResultKey();
  // Measured when the port opened: a device server's round trip.
  FLink->SetAnswerTimeoutMs(FAnswerTimeoutMs + FPort.ExtraAnswerWaitMs());
}

bool TDeviceSession::End(const char* operation, bool ok, std::string detail,
                         const TPacketArray* packets, const std::vector<TPacketDataArray>* groups) {
  // VersionBefore and VersionAfter stay empty here. Packets and groups point at the caller's data
  // and are valid only during the call.
  if (Finished)
    Finished({operation,
              ok,
              FResultKey,
              FIdentity,
              std::move(detail),
              FPort.PortName().toStdString(),
              packets,
              groups,
              {},
              {}});
  // Returns ok unchanged, so callers can end with return End(...).
  return ok;
}

bool TDeviceSession::Connect() {
  Begin();
  // A port that is already open goes straight to connected, with no attempt to open it.
  if (!FPort.IsOpen() && !FPort.Open()) {
    FResultKey = FPort.AccessDenied() ? "ErrorPortPermission" : "ErrorOpenComport";
    return End("connect", false);
  }
  FLink->SetConnected(true);
  // Clearing the identity makes a later Upload ask for the status first.
  FIdentity = {};
  return End("connect", true);
}

void TDeviceSession::Disconnect() {
  // Always recorded as a successful "disconnect"; the identity is kept.
  FPort.Close();
  FLink->SetConnected(false);
  End("disconnect", true);
}

void TDeviceSession::ConnectionLost() {
  // No event is sent and the identity is kept.
  FLink->SetConnected(false);
}

bool TDeviceSession::Status(TDeviceIdentity& identity) {
  Begin();
  TPacketArray packets;
  FCollect = &packets;
  // A failed status leaves FIdentity as it was before.
  const bool ok = FLink->GetStatus();
  FCollect = nullptr;
  FResultKey = FLink->ResultKey();
  if (ok) {
    TDeviceIdentity found;
    for (const TPacket& p : packets) {
      for (const TPacketData& item : p.Data) {
        // When a code appears more than once, its last value wins.
        if (item.Code == kDeviceTypeCode) found.Device = item.Value;
        if (item.Code == kSerialNumberCode) found.Serial = item.Value;
        if (item.Code == kVersionCode) found.Version = item.Value;
      }
    }
    found.Generation = GenerationOf(found.Version);
    FIdentity = found;
    identity = found;
  }
  return End("status", ok);
}

bool TDeviceSession::Read(const std::string& code, bool restore, TPacketArray* transfer) {
  Begin();
  TPacketArray packets;
  FCollect = &packets;
  // The progress callback is given to the link only for this transfer.
  FLink->TransferProgress = Progress;
  const bool ok = FLink->ReadSettings(code, restore);
  FLink->TransferProgress = nullptr;
  FCollect = nullptr;
  FResultKey = FLink->ResultKey();
  // Finished sees the packets while they are still in the local array; only after that are they
  // moved to transfer, and only on success.
  const bool ended = End(restore ? "restore" : "read", ok, {}, &packets);
  if (ok && transfer) *transfer = std::move(packets);
  return ended;
}

bool TDeviceSession::GroupsFit(const std::vector<TPacketDataArray>& groups) {
  for (const TPacketDataArray& items : groups)
    if (!TDataCommunication::FitsInOnePacket(items)) return false;
  return true;
}

bool TDeviceSession::Write(const std::string& code, const std::vector<TPacketDataArray>& groups,
                           TWriteResult& result) {
  Begin();
  result = {};
  // Groups past kSettingsGroupCount are not sent, although GroupsFit checks every group.
  const std::size_t asked = std::min<std::size_t>(groups.size(), kSettingsGroupCount);
  // Lists, by letter, the non-empty groups from the given index on.
  auto notWritten = [&](std::size_t from) {
    for (std::size_t i = from; i < asked; ++i)
      if (!groups[i].empty()) result.NotWritten.push_back(kSettingsGroups[i]);
  };
  if (!GroupsFit(groups)) {
    FResultKey = "ErrorSettingsTooLarge";
    notWritten(0);
    // Nothing has been sent, so every non-empty group is listed as NotWritten.
    return End("write", false, {}, nullptr, &groups);
  }
  bool ok = true;
  // The number of non-empty groups is the total given to Progress.
  const int sending = static_cast<int>(
      std::count_if(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(asked),
                    [](const TPacketDataArray& items) { return !items.empty(); }));
  if (Progress) Progress(0, sending);
  for (std::size_t i = 0; i < asked; ++i) {
    const TPacketDataArray& items = groups[i];
    if (items.empty()) continue;  // its number is skipped; the count stays 4
    FLink->ClearResultKey();
    // A group's packet number comes from its place in the list: with the first and third groups
    // empty, packets 2 and 4 of 4 are sent.
    if (!FLink->WriteSettingsPacket(code, items, static_cast<std::uint8_t>(i + 1),
                                    kSettingsGroupCount)) {
      // A garbled or missing answer, or one given up, leaves the outcome
      // open; a refusal, a damaged request or one never sent does not. So
      // does a cancel while the answer was on its way: the group had left.
      FResultKey = FLink->ResultKey();
      const std::string& key = FResultKey;
      const bool cancelledInFlight =
          key == "CommandCancelled" && FLink->LastOutcome() == AwaitReply;
      if (key.empty() || key == "ErrorNoResponse" || key == "NoConnectionToObject" ||
          (key == "Idle" && FLink->IsConnected()) || FLink->LastOutcome() == ReplyUndecodable ||
          cancelledInFlight)
        result.Uncertain = kSettingsGroups[i];
      if (cancelledInFlight) FResultKey = "WriteCancelledMayBeTaken";
      // An uncertain group is left out of NotWritten, while a refused one is in it. Traced: if the
      // first group lands and the second's answer is missing, Landed holds the first, Uncertain
      // the second, and NotWritten the third and fourth.
      notWritten(result.Uncertain ? i + 1 : i);
      ok = false;
      break;
    }
    result.Landed.push_back(kSettingsGroups[i]);
    for (const TPacketData& item : items)
      if (item.Code == kAccessCodeParameter) result.WrittenCode = item.Value;
    if (Progress) Progress(static_cast<int>(result.Landed.size()), sending);
  }
  // Detail holds the letters of the landed groups; TSessionJournal searches it to choose whose
  // changes it records.
  return End("write", ok, std::string(result.Landed.begin(), result.Landed.end()), nullptr,
             &groups);
}

TUploadPlan TDeviceSession::PlanUpload(const TFirmwareSource& firmware) const {
  TUploadPlan plan;
  plan.Before = ShownVersion(FIdentity.Version);
  plan.After = ShownVersion(firmware.Version());
  plan.DeviceGeneration = FIdentity.Generation;
  plan.FileGeneration = FirmwareGeneration(firmware.Version());
  // Keys always have four upper-case hex digits, so comparing them as strings is numeric order
  // ("0107" < "0206"). A file key that is empty has generation 0, so it always falls into
  // OtherGeneration.
  const std::string before = VersionKey(FIdentity.Version), after = VersionKey(firmware.Version());
  // A device whose generation is unknown cannot be told to be the same.
  if (plan.DeviceGeneration == 0 || plan.FileGeneration != plan.DeviceGeneration || before.empty())
    plan.Check = TUploadCheck::OtherGeneration;
  else if (after == before)
    plan.Check = TUploadCheck::Same;
  else if (after < before)
    plan.Check = TUploadCheck::Downgrade;
  else
    plan.Check = TUploadCheck::Upgrade;
  return plan;
}

bool TDeviceSession::Upload(const std::string& code, const TFirmwareSource& firmware,
                            const TUploadPermission& permission,
                            const std::function<void(const TUploadProgress&)>& progress,
                            TUploadResult& result) {
  Begin();
  result = {};
  // Built here rather than through End, because only this event carries VersionBefore and
  // VersionAfter.
  auto end = [&](bool ok) {
    if (Finished) {
      TSessionEvent event;
      event.Operation = "upload";
      event.Ok = ok;
      event.ResultKey = FResultKey;
      event.Identity = FIdentity;
      event.Detail = firmware.Version();
      event.Port = FPort.PortName().toStdString();
      event.VersionBefore = result.Before;
      event.VersionAfter = result.After;
      Finished(event);
    }
    return ok;
  };
  // Fails with no key, since Begin cleared it.
  if (!Connected()) return end(false);
  if (FIdentity.Version.empty()) {
    TDeviceIdentity identity;
    // This Status sends its own "status" event first; when it fails, its key is the upload's key.
    if (!Status(identity)) return end(false);
  }
  result.Plan = PlanUpload(firmware);
  // After starts equal to Before, so a refused or unchanged upload reports the same version.
  result.Before = result.After = result.Plan.Before;
  switch (result.Plan.Check) {
    case TUploadCheck::Same:
      // As the device would answer, without asking it.
      result.Unchanged = true;
      FResultKey = "VersionOK";
      return end(true);
    case TUploadCheck::Downgrade:
      if (!permission.Downgrade) {
        FResultKey = "FirmwareOlder";
        return end(false);
      }
      break;
    case TUploadCheck::OtherGeneration:
      if (!permission.GenerationChange) {
        FResultKey = "FirmwareOtherGeneration";
        return end(false);
      }
      break;
    case TUploadCheck::Upgrade:
      break;
  }
  // Cleared again because Status may have left a key.
  FResultKey.clear();
  FLink->ClearResultKey();
  int written = 0;
  const std::function<void(const TUploadProgress&)> counted = [&](const TUploadProgress& p) {
    // Remembers the last position, so Packets is right even when the upload fails.
    written = p.Position;
    if (progress) progress(p);
  };
  TTimedProgress counting(FPump, counted);
  const bool ok = FLink->UploadFirmware(code, firmware, &counting);
  FResultKey = FLink->ResultKey();
  result.Packets = written;
  if (!ok) return end(false);
  if (FResultKey == "VersionOK") {
    result.Unchanged = true;
    return end(true);
  }
  // The device runs the new firmware now: its status tells which. Written
  // but not taken (the old version still, another one, or none told) is no
  // update.
  const std::string key = FResultKey;
  TDeviceIdentity identity;
  // Updates FIdentity and sends a "status" event before the upload's own event.
  const bool told = Status(identity);
  result.After = told ? ShownVersion(identity.Version) : std::string();
  // Keys are compared, so a device showing "Ver: 2.06" matches a file version "0206".
  if (!told || VersionKey(identity.Version) != VersionKey(firmware.Version())) {
    FResultKey = "FirmwareNotTaken";
    return end(false);
  }
  FResultKey = key;
  return end(true);
}

bool TDeviceSession::Upload(const std::string& code, const TFirmwareSource& firmware,
                            const std::function<void(const TUploadProgress&)>& progress) {
  TUploadResult result;
  // Default permission, so neither a downgrade nor a generation change is allowed; the result is
  // thrown away.
  return Upload(code, firmware, {}, progress, result);
}
