/*
 * Runs the device operations over the link. Each one clears the packets collected before and the
 * link's result key, makes one blocking link call, and keeps the packets the link delivers through
 * its callback in FDelivered. A failure becomes an exit status and a problem in words from the
 * link's result key. A 50 ms timer cancels a busy link once gInterrupted is set. After a read or
 * an upload, SettleLine waits until no byte has arrived for a while, using the arrival times that
 * LogBytes records.
 */
#include "cli/DeviceSession.h"

#include "model/ParameterMaps.h"

std::atomic<bool> gInterrupted{false};

namespace {

// Sets how long the line must stay quiet before SettleLine returns.
constexpr std::uint32_t kQuietMs = 250;  // more than the port's read interval
// Caps SettleLine, so a line that keeps talking holds it for at most 3000 ms.
constexpr std::uint32_t kSettleMaxMs = 3000;

// The link's result keys in words.
std::string Describe(const std::string& key) {
  // A key not listed here is returned unchanged. An empty key means no result was recognised.
  if (key == "ErrorNoResponse") return "the device did not answer";
  if (key == "ErrorWrongPassword") return "the device refused the access code";
  if (key == "ErrorCRC") return "the device received damaged data";
  if (key == "NoConnectionToObject") return "there is no connection to the device (the port went)";
  if (key == "Idle") return "the device broke off the connection";
  if (key == "VersionOK") return "the device already has this firmware version";
  if (key == "ResponseOK") return "the device answered OK where settings were expected";
  if (key == "DataReceived") return "the device sent settings where an answer was expected";
  if (key == "ErrorSettingsTooLarge") return "a group of settings is too long for one packet";
  if (key == "InvalidFirmwarePacketNumber") return "the firmware file holds too few packets";
  return key.empty() ? "the device's answer was not understood" : key;
}

}  // namespace

TDeviceSession::TDeviceSession(TSerialPort& port, TEventPump& pump, unsigned timeoutMs)
    : FPort(port),
      FPump(pump),
      FLink(
          &port, [this](const TPacket& p) { FDelivered.push_back(p); }, this, &pump) {
  FLink.AnswerTimeoutMs = timeoutMs;
  // A signal handler may only set a flag; the wait notices it here.
  FInterruptWatch.setInterval(50);
  QObject::connect(&FInterruptWatch, &QTimer::timeout, [this] {
    // The link is cancelled only while it is busy. A flag set between operations is left for the
    // next check of gInterrupted.
    if (gInterrupted && FLink.Busy()) FLink.Cancel();
  });
  FInterruptWatch.start();
}

TDeviceSession::~TDeviceSession() {
  Close();
}

bool TDeviceSession::Open(const QString& name, std::string& error) {
  FPort.SetPortName(name);
  if (!FPort.Open()) {
    error = FPort.ErrorString().toStdString();
    return false;
  }
  // ConnectionKind 1 marks the link as connected, and Close sets it back to 0. FAborted is reset
  // so an earlier abort does not affect the new connection.
  FLink.ConnectionKind = 1;
  FAborted = false;
  return true;  // opening cleared whatever an earlier client left on the line
}

void TDeviceSession::Close() {
  FPort.Close();
  FLink.ConnectionKind = 0;
}

void TDeviceSession::LogBytes(const std::string& title, const TByteArray&) {
  // Only received bytes move FLastByte, so the session's own writes never delay the quiet.
  if (title == "Received") FLastByte = FPump.Ticks();
}

void TDeviceSession::DeviceAborted() {
  FAborted = true;
  // Failed then reports ExitRefused, because FAborted is checked before the port's state.
  Close();
}

void TDeviceSession::SettleLine() {
  const std::uint32_t start = FPump.Ticks();
  // Starting from start makes even a silent line wait the full kQuietMs. A byte 100 ms in ends the
  // wait near 350 ms. The unsigned differences stay right if the tick counter wraps.
  FLastByte = start;
  while (!gInterrupted && static_cast<std::uint32_t>(FPump.Ticks() - FLastByte) < kQuietMs &&
         static_cast<std::uint32_t>(FPump.Ticks() - start) < kSettleMaxMs) {
    FPump.ProcessEvents();
    FPump.Sleep(5);
  }
}

