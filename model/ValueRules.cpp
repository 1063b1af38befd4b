/*
 * Builds the value rules of both generations from the status rules, the shared codes and
 * per-generation numbered series, then serves lookups, limit texts and problem texts. The Number
 * and Kind helpers fill TValueRule in field order and derive both message keys from one key.
 * ValueRules builds each table once into a function-local static, so pointers from FindValueRule
 * stay valid for the whole run. RuleText puts a rule's limits into words, and RuleProblem checks a
 * value by its kind and reuses RuleText in its messages.
 */
#include "model/ValueRules.h"

#include <cstdio>

#include "codec/Protocol.h"

namespace {

using V = TValueKind;

// The fields follow TValueRule's order. The key "TestTime" gives the NameKey "RuleTestTime" and
// the DescriptionKey "RuleTestTimeHint".
TValueRule Number(const char* code, const char* name, int minWidth, int maxWidth, long min,
                  long max, const char* key, const char* description) {
  return {code,
          name,
          V::Number,
          minWidth,
          maxWidth,
          min,
          max,
          {},
          "Rule" + std::string(key),
          "Rule" + std::string(key) + "Hint",
          description};
}

// Leaves Min and Max at 0, so a range is set only by Number or afterwards, as the PIN's Max is.
TValueRule Kind(const char* code, const char* name, V kind, int minWidth, int maxWidth,
                const char* key, const char* description, std::vector<std::string> choices = {}) {
  return {code,
          name,
          kind,
          minWidth,
          maxWidth,
          0,
          0,
          std::move(choices),
          "Rule" + std::string(key),
          "Rule" + std::string(key) + "Hint",
          description};
}

// These are ReadOnly rules, so RuleText gives the never-written text and RuleProblem reports any
// value for them.
std::vector<TValueRule> Status() {
  return {
      Kind(kDeviceTypeCode, "Dev", V::ReadOnly, 0, 0, "Dev", "The device type the device reports."),
      Kind(kSerialNumberCode, "SerNr", V::ReadOnly, 0, 0, "SerNr",
           "The serial number the device reports."),
      Kind(kVersionCode, "VerNr", V::ReadOnly, 0, 0, "VerNr",
           "The firmware version the device reports; it tells the generation."),
  };
}

// The codes both generations share, up to "026".
std::vector<TValueRule> Common() {
  // Max is set after construction because Kind leaves the range at 0. The ReadOnly branches of
  // RuleText and RuleProblem do not read it.
  TValueRule pin =
      Kind("011", "SimCardPin", V::ReadOnly, 0, 8, "SimCardPin", "The SIM card's PIN.");
  pin.Max = 99999999;
  // This order becomes the rule order right after the status codes.
  return {
      Number("010", "AccountNr", 4, 4, 0, 9999, "AccountNr",
             "The reporting account number; read from the device and written back."),
      pin,
      Number(kAccessCodeParameter, "AccessCode", 1, 4, 0, 9999, "AccessCode",
             "The code that protects the device's settings."),
      Kind("013", "PanelType", V::Choice, 2, 2, "PanelType",
           "The alarm panel the device is attached to."),
      Number("016", "TestTime", 3, 3, 0, 240, "TestTime",
             "The period of the test report, in hours."),
      Kind("025", "PgmMode", V::Choice, 2, 2, "PgmMode",
           "What drives the PGM output: 00 the controlled output, 01 the inputs.", {"00", "01"}),
      Kind("026", "SmsLanguage", V::Choice, 2, 2, "SmsLanguage",
           "The language of the device's own SMS texts."),
  };
}

// count codes from first on, like one rule; one name for all, or one each.
void Numbered(std::vector<TValueRule>& rules, int first, int count, const TValueRule& like,
              const std::vector<std::string>& names) {
  // Codes are zero-padded to three digits: 90 becomes "090". A single name is shared by all codes;
  // otherwise names needs one entry for each of the count codes.
  for (int i = 0; i < count; ++i) {
    TValueRule rule = like;
    const std::string code = std::to_string(first + i);
    rule.Code = std::string(3 - code.size(), '0') + code;
    rule.Name = names.size() == 1 ? names[0] : names[static_cast<std::size_t>(i)];
    rules.push_back(rule);
  }
}

std::vector<TValueRule> Build(int generation) {
  std::vector<TValueRule> rules = Status();
  for (const TValueRule& rule : Common()) rules.push_back(rule);
  // MaxWidth 0 means no length limit, because tooLong needs MaxWidth > 0. The first generation has
  // no limit; the second allows 15 digits.
  const TValueRule phone = Kind("", "", V::Phone, 0, generation == 1 ? 0 : 15, "Phone",
                                "A telephone the device reports to, digits only: the device "
                                "takes no \"+\".");
  const TValueRule account = Kind("100", "AccountName", V::Text, 0, 31, "AccountName",
                                  "The name the device puts into its SMS texts.");
  // The first generation ends with 4 + 4 + 1 + 6 + 6 = 21 rules after the 7 shared ones, which
  // makes 28 after the status rules. The second generation adds 1 + 4 + 1 + 1 + 7 + 7 + 6 + 6 =
  // 33, which makes 40.
  if (generation == 1) {
    Numbered(rules, 90, 4, phone, {"SmsPhoneNr1", "SmsPhoneNr2", "SmsPhoneNr3", "SmsPhoneNr4"});
    Numbered(rules, 94, 4,
             Kind("", "", V::Flags, 4, 4, "ReportFlags",
                  "The report flags of a telephone, T4 T3 T2 T1: \"1\" set, \"0\" clear."),
             {"P1Data", "P2Data", "P3Data", "P3Data"});
    rules.push_back(account);
    Numbered(rules, 300, 6, Kind("", "", V::Text, 0, 32, "AlarmText", "The SMS text of an alarm."),
             {"AlarmText"});
    Numbered(
        rules, 400, 6,
        Kind("", "", V::Text, 0, 32, "AlarmRestoreText", "The SMS text of an alarm's restore."),
        {"RestoreText"});
    return rules;
  }
  rules.push_back(Number("027", "Call Nr.", 2, 2, 1, 9, "CallNr",
                         "How many times the device calls a telephone."));
  Numbered(rules, 90, 4, phone, {"SmsPhoneNr1", "SmsPhoneNr2", "SmsPhoneNr3", "SmsPhoneNr4"});
  rules.push_back(Kind("098", "ACK", V::Flags, 4, 4, "AckFlags",
                       "Which telephones, 1 to 4, get the acknowledgement SMS: \"1\" yes."));
  rules.push_back(account);
  Numbered(rules, 300, 7, Kind("", "", V::Text, 0, 31, "EventText", "The SMS text of an event."),
           {"zone"});
  const TValueRule flags =
      Kind("", "", V::Flags, 8, 8, "NotificationFlags",
           "SMS and call to telephones 1 to 4 (SMS 1, call 1, ... call 4): \"1\" yes.");
  Numbered(
      rules, 350, 7, flags,
      {"IN1_Event", "IN2_Event", "IN3_Event", "IN4_Event", "MCI_Event", "LP_Event", "Test_Event"});
  Numbered(rules, 400, 6, Kind("", "", V::Text, 0, 31, "RestoreText", "The SMS text of a restore."),
           {"zone"});
  Numbered(
      rules, 450, 6, flags,
      {"IN1_Restore", "IN2_Restore", "IN3_Restore", "IN4_Restore", "MCI_Restore", "LP_Restore"});
  return rules;
}

// True for empty text, so each caller that must reject empty input tests for it separately.
bool AllOf(const std::string& text, const char* allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

std::string Quoted(const std::string& value) {
  return "\"" + value + "\"";
}

// The first control character of the device's code page (Latin-1: below
// 0x20, 0x7F, 0x80 to 0x9F), or npos. The device shows none of them, and a
// zero byte would end its text early.
std::size_t FirstControl(const std::string& value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The cast to unsigned char makes bytes 0x80 to 0x9F compare as such even where char is
    // signed.
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return i;
  }
  return std::string::npos;
}

// Positions are 1-based: a tab at index 2 gives "the control character 0x09 at character 3 cannot
// be sent".
std::string ControlProblem(const std::string& value) {
  const std::size_t at = FirstControl(value);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(value[at]));
  return "the control character " + std::string(hex) + " at character " + std::to_string(at + 1) +
         " cannot be sent";
}

}  // namespace

