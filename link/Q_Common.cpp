#include "link/Q_Common.h"

#include "codec/Protocol.h"

// Marks the link busy for one command; a command started while another waits
// gets Entered() false and must send nothing.
class TDataCommunication::TCommandGuard {
 public:
  explicit TCommandGuard(TDataCommunication& link) : FLink(link), FEntered(!link.FBusy) {
    if (!FEntered) return;
    FLink.FBusy = true;
    FLink.FPortFailed = false;
    FLink.FCancelled = false;
    FLink.FConnectedAtStart = link.IsConnected();
    FLink.FLastOutcome = Idle;
    FLink.FReadIncomplete = false;
  }
  // Also when an exception escapes: a late packet must find the link idle,
  // not waiting for it outside any command.
  ~TCommandGuard() {
    if (!FEntered) return;
    FLink.FBusy = false;
    FLink.FStatus = Idle;
  }
  bool Entered() const { return FEntered; }

 private:
  TDataCommunication& FLink;
  bool FEntered;
};

TDataCommunication::TDataCommunication(TSerialPort* comPort, TPacketHandler packetHandler,
                                       TLinkOwner* owner, TEventPump* pump)
    : FComPort(comPort), FPacketHandler(std::move(packetHandler)), FOwner(owner), FPump(pump) {
  if (!FComPort) return;
  // The port's other listeners (the window) keep theirs.
  FConnections[0] =
      QObject::connect(FComPort, &TSerialPort::BufferReceived, [this](const TByteArray& buffer) {
        const bool waiting = Waiting();
        ReceiveBytes(buffer);
        // A wait asleep for it looks at the new status at once.
        if (waiting) FPump->Wake();
      });
  FConnections[1] = QObject::connect(FComPort, &TSerialPort::ErrorOccurred, [this](const QString&) {
    // Ends a running wait at once; the command reports "NoConnectionToObject".
    FPortFailed = true;
    FPump->Wake();
  });
}

TDataCommunication::~TDataCommunication() {
  for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
}

bool TDataCommunication::SendBytes(TByteArray bytes) {
  if (!IsConnected()) return false;
  bytes.push_back(kPacketTrailer);
  FOwner->LogBytes("Sent", bytes);
  if (!FComPort || !FComPort->Write(bytes)) {
    FPortFailed = true;
    return false;
  }
  return true;
}

void TDataCommunication::ReceiveBytes(const TByteArray& chunk) {
  FOwner->LogBytes("Received", chunk);
  // An answer nobody waits for (a late one, or one to a request that has
  // none) changes nothing: it stays in the trace and is dropped.
  if (!Waiting()) {
    MemoLine("Dropped: no command waits for it");
    return;
  }
  if (chunk.empty()) {
    FStatus = ReplyEmpty;
    return;
  }
  try {
    const TPacket packet = SharedPacketParser().Decode(chunk);
    const std::string& command = packet.Command;
    if (command == "OK") {
      FStatus = ReplyOk;
    } else if (command == "ABORT") {
      FStatus = ReplyAbort;
      HandleAbort();
    } else if (command == "WRONG") {
      FStatus = ReplyWrong;
    } else if (command == "CRCERROR") {
      FStatus = ReplyCrcError;
    } else if (command == "VERNROK") {
      FStatus = ReplyVersionOk;
    } else if (command == "READY") {
      FStatus = ReplyReady;
    } else if (FStatus == AwaitTransferPacket) {
      // Another packet (a repeated one, one of another transfer) is not the
      // one awaited: the wait goes on.
      if (!OwnTransferPacket(packet)) {
        MemoLine("Dropped: not the awaited transfer packet");
        FOutOfTurn = true;
        return;
      }
      FLastPacket = packet;
      FStatus = PacketReceived;
    } else if (FStatus == AwaitPacket) {
      FStatus = PacketReceived;
      DeliverPacket(packet);
    }
  } catch (...) {
    // An undecodable buffer, or a failure of the owner's packet handler.
    FStatus = ReplyUndecodable;
  }
}

