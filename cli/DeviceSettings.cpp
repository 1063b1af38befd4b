/*
 * Keeps one generation's parameters in a TDataNodeHandler, together with the set of codes that
 * were actually given. Store and Set record both the value and the fact that it was given, and
 * Groups gathers only those given codes. The free functions check given values against the value
 * rules of either generation. They also compare written groups with a settings object filled from
 * a read-back, and derive the access code and the held groups after a write. A write therefore
 * runs in this order: construct for the generation, Store, Set, Groups, send, read back into a
 * second instance, then Differences or GroupsHeld.
 */
#include "cli/DeviceSettings.h"

#include "cli/CliOptions.h"
#include "codec/Protocol.h"
#include "model/ParameterMaps.h"
#include "model/ValueRules.h"

namespace {

// This one text is shared so that UnknownCodeProblems can pick these problems out by substring;
// the wording here decides what that filter finds.
const char kNoCodeOfEither[] = " is not a parameter code of either generation";

// Searches the status rows, then v1, then v2, and returns the first match, so a code present in
// several maps yields the earliest row; nullptr when no map has it.
const TParameterRow* RowOf(const std::string& code) {
  for (const auto* rows : {&StatusRows(), &V1Rows(), &V2Rows()})
    for (const TParameterRow& row : *rows)
      if (row.Code == code) return &row;
  return nullptr;
}

}  // namespace

TDeviceSettings::TDeviceSettings(int generation) {
  // Status rows come first, then the generation's rows, in map order. Any generation other than 1,
  // including 0, takes the V2 rows. The last argument marks Display rows.
  for (const auto* rows : {&StatusRows(), generation == 1 ? &V1Rows() : &V2Rows()})
    for (const TParameterRow& row : *rows)
      TDataNode::CreatePlain(&FParams, row.Name, row.Code, row.InitialValue,
                             row.Kind == TBindingKind::Display);
}

void TDeviceSettings::Store(const TPacketArray& packets) {
  for (const TPacket& packet : packets) {
    // Packets routed anywhere other than the main registry are skipped whole.
    if (RouteOf(packet) != TPacketRoute::MainRegistry) continue;
    for (const TPacketData& item : packet.Data) {
      FParams.SetByCode(item.Code, item.Value);
      // Marked as given even when the value equals the initial one, so Groups still sends it.
      FGiven.insert(item.Code);
    }
  }
}

bool TDeviceSettings::Set(const std::string& code, const std::string& value, std::string& error) {
  const TDataNode* node = FParams.Find(code);
  // Refuses a read-only node. It also refuses a code missing from this generation's map whose row
  // in any map is Display-only. A code that is in no map passes this check and is stored.
  if ((node && node->ReadOnly) || (!node && RowOf(code) && !IsWritable(code))) {
    error = code + " is shown by the device, never written";
    return false;
  }
  // A value holding CR or LF is refused before anything is stored.
  if (value.find_first_of("\r\n") != std::string::npos) {
    error = "a value of " + code + " holds a line break";
    return false;
  }
  FParams.SetByCode(code, value);
  FGiven.insert(code);
  return true;
}

bool TDeviceSettings::Has(const std::string& code) const {
  // True only for codes passed through Store or Set, not for map entries still holding their
  // initial value.
  return FGiven.count(code) > 0;
}

std::string TDeviceSettings::Value(const std::string& code) const {
  const TDataNode* node = FParams.Find(code);
  // An unknown code gives an empty string; a mapped code that was never given gives its initial
  // value.
  return node ? node->GetValue() : std::string();
}

TPacketArray TDeviceSettings::Groups() const {
  // Has is the filter, so a code that was never given is left out of every group.
  return GatherGroups(FParams, [this](const std::string& code) { return Has(code); });
}

std::string TDeviceSettings::NameOf(const std::string& code) {
  const TParameterRow* row = RowOf(code);
  return row ? row->Name : std::string();
}

bool TDeviceSettings::IsWritable(const std::string& code) {
  const TParameterRow* row = RowOf(code);
  return row && row->Kind != TBindingKind::Display;
}

