/*
 * Runs device commands for the command-line tool over one session: it opens the port by name, runs
 * status, read, write and firmware upload, and turns each failure into an exit status plus a
 * sentence in FProblem. After a read or an upload, late bytes may still arrive, so OweQuiet marks
 * the line. The next BeginCommand then waits until no byte has been received for a short while,
 * using the time of the last received byte, which LogBytes records. An interrupt arrives through
 * gInterrupted and gStopNotice: the listener set in the constructor cancels a busy session, and
 * every quiet wait ends early once the flag is set.
 */
#include "cli/CliSession.h"

#include <algorithm>

#include "platform/PortPath.h"

std::atomic<bool> gInterrupted{false};
TStopNotice gStopNotice;

namespace {

// How long the line must stay silent before a wait ends.
constexpr std::uint32_t kQuietMs = 250;  // more than the port's read interval
// The longest any quiet wait lasts, even if bytes keep coming.
constexpr std::uint32_t kSettleMaxMs = 3000;

// The link's result keys in words.
std::string Describe(const std::string& key) {
  // Any key not listed here is shown as it stands; an empty key becomes "not understood".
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
  if (key == "FirmwareOtherGeneration") return "the firmware is for the other generation";
  if (key == "FirmwareOlder") return "the firmware is older than the device's";
  if (key == "FirmwareNotTaken")
    return "the firmware was written, but the device does not report its version";
  if (key == "ErrorPacketOutOfTurn")
    return "the device answered, but only with packets out of turn, not the one awaited";
  if (key == "WriteCancelledMayBeTaken")
    return "cancelled after the group was sent; the device may have taken it";
  if (key == "CommandCancelled") return "cancelled";
  if (key == "ErrorAbort") return "the device broke off the operation";
  if (key == "ErrorNoSettingsReceived") return "the device's answer held no settings";
  if (key == "ErrorReceivingPackets") return "not all settings could be read";
  if (key == "ErrorSettingsPartlyApplied") return "not all settings could be taken";
  return key.empty() ? "the device's answer was not understood" : key;
}

std::string GenerationName(int generation) {
  // 2 gives "VX8 v2.x", and 0 gives "an unknown VX8".
  return generation ? "VX8 v" + std::to_string(generation) + ".x" : std::string("an unknown VX8");
}

std::string Quoted(const std::string& version) {
  return version.empty() ? std::string("an unknown version") : version;
}

}  // namespace

std::string DescribeResult(const std::string& key) {
  return Describe(key);
}

std::string FirmwareRefusal(const TUploadPlan& plan) {
  // A downgrade names both versions as they are. Any other check, which Flash reaches only for
  // FirmwareOtherGeneration, gives the generation sentence, with an empty version shown as "an
  // unknown version".
  if (plan.Check == TUploadCheck::Downgrade)
    return "the firmware " + plan.After + " is older than the device's " + plan.Before +
           "; nothing was written (--allow-downgrade writes it)";
  return "the firmware " + Quoted(plan.After) + " is for " + GenerationName(plan.FileGeneration) +
         ", the device is " + GenerationName(plan.DeviceGeneration) + " with " +
         Quoted(plan.Before) + "; nothing was written (--allow-generation-change writes it)";
}

TCliSession::TCliSession(TSerialPort& port, TEventPump& pump, unsigned timeoutMs)
    : FPort(port), FPump(pump), FSession(port, pump, nullptr, this) {
  SetTimeout(timeoutMs);
  // A signal handler may only set a flag and raise the notice; the wait
  // wakes for it here, also one that begins after it.
  FInterruptWatch = gStopNotice.Listen([this] {
    if (gInterrupted && FSession.Busy()) FSession.Cancel();
  });
}

TCliSession::~TCliSession() {
  Close();
}

bool TCliSession::Open(const QString& name, std::string& error) {
  FPort.SetPortName(TypedPortName(name));
  if (!FSession.Connect()) {
    // The path tried: "S1" may have meant ./S1 rather than /dev/S1.
    error =
        SerialPortPath(FPort.PortName()).toStdString() + ": " + FPort.ErrorString().toStdString();
    return false;
  }
  FAborted = false;
  // A fresh open starts without a pending abort or a pending quiet wait from an earlier session.
  FQuietOwed = false;  // opening cleared whatever an earlier client left on the line
  return true;
}

void TCliSession::Close() {
  // Disconnects when either the port is open or the session still counts itself connected, so a
  // half-open state is closed too.
  if (FPort.IsOpen() || FSession.Connected()) FSession.Disconnect();
}

void TCliSession::LogBytes(const std::string& title, const TByteArray&) {
  // Called with each logged exchange; only bytes received move the time of the last byte.
  if (title == "Received") FLastByte = FPump.Ticks();
}

void TCliSession::DeviceAborted() {
  FAborted = true;
  Close();
}

void TCliSession::SettleLine() {
  // Counts from now, so the line must be silent for kQuietMs after this call.
  WaitForQuiet(FPump.Ticks());
}

void TCliSession::BeginCommand() {
  // Waits only when the previous command owed quiet, counting from its last received byte.
  if (FQuietOwed) WaitForQuiet(FLastByte);
  FQuietOwed = false;
}

void TCliSession::OweQuiet() {
  FQuietOwed = true;
  // Counts from the command's end, so the next command waits even if no late byte ever comes.
  FLastByte = FPump.Ticks();
}