// Both tables are built on the first call. Any generation other than 1 gets the second table.
const std::vector<TValueRule>& ValueRules(int generation) {
  static const std::vector<TValueRule> v1 = Build(1), v2 = Build(2);
  return generation == 1 ? v1 : v2;
}

const TValueRule* FindValueRule(const std::string& code, int generation) {
  for (const TValueRule& rule : ValueRules(generation))
    if (rule.Code == code) return &rule;
  return nullptr;
}

// The second generation is searched first, so a code held by both, such as "090", gets its
// 15-digit rule.
const TValueRule* FindAnyValueRule(const std::string& code) {
  const TValueRule* rule = FindValueRule(code, 2);
  return rule ? rule : FindValueRule(code, 1);
}

std::string RuleText(const TValueRule& rule) {
  // Examples: 016 (3 to 3) gives "3 digits, 000 to 240". The access code (1 to 4) gives "1 to 4
  // digits, 0 to 9999", because padding to a MinWidth of 1 adds nothing.
  const std::string width = std::to_string(rule.MaxWidth);
  switch (rule.Kind) {
    case V::Number: {
      const std::string digits = rule.MinWidth == rule.MaxWidth
                                     ? width + " digits"
                                     : std::to_string(rule.MinWidth) + " to " + width + " digits";
      auto padded = [&](long n) {
        const std::string s = std::to_string(n);
        return rule.MinWidth > static_cast<int>(s.size())
                   ? std::string(static_cast<std::size_t>(rule.MinWidth) - s.size(), '0') + s
                   : s;
      };
      return digits + ", " + padded(rule.Min) + " to " + padded(rule.Max);
    }
    case V::Text:
      return "text, at most " + width + " characters";
    case V::Phone:
      return rule.MaxWidth ? "digits only, at most " + width : "digits only";
    case V::Flags:
      return width + " flags \"0\" or \"1\"";
    case V::Choice: {
      if (rule.Choices.empty()) return "a two-character id from the device's list";
      std::string list;
      for (const std::string& c : rule.Choices) list += (list.empty() ? "" : " or ") + c;
      return list;
    }
    // ReadOnly falls through to the final return.
    case V::ReadOnly:
      break;
  }
  return "shown by the device, never written";
}

