#pragma once
// Telnet as a serial device server speaks it (RFC 854, and RFC 2217 for the
// COM port control): the byte 0xFF (IAC) doubled in data, commands and
// subnegotiations taken out of the received stream, and the options agreed
// without ever answering an answer (so two sides never loop).

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "codec/ByteArray.h"

namespace telnet {

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;

// Data as it goes on the connection: each 0xFF doubled.
TByteArray Escape(const TByteArray& data);
// IAC verb option.
TByteArray Command(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, 0xFF in the payload doubled.
TByteArray Subnegotiation(std::uint8_t option, const TByteArray& payload);

}  // namespace telnet

// A command or subnegotiation the other side sent.
struct TTelnetEvent {
  std::uint8_t Verb = 0;  // kWill, kWont, kDo, kDont or kSb
  std::uint8_t Option = 0;
  TByteArray Payload;  // kSb only, unescaped
};

// Splits a received stream into data and Telnet events; a command may be cut
// anywhere between two reads.
class TTelnetDecoder {
 public:
  // A subnegotiation longer than this is dropped (nothing we use is).
  static constexpr std::size_t kMaxPayload = 1024;

  // The data bytes of the chunk; its events are appended to events.
  TByteArray Feed(const TByteArray& chunk, std::vector<TTelnetEvent>& events);

 private:
  enum class TState { Data, Iac, Option, Sub, SubIac };
  void AfterIac(std::uint8_t b, TByteArray& data);
  void SubByte(std::uint8_t b);
  TState FState = TState::Data;
  std::uint8_t FVerb = 0;
  TTelnetEvent FSub;
  bool FSubStarted = false;  // the option byte of the subnegotiation is in
  bool FSubTooLong = false;
};

// Which options are on, for each side, and what to answer the other side's
// requests: an option we take is agreed once, anything else refused, and a
// request for the state an option is in already gets no answer.
class TTelnetOptions {
 public:
  // ours: what we offer to do (WILL); theirs: what we ask the other side to
  // do (DO).
  TTelnetOptions(std::set<std::uint8_t> ours, std::set<std::uint8_t> theirs);

  // Our requests, sent once at the start.
  TByteArray Requests();
  // The answer to one WILL, WONT, DO or DONT; empty when none is due.
  TByteArray Answer(const TTelnetEvent& event);

  bool OursOn(std::uint8_t option) const { return FOursOn.count(option) > 0; }
  bool TheirsOn(std::uint8_t option) const { return FTheirsOn.count(option) > 0; }
  // The other side said no to an option we asked for.
  bool Refused(std::uint8_t option) const { return FRefused.count(option) > 0; }

 private:
  std::set<std::uint8_t> FOurs, FTheirs;
  std::set<std::uint8_t> FOursOn, FTheirsOn;
  std::set<std::uint8_t> FOursAsked, FTheirsAsked;  // requested, no answer yet
  std::set<std::uint8_t> FRefused;
};
