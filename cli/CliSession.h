#pragma once
// The device session as vx8cli uses it: each operation's outcome as an exit
// status and a problem in words, Ctrl+C, and a line that falls quiet before
// the next command (only when another command follows).

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "firmware/Q_Firmware.h"
#include "link/DeviceSession.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"
#include "platform/StopNotice.h"

// Set by Ctrl+C or SIGTERM; the answer waited for is given up at once.
extern std::atomic<bool> gInterrupted;
// Raised with gInterrupted, so a session's sleeping wait wakes for it.
extern TStopNotice gStopNotice;

using TDeviceStatus = TDeviceIdentity;

// A result key of the link in words ("the device did not answer"); the key
// itself only for one this program does not know.
std::string DescribeResult(const std::string& key);

// Why an upload was refused, in words, with the option that allows it.
std::string FirmwareRefusal(const TUploadPlan& plan);

class TCliSession : public TLinkOwner {
 public:
  TCliSession(TSerialPort& port, TEventPump& pump, unsigned timeoutMs);
  ~TCliSession() override;

  // Opens the port: a bare name that is a file in the current folder is that
  // file, any other the system's port. False with the path tried and the
  // reason.
  bool Open(const QString& name, std::string& error);
  void Close();
  bool IsOpen() const { return FPort.IsOpen() && FSession.Connected(); }
  bool AccessDenied() const { return FPort.AccessDenied(); }

  TExitStatus Status(TDeviceStatus& status);
  // A whole settings transfer ("F2"; "F5" restores the factory settings first).
  TExitStatus Read(const std::string& code, bool restore, TPacketArray& transfer);
  // The four groups as packets 1 to 4 of 4, empty ones skipped; landed gets
  // the numbers of the groups the device took, uncertain the number of the
  // group whose answer was garbled, missing or cut off by Ctrl+C (0 for
  // none): the device may have taken it. Ctrl+C before the write sends
  // nothing.
  TExitStatus Write(const std::string& code, const TPacketArray& groups, std::vector<int>& landed,
                    int& uncertain);
  // Only what the session's checks and the permission allow is written;
  // result tells the versions before and after, and whether anything was.
  // Written but not taken (the device does not report the file's version
  // afterwards) ends with ExitMismatch.
  TExitStatus Flash(const std::string& code, const TFirmware& firmware,
                    const TUploadPermission& permission,
                    const std::function<void(const TUploadProgress&)>& progress,
                    TUploadResult& result);

  // What went wrong, in words, after a failed command.
  std::string Problem() const { return FProblem; }
  // Lets the line fall quiet, so a late answer is never taken for the next
  // command's.
  void SettleLine();
  // How long each answer is waited for (provisioning polls with a short one).
  void SetTimeout(unsigned ms) { FSession.SetAnswerTimeoutMs(ms); }
  unsigned Timeout() const { return FSession.AnswerTimeoutMs(); }
  // The session underneath, for whoever keeps an account of its operations.
  TDeviceSession& Device() { return FSession; }

  // The link's owner.
  void LogBytes(const std::string&, const TByteArray& bytes) override;
  bool DebugMemoVisible() const override { return false; }
  void DebugMemoAdd(const std::string&) override {}
  void DeviceAborted() override;

 private:
  TExitStatus Failed(const std::string& what);
  // Before a command: the quiet a command before it left owed.
  void BeginCommand();
  // After a command whose answer may come late.
  void OweQuiet();
  void WaitForQuiet(std::uint32_t from);

  TSerialPort& FPort;
  TEventPump& FPump;
  TDeviceSession FSession;
  std::string FProblem;
  bool FAborted = false;
  // The last command may be answered late: the next one waits for quiet.
  bool FQuietOwed = false;
  std::unique_ptr<QObject> FInterruptWatch;
  std::uint32_t FLastByte = 0;
};