std::string GivenValueProblem(const std::string& code, const std::string& value, int generation) {
  const TValueRule* v1 = FindValueRule(code, 1);
  const TValueRule* v2 = FindValueRule(code, 2);
  // A code with no rule in either generation is refused whatever the generation.
  if (!v1 && !v2) return code + kNoCodeOfEither;
  // Generation 1 or 2 checks only that generation's rule. A code that only the other generation
  // has gets a message naming both generations.
  if (generation == 1 || generation == 2) {
    const TValueRule* rule = generation == 1 ? v1 : v2;
    if (!rule)
      return code + " " + (v1 ? v1 : v2)->Name + " belongs to VX8 v" + (v1 ? "1" : "2") +
             ".x only; the device is VX8 v" + std::to_string(generation) + ".x";
    return RuleProblem(*rule, value);
  }
  // For any other generation the value is accepted if it passes v2, or else v1. The "-"
  // placeholder is non-empty, so a missing rule never counts as passing. If both fail, v2's
  // problem is reported when v2 has the code, else v1's. Example: a code only v1 has, with a bad
  // value, gives second "-" and first the problem, so first is returned.
  const std::string second = v2 ? RuleProblem(*v2, value) : std::string("-");
  if (second.empty()) return second;
  const std::string first = v1 ? RuleProblem(*v1, value) : std::string("-");
  return first.empty() ? first : (v2 ? second : first);
}

std::vector<std::string> GivenValueProblems(const TPacketArray& groups, int generation,
                                            const std::vector<std::vector<int>>* lines) {
  std::vector<std::string> problems;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Every item, whatever its group's first code: a group that would go
    // nowhere (or to the device's own lists) must not hide a line silently.
    const TPacketDataArray& items = groups[g].Data;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string problem = GivenValueProblem(items[i].Code, items[i].Value, generation);
      if (problem.empty()) continue;
      // The "line N: " prefix is added only when lines is given and has an entry for both this
      // group and this item; otherwise the bare problem goes in.
      const bool placed = lines && g < lines->size() && i < (*lines)[g].size();
      problems.push_back((placed ? "line " + std::to_string((*lines)[g][i]) + ": " : "") + problem);
    }
  }
  return problems;
}

std::vector<std::string> UnknownCodeProblems(const TPacketArray& groups,
                                             const std::vector<std::vector<int>>* lines) {
  std::vector<std::string> problems;
  // Checked as generation 0, so codes known to either map never produce the unknown-code text, and
  // only the substring match selects problems.
  for (const std::string& problem : GivenValueProblems(groups, 0, lines))
    if (problem.find(kNoCodeOfEither) != std::string::npos) problems.push_back(problem);
  return problems;
}

std::vector<std::string> Differences(const TPacketArray& written, const TDeviceSettings& device) {
  std::vector<std::string> codes;
  for (const TPacket& group : written)
    for (const TPacketData& item : group.Data)
      if (!device.Has(item.Code) || device.Value(item.Code) != item.Value)
        codes.push_back(item.Code);
  return codes;
}

// With several writes of the access code the last one wins; without any, the code passed in is
// returned unchanged.
std::string CodeAfterWrite(const std::string& code, const TPacketArray& written) {
  std::string after = code;
  for (const TPacket& group : written) {
    for (const TPacketData& item : group.Data) {
      // The device keeps the code as typed; it is sent as a request carries it.
      if (item.Code == kAccessCodeParameter) after = AccessCodeAsSent(item.Value);
    }
  }
  return after;
}

std::vector<int> GroupsHeld(const TPacketArray& written, const TDeviceSettings& device) {
  std::vector<int> held;
  // Group numbers are index plus one, at most kSettingsGroupCount of them, and an empty group is
  // never counted as held. Example: only written[1] reads back unchanged, so held is {2}.
  for (std::size_t i = 0; i < written.size() && i < kSettingsGroupCount; ++i)
    if (!written[i].Data.empty() && Differences({written[i]}, device).empty())
      held.push_back(static_cast<int>(i) + 1);
  return held;
}

std::string GroupNames(const std::vector<int>& numbers) {
  std::string names;
  // Numbers are 1-based into kSettingsGroups; {1, 2} gives the first two names joined by ", ".
  for (int n : numbers) names += std::string(names.empty() ? "" : ", ") + kSettingsGroups[n - 1];
  return names;
}
