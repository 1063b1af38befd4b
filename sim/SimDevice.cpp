/*
 * Plays a configuration device on the far side of a serial link: Receive collects the bytes a
 * client sends, TakeRequest cuts them into whole requests, and Handle answers each one as a
 * TSimAnswer holding the bytes to write, the gap between them and texts for the trace. The device
 * keeps its settings as code-to-value pairs, an active and a pending access code, the packets of a
 * running read-out, and a firmware mode that a FA request enters and the last firmware packet
 * leaves. Faults are set by request number and each is used once; some replace the answer, others
 * bend it afterwards. FChanged records a change of settings or version until TakeChanged reads and
 * clears it.
 */
#include "sim/SimDevice.h"

#include <cstdio>

#include "codec/Protocol.h"
#include "codec/Q_Blowfish_simple.h"

namespace {

const char* const kPanelTypes[] = {"01-Contact ID", "02-Paradox", "03-DSC", "04-Satel"};
const char* const kSmsLanguages[] = {"01-English", "02-Deutsch", "03-Francais", "04-Espanol"};

// These stay requests even while firmware packets arrive; in firmware mode any other packet counts
// as firmware.
bool IsRequestCommand(const std::string& c) {
  return c == "F0" || c == "F2" || c == "F4" || c == "F5" || c == "FA" || c == "FE" || c == "FF";
}

// The code field of an F-command request, after its two letters, which the
// decoder drops.
std::string CodeField(const TByteArray& request) {
  // A request too short to hold a code, or whose decrypted body does not start with 'F', gives an
  // empty field for the access check.
  if (request.size() < kPacketHeaderSize + 8) return {};
  const TByteArray body = BlowfishDecryptBuffer(
      TByteArray(request.begin() + kPacketHeaderSize, request.end()), PacketKey);
  if (body.size() < 2 + kAccessCodeSize || body[0] != 'F') return {};
  return std::string(body.begin() + 2, body.begin() + 2 + kAccessCodeSize);
}

// A list item's code: its group, then its place.
std::string ListCode(char group, int place) {
  // Three characters: the group, '0' and the place as a digit, so place 2 gives the group followed
  // by "02"; only places 0 to 9 make a digit.
  return std::string{group, '0', static_cast<char>('0' + place)};
}

// The third of five F1 packets with four items reads "F1 3/5 (4 items)".
std::string Describe(const TPacket& p) {
  std::string text =
      p.Command + " " + std::to_string(p.PacketNumber) + "/" + std::to_string(p.PacketCount);
  if (!p.Data.empty()) text += " (" + std::to_string(p.Data.size()) + " items)";
  return text;
}

}  // namespace

TSimFault ParseSimFault(const std::string& name) {
  static const std::map<std::string, TSimFault> names = {
      {"split", TSimFault::Split},   {"silent", TSimFault::Silent},
      {"crc", TSimFault::Crc},       {"wrong", TSimFault::Wrong},
      {"abort", TSimFault::Abort},   {"garbage", TSimFault::Garbage},
      {"vanish", TSimFault::Vanish}, {"ackclose", TSimFault::AckClose},
      {"late", TSimFault::Late},     {"stale", TSimFault::Stale},
      {"forget", TSimFault::Forget}};
  // An unknown name gives TSimFault::None, so a mistyped fault simply does not happen.
  const auto it = names.find(name);
  return it == names.end() ? TSimFault::None : it->second;
}

