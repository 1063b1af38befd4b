#pragma once
// Each setting as the user knows it from the window, in the user's language:
// a name of its own for every code (the window shows several under one
// caption: "Telephone number" four times, "Notifications" thirteen times),
// and its value in words: list entries by their names, flags as what they
// stand for, the matrix as telephones with SMS and call, and the access code
// never, only whether it is set. The configuration sheet and the compare
// view show values this way.

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/PacketParser.h"
#include "model/DataNodeHandler.h"

// Code to value (8-bit text of the device's code page), as a write or a save
// sends them.
using TSettingValues = std::map<std::string, std::string>;

// The panel types and SMS languages a device sends, each entry as it comes
// ("01-Contact ID": id, separator, name); nothing while none was read.
struct TDeviceLists {
  std::optional<std::vector<std::string>> PanelTypes, SmsLanguages;
};

// A list registry's entries in its order, as TDeviceLists holds them;
// nothing for an empty one (the window's selectors show no list then).
std::optional<std::vector<std::string>> ListEntries(const TDataNodeHandler& list);

// The settings and lists of a transfer or of a settings file's groups,
// routed as the window routes them (a later value of a code wins; a list
// packet replaces the list).
void TakePackets(const TPacketArray& packets, TSettingValues& values, TDeviceLists& lists);

// The texts of the user's language by message key: the window's language
// manager, or a language file read without widgets.
class TWords {
 public:
  using TLookup = std::function<QString(const std::string& key)>;
  explicit TWords(TLookup lookup) : FLookup(std::move(lookup)) {}
  QString Translate(const std::string& key) const { return FLookup(key); }

 private:
  TLookup FLookup;
};

class TShownValues {
 public:
  // The code whose value is never shown.
  static constexpr const char* kAccessCode = "012";
  // Rows of the second generation's texts and matrix: in1 ... mci, lp, test.
  static constexpr int kEvents = 7;

  // generation: 1 or 2.
  TShownValues(int generation, TWords words, TDeviceLists lists = {});

  int Generation() const { return FGeneration; }
  const TWords& Words() const { return FWords; }

  // The setting's name, distinct for every code ("Phone 2", "Event SMS
  // text: Input 1", "Notifications: Input 1, restore"). A code of the other
  // generation is named as that one names it; one of neither by its code.
  QString Name(const std::string& code) const;
  // The value as the user reads it: "Follows the inputs", "24 hours",
  // "Phone 1: SMS, call; Phone 3: call". The access code gives only whether
  // it is set. A value its rule cannot read is shown as it is, in quotes,
  // said to be not valid.
  QString Value(const std::string& code, const std::string& value) const;

  // The parts the sheet's tables show.
  // The caption of a second-generation event row, 0 to 6 ("Input 1", "Test").
  QString EventName(int row) const;
  // "Phone 1" to "Phone 4".
  QString PhoneName(int phone) const;
  // One telephone (1 to 4) of a notification row: "SMS, call", "SMS",
  // "call" or empty; nothing for a value that is not 8 flags.
  std::optional<QString> NotifyCell(const std::string& flags, int phone) const;
  // One telephone (1 to 4) of the acknowledgement row: "SMS" or empty;
  // nothing for a value that is not 4 flags.
  std::optional<QString> AckCell(const std::string& flags, int phone) const;
  // What a first-generation telephone reports: "T1, T3", or "none";
  // nothing for a value that is not 4 flags.
  std::optional<QString> Reports(const std::string& flags) const;
  // A value its rule cannot read: "\"1x\" (not valid)".
  QString NotValid(const std::string& value) const;

 private:
  // The generation whose naming a code follows: this one, else the other,
  // else 0.
  int GenerationOf(const std::string& code) const;
  QString Choice(const std::optional<std::vector<std::string>>& list,
                 const std::string& value) const;

  int FGeneration;
  TWords FWords;
  TDeviceLists FLists;
};
