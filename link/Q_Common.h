#pragma once
// The one connection to a device: sends requests, turns every received buffer
// into a status, waits for answers with a time-out and retries, and runs the
// device commands. Every command runs to its end inside one call, letting the
// event loop run while it waits.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include <QObject>

#include "codec/PacketParser.h"
#include "link/FirmwareSource.h"
#include "link/LinkOwner.h"
#include "platform/EventPump.h"
#include "platform/SerialPort.h"

enum LinkStatus : std::uint8_t {
  Idle = 0,
  PacketReceived = 1,
  AwaitTransferPacket = 2,
  AwaitPacket = 3,
  AwaitReply = 4,
  ReplyOk = 5,
  ReplyAbort = 7,
  ReplyWrong = 8,
  ReplyCrcError = 9,
  ReplyVersionOk = 10,
  ReplyReady = 11,
  ReplyUndecodable = 12,
  ReplyEmpty = 13,
};

// A set of LinkStatus values (0 to 15).
class TStatusSet {
 public:
  TStatusSet(std::initializer_list<LinkStatus> statuses) {
    for (LinkStatus s : statuses) FBits = static_cast<std::uint16_t>(FBits | 1u << s);
  }
  bool Contains(std::uint8_t status) const { return status < 16 && (FBits >> status & 1u); }

 private:
  std::uint16_t FBits = 0;
};

// A progress gauge: range and position.
class TProgressIndicator {
 public:
  virtual ~TProgressIndicator() = default;
  virtual void SetRange(int minimum, int maximum) = 0;
  virtual void SetPosition(int position) = 0;
};

class TDataCommunication {
 public:
  using TPacketHandler = std::function<void(const TPacket& packet)>;

  static constexpr std::uint32_t kDefaultAnswerTimeoutMs = 15000;
  // The largest settings body a write sends. The device's own transfers stay
  // far below it; a settings file's huge value must not reach the device as
  // one enormous packet.
  static constexpr std::size_t kMaxSettingsBodyLength = 2048;

  TDataCommunication(TSerialPort* comPort, TPacketHandler packetHandler, TLinkOwner* owner,
                     TEventPump* pump);
  ~TDataCommunication();
  TDataCommunication(const TDataCommunication&) = delete;
  TDataCommunication& operator=(const TDataCommunication&) = delete;

  // The owner opened (true) or closed (false) the port.
  bool IsConnected() const { return FConnectionKind != 0; }
  void SetConnected(bool connected) { FConnectionKind = connected ? 1 : 0; }
  // A LinkStatus value; Idle whenever no command runs.
  std::uint8_t Status() const { return FStatus; }
  // The message key of the last command's outcome, empty when it went as
  // expected. A garbled answer leaves it as it was: whoever starts an
  // operation clears it.
  const std::string& ResultKey() const { return FResultKey; }
  void ClearResultKey() { FResultKey.clear(); }
  // The status the last command's last exchange ended with, before the
  // command returned the link to Idle: ReplyUndecodable after a write tells
  // that the device's answer was not understood, so the outcome is unknown;
  // a wait status (AwaitReply) that the request left and no answer came
  // before the time-out or a cancel, so the device may have taken it.
  std::uint8_t LastOutcome() const { return FLastOutcome; }
  // The last read failed before its settings were all there, with the
  // connection still up and nobody having cancelled it: the one failure the
  // user hears of twice (its reason, then that nothing was taken).
  bool ReadIncomplete() const { return FReadIncomplete; }
  // The packets of the last transfer, and the last transfer packet received.
  const TPacketArray& Packets() const { return FPackets; }
  const TPacket& LastPacket() const { return FLastPacket; }
  // How long each attempt waits for its answer.
  std::uint32_t AnswerTimeoutMs() const { return FAnswerTimeoutMs; }
  void SetAnswerTimeoutMs(std::uint32_t ms) { FAnswerTimeoutMs = ms; }

  // Appends the link's 0x00 byte, logs and writes; false when not connected.
  bool SendBytes(TByteArray bytes);
  void ReceiveBytes(const TByteArray& chunk);
  void DeliverPacket(const TPacket& packet);
  // Sends and waits; the outcome is left in Status. The repeat request may be
  // empty.
  void Exchange(const TByteArray& request, const TByteArray& repeatRequest, LinkStatus waitStatus,
                TStatusSet expected, int attempts);
  void SetResultKey(std::uint8_t status, TStatusSet expected);
  void HandleAbort();

  // The device commands; each gives true on success and ends Idle.
  bool GetStatus();
  bool ReadSettings(const std::string& accessCode, bool restore);
  bool WriteSettingsPacket(const std::string& accessCode, const TPacketDataArray& items,
                           std::uint8_t number, std::uint8_t count);
  // False when the items make a body longer than a write may send.
  static bool FitsInOnePacket(const TPacketDataArray& items);
  // True when some item is a setting: not one of the status items, and of
  // the groups a write sends.
  static bool CarriesSettings(const TPacketArray& packets);
  bool UploadFirmware(const std::string& accessCode, const TFirmwareSource& firmware,
                      TProgressIndicator* progress);

  // Called as each packet of a settings transfer arrives (the packets reach
  // the handler only once all are there): packets received, of the count.
  std::function<void(int received, int count)> TransferProgress;

  // True while a command runs; a second one started meanwhile fails at once.
  bool Busy() const { return FBusy; }
  // Ends the command that waits now (the user cancelled it, or its window is
  // closing): the wait ends at once, no further attempt is made, and the
  // command fails with "CommandCancelled". The port stays as it is.
  // LastOutcome tells whether the request had left (see there).
  void Cancel() {
    FCancelled = true;
    FPump->Wake();
  }

 private:
  // The link's own tests put it into a state directly.
  friend class TLinkTestPeer;
  class TCommandGuard;
  TByteArray Request(const std::string& command, std::uint8_t count, std::uint8_t number,
                     const std::string& code, const TPacketDataArray& items = {}) const;
  bool PortFailed() const;
  void MemoLine(const std::string& line);
  std::uint32_t Since(std::uint32_t start);
  bool FailRead(std::uint32_t start);
  bool Waiting() const;
  bool OwnTransferPacket(const TPacket& packet) const;
  // Sets Status to Idle, keeping what the exchange ended with.
  void EndCommand();

  TSerialPort* FComPort;
  TPacketHandler FPacketHandler;
  std::uint8_t FConnectionKind = 0;  // 0 not connected, 1 serial port
  std::uint8_t FStatus = Idle;
  std::string FResultKey;
  TPacketArray FPackets;
  TPacket FLastPacket;
  TLinkOwner* FOwner;
  std::uint8_t FLastOutcome = Idle;
  std::uint32_t FAnswerTimeoutMs = kDefaultAnswerTimeoutMs;
  bool FReadIncomplete = false;
  TEventPump* FPump;
  QMetaObject::Connection FConnections[2];
  bool FBusy = false;
  bool FPortFailed = false;
  bool FCancelled = false;
  bool FConnectedAtStart = false;
  // The transfer packet awaited: its number, and the transfer's count (0
  // while the first packet, which gives the count, is awaited).
  std::uint8_t FAwaitedNumber = 1;
  std::uint8_t FAwaitedCount = 0;
  // The attempt's wait has dropped a packet out of turn: a time-out then is
  // no silence.
  bool FOutOfTurn = false;
};

// Process-wide: the lock taken around creating and freeing the link, and the
// packet parser every user shares.
std::mutex& CommunicationLock();
const TPacketParser& SharedPacketParser();
