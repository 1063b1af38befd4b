#pragma once
// A device's settings as the parameter maps know them: one generation's
// parameters in map order, codes beyond the map kept after them. Only the
// values that were given (by the device, a file or the command line) are
// written, so a short template never blanks what it does not name.

#include <set>
#include <string>
#include <vector>

#include "codec/PacketParser.h"
#include "model/DataNodeHandler.h"

class TDeviceSettings {
 public:
  explicit TDeviceSettings(int generation);

  // The main-registry items of a transfer packet or a settings file group;
  // the panel-type and SMS-language lists are the device's own and are left.
  void Store(const TPacketArray& packets);
  // One value; false (with the reason) for a code that is never written.
  bool Set(const std::string& code, const std::string& value, std::string& error);
  bool Has(const std::string& code) const;
  std::string Value(const std::string& code) const;
  // The given values of the groups "0", "1", "3", "4", one packet each, in
  // map order: what a write sends and a file holds.
  TPacketArray Groups() const;

  // The parameter's name in the maps ("AccountName"), or empty.
  static std::string NameOf(const std::string& code);
  // A code of either map that is written to a device (not a status or
  // display-only code).
  static bool IsWritable(const std::string& code);

 private:
  TDataNodeHandler FParams;
  std::set<std::string> FGiven;
};

// What is wrong with a value given for a device, with the code, name and
// rule ("016 TestTime: 999 is above 240"); empty when it may be written. A
// generation of 0 (not known yet) takes a value that keeps the rule of either
// generation that has the code; a code of neither is never written.
std::string GivenValueProblem(const std::string& code, const std::string& value, int generation);
// The problems of the items of a file's groups, one each, with the line of
// the item when lines (as the file reader gives them) are given. A code of
// neither generation is one wherever it stands, also in a group of the
// panel-type or SMS-language list, which are the device's own.
std::vector<std::string> GivenValueProblems(const TPacketArray& groups, int generation,
                                            const std::vector<std::vector<int>>* lines = nullptr);
// Only the problems of codes of neither generation.
std::vector<std::string> UnknownCodeProblems(const TPacketArray& groups,
                                             const std::vector<std::vector<int>>* lines = nullptr);

// The written codes the device does not hold as written, a code it does not
// send back at all among them.
std::vector<std::string> Differences(const TPacketArray& written, const TDeviceSettings& device);

// The access code in force after the groups are written: a written "012"
// replaces the one the write was sent with.
std::string CodeAfterWrite(const std::string& code, const TPacketArray& written);

// The groups (by their numbers, 1 to 4) that the device holds as written.
std::vector<int> GroupsHeld(const TPacketArray& written, const TDeviceSettings& device);

// "0, 1" for groups 1 and 2.
std::string GroupNames(const std::vector<int>& numbers);
