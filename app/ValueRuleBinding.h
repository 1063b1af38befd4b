#pragma once
// The value rules shown on the window's editors: their limits taken from the
// rules, a tooltip on every editor, a counter where a text is cut, the range
// of every spin edit, and a note on a settings file's values.

#include <QString>
#include <string>

#include "codec/PacketParser.h"
#include "model/ValueRules.h"

class QWidget;
class TQLanguage;

// Once, after the controls are built: the limits of the numeric and spin
// edits the maps name, the account name's typing limit (refused with the
// limit shown beyond it), code page and counter, and a range label beside
// each spin edit.
void ApplyValueRules(QWidget& window);

// Every editor's tooltip (name, description, limits), the words of the hints
// an editor shows when it refuses what is typed, and how a choice without its
// list shows its value, in the current language; at start and whenever the
// language changes.
void ShowValueRules(QWidget& window, TQLanguage& language);

// A rule's limits in the current language.
QString RuleLimitsText(const TValueRule& rule, TQLanguage& language);

// One message (8-bit text) that names a settings file's values that break
// their rule and its codes of the other generation; empty when there are none.
std::string SettingsFileNotes(const TPacketArray& groups, int generation, TQLanguage& language);