std::map<std::string, std::string> TSimDevice::FactorySettings(int generation,
                                                               const std::string& accessCode) {
  std::map<std::string, std::string> s = {
      {"010", "0000"}, {"011", "0000"},       {kAccessCodeParameter, accessCode},
      {"013", "01"},   {"016", "024"},        {"025", "00"},
      {"026", "01"},   {"100", "VX8 object"},
  };
  // Generation 1 has 090 to 093 empty, 094 to 097 at "1111", and six alarm texts from 300 and six
  // restore texts from 400.
  if (generation == 1) {
    for (int i = 0; i < 4; ++i) {
      s["09" + std::to_string(i)] = "";
      s["09" + std::to_string(i + 4)] = "1111";
    }
    for (int i = 0; i < 6; ++i) {
      s["30" + std::to_string(i)] = "Alarm " + std::to_string(i + 1);
      s["40" + std::to_string(i)] = "Restore " + std::to_string(i + 1);
    }
    return s;
  }
  // Generation 2 adds 027 and 098, seven event texts 300 to 306 each paired with an eight-digit
  // field 350 to 356, and six restores 400 to 405 paired with 450 to 455.
  s["027"] = "03";
  for (int i = 0; i < 4; ++i) s["09" + std::to_string(i)] = "";
  s["098"] = "0000";
  const char* const events[] = {"Input 1 alarm", "Input 2 alarm", "Input 3 alarm", "Input 4 alarm",
                                "MCI alarm",     "Low power",     "Periodic test"};
  const char* const restores[] = {"Input 1 restored", "Input 2 restored", "Input 3 restored",
                                  "Input 4 restored", "MCI restored",     "Power restored"};
  for (int i = 0; i < 7; ++i) {
    s["30" + std::to_string(i)] = events[i];
    s["35" + std::to_string(i)] = "00000000";
  }
  for (int i = 0; i < 6; ++i) {
    s["40" + std::to_string(i)] = restores[i];
    s["45" + std::to_string(i)] = "00000000";
  }
  return s;
}

// An empty configured version takes a default by generation; the settings start at the factory
// values with the factory access code active.
TSimDevice::TSimDevice(const TSimConfig& config)
    : FConfig(config),
      FVersion(config.Version.empty() ? (config.Generation == 1 ? "1.07" : "2.05")
                                      : config.Version),
      FSettings(FactorySettings(config.Generation, config.FactoryAccessCode)),
      FActiveAccessCode(config.FactoryAccessCode) {}

std::string TSimDevice::AccessCode() const {
  return AccessCodeAsSent(FActiveAccessCode);
}

// Replaces every setting; an access code among them becomes active at once, with no pending step,
// and without one the active code stays as it was.
void TSimDevice::SetSettings(const std::map<std::string, std::string>& settings) {
  FSettings = settings;
  const auto code = FSettings.find(kAccessCodeParameter);
  if (code != FSettings.end()) FActiveAccessCode = code->second;
}

bool TSimDevice::TakeChanged() {
  const bool changed = FChanged;
  FChanged = false;
  return changed;
}

// Bytes of an unfinished request stay in FBuffer for the next call, so a request may arrive over
// several reads; each whole request gets exactly one answer, in order.
std::vector<TSimAnswer> TSimDevice::Receive(const TByteArray& bytes) {
  FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
  std::vector<TSimAnswer> answers;
  TByteArray request;
  while (TakeRequest(request)) answers.push_back(Handle(request));
  return answers;
}

bool TSimDevice::TakeRequest(TByteArray& request) {
  auto take = [&](std::size_t size) {
    request.assign(FBuffer.begin(), FBuffer.begin() + static_cast<long>(size));
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<long>(size));
    FExpectZero = true;  // the program sends its trailing byte after every packet
    return true;
  };
  while (!FBuffer.empty()) {
    // Only the first byte after a taken packet is skipped, and only if it is the trailer;
    // otherwise it is scanned like any other.
    if (FExpectZero) {
      FExpectZero = false;
      if (FBuffer[0] == kPacketTrailer) {
        FBuffer.erase(FBuffer.begin());
        continue;
      }
    }
    // A header announcing more than kMaxRequestBody bytes counts as no header, so a corrupt length
    // cannot make the device wait for a huge packet.
    const std::size_t body = IsPacketHeader(FBuffer) ? AnnouncedBodyLength(FBuffer) : 0;
    const bool header = IsPacketHeader(FBuffer) && body <= kMaxRequestBody;
    const std::size_t total = header ? kPacketHeaderSize + body : 0;
    // In firmware mode nothing is skipped: a whole packet is taken when it decodes to a request
    // command or has exactly the firmware packet's size; otherwise kFirmwarePacketSize bytes are
    // taken raw once that many have arrived, and fewer wait.
    if (FFirmwareMode) {
      if (header && FBuffer.size() >= total) {
        try {
          if (IsRequestCommand(FParser
                                   .Decode(TByteArray(FBuffer.begin(),
                                                      FBuffer.begin() + static_cast<long>(total)))
                                   .Command) ||
              total == kFirmwarePacketSize)
            return take(total);
        } catch (const EPacketError&) {
        }
      }
      if (FBuffer.size() >= kFirmwarePacketSize)
        return take(kFirmwarePacketSize);  // a raw firmware packet
      return false;
    }
    // A start byte without its full header may still begin a packet, so it waits; any other byte
    // that opens no packet is dropped, one at a time, until one does.
    if (FBuffer.size() < kPacketHeaderSize && FBuffer[0] == kPacketStartByte) return false;
    if (!header) {  // not the start of a packet: skip it
      FBuffer.erase(FBuffer.begin());
      continue;
    }
    if (FBuffer.size() < total) return false;
    return take(total);
  }
  return false;
}

