/*
 * Turns a TPacket into the bytes sent on the line, and turns received bytes back into a TPacket.
 * The body is text lines: the command, then each code with its value, each line ended by a line
 * feed and the whole closed by a carriage return. It is padded with zero bytes to whole 8-byte
 * blocks and enciphered with PacketKey behind the clear header. The header's CRC covers the padded
 * clear body, so Decode checks it only after deciphering.
 */
#include "codec/PacketParser.h"

#include <algorithm>

#include "codec/HexDigit.h"
#include "codec/Protocol.h"
#include "codec/Q_Blowfish_simple.h"
#include "codec/Q_CRC16.h"

const std::string PacketKey = "8163027495";

namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kBel = 0x07;

bool IsFCommand(const std::string& command) {
  return !command.empty() && command[0] == 'F';
}

// The commands F0, F1, FF and FE carry six BEL bytes in the code field instead of a code; any
// other F command carries the code as AccessCodeAsSent gives it, "3751" as "375100".
std::string CodeField(const std::string& command, const std::string& code) {
  const std::string head = command.substr(0, 2);
  if (head == "F0" || head == "F1" || head == "FF" || head == "FE")
    return std::string(kAccessCodeSize, static_cast<char>(kBel));
  return AccessCodeAsSent(code);
}

void Append(TByteArray& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The first line is the command, and an F command is cut to its two letters so its code field is
// dropped. Every later line is a three-character code followed by its value, which is empty when
// the line holds no more.
void HandleLine(TPacket& packet, const std::string& line) {
  if (packet.Command.empty()) {
    packet.Command = IsFCommand(line) ? line.substr(0, 2) : line;
    return;
  }
  TPacketData item;
  item.Code = line.substr(0, 3);
  item.Value = line.size() > 3 ? line.substr(3) : std::string();
  packet.Data.push_back(std::move(item));
}

}  // namespace

TByteArray TPacketParser::Encode(const TPacket& packet, const std::string& code) const {
  TByteArray body;
  if (IsFCommand(packet.Command)) {
    Append(body, packet.Command.substr(0, 2));
    Append(body, CodeField(packet.Command, code));
  } else {
    Append(body, packet.Command);
  }
  body.push_back(kLf);
  for (const TPacketData& item : packet.Data) {
    Append(body, item.Code);
    Append(body, item.Value);
    body.push_back(kLf);
  }
  body.push_back(kCr);
  // This always adds 1 to 8 bytes: a 13-byte body gains 3 and becomes 16, while a 16-byte body
  // gains a whole block and becomes 24.
  body.insert(body.end(), 8 - body.size() % 8, 0x00);
  // The limit is checked on the padded size, which is the length the header announces.
  if (body.size() > kMaxBodyLength)
    throw std::length_error("Packet body of " + std::to_string(body.size()) +
                            " bytes exceeds the limit of " + std::to_string(kMaxBodyLength));

  const std::uint16_t length = static_cast<std::uint16_t>(body.size());
  const std::uint16_t crc = Crc16(body);
  const TByteArray cipher = BlowfishEncryptBuffer(body, PacketKey);

  TByteArray out(kPacketHeaderSize + cipher.size());
  out[0] = kPacketStartByte;
  out[kPacketCountAt] = packet.PacketCount;
  out[kPacketNumberAt] = packet.PacketNumber;
  out[kPacketZeroAt] = 0x00;
  SetHeaderField16(out, kPacketBodyLengthAt, length);
  SetHeaderField16(out, kPacketBodyCrcAt, crc);
  std::copy(cipher.begin(), cipher.end(), out.begin() + kPacketHeaderSize);
  return out;
}

TPacket TPacketParser::Decode(const TByteArray& bytes) const {
  // A header and at least one cipher block of 8 bytes.
  if (bytes.size() < kPacketHeaderSize + 8 || (bytes.size() - kPacketHeaderSize) % 8 != 0)
    throw EPacketError("ErrorBadPacketSize");
  if (bytes[0] != kPacketStartByte) throw EPacketError("ErrorBadHeaderIdentifier");
  TPacket packet;
  packet.PacketCount = bytes[kPacketCountAt];
  packet.PacketNumber = bytes[kPacketNumberAt];
  if (bytes[kPacketZeroAt] != 0x00) throw EPacketError("ErrorBadHeader");
  packet.BodyLength = HeaderField16(bytes, kPacketBodyLengthAt);
  packet.BodyCrc = HeaderField16(bytes, kPacketBodyCrcAt);
  if (bytes.size() - kPacketHeaderSize != packet.BodyLength)
    throw EPacketError("ErrorHeaderLength");

  const TByteArray body =
      BlowfishDecryptBuffer(TByteArray(bytes.begin() + kPacketHeaderSize, bytes.end()), PacketKey);
  if (Crc16(body) != packet.BodyCrc) throw EPacketError("ErrorBadCRC");

  std::size_t lineStart = 0;
  // Scanning stops at the first carriage return, so the padding after it is never read. Empty
  // lines are skipped, and text after the last line feed before the return is dropped.
  for (std::size_t i = 0; i < body.size() && body[i] != kCr; ++i) {
    if (body[i] != kLf) continue;
    if (i > lineStart) HandleLine(packet, std::string(body.begin() + lineStart, body.begin() + i));
    lineStart = i + 1;
  }
  return packet;
}

TByteArray HexTextToBytes(const std::string& text) {
  TByteArray out;
  out.reserve(text.size() / 2);
  // An odd last character is ignored: "0A1" gives the one byte 0x0A.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0)
      throw EConvertError("'" + text.substr(i, 2) + "' is not a valid hexadecimal byte");
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}
