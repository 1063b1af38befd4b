#pragma once
// What the editors hold against what the device holds: the values last read
// from, written to or restored in the connected device (the baseline), the
// values nothing is owed for when no device is known, and the values last
// saved to or opened from a file. The marks on the editors follow from the
// baseline; the question before values are dropped from all three.

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class TDataNodeHandler;
class TQLanguage;

// Code to value, of the settings a write or a save sends.
using TSettingValues = std::map<std::string, std::string>;

// The settings of the registry as a write would send them.
TSettingValues SettingValues(const TDataNodeHandler& registry);

// The codes whose values differ between two sets, in code order; a code
// missing on one side differs when the other has it.
std::vector<std::string> ChangedCodes(const TSettingValues& reference,
                                      const TSettingValues& current);

class TChangeMarks {
 public:
  // The device's values: set after a read, write or restore, dropped when
  // the connection ends or the generation changes.
  void SetBaseline(const TSettingValues& values) { FBaseline = values; }
  void DropBaseline() { FBaseline.reset(); }
  const std::optional<TSettingValues>& Baseline() const { return FBaseline; }
  // The values that owe the device nothing while there is no baseline: the
  // empty editors of a generation, or what was left when the connection ended.
  void SetClean(const TSettingValues& values) { FClean = values; }
  // The values last saved to or opened from a file.
  void SetSaved(const TSettingValues& values) { FSaved = values; }
  void DropSaved() { FSaved.reset(); }

  // Codes that differ from the baseline (none without one).
  std::vector<std::string> Changed(const TSettingValues& current) const;
  // Values the device does not hold: they differ from the baseline, or
  // without one from the clean values.
  bool Unwritten(const TSettingValues& current) const;
  // Values neither written nor saved: they would be lost.
  bool AtRisk(const TSettingValues& current) const;

 private:
  std::optional<TSettingValues> FBaseline;
  TSettingValues FClean;
  std::optional<TSettingValues> FSaved;
};

// Marks each editor of the generation whose value differs from the baseline:
// its caption bold, a tint, and its tooltip naming the device's value. An
// editor no longer changed gets its own tooltip back. The access code's
// values are never shown. Returns the number of changed values.
int ShowChangeMarks(QWidget& window, int generation, const std::vector<std::string>& changed,
                    const TSettingValues& baseline, TQLanguage& language);
// Takes every mark away (before the tooltips are written anew).
void ClearChangeMarks(QWidget& window);
// True when the editor carries a mark.
bool IsMarkedChanged(const QWidget& editor);