// Writes are appended and AnswerText replaced; the bytes are kept so that a FE request can repeat
// them.
void TSimDevice::Answer(TSimAnswer& answer, const TByteArray& bytes, const std::string& text) {
  answer.Writes.push_back(bytes);
  answer.AnswerText = text;
  FLastAnswer = bytes;
}

// A bare one-packet answer, numbered 1 of 1, with the word as its command and no data.
void TSimDevice::Reply(TSimAnswer& answer, const std::string& word) {
  TPacket p;
  p.PacketCount = p.PacketNumber = 1;
  p.Command = word;
  Answer(answer, FParser.Encode(p, ""), word);
}

TSimAnswer TSimDevice::Handle(const TByteArray& request) {
  TSimAnswer answer;
  answer.Request = request;
  // Every request counts, faulted or not, so a fault set for number 3 hits the third request since
  // the device was made; erasing it makes it happen once.
  const int number = ++FRequests;
  TSimFault fault = TSimFault::None;
  if (const auto it = FFaults.find(number); it != FFaults.end()) {
    fault = it->second;
    FFaults.erase(it);
  }

  TPacket packet;
  bool decoded = false;
  try {
    packet = FParser.Decode(request);
    decoded = true;
    answer.RequestText = Describe(packet);
  } catch (const EPacketError& e) {
    answer.RequestText = "undecodable (" + e.Key() + ")";
  }
  // In firmware mode a packet is firmware unless it decodes to a request command, so even an
  // undecodable one is counted as firmware rather than answered with CRCERROR.
  const bool firmwarePacket = FFirmwareMode && !(decoded && IsRequestCommand(packet.Command));
  if (firmwarePacket)
    answer.RequestText = "firmware packet " + std::to_string(FFirmwarePackets + 1);

  // These faults answer before anything is handled, so the request leaves no trace: a faulted F4
  // stores nothing and a faulted FF sends no next packet.
  switch (fault) {
    case TSimFault::Silent:
      answer.AnswerText = "(silent)";
      return answer;
    case TSimFault::Crc:
      Reply(answer, "CRCERROR");
      return answer;
    case TSimFault::Wrong:
      Reply(answer, "WRONG");
      return answer;
    case TSimFault::Abort:
      Reply(answer, "ABORT");
      return answer;
    case TSimFault::Vanish:
      answer.AnswerText = "(the port vanishes)";
      answer.Vanish = true;
      return answer;
    default:
      break;
  }

  if (firmwarePacket) {
    HandleFirmwarePacket(answer, request);
  } else if (!decoded) {
    Reply(answer, "CRCERROR");
  } else {
    const std::string& command = packet.Command;
    // A code written by F4 becomes active only when a command other than F4 or FE follows, so the
    // rest of a write and its repeats still use the old code.
    if (command != "F4" && command != "FE" && !FPendingAccessCode.empty()) {
      FActiveAccessCode = FPendingAccessCode;  // a written code counts once the write is over
      FPendingAccessCode.clear();
    }
    if (command != "FE") FFirmwareMode = false;
    const bool codeOk = CodeField(request) == AccessCode();
    // Stale answers with status whatever was asked, so a read-out or write that was asked for does
    // not happen.
    if (command == "F0" || fault == TSimFault::Stale) {
      AnswerStatus(answer);
    } else if (command == "F2" || command == "F5") {
      if (!codeOk) {
        Reply(answer, "WRONG");
      } else {
        if (command == "F5") {
          FSettings = FactorySettings(FConfig.Generation, FConfig.FactoryAccessCode);
          FActiveAccessCode = FConfig.FactoryAccessCode;
          FChanged = true;
        }
        StartTransfer(answer);
      }
    } else if (command == "FF") {
      // FF n acknowledges packet n and asks for the next, which sits at index n: with five
      // packets, FF 1 to FF 4 send packets 2 to 5, and FF 5 or any number out of range ends the
      // transfer unanswered.
      const std::size_t n = packet.PacketNumber;
      if (!FTransfer.empty() && n >= 1 && n < FTransfer.size())
        SendTransferPacket(answer, n);
      else
        FTransfer.clear();  // the closing acknowledgement: nothing answers it
    } else if (command == "F4") {
      if (!codeOk) {
        Reply(answer, "WRONG");
      } else {
        for (const TPacketData& item : packet.Data) {
          // Forget stores nothing yet still answers OK and reports a change.
          if (fault == TSimFault::Forget) break;
          FSettings[item.Code] = item.Value;
          if (item.Code == kAccessCodeParameter) FPendingAccessCode = item.Value;
        }
        FChanged = true;
        Reply(answer, "OK");
      }
    } else if (command == "FA") {
      ++FFirmwareRequests;
      FOfferedVersion.clear();
      // The offered version is every item's code and value joined, as "0206"; it is kept even when
      // the code is wrong.
      for (const TPacketData& item : packet.Data) FOfferedVersion += item.Code + item.Value;
      if (!codeOk) {
        Reply(answer, "WRONG");
      } else if (FOfferedVersion == FirmwareVersion()) {
        Reply(answer, "VERNROK");
      } else {
        FFirmwareMode = true;
        FFirmwarePackets = 0;
        // Forget lets the upload run but keeps the old version at its end.
        FKeepVersion = fault == TSimFault::Forget;
        Reply(answer, "READY");
      }
    } else if (command == "FE") {
      // FE repeats the last answer's bytes unchanged; before any answer it gets none.
      if (!FLastAnswer.empty()) {
        answer.Writes.push_back(FLastAnswer);
        answer.AnswerText = "(the last answer again)";
      }
    } else {
      answer.AnswerText = "(not a request)";
    }
  }

  // Split keeps only the first write, cut into two halves sent kSplitGapMs apart.
  if (fault == TSimFault::Split && !answer.Writes.empty()) {
    const TByteArray whole = answer.Writes.front();
    const auto half = whole.begin() + static_cast<long>(whole.size() / 2);
    answer.Writes = {TByteArray(whole.begin(), half), TByteArray(half, whole.end())};
    answer.GapMs = kSplitGapMs;
    answer.AnswerText += " (split)";
  } else if (fault == TSimFault::Garbage) {
    answer.Writes = {TByteArray{0x55, 0xAA, 0x13, 0x37, 0x00, 0xFF, 0x42, 0x02, 0x01}};
    answer.AnswerText = "(garbage)";
  } else if (fault == TSimFault::AckClose && answer.Writes.empty()) {
    Reply(answer, "OK");
    answer.AnswerText += " (unasked)";
  } else if (fault == TSimFault::Late && !answer.Writes.empty()) {
    answer.Writes.push_back(answer.Writes.back());
    answer.GapMs = kLateGapMs;
    answer.AnswerText += " (and again later)";
  }
  return answer;
}