bool TDataCommunication::Waiting() const {
  return FStatus == AwaitTransferPacket || FStatus == AwaitPacket || FStatus == AwaitReply;
}

bool TDataCommunication::OwnTransferPacket(const TPacket& packet) const {
  if (packet.Command != "F1" && packet.Command != "F3") return false;
  if (packet.PacketNumber != FAwaitedNumber) return false;
  return FAwaitedCount == 0 ? packet.PacketCount >= 1 : packet.PacketCount == FAwaitedCount;
}

void TDataCommunication::DeliverPacket(const TPacket& packet) {
  if (FPacketHandler) FPacketHandler(packet);
}

bool TDataCommunication::PortFailed() const {
  return FPortFailed || (IsConnected() && (!FComPort || !FComPort->IsOpen()));
}

void TDataCommunication::Exchange(const TByteArray& request, const TByteArray& repeatRequest,
                                  LinkStatus waitStatus, TStatusSet expected, int attempts) {
  const bool wasConnected = IsConnected();
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const bool repeat = attempt > 1 && FStatus == ReplyUndecodable && !repeatRequest.empty();
    // The connection dropped during the last attempt (the device aborted):
    // further attempts could only wait out their time-outs.
    if (attempt > 1 && wasConnected && !IsConnected()) return;
    FStatus = waitStatus;
    FOutOfTurn = false;
    const bool sent = SendBytes(repeat ? repeatRequest : request);
    const std::uint32_t start = FPump->Ticks();
    // The session has added a network port's round trip to it.
    const std::uint32_t timeout = FAnswerTimeoutMs;
    if (!expected.Contains(waitStatus)) {
      // Sleeps between events: only an answer, the port, a cancel or the
      // time-out wake the wait, so a silent line costs nothing meanwhile.
      while (FStatus == waitStatus && !PortFailed() && !FCancelled && Since(start) < timeout) {
        FPump->ProcessEvents();
        if (FStatus != waitStatus || PortFailed() || FCancelled) break;
        const std::uint32_t waited = Since(start);
        if (waited < timeout) FPump->WaitForEvents(timeout - waited);
      }
    }
    if (FCancelled) {
      // A request that left may have been taken: the status it waited in
      // says so to LastOutcome.
      FStatus = sent ? waitStatus : Idle;
      return;
    }
    if (PortFailed()) {
      FStatus = ReplyEmpty;
      return;
    }
    if (expected.Contains(FStatus)) return;
  }
}

void TDataCommunication::SetResultKey(std::uint8_t status, TStatusSet expected) {
  if (FCancelled) {
    FResultKey = "CommandCancelled";  // the user's doing, not the device's
    return;
  }
  if (expected.Contains(status)) {
    FResultKey.clear();
    return;
  }
  switch (status) {
    case Idle:
      FResultKey = "Idle";
      break;
    case PacketReceived:
      FResultKey = "DataReceived";
      break;
    case AwaitTransferPacket:
      // The device did answer, only never with the packet awaited.
      FResultKey = FOutOfTurn ? "ErrorPacketOutOfTurn" : "ErrorNoResponse";
      break;
    case AwaitPacket:
    case AwaitReply:
      FResultKey = "ErrorNoResponse";
      break;
    case ReplyOk:
      FResultKey = "ResponseOK";
      break;
    case ReplyAbort:
      FResultKey = "ErrorAbort";
      break;
    case ReplyWrong:
      FResultKey = "ErrorWrongPassword";
      break;
    case ReplyCrcError:
      FResultKey = "ErrorCRC";
      break;
    case ReplyVersionOk:
      FResultKey = "VersionOK";
      break;
    case ReplyEmpty:
      FResultKey = "NoConnectionToObject";
      break;
    default:
      break;  // ReplyReady, ReplyUndecodable: the key stays as it was
  }
}

