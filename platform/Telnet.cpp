/*
 * Builds outgoing Telnet bytes and takes incoming ones apart. Escape, Command and Subnegotiation
 * produce what goes on the connection. TTelnetDecoder runs a byte-by-byte state machine whose
 * state lives across Feed calls, so the next chunk finishes a command split between reads.
 * TTelnetOptions keeps, for each side, the options wanted, on and asked for, so Requests and
 * Answer answer a request only when it changes something.
 */
#include "platform/Telnet.h"

#include <utility>

namespace telnet {

TByteArray Escape(const TByteArray& data) {
  TByteArray out;
  out.reserve(data.size() + 8);
  for (std::uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  return out;
}

TByteArray Command(std::uint8_t verb, std::uint8_t option) {
  return {kIac, verb, option};
}

TByteArray Subnegotiation(std::uint8_t option, const TByteArray& payload) {
  TByteArray out{kIac, kSb, option};
  const TByteArray escaped = Escape(payload);
  out.insert(out.end(), escaped.begin(), escaped.end());
  out.push_back(kIac);
  out.push_back(kSe);
  return out;
}

}  // namespace telnet

using namespace telnet;

void TTelnetDecoder::AfterIac(std::uint8_t b, TByteArray& data) {
  FState = TState::Data;
  // IAC IAC is one data byte 0xFF: for example, FF FF 41 gives the data FF 41.
  if (b == kIac) {
    data.push_back(kIac);
  } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
    FVerb = b;
    FState = TState::Option;
  } else if (b == kSb) {
    // The option byte comes next; the flags are reset so a dropped subnegotiation does not spoil
    // the next one.
    FSub = TTelnetEvent{kSb, 0, {}};
    FSubStarted = false;
    FSubTooLong = false;
    FState = TState::Sub;
  }
  // NOP, GA, a stray SE and the like: nothing to do.
}

void TTelnetDecoder::SubByte(std::uint8_t b) {
  if (!FSubStarted) {
    FSub.Option = b;
    FSubStarted = true;
  } else if (FSub.Payload.size() < kMaxPayload) {
    FSub.Payload.push_back(b);
  } else {
    FSubTooLong = true;
  }
}

TByteArray TTelnetDecoder::Feed(const TByteArray& chunk, std::vector<TTelnetEvent>& events) {
  TByteArray data;
  data.reserve(chunk.size());
  for (std::uint8_t b : chunk) {
    switch (FState) {
      case TState::Data:
        if (b == kIac)
          FState = TState::Iac;
        else
          data.push_back(b);
        break;
      case TState::Iac:
        AfterIac(b, data);
        break;
      case TState::Option:
        events.push_back({FVerb, b, {}});
        FState = TState::Data;
        break;
      case TState::Sub:
        if (b == kIac)
          FState = TState::SubIac;
        else
          SubByte(b);
        break;
      case TState::SubIac:
        if (b == kIac) {  // a doubled 0xFF inside the subnegotiation
          SubByte(b);
          FState = TState::Sub;
          break;
        }
        // SE ends it; any other command ends it too, and counts as that.
        if (FSubStarted && !FSubTooLong) events.push_back(std::move(FSub));
        FSub = TTelnetEvent{};
        if (b == kSe)
          FState = TState::Data;
        else
          AfterIac(b, data);
        break;
    }
  }
  return data;
}

TTelnetOptions::TTelnetOptions(std::set<std::uint8_t> ours, std::set<std::uint8_t> theirs)
    : FOurs(std::move(ours)), FTheirs(std::move(theirs)) {}

TByteArray TTelnetOptions::Requests() {
  TByteArray out;
  for (std::uint8_t option : FOurs) {
    // An option already on is neither requested again nor marked as asked.
    if (FOursOn.count(option)) continue;
    FOursAsked.insert(option);
    const TByteArray c = Command(kWill, option);
    out.insert(out.end(), c.begin(), c.end());
  }
  for (std::uint8_t option : FTheirs) {
    if (FTheirsOn.count(option)) continue;
    FTheirsAsked.insert(option);
    const TByteArray c = Command(kDo, option);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

TByteArray TTelnetOptions::Answer(const TTelnetEvent& event) {
  const std::uint8_t option = event.Option;
  // The other side's own options (WILL, WONT) and ours (DO, DONT) follow the
  // same rule with the verbs swapped.
  const bool aboutTheirs = event.Verb == kWill || event.Verb == kWont;
  const bool enable = event.Verb == kWill || event.Verb == kDo;
  if (!aboutTheirs && event.Verb != kDo && event.Verb != kDont) return {};
  const std::set<std::uint8_t>& wanted = aboutTheirs ? FTheirs : FOurs;
  std::set<std::uint8_t>& on = aboutTheirs ? FTheirsOn : FOursOn;
  std::set<std::uint8_t>& asked = aboutTheirs ? FTheirsAsked : FOursAsked;
  const std::uint8_t yes = aboutTheirs ? kDo : kWill;
  const std::uint8_t no = aboutTheirs ? kDont : kWont;
  // The request is erased in every case: whatever the other side says answers our open request.
  const bool wasAsked = asked.erase(option) > 0;
  if (enable) {
    if (on.count(option)) return {};  // on already: an answer to our request, or a repeat
    if (!wanted.count(option)) return Command(no, option);
    on.insert(option);
    FRefused.erase(option);
    // Agreed to our own request, so replying would answer an answer. Example: we sent DO 3 and
    // they send WILL 3; option 3 is now on and nothing goes out.
    return wasAsked ? TByteArray() : Command(yes, option);
  }
  // An option counts as refused only when we wanted it and had asked for it or had it on.
  if (wanted.count(option) && (wasAsked || on.count(option))) FRefused.insert(option);
  if (!on.erase(option)) return {};  // off already: nothing to agree to
  return wasAsked ? TByteArray() : Command(no, option);
}