void TSimDevice::AnswerStatus(TSimAnswer& answer) {
  TPacket status;
  status.PacketCount = status.PacketNumber = 1;
  status.Command = "F1";
  status.Data = {
      {kDeviceTypeCode, "VX8"}, {kSerialNumberCode, FConfig.Serial}, {kVersionCode, VersionText()}};
  Answer(answer, FParser.Encode(status, ""), Describe(status));
}

// FSettings is ordered by code, so consecutive codes sharing a first character fall into one F1
// packet: codes 010, 027 and 100 make two packets. Empty settings give only the two lists.
void TSimDevice::StartTransfer(TSimAnswer& answer) {
  FTransfer.clear();
  TPacket* group = nullptr;
  for (const auto& [code, value] : FSettings) {
    if (!group || group->Data.front().Code[0] != code[0]) {
      FTransfer.emplace_back();
      group = &FTransfer.back();
      group->Command = "F1";
    }
    group->Data.push_back({code, value});
  }
  // The lists come last: the selectors pick their choice only when a list arrives.
  TPacket panels, languages;
  panels.Command = languages.Command = "F3";
  for (int i = 0; i < 4; ++i) {
    panels.Data.push_back({ListCode(kPanelTypeGroup, i), kPanelTypes[i]});
    languages.Data.push_back({ListCode(kSmsLanguageGroup, i), kSmsLanguages[i]});
  }
  FTransfer.push_back(panels);
  FTransfer.push_back(languages);
  // Numbers are set only once all packets exist, since each carries the total.
  for (std::size_t i = 0; i < FTransfer.size(); ++i) {
    FTransfer[i].PacketCount = static_cast<std::uint8_t>(FTransfer.size());
    FTransfer[i].PacketNumber = static_cast<std::uint8_t>(i + 1);
  }
  // The first packet answers F2 or F5 itself; the rest wait for FF.
  SendTransferPacket(answer, 0);
}