void TCliSession::WaitForQuiet(std::uint32_t from) {
  const std::uint32_t start = FPump.Ticks();
  // Set before pumping events, so a byte that LogBytes records during the pump moves the starting
  // point forward.
  FLastByte = from;
  // Bytes that came while nobody listened are taken first.
  FPump.ProcessEvents();
  // A late answer over the network comes later by the network's round trip.
  const std::uint32_t quiet = kQuietMs + FPort.ExtraAnswerWaitMs();
  // Unsigned differences survive the tick counter wrapping. With a silent line the wait ends 250
  // ms (plus any network delay) after the last byte; with a byte every 100 ms it ends at the 3000
  // ms cap.
  while (!gInterrupted && static_cast<std::uint32_t>(FPump.Ticks() - FLastByte) < quiet &&
         static_cast<std::uint32_t>(FPump.Ticks() - start) < kSettleMaxMs) {
    FPump.Sleep(5);
    FPump.ProcessEvents();
  }
}

TExitStatus TCliSession::Failed(const std::string& what) {
  const std::string key = FSession.ResultKey();
  // An interrupt is reported as such, whatever result key the cancel left behind.
  if (gInterrupted) {
    FProblem = what + ": interrupted";
    return ExitInterrupted;
  }
  FProblem = what + ": " + Describe(key);
  // A port that went says why (a server that closed the connection).
  if (key == "NoConnectionToObject" && !FPort.IsOpen() && !FPort.ErrorString().isEmpty())
    FProblem += ": " + FPort.ErrorString().toStdString();
  // Checked before the port: DeviceAborted closes the port, which would otherwise read as
  // ExitNoPort.
  if (FAborted || key == "Idle") return ExitRefused;
  if (key == "NoConnectionToObject" || !FPort.IsOpen()) return ExitNoPort;
  if (key == "ErrorNoResponse") return ExitSilent;
  if (key == "ErrorWrongPassword") return ExitWrongCode;
  return ExitRefused;
}

TExitStatus TCliSession::Status(TDeviceStatus& status) {
  BeginCommand();
  if (!FSession.Status(status)) return Failed("status");
  return ExitOk;
}

TExitStatus TCliSession::Read(const std::string& code, bool restore, TPacketArray& transfer) {
  BeginCommand();
  const bool ok = FSession.Read(code, restore, &transfer);
  OweQuiet();  // the closing acknowledgement is answered by nothing, or late
  if (!ok) return Failed(restore ? "restore" : "read");
  return ExitOk;
}

TExitStatus TCliSession::Write(const std::string& code, const TPacketArray& groups,
                               std::vector<int>& landed, int& uncertain) {
  BeginCommand();
  landed.clear();
  uncertain = 0;
  // Interrupted before anything of the write left: nothing was written.
  if (gInterrupted) return Failed("write");
  std::vector<TPacketDataArray> items;
  // Groups past kSettingsGroupCount are not sent.
  for (std::size_t i = 0; i < groups.size() && i < kSettingsGroupCount; ++i)
    items.push_back(groups[i].Data);
  TWriteResult result;
  // Each packet's "OK" ends its exchange: nothing comes late.
  const bool ok = FSession.Write(code, items, result);
  const std::string letters(std::begin(kSettingsGroups), std::end(kSettingsGroups));
  // Landed letters become 1-based group numbers by their position in kSettingsGroups: the second
  // letter gives 2.
  for (char letter : result.Landed) landed.push_back(static_cast<int>(letters.find(letter)) + 1);
  if (result.Uncertain) uncertain = static_cast<int>(letters.find(result.Uncertain)) + 1;
  if (ok) return ExitOk;
  // The group that broke the write: the first one sent that did not land.
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Empty groups were not sent and cannot be the one that broke the write. If every sent group
    // landed, the plain "write" failure below is reported.
    if (items[i].empty()) continue;
    if (std::find(result.Landed.begin(), result.Landed.end(), letters[i]) == result.Landed.end())
      return Failed("write of group " + std::string(1, letters[i]));
  }
  return Failed("write");
}

TExitStatus TCliSession::Flash(const std::string& code, const TFirmware& firmware,
                               const TUploadPermission& permission,
                               const std::function<void(const TUploadProgress&)>& progress,
                               TUploadResult& result) {
  BeginCommand();
  const bool ok = FSession.Upload(code, firmware, permission, progress, result);
  OweQuiet();
  // A refusal before anything was written gets its own sentence and ExitRefused rather than the
  // generic failure.
  if (!ok && !gInterrupted &&
      (FSession.ResultKey() == "FirmwareOtherGeneration" ||
       FSession.ResultKey() == "FirmwareOlder")) {
    FProblem = FirmwareRefusal(result.Plan);
    return ExitRefused;
  }
  // The upload finished, but the version the device reports differs from the file's, so this
  // counts as a mismatch.
  if (!ok && !gInterrupted && FSession.ResultKey() == "FirmwareNotTaken") {
    FProblem = "the firmware was written, but the device reports " +
               (result.After.empty() ? std::string("no version") : result.After) + ", not " +
               result.Plan.After;
    return ExitMismatch;
  }
  if (!ok) return Failed("firmware upload");
  // A success may still carry a key, such as VersionOK. It is kept in FProblem as a note while the
  // status stays ExitOk.
  FProblem = FSession.ResultKey().empty() ? std::string() : Describe(FSession.ResultKey());
  return ExitOk;
}