void TDataCommunication::EndCommand() {
  FLastOutcome = FStatus;
  FStatus = Idle;
}

void TDataCommunication::HandleAbort() {
  FStatus = Idle;
  FOwner->DeviceAborted();
}

TByteArray TDataCommunication::Request(const std::string& command, std::uint8_t count,
                                       std::uint8_t number, const std::string& code,
                                       const TPacketDataArray& items) const {
  TPacket packet;
  packet.PacketCount = count;
  packet.PacketNumber = number;
  packet.Command = command;
  packet.Data = items;
  return SharedPacketParser().Encode(packet, code);
}

std::uint32_t TDataCommunication::Since(std::uint32_t start) {
  return static_cast<std::uint32_t>(FPump->Ticks() - start);
}

void TDataCommunication::MemoLine(const std::string& line) {
  if (FOwner->DebugMemoVisible()) FOwner->DebugMemoAdd(line);
}

bool TDataCommunication::GetStatus() {
  if (!IsConnected()) return false;
  TCommandGuard guard(*this);
  if (!guard.Entered()) return false;
  Exchange(Request("F0", 1, 1, ""), {}, AwaitPacket, {PacketReceived}, 1);
  SetResultKey(FStatus, {PacketReceived});
  const bool ok = FStatus == PacketReceived;
  EndCommand();
  return ok;
}

bool TDataCommunication::FailRead(std::uint32_t start) {
  EndCommand();
  MemoLine("Total settings read time: " + std::to_string(Since(start)));
  // When the connection went during the read (the device aborted, the port
  // was lost) or the read was cancelled, the owner knows what happened and
  // says it once; a second message would only repeat it.
  const bool connectionWent = FConnectedAtStart && (!IsConnected() || PortFailed());
  FReadIncomplete = !connectionWent && !FCancelled;
  return false;
}

bool TDataCommunication::ReadSettings(const std::string& accessCode, bool restore) {
  TCommandGuard guard(*this);
  if (!guard.Entered()) return false;
  const std::uint32_t start = FPump->Ticks();
  const TByteArray request = Request(restore ? "F5" : "F2", 1, 1, accessCode);
  FAwaitedNumber = 1;
  FAwaitedCount = 0;

  std::uint32_t step = FPump->Ticks();
  Exchange(request, {}, AwaitTransferPacket, {PacketReceived}, 1);
  SetResultKey(FStatus, {PacketReceived});
  // A first packet of a transfer of zero packets cannot start one.
  if (FStatus != PacketReceived || FLastPacket.PacketNumber != 1 || FLastPacket.PacketCount == 0)
    return FailRead(start);
  MemoLine("1 packet read time: " + std::to_string(Since(step)));

  const std::uint8_t count = FLastPacket.PacketCount;
  FPackets.assign(count, TPacket());
  FPackets[0] = FLastPacket;
  FAwaitedCount = count;
  if (TransferProgress) TransferProgress(1, count);
  for (unsigned n = 1; n < count; ++n) {
    step = FPump->Ticks();
    FAwaitedNumber = static_cast<std::uint8_t>(n + 1);
    Exchange(Request("FF", count, static_cast<std::uint8_t>(n), ""), {}, AwaitTransferPacket,
             {PacketReceived}, 1);
    SetResultKey(FStatus, {PacketReceived});
    if (FStatus != PacketReceived || FLastPacket.PacketNumber != n + 1) return FailRead(start);
    MemoLine(std::to_string(n + 1) + " packet read time: " + std::to_string(Since(step)));
    FPackets[n] = FLastPacket;
    if (TransferProgress) TransferProgress(static_cast<int>(n + 1), count);
    if (n + 1 == count) {
      // The closing acknowledgement; nothing answers it, and whatever comes
      // after it finds no command waiting.
      Exchange(Request("FF", count, count, ""), {}, AwaitTransferPacket, {AwaitTransferPacket}, 1);
      FStatus = PacketReceived;
    }
  }
  // A transfer without a single setting (the status packet where the first
  // packet belongs) would only empty the editors.
  if (!CarriesSettings(FPackets)) {
    FResultKey = "ErrorNoSettingsReceived";
    return FailRead(start);
  }
  EndCommand();
  for (const TPacket& packet : FPackets) {
    try {
      DeliverPacket(packet);
    } catch (...) {
      // The packets before this one are stored already: say so, rather than
      // report that nothing was read.
      FResultKey = "ErrorSettingsPartlyApplied";
      return false;
    }
  }
  return true;
}

