#pragma once
// What this program and a VX8 device agree on, each written down once: the
// packet's clear header, the byte the link sends after every packet, the
// groups of parameter codes, the status items and the access code. Standard
// C++ only, so every layer can use it, the simulated device included.

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/ByteArray.h"

// ---------------------------------------------------------------- packets

// The clear header before the enciphered body: the start byte, the
// transfer's packet count, this packet's number, a zero byte, and the body's
// length and CRC-16, 16 bits each, low byte first.
inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::uint8_t kPacketStartByte = 0x02;
inline constexpr std::size_t kPacketCountAt = 1;
inline constexpr std::size_t kPacketNumberAt = 2;
inline constexpr std::size_t kPacketZeroAt = 3;
inline constexpr std::size_t kPacketBodyLengthAt = 4;
inline constexpr std::size_t kPacketBodyCrcAt = 6;

// The link sends this byte after every packet; the device expects it.
inline constexpr std::uint8_t kPacketTrailer = 0x00;

// A firmware packet as a firmware file holds it and an upload sends it.
inline constexpr std::size_t kFirmwarePacketSize = 520;

// The 16-bit field at bytes[at], low byte first.
inline std::uint16_t HeaderField16(const TByteArray& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline void SetHeaderField16(TByteArray& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Whether the kPacketHeaderSize bytes from bytes[at] can start a packet: the
// start byte and the zero byte where they belong.
inline bool IsPacketHeader(const TByteArray& bytes, std::size_t at = 0) {
  return bytes.size() >= at + kPacketHeaderSize && bytes[at] == kPacketStartByte &&
         bytes[at + kPacketZeroAt] == 0x00;
}

// The body length the header from bytes[at] announces.
inline std::size_t AnnouncedBodyLength(const TByteArray& bytes, std::size_t at = 0) {
  return HeaderField16(bytes, at + kPacketBodyLengthAt);
}

// ------------------------------------------------------- parameter codes

// A code is three digits; its first is its group. The settings are the
// groups "0", "1", "3" and "4", in this order: a write sends them as packets
// 1 to 4 of 4 and a settings file holds them so.
inline constexpr char kSettingsGroups[] = {'0', '1', '3', '4'};
inline constexpr std::uint8_t kSettingsGroupCount = sizeof kSettingsGroups;
// The lists the device sends after its settings.
inline constexpr char kPanelTypeGroup = '6';
inline constexpr char kSmsLanguageGroup = '8';

inline bool InSettingsGroup(const std::string& code) {
  for (char group : kSettingsGroups)
    if (!code.empty() && code[0] == group) return true;
  return false;
}

// The status the device reports on "F0".
inline constexpr char kDeviceTypeCode[] = "000";
inline constexpr char kSerialNumberCode[] = "001";
inline constexpr char kVersionCode[] = "002";

inline bool IsStatusCode(const std::string& code) {
  return code == kDeviceTypeCode || code == kSerialNumberCode || code == kVersionCode;
}

// ------------------------------------------------------------ access code

// The access code is a setting like any other: a write may change it.
inline constexpr char kAccessCodeParameter[] = "012";
// A request carries it in a field of six characters.
inline constexpr std::size_t kAccessCodeSize = 6;
// Sent when nobody gave one: it opens a device at its factory code 3751.
inline constexpr char kDefaultAccessCode[] = "375100";

// The code as a request carries it: four typed digits gain "00" ("3751" is
// sent as "375100"), six stay as they are; any other length is filled with
// "0" or cut to six, as the field holds it.
inline std::string AccessCodeAsSent(const std::string& code) {
  std::string sent = code;
  sent.resize(kAccessCodeSize, '0');
  return sent;
}

// The code as a user types it: a six-character code ending in "00" is its
// first four digits; anything else stays as it is.
inline std::string AccessCodeAsTyped(const std::string& code) {
  if (code.size() >= kAccessCodeSize && code.compare(4, 2, "00") == 0) return code.substr(0, 4);
  return code;
}