// Example: 016 with "999" passes the digit and width checks, then gives "016 TestTime: 999 is
// above 240". With "24" it fails the width check and gets "must have 3 digits, 000 to 240".
std::string RuleProblem(const TValueRule& rule, const std::string& value) {
  const std::string head = rule.Code + " " + rule.Name + ": ";
  const int length = static_cast<int>(value.size());
  const bool tooLong = rule.MaxWidth > 0 && length > rule.MaxWidth;
  switch (rule.Kind) {
    case V::Number: {
      if (value.empty() || !AllOf(value, "0123456789"))
        return head + Quoted(value) + " is not a number (" + RuleText(rule) + ")";
      if (length < rule.MinWidth || tooLong)
        return head + Quoted(value) + " must have " + RuleText(rule);
      const long n = std::stol(value);
      if (n > rule.Max) return head + value + " is above " + std::to_string(rule.Max);
      if (n < rule.Min) return head + value + " is below " + std::to_string(rule.Min);
      return {};
    }
    case V::Text:
      // Line breaks are control characters too, but they get their own message before the general
      // check.
      if (value.find_first_of("\r\n") != std::string::npos)
        return head + "a text holds no line break";
      if (FirstControl(value) != std::string::npos) return head + ControlProblem(value);
      if (tooLong)
        return head + std::to_string(length) + " characters, at most " +
               std::to_string(rule.MaxWidth);
      return {};
    case V::Phone:
      // An empty number passes here, since AllOf accepts empty text. Otherwise the first character
      // that is not a digit is quoted.
      if (!AllOf(value, "0123456789")) {
        const char bad = value[value.find_first_not_of("0123456789")];
        return head + Quoted(value) + " holds " + Quoted(std::string(1, bad)) + " (" +
               RuleText(rule) + ")";
      }
      if (tooLong)
        return head + Quoted(value) + " has " + std::to_string(length) + " digits, at most " +
               std::to_string(rule.MaxWidth);
      return {};
    // The length must equal MaxWidth exactly: 4 for report and acknowledgement flags, 8 for
    // notification flags.
    case V::Flags:
      if (length != rule.MaxWidth || !AllOf(value, "01"))
        return head + Quoted(value) + " is not " + RuleText(rule);
      return {};
    case V::Choice:
      // Nothing chosen: the selector gives the empty text.
      if (value.empty()) return {};
      // The device's list is not known here, so any two characters without a control character are
      // accepted.
      if (rule.Choices.empty()) {
        if (FirstControl(value) != std::string::npos) return head + ControlProblem(value);
        if (length != 2) return head + Quoted(value) + " is not " + RuleText(rule);
        return {};
      }
      for (const std::string& c : rule.Choices)
        if (c == value) return {};
      return head + Quoted(value) + " is not " + RuleText(rule);
    // Any value, even an empty one, ends in the message that the code is never written, so the
    // result is never empty.
    case V::ReadOnly:
      break;
  }
  return rule.Code + " " + rule.Name + " is " + RuleText(rule);
}
