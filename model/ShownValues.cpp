/*
 * Turns raw parameter codes and values into translated names and readable texts. TakePackets sends
 * each received packet, by RouteOf, into a code-to-value map or one of the two device lists, and
 * ListEntries reads a list registry into the same shape. TShownValues looks up a code's value rule
 * in its own generation, else the other, and then picks the text by code-number range, by the
 * rule's Flags kind, or by matching a list entry. Every word comes from TWords message keys, so
 * the texts are in whatever language the lookup supplies.
 */
#include "model/ShownValues.h"

#include <QStringList>

#include "model/ParameterMaps.h"
#include "model/ValueRules.h"

namespace {

// Indexed by event row 0 to 6. Text codes use n % 100 as the index and notification codes use n %
// 10, so 306 and 356 both name "test".
const char* const kEventKeys[TShownValues::kEvents] = {"in1", "in2", "in3", "in4",
                                                       "mci", "lp",  "test"};
const char* const kPhoneKeys[] = {"phone1", "phone2", "phone3", "phone4"};
// The captions of the first generation's report flags, T1 to T4.
const char* const kReportKeys[] = {"T1CheckBox", "T2CheckBox", "T3CheckBox", "T4CheckBox"};

// The size is passed explicitly, so every byte becomes one character, including any zero bytes.
QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Needs the exact length as well as only '0' and '1'. "0110" passes for a count of 4 but fails for
// 8.
bool IsFlags(const std::string& value, std::size_t count) {
  return value.size() == count && value.find_first_not_of("01") == std::string::npos;
}

// Rejects the empty string, so the std::stol in Value always gets at least one digit.
bool IsDigits(const std::string& value) {
  return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
}

// The list's entries by code, in the order they came; a code sent again
// replaces its entry, as a list registry keeps it.
void TakeList(const TPacketDataArray& items, std::optional<std::vector<std::string>>& list) {
  // A linear search keeps first-seen order. For items 01=a, 02=b, 01=c the codes are [01, 02] and
  // the entries are [c, b].
  std::vector<std::string> codes, entries;
  for (const TPacketData& item : items) {
    std::size_t i = 0;
    while (i < codes.size() && codes[i] != item.Code) ++i;
    if (i == codes.size()) {
      codes.push_back(item.Code);
      entries.push_back(item.Value);
    } else {
      entries[i] = item.Value;
    }
  }
  // The whole list is replaced, so an earlier, longer list of the same kind does not survive a
  // later packet.
  list = entries;
}

}  // namespace

// An empty registry gives nothing rather than an empty vector. A node without a value becomes an
// empty entry, so positions still match the registry.
std::optional<std::vector<std::string>> ListEntries(const TDataNodeHandler& list) {
  if (list.Count() == 0) return std::nullopt;
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.ValueAt(i).value_or(""));
  return entries;
}

// Map assignment means a code seen in a later packet overwrites its earlier value.
void TakePackets(const TPacketArray& packets, TSettingValues& values, TDeviceLists& lists) {
  for (const TPacket& packet : packets) {
    switch (RouteOf(packet)) {
      case TPacketRoute::MainRegistry:
        for (const TPacketData& item : packet.Data) values[item.Code] = item.Value;
        break;
      case TPacketRoute::PanelTypes:
        TakeList(packet.Data, lists.PanelTypes);
        break;
      case TPacketRoute::SmsLanguages:
        TakeList(packet.Data, lists.SmsLanguages);
        break;
      case TPacketRoute::Dropped:
        break;
    }
  }
}

// Any generation other than 1 is taken as 2.
TShownValues::TShownValues(int generation, TWords words, TDeviceLists lists)
    : FGeneration(generation == 1 ? 1 : 2), FWords(std::move(words)), FLists(std::move(lists)) {}

// A result of 0 makes Name and Value skip the rule lookup and show the raw code or value.
int TShownValues::GenerationOf(const std::string& code) const {
  if (FindValueRule(code, FGeneration)) return FGeneration;
  const int other = FGeneration == 1 ? 2 : 1;
  return FindValueRule(code, other) ? other : 0;
}

QString TShownValues::EventName(int row) const {
  if (row < 0 || row >= kEvents) return {};
  return FWords.Translate(kEventKeys[row]);
}

QString TShownValues::PhoneName(int phone) const {
  if (phone < 1 || phone > 4) return {};
  return FWords.Translate(kPhoneKeys[phone - 1]);
}

// Example for generation 2: "352" falls in 350 to 356, so n % 10 = 2 names event row 2 with the
// alarm kind, while "451" gives row 1 with the restore kind. std::stoi is reached only for codes
// that have a rule; "012" parses to 12.
QString TShownValues::Name(const std::string& code) const {
  const int generation = GenerationOf(code);
  const TValueRule* rule = generation ? FindValueRule(code, generation) : nullptr;
  if (!rule) return Latin1(code);
  const QString name = FWords.Translate(rule->NameKey);
  const int n = std::stoi(code);
  const QString nameOf = FWords.Translate("ShownNameOf");
  // The telephone numbers 090 to 093 are named alike in both generations, so this test comes
  // before the split by generation.
  if (n >= 90 && n <= 93) return PhoneName(n - 90 + 1);
  if (generation == 1) {
    if (n >= 94 && n <= 97) return FWords.Translate("ShownReportsOf").arg(PhoneName(n - 94 + 1));
    // First-generation texts are numbered from 1: 403 gives n % 100 + 1 = 4.
    if ((n >= 300 && n <= 305) || (n >= 400 && n <= 405))
      return FWords.Translate("ShownNumbered").arg(name, QString::number(n % 100 + 1));
    return name;
  }
  if ((n >= 300 && n <= 306) || (n >= 400 && n <= 405)) return nameOf.arg(name, EventName(n % 100));
  if ((n >= 350 && n <= 356) || (n >= 450 && n <= 455)) {
    const QString kind = FWords.Translate(n < 400 ? "ShownAlarm" : "ShownRestore");
    return nameOf.arg(name, FWords.Translate("ShownEventKind").arg(EventName(n % 10), kind));
  }
  return name;
}

