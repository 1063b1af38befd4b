#pragma once
// One device on one port, for every caller: the connected state, the link,
// the generation taken from the status, the write of the four groups and the
// upload's time left. It is the only door to the device: the window and
// vx8cli reach the link through it alone. It knows nothing of dialogs or exit
// statuses; each operation ends with success or its result key, and every
// operation ends in one place (Finished) for whoever keeps an account of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/PacketParser.h"
#include "codec/Protocol.h"
#include "link/FirmwareSource.h"
#include "link/LinkOwner.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

class TDataCommunication;

// The program-wide objects of the link (the lock around creating a link, the
// packet parser every user shares), made before any window or thread needs
// them.
void CreateLinkObjects();

// The device as its last status described it.
struct TDeviceIdentity {
  std::string Device, Serial, Version;
  int Generation = 0;  // 1 or 2; 0 when the version names neither
};

// The generation a version text names: "Ver: 1." or "Ver: 2.", else 0.
int GenerationOf(const std::string& version);

// What a write of the four groups did, group by group (by their letters);
// every group asked for is in exactly one of Landed, Uncertain and
// NotWritten.
struct TWriteResult {
  // The groups the device took.
  std::vector<char> Landed;
  // The group whose answer was garbled, missing or given up, or cancelled
  // while it was awaited (0 for none): the device may have taken it.
  char Uncertain = 0;
  // The groups known not to be in the device: the one it refused (or that
  // could not be sent) and those never sent after it.
  std::vector<char> NotWritten;
  // The access code the device took with the write, as it was written
  // (empty when none was among the groups).
  std::string WrittenCode;
};

// Where an upload stands, reported as each packet is acknowledged (and once
// at the start): packets sent, of how many, and the seconds left at the pace
// so far, rounded up (-1 before the first packet has gone).
struct TUploadProgress {
  int Position = 0, Total = 0, SecondsLeft = -1;
};

// A firmware version as the device shows it: "0206" and "Ver: 2.06" both
// give "2.06"; empty when the text is neither form.
std::string ShownVersion(const std::string& version);
// The generation a firmware file's version names by its first pair ("02.06"
// is a VX8 v2.x firmware); 0 when none.
int FirmwareGeneration(const std::string& version);

// What an upload would do to the device, judged before anything is sent.
enum class TUploadCheck {
  Upgrade,          // a newer version of the device's generation
  Same,             // the device has it already: nothing is sent
  Downgrade,        // an older version: only when allowed
  OtherGeneration,  // the other generation (or the device's is unknown): only when allowed
};

struct TUploadPlan {
  TUploadCheck Check = TUploadCheck::Upgrade;
  std::string Before, After;  // as shown: "1.07", "2.06"
  int DeviceGeneration = 0, FileGeneration = 0;
};

// What the user allowed beyond a plain upgrade.
struct TUploadPermission {
  bool Downgrade = false;
  bool GenerationChange = false;
};

// How an upload ended: the versions before and after (after: as the status
// asked for after the upload gave it; the device's version when nothing was
// sent), and whether anything was written.
struct TUploadResult {
  TUploadPlan Plan;
  std::string Before, After;
  bool Unchanged = false;
  int Packets = 0;  // packets written
};

// The seconds an upload of so many packets takes on a line at 9600 baud.
int UploadSecondsAt9600(int packets);

// One operation as it ended.
struct TSessionEvent {
  std::string Operation;  // "connect", "disconnect", "status", "read", "restore", "write", "upload"
  bool Ok = false;
  std::string ResultKey;     // the link's key; on success what the link left, often empty
  TDeviceIdentity Identity;  // as the last status gave it
  std::string Detail;        // write: the groups landed; upload: the firmware version
  std::string Port;          // the port's name
  // Only while the event is handled: read and restore, the packets the
  // device sent; write, the groups asked for (the access code among them).
  const TPacketArray* Packets = nullptr;
  const std::vector<TPacketDataArray>* Groups = nullptr;
  // upload: the device's version before and after ("1.07", "2.06"); after is
  // the version before when nothing was written.
  std::string VersionBefore, VersionAfter;
};

class TDeviceSession {
 public:
  // False when some group makes a body longer than one packet may carry.
  static bool GroupsFit(const std::vector<TPacketDataArray>& groups);
  using TPacketHandler = std::function<void(const TPacket& packet)>;