TExitStatus TDeviceSession::Failed(const std::string& what) {
  const std::string key = FLink.ResultKey;
  // An interruption goes before every key, so Ctrl+C always gives ExitInterrupted.
  if (gInterrupted) {
    FProblem = what + ": interrupted";
    return ExitInterrupted;
  }
  FProblem = what + ": " + Describe(key);
  if (FAborted || key == "Idle") return ExitRefused;
  if (key == "NoConnectionToObject" || !FPort.IsOpen()) return ExitNoPort;
  if (key == "ErrorNoResponse") return ExitSilent;
  if (key == "ErrorWrongPassword") return ExitWrongCode;
  return ExitRefused;
}

TExitStatus TDeviceSession::Status(TDeviceStatus& status) {
  FDelivered.clear();
  FLink.ResultKey.clear();
  if (!FLink.GetStatus()) return Failed("status");
  // Codes "000", "001" and "002" fill the device, serial and version. A field whose code never
  // arrives keeps what the caller put in it.
  for (const TPacket& p : FDelivered) {
    for (const TPacketData& item : p.Data) {
      if (item.Code == "000") status.Device = item.Value;
      if (item.Code == "001") status.Serial = item.Value;
      if (item.Code == "002") status.Version = item.Value;
    }
  }
  // "Ver: 1." gives 1, "Ver: 2." gives 2, and any other version text gives 0.
  status.Generation = status.Version.find("Ver: 1.") != std::string::npos   ? 1
                      : status.Version.find("Ver: 2.") != std::string::npos ? 2
                                                                            : 0;
  return ExitOk;
}

TExitStatus TDeviceSession::Read(const std::string& code, bool restore, TPacketArray& transfer) {
  FDelivered.clear();
  FLink.ResultKey.clear();
  const bool ok = FLink.ReadSettings(code, restore);
  SettleLine();  // the closing acknowledgement is answered by nothing, or late
  if (!ok) return Failed(restore ? "restore" : "read");
  transfer = FDelivered;
  return ExitOk;
}

TExitStatus TDeviceSession::Write(const std::string& code, const TPacketArray& groups,
                                  std::vector<int>& landed, int& uncertain) {
  landed.clear();
  uncertain = 0;
  // At most four groups are sent; any beyond the fourth are ignored.
  for (std::size_t i = 0; i < groups.size() && i < 4; ++i) {
    if (groups[i].Data.empty()) continue;  // its number is skipped; the count stays 4
    const int number = static_cast<int>(i) + 1;
    FLink.ResultKey.clear();
    if (!FLink.WriteSettingsPacket(code, groups[i].Data, static_cast<std::uint8_t>(number), 4)) {
      // A garbled or missing answer, or one given up, leaves the outcome open;
      // a refusal, a damaged request or one never sent does not.
      const std::string& key = FLink.ResultKey;
      if (key.empty() || key == "ErrorNoResponse" || key == "NoConnectionToObject" ||
          (key == "Idle" && !FAborted))
        uncertain = number;
      return Failed("write of group " + std::string(1, kSettingsGroups[i]));
    }
    landed.push_back(number);  // each packet's "OK" ends its exchange: nothing comes late
  }
  return ExitOk;
}

TExitStatus TDeviceSession::Flash(const std::string& code, const TFirmware& firmware,
                                  TProgressIndicator* progress) {
  FLink.ResultKey.clear();
  const bool ok = FLink.UploadFirmware(code, firmware, progress);
  SettleLine();
  if (!ok) return Failed("firmware upload");
  // A success can still carry a key, such as "VersionOK", which is kept in words while the status
  // stays ExitOk.
  FProblem = FLink.ResultKey.empty() ? std::string() : Describe(FLink.ResultKey);
  return ExitOk;
}