QString TShownValues::NotValid(const std::string& value) const {
  return FWords.Translate("ShownNotValid").arg("\"" + Latin1(value) + "\"");
}

// Flags come in pairs, SMS then call, for each telephone. For "10000110", telephone 3 reads
// indices 4 and 5 ('0','1') and gives "call"; telephone 4 reads '1','0' and gives "SMS". Both
// clear gives an empty text, not nothing.
std::optional<QString> TShownValues::NotifyCell(const std::string& flags, int phone) const {
  if (!IsFlags(flags, 8) || phone < 1 || phone > 4) return std::nullopt;
  const bool sms = flags[static_cast<std::size_t>(2 * (phone - 1))] == '1';
  const bool call = flags[static_cast<std::size_t>(2 * (phone - 1) + 1)] == '1';
  QStringList parts;
  if (sms) parts << FWords.Translate("ShownSms");
  if (call) parts << FWords.Translate("ShownCall");
  return parts.join(", ");
}

std::optional<QString> TShownValues::AckCell(const std::string& flags, int phone) const {
  if (!IsFlags(flags, 4) || phone < 1 || phone > 4) return std::nullopt;
  return flags[static_cast<std::size_t>(phone - 1)] == '1' ? FWords.Translate("ShownSms")
                                                           : QString();
}

// The index is 4 - t, so "0101" sets T1 (index 3) and T3 (index 1) and gives "T1, T3".
std::optional<QString> TShownValues::Reports(const std::string& flags) const {
  if (!IsFlags(flags, 4)) return std::nullopt;
  // The flags run T4, T3, T2, T1.
  QStringList set;
  for (int t = 1; t <= 4; ++t)
    if (flags[static_cast<std::size_t>(4 - t)] == '1') set << FWords.Translate(kReportKeys[t - 1]);
  return set.isEmpty() ? FWords.Translate("ShownNone") : set.join(", ");
}

// Entries match on their first two characters, and the name starts at offset 3, after the id and
// separator: "01-Contact ID" with "01" gives "Contact ID". An entry of three characters or fewer
// shows the value itself.
QString TShownValues::Choice(const std::optional<std::vector<std::string>>& list,
                             const std::string& value) const {
  if (value.empty()) return FWords.Translate("ShownNotChosen");
  // Without a list the window shows the value it was given, said as such.
  if (!list || list->empty()) return FWords.Translate("ChoiceUnlisted").arg(Latin1(value));
  const std::string* chosen = nullptr;
  for (const std::string& entry : *list)  // the last match is the one selected
    if (entry.substr(0, 2) == value) chosen = &entry;
  if (!chosen) return FWords.Translate("ShownNotListed").arg(Latin1(value));
  const std::string name = chosen->size() > 3 ? chosen->substr(3) : std::string();
  return Latin1(name.empty() ? value : name);
}

// The access code is tested before any rule lookup, so its value is never shown. After that the
// order is: the list codes 13 and 26, the fixed choice 25, the numbers 16 and 27, and then the
// Flags kinds.
QString TShownValues::Value(const std::string& code, const std::string& value) const {
  if (code == kAccessCode)
    return FWords.Translate(value.empty() ? "ShownSecretNotSet" : "ShownSecretSet");
  const int generation = GenerationOf(code);
  const TValueRule* rule = generation ? FindValueRule(code, generation) : nullptr;
  if (!rule) return Latin1(value);
  const int n = std::stoi(code);
  if (n == 13) return Choice(FLists.PanelTypes, value);
  if (n == 26) return Choice(FLists.SmsLanguages, value);
  if (n == 25) {
    if (value == "00") return FWords.Translate("PGMctrlOutput");
    if (value == "01") return FWords.Translate("PGMfromInputs");
    if (value.empty()) return FWords.Translate("ShownNotChosen");
    return FWords.Translate("ShownUnknownChoice").arg(Latin1(value));
  }
  if (n == 16 || n == 27) {
    // A spin edit shows the number without its leading zeros.
    if (!IsDigits(value) || value.size() > 9) return NotValid(value);
    const QString number = QString::number(std::stol(value));
    return n == 16 ? FWords.Translate("ShownHours").arg(number) : number;
  }
  if (rule->Kind == TValueKind::Flags) {
    std::optional<QString> shown;
    if (generation == 1) {
      shown = Reports(value);
    } else if (n == 98) {
      if (IsFlags(value, 4)) {
        QStringList phones;
        for (int phone = 1; phone <= 4; ++phone)
          if (!AckCell(value, phone)->isEmpty()) phones << PhoneName(phone);
        shown = phones.isEmpty() ? FWords.Translate("ShownNone") : phones.join(", ");
      }
    } else if (IsFlags(value, 8)) {
      QStringList phones;
      for (int phone = 1; phone <= 4; ++phone) {
        const QString cell = *NotifyCell(value, phone);
        if (!cell.isEmpty()) phones << FWords.Translate("ShownNameOf").arg(PhoneName(phone), cell);
      }
      shown = phones.isEmpty() ? FWords.Translate("ShownNone") : phones.join("; ");
    }
    // Any branch that left shown unset, such as the wrong length or a character other than 0 or 1,
    // ends here.
    return shown ? *shown : NotValid(value);
  }
  return Latin1(value);
}