  // The handler gets every packet the device sends; the owner gets the
  // link's log lines and the device's "ABORT".
  TDeviceSession(TSerialPort& port, TEventPump& pump, TPacketHandler handler, TLinkOwner* owner);
  ~TDeviceSession();
  TDeviceSession(const TDeviceSession&) = delete;
  TDeviceSession& operator=(const TDeviceSession&) = delete;

  // Opens the port when it is not open yet. Fails with "ErrorPortPermission"
  // when the user may not open it, else "ErrorOpenComport".
  bool Connect();
  // Closes the port.
  void Disconnect();
  // The port closed under the session (the adapter was pulled, the device
  // aborted): only the state follows.
  void ConnectionLost();
  bool Connected() const;

  bool Status(TDeviceIdentity& identity);
  // A whole settings transfer; a restore brings back the factory settings
  // first. The packets go to the handler as they come, and to transfer.
  bool Read(const std::string& code, bool restore, TPacketArray* transfer = nullptr);
  // The four groups as packets 1 to 4 of 4, empty ones skipped, as one
  // command. A group too long for one packet fails the write before anything
  // is sent, with "ErrorSettingsTooLarge". A cancel after a group has left
  // fails with "WriteCancelledMayBeTaken", the group uncertain; one before
  // any request left stays "CommandCancelled", nothing written.
  bool Write(const std::string& code, const std::vector<TPacketDataArray>& groups,
             TWriteResult& result);
  // The checks an upload makes, against the device's last status.
  TUploadPlan PlanUpload(const TFirmwareSource& firmware) const;
  // Asks the status when none is known, checks the firmware against it and
  // writes only an upgrade of the device's generation, or what permission
  // allows. A refusal sends nothing and fails with "FirmwareOtherGeneration"
  // or "FirmwareOlder"; the version the device has already succeeds with
  // "VersionOK", unchanged, nothing sent. After a written upload the status
  // is asked again, so the identity and the handler see the new version; a
  // device that does not then report the file's version did not take it:
  // the upload fails with "FirmwareNotTaken".
  bool Upload(const std::string& code, const TFirmwareSource& firmware,
              const TUploadPermission& permission,
              const std::function<void(const TUploadProgress&)>& progress, TUploadResult& result);
  // A plain upgrade only.
  bool Upload(const std::string& code, const TFirmwareSource& firmware,
              const std::function<void(const TUploadProgress&)>& progress);

  // The key the last operation ended with ("" when none); each operation
  // starts with none, so a key is never one an earlier operation left.
  const std::string& ResultKey() const { return FResultKey; }
  // The last read or restore failed before its settings were all there,
  // on a connection that is still up and without a cancel: nothing of it
  // was taken.
  bool ReadIncomplete() const;
  const TDeviceIdentity& Identity() const { return FIdentity; }

  // How long each answer is waited for; a port on a serial device server
  // adds its round trip to it.
  void SetAnswerTimeoutMs(std::uint32_t ms) { FAnswerTimeoutMs = ms; }
  std::uint32_t AnswerTimeoutMs() const { return FAnswerTimeoutMs; }
  // True while an operation waits for the device; a second one started
  // meanwhile fails at once.
  bool Busy() const;
  // Ends the operation that waits now: no further attempt is made, it fails
  // with "CommandCancelled" ("WriteCancelledMayBeTaken" when a group of a
  // write had left). The port stays open.
  void Cancel();
  // No operation runs and the link waits for nothing.
  bool LinkIdle() const;

  // Called as each operation ends.
  std::function<void(const TSessionEvent&)> Finished;
  // How far a read or a write is: a read's packets received of the
  // transfer's count, as each arrives (before any reaches the handler), a
  // write's groups the device took of those it sends (0 of them as it
  // starts).
  std::function<void(int done, int total)> Progress;

 private:
  // Every operation starts here: no key yet, the answer time-out of the
  // port as it is now.
  void Begin();
  bool End(const char* operation, bool ok, std::string detail = {},
           const TPacketArray* packets = nullptr,
           const std::vector<TPacketDataArray>* groups = nullptr);

  TSerialPort& FPort;
  TEventPump& FPump;
  TPacketHandler FHandler;
  TPacketArray* FCollect = nullptr;
  TDeviceIdentity FIdentity;
  std::string FResultKey;
  std::uint32_t FAnswerTimeoutMs;
  std::unique_ptr<TDataCommunication> FLink;
};
