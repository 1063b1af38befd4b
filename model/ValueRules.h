#pragma once
// The value rule of every parameter code of both generations, as plain data:
// what a value may hold, its limits, its name and a one-line description.
// The editors take their limits from here, vx8cli checks what it is given
// against it, and the window names a value that breaks it.

#include <string>
#include <vector>

enum class TValueKind {
  Number,    // decimal digits, a width and a range
  Text,      // text of the device's code page without control characters, up to a length
  Phone,     // a telephone number as the device takes it: digits only
  Flags,     // a row of "0"/"1" characters
  Choice,    // one of fixed values, or a two-character id from the device's list
  ReadOnly,  // shown by the device, never written
};

struct TValueRule {
  std::string Code;
  std::string Name;  // the name in the maps ("TestTime")
  TValueKind Kind;
  int MinWidth = 0;                  // characters (digits of a number or phone, flags)
  int MaxWidth = 0;                  // characters; 0 for no limit
  long Min = 0, Max = 0;             // a number's range
  std::vector<std::string> Choices;  // fixed choices; empty: the device's list
  // Message keys of the translated name and description; the English texts.
  std::string NameKey, DescriptionKey;
  std::string Description;
};

// The rules of one generation (1 or 2), in map order, the status codes first.
const std::vector<TValueRule>& ValueRules(int generation);
// The rule of a code in a generation, or nothing when the generation lacks it.
const TValueRule* FindValueRule(const std::string& code, int generation);
// The rule of a code in either generation (the second generation's first).
const TValueRule* FindAnyValueRule(const std::string& code);

// The limits in words ("3 digits, 000 to 240").
std::string RuleText(const TValueRule& rule);
// What is wrong with a value (8-bit text of the device's code page), in
// words with the code and name ("016 TestTime: 999 is above 240"); empty
// when the value keeps the rule. A control character (below 0x20, 0x7F,
// 0x80 to 0x9F) is never sent, whatever the rule.
std::string RuleProblem(const TValueRule& rule, const std::string& value);
