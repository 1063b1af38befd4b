#pragma once
// One write-then-verify for every vx8cli command that writes (write, and a
// station's unit): the groups written, then the device read back and
// compared, by one rule.
//
// The rule: the device is read back after a clean write, and after a write
// that broke off with a group taken or perhaps taken (not when Ctrl+C came or
// the port went). A read-back whose answer is lost (silence, a garbled or
// out-of-turn answer) is made once more after the line has fallen quiet: the
// write was acknowledged, and one lost answer on a line that still answers
// says nothing about what the device holds. A refused code is no lost answer;
// after a write that broke off, the code the write was sent with is tried
// when the one it may have put in force is refused.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/DeviceSettings.h"

struct TVerifiedWrite {
  enum class TVerdict {
    Ok,           // read back, the device holds every value written
    NotWritten,   // the write failed with no group in the device
    NotReadBack,  // groups are, or may be, in the device, but it was not read back
    Differs,      // read back, some values are not in the device as written
  };
  TVerdict Verdict = TVerdict::NotWritten;

  // The write: its status, its problem in words, the groups (by number, 1
  // to 4) the device took, and the one it may have taken (0 for none).
  TExitStatus Write = ExitOk;
  std::string WriteProblem;
  std::vector<int> Landed;
  int Uncertain = 0;

  // The read-back, when one was made (ExitOk unless it failed), and its
  // problem in words.
  bool ReadBackTried = false;
  TExitStatus ReadBack = ExitOk;
  std::string ReadBackProblem;
  // What the device holds, once read back: the codes not held as written,
  // and the groups held whole.
  std::unique_ptr<TDeviceSettings> Device;
  TPacketArray ReadBackPackets;  // as they came, for the unit's sheet
  std::vector<std::string> Differ;
  std::vector<int> Held;
};

// Writes the groups with the code, then verifies by the rule above;
// readingBack, if given, is told before the device is read back.
TVerifiedWrite WriteAndVerify(TCliSession& session, const std::string& code,
                              const TPacketArray& groups, int generation,
                              const std::function<void()>& readingBack = {});