bool TDataCommunication::CarriesSettings(const TPacketArray& packets) {
  for (const TPacket& packet : packets)
    for (const TPacketData& item : packet.Data)
      if (!IsStatusCode(item.Code) && InSettingsGroup(item.Code)) return true;
  return false;
}

bool TDataCommunication::FitsInOnePacket(const TPacketDataArray& items) {
  TPacket packet;
  packet.Command = "F4";
  packet.Data = items;
  try {
    return SharedPacketParser().Encode(packet, "").size() - kPacketHeaderSize <=
           kMaxSettingsBodyLength;
  } catch (const std::length_error&) {
    return false;
  }
}

bool TDataCommunication::WriteSettingsPacket(const std::string& accessCode,
                                             const TPacketDataArray& items, std::uint8_t number,
                                             std::uint8_t count) {
  TCommandGuard guard(*this);
  if (!guard.Entered()) return false;
  const std::uint32_t start = FPump->Ticks();
  if (!FitsInOnePacket(items)) {
    FResultKey = "ErrorSettingsTooLarge";  // nothing was sent
    return false;
  }
  Exchange(Request("F4", count, number, accessCode, items), {}, AwaitReply, {ReplyOk}, 1);
  SetResultKey(FStatus, {ReplyOk});
  MemoLine(std::to_string(number) + " packet write time: " + std::to_string(Since(start)));
  const bool ok = FStatus == ReplyOk;
  EndCommand();
  return ok;
}

bool TDataCommunication::UploadFirmware(const std::string& accessCode,
                                        const TFirmwareSource& firmware,
                                        TProgressIndicator* progress) {
  if (!IsConnected()) return false;
  TCommandGuard guard(*this);
  if (!guard.Entered()) return false;
  bool ok = false;
  Exchange(Request("FA", 1, 1, accessCode, {{"", firmware.Version()}}), Request("FE", 1, 1, ""),
           AwaitReply, {ReplyOk, ReplyVersionOk, ReplyReady}, 3);
  SetResultKey(FStatus, {ReplyOk, ReplyReady});
  if (FStatus == ReplyVersionOk) {
    ok = true;
  } else if (FStatus == ReplyOk || FStatus == ReplyReady) {
    const int count = firmware.Count();
    if (progress) {
      progress->SetRange(0, count);
      progress->SetPosition(0);
    }
    ok = true;
    for (int i = 0; i < count && ok; ++i) {
      TByteArray packet;
      try {
        packet = firmware.GetPacket(i);
      } catch (...) {
        // The image holds fewer packets than it said: nothing more can be sent.
        FResultKey = "InvalidFirmwarePacketNumber";
        ok = false;
        break;
      }
      Exchange(
          packet,
          Request("FE", static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(i + 1), ""),
          AwaitReply, {ReplyOk}, 3);
      SetResultKey(FStatus, {ReplyOk});
      ok = FStatus == ReplyOk;
      if (ok && progress) progress->SetPosition(i + 1);
    }
  }
  EndCommand();
  return ok;
}

std::mutex& CommunicationLock() {
  static std::mutex lock;
  return lock;
}

const TPacketParser& SharedPacketParser() {
  static const TPacketParser parser;
  return parser;
}
