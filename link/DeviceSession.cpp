#include "link/DeviceSession.h"

#include <cmath>
#include <mutex>

namespace {

constexpr std::uint8_t kGroupCount = sizeof TDeviceSession::kGroupLetters;

// Turns the link's position reports into packets and time left.
class TTimedProgress : public TProgressIndicator {
 public:
  TTimedProgress(TEventPump& pump, const std::function<void(const TUploadProgress&)>& report)
      : FPump(pump), FReport(report) {}
  void SetRange(int, int maximum) override {
    FProgress = {0, maximum, -1};
    FStart = FPump.Ticks();
  }
  void SetPosition(int position) override {
    FProgress.Position = position;
    if (position > 0) {
      // The time left follows the pace of the packets so far.
      const double perPacket =
          static_cast<std::uint32_t>(FPump.Ticks() - FStart) / 1000.0 / position;
      FProgress.SecondsLeft = static_cast<int>(std::ceil(perPacket * (FProgress.Total - position)));
    }
    if (FReport) FReport(FProgress);
  }

 private:
  TEventPump& FPump;
  const std::function<void(const TUploadProgress&)>& FReport;
  TUploadProgress FProgress;
  std::uint32_t FStart = 0;
};

}  // namespace

int GenerationOf(const std::string& version) {
  if (version.find("Ver: 1.") != std::string::npos) return 1;
  if (version.find("Ver: 2.") != std::string::npos) return 2;
  return 0;
}

TDeviceSession::TDeviceSession(TSerialPort& port, TEventPump& pump, TPacketHandler handler,
                               TLinkOwner* owner)
    : FPort(port), FPump(pump), FHandler(std::move(handler)) {
  std::lock_guard<std::mutex> lock(CommunicationLock());
  FLink = std::make_unique<TDataCommunication>(
      &port,
      [this](const TPacket& packet) {
        if (FCollect) FCollect->push_back(packet);
        if (FHandler) FHandler(packet);
      },
      owner, &pump);
}

TDeviceSession::~TDeviceSession() {
  std::lock_guard<std::mutex> lock(CommunicationLock());
  FLink.reset();
}

bool TDeviceSession::End(const char* operation, bool ok, std::string detail,
                         const TPacketArray* packets, const std::vector<TPacketDataArray>* groups) {
  if (Finished)
    Finished({operation, ok, FLink->ResultKey, FIdentity, std::move(detail),
              FPort.PortName().toStdString(), packets, groups});
  return ok;
}

bool TDeviceSession::Connect() {
  FLink->ResultKey.clear();
  if (!FPort.IsOpen() && !FPort.Open()) {
    FLink->ResultKey = FPort.AccessDenied() ? "ErrorPortPermission" : "ErrorOpenComport";
    return End("connect", false);
  }
  FLink->ConnectionKind = 1;
  FIdentity = {};
  return End("connect", true);
}

void TDeviceSession::Disconnect() {
  FPort.Close();
  FLink->ConnectionKind = 0;
  End("disconnect", true);
}

void TDeviceSession::ConnectionLost() {
  FLink->ConnectionKind = 0;
}

bool TDeviceSession::Status(TDeviceIdentity& identity) {
  TPacketArray packets;
  FCollect = &packets;
  const bool ok = FLink->GetStatus();
  FCollect = nullptr;
  if (ok) {
    TDeviceIdentity found;
    for (const TPacket& p : packets) {
      for (const TPacketData& item : p.Data) {
        if (item.Code == "000") found.Device = item.Value;
        if (item.Code == "001") found.Serial = item.Value;
        if (item.Code == "002") found.Version = item.Value;
      }
    }
    found.Generation = GenerationOf(found.Version);
    FIdentity = found;
    identity = found;
  }
  return End("status", ok);
}

bool TDeviceSession::Read(const std::string& code, bool restore, TPacketArray* transfer) {
  TPacketArray packets;
  FCollect = &packets;
  const bool ok = FLink->ReadSettings(code, restore);
  FCollect = nullptr;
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
  result = {};
  if (!GroupsFit(groups)) {
    FLink->ResultKey = "ErrorSettingsTooLarge";
    return End("write", false, {}, nullptr, &groups);
  }
  bool ok = true;
  for (std::size_t i = 0; i < groups.size() && i < kGroupCount; ++i) {
    const TPacketDataArray& items = groups[i];
    if (items.empty()) continue;  // its number is skipped; the count stays 4
    FLink->ResultKey.clear();
    if (!FLink->WriteSettingsPacket(code, items, static_cast<std::uint8_t>(i + 1), kGroupCount)) {
      // A garbled or missing answer, or one given up, leaves the outcome
      // open; a refusal, a damaged request or one never sent does not.
      const std::string& key = FLink->ResultKey;
      if (key.empty() || key == "ErrorNoResponse" || key == "NoConnectionToObject" ||
          (key == "Idle" && FLink->IsConnected()) || FLink->LastOutcome == ReplyUndecodable)
        result.Uncertain = kGroupLetters[i];
      ok = false;
      break;
    }
    result.Landed.push_back(kGroupLetters[i]);
    for (const TPacketData& item : items)
      if (item.Code == kAccessCodeParameter) result.WrittenCode = item.Value;
  }
  return End("write", ok, std::string(result.Landed.begin(), result.Landed.end()), nullptr,
             &groups);
}

bool TDeviceSession::Upload(const std::string& code, const TFirmwareSource& firmware,
                            const std::function<void(const TUploadProgress&)>& progress) {
  TTimedProgress timed(FPump, progress);
  const bool ok = FLink->UploadFirmware(code, firmware, &timed);
  return End("upload", ok, firmware.Version());
}
