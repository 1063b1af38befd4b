/*
 * Reads a firmware text file of at most kMaxReadSize bytes and parses its first line as a version
 * and its second as an image of three-character hex cells, which it cuts into kPacketSize-byte
 * packets. The object's state changes only after every check passes. After a failed load the
 * object is left empty.
 */
#include "firmware/Q_Firmware.h"

#include "codec/HexDigit.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace {

// Every byte up to 32, which includes spaces, tabs, CR and LF, counts as blank.
std::string Trim(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}

// A whole text of hex digits as a number; false when empty or not hex.
bool ParseHex(const std::string& text, unsigned& value) {
  // Only the low 24 bits are kept, so a long text cannot overflow. For example, "1B" gives 27.
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    value = (value << 4 | static_cast<unsigned>(digit)) & 0xFFFFFFu;
  }
  return true;
}

// The next line from pos, without its CR LF or LF; false at the end. A last
// line without its line end is whole only when the text is the whole file.
bool NextLine(const std::string& text, bool whole, std::size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string::npos) {
    // When the file was cut off at the read limit, its unterminated last line is refused.
    if (!whole) return false;
    end = text.size();
  }
  line.assign(text, pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pos = end + 1;
  return true;
}

}  // namespace

// The text must be exactly five characters, with hex in positions 0–1 and 3–4. For example,
// "01.05" gives "0105".
bool TFirmware::ParseVersion(const std::string& line, std::string& version) {
  const std::string text = Trim(line);
  unsigned high = 0, low = 0;
  if (text.size() != 5 || !ParseHex(text.substr(0, 2), high) || !ParseHex(text.substr(3, 2), low))
    return false;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X", high, low);
  version = buf;
  return true;
}

// Packets start with one empty packet, and a new one begins only when a byte arrives for a full
// packet. The image must therefore be a whole number of packets, and an empty line fails. For
// example, the line "0A 1B" reads the cells "0A " and "1B".
bool TFirmware::ParseImage(const std::string& line, TArrayOfByteArray& packets) {
  packets.assign(1, TByteArray());
  packets.back().reserve(kPacketSize);
  // A cell is read only if it starts before the line's last character.
  for (std::size_t start = 0; start + 1 < line.size(); start += 3) {
    unsigned value = 0;
    if (!ParseHex(Trim(line.substr(start, 3)), value)) return false;
    if (packets.back().size() == kPacketSize) {
      packets.emplace_back();
      packets.back().reserve(kPacketSize);
    }
    packets.back().push_back(static_cast<std::uint8_t>(value & 0xFF));
  }
  return packets.back().size() == kPacketSize;
}

bool TFirmware::LoadFromFile(const std::filesystem::path& fileName) {
  Clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;
  // Reading one byte more than the limit shows whether the file is larger than kMaxReadSize.
  std::string text(kMaxReadSize + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return false;
  text.resize(static_cast<std::size_t>(file.gcount()));
  const bool whole = text.size() <= kMaxReadSize;

  std::size_t pos = 0;
  std::string versionLine, imageLine, version;
  TArrayOfByteArray packets;
  if (!NextLine(text, whole, pos, versionLine) || !ParseVersion(versionLine, version) ||
      !NextLine(text, whole, pos, imageLine) || !ParseImage(imageLine, packets) ||
      packets.size() > static_cast<std::size_t>(kMaxPackets))
    return false;
  // The fields are set only after all checks pass. Clear has already emptied them, so any failure
  // leaves the object empty.
  FVersion = version;
  FPackets = std::move(packets);
  FCount = static_cast<int>(FPackets.size());
  return true;
}

void TFirmware::Clear() {
  FPackets.clear();
  FVersion.clear();
  FCount = 0;
}

// The packet is returned by value, as a copy.
TByteArray TFirmware::GetPacket(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= FPackets.size())
    throw EFirmwareError("InvalidFirmwarePacketNumber");
  return FPackets[static_cast<std::size_t>(index)];
}