void TSimDevice::SendTransferPacket(TSimAnswer& answer, std::size_t index) {
  Answer(answer, FParser.Encode(FTransfer[index], ""), Describe(FTransfer[index]));
}

// Every firmware packet is answered OK and its raw bytes are kept, decodable or not.
void TSimDevice::HandleFirmwarePacket(TSimAnswer& answer, const TByteArray& request) {
  ++FFirmwarePackets;
  FFirmwareBytes.insert(FFirmwareBytes.end(), request.begin(), request.end());
  Reply(answer, "OK");
  try {
    const TPacket p = FParser.Decode(request);
    answer.RequestText +=
        " (" + std::to_string(p.PacketNumber) + "/" + std::to_string(p.PacketCount) + ")";
    // Only a decodable last packet, whose number equals its count, ends firmware mode; raw packets
    // never do.
    if (p.PacketNumber == p.PacketCount) {
      FFirmwareMode = false;
      // A four-character offer becomes the version with the major's leading zero dropped: "0206"
      // gives "2.06", "1207" gives "12.07".
      if (FOfferedVersion.size() == 4 && !FKeepVersion) {
        const std::string major = FOfferedVersion.substr(0, 2);
        FVersion = (major[0] == '0' ? major.substr(1) : major) + "." + FOfferedVersion.substr(2);
        FChanged = true;
      }
      answer.AnswerText += std::string(FKeepVersion ? " (upload complete, not taken: still "
                                                    : " (upload complete, now ") +
                           VersionText() + ")";
    }
  } catch (const EPacketError&) {
    // A raw packet is simply counted.
  }
}

// The version in the form FA offers it, two digits each side of the dot: "1.07" gives "0107" and
// "2.05 2019-11-02" gives "0205"; a version without a dot gives an empty string.
std::string TSimDevice::FirmwareVersion() const {
  // The number alone: a version text may go on after it ("2.05 2019-11-02").
  const std::string number = FVersion.substr(0, FVersion.find_first_not_of("0123456789."));
  const std::size_t dot = number.find('.');
  if (dot == std::string::npos) return {};
  auto pair = [](std::string s) {
    while (s.size() < 2) s.insert(s.begin(), '0');
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  return pair(number.substr(0, dot)) + pair(number.substr(dot + 1));
}

// The image is the version line, then every packet's encoded bytes as hex pairs, each followed by
// a space, all on one line ended by CR LF.
std::string MakeTestFirmware(int packets, const std::string& versionLine) {
  static const char hex[] = "0123456789ABCDEF";
  const TPacketParser parser;
  std::string image;
  for (int i = 1; i <= packets; ++i) {
    // "PRG\n" + "000" + 502 characters + "\n" + CR + one byte of fill = 512.
    std::string value(502, ' ');
    // The filler cycles through the letters from an offset of the packet's number, so packets
    // differ: packet 1 begins with 'B', packet 2 with 'C'.
    for (std::size_t k = 0; k < value.size(); ++k)
      value[k] = static_cast<char>('A' + (i + static_cast<int>(k)) % 26);
    TPacket p;
    p.PacketCount = static_cast<std::uint8_t>(packets);
    p.PacketNumber = static_cast<std::uint8_t>(i);
    p.Command = "PRG";
    p.Data = {{"000", value}};
    for (std::uint8_t b : parser.Encode(p, "")) {
      image += hex[b >> 4];
      image += hex[b & 0xF];
      image += ' ';
    }
  }
  return versionLine + "\r\n" + image + "\r\n";
}
