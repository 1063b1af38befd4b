#pragma once
// What the editors hold against what the device holds: the values last read
// from, written to or restored in the connected device (the baseline), the
// values nothing is owed for when no device is known, and the values last
// saved to or opened from a file. The marks on the editors follow from the
// baseline, and without one from the last of the other two; the question
// before values are dropped from all three.

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTableWidget;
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

// What the marks compare the editors with.
enum class TReferenceKind {
  Device,  // the values a device held when they were read, written or restored
  File,    // the values of the file last opened or saved
  Clean,   // a generation's empty editors
};

class TChangeMarks {
 public:
  // The device's values: set after a read, write or restore, dropped when
  // the connection ends or the generation changes.
  void SetBaseline(const TSettingValues& values) { FBaseline = values; }
  void DropBaseline() { FBaseline.reset(); }
  // Values a write put into the device without the rest of it: they are the
  // device's now, in the baseline, or in the clean values when the
  // connection ended during the write.
  void TakeWritten(const TSettingValues& written);
  const std::optional<TSettingValues>& Baseline() const { return FBaseline; }
  // The values that owe the device nothing while there is no baseline: the
  // empty editors of a generation, or what was left when the connection
  // ended. They are what the marks compare with until a file comes.
  void SetClean(const TSettingValues& values, TReferenceKind kind);
  // The values last saved to or opened from a file; without a baseline the
  // marks compare with them.
  void SetSaved(const TSettingValues& values);
  void DropSaved() { FSaved.reset(); }

  // What the marks compare with: the baseline, else the last of the clean
  // values and the file's.
  const TSettingValues& Reference() const { return FBaseline ? *FBaseline : FOffline; }
  TReferenceKind ReferenceKind() const { return FBaseline ? TReferenceKind::Device : FOfflineKind; }
  // Codes that differ from the reference.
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
  TSettingValues FOffline;
  TReferenceKind FOfflineKind = TReferenceKind::Clean;
};

// Marks each place of the generation whose value differs from the
// reference: a field (its caption bold, a tint), a grid's text cell, or the
// one box of a flag row that differs (tinted and bold); its tooltip names
// the value it had there (in the device, in the file, before). A field no
// longer changed gets its own tooltip back. The access code's values are
// never shown. Returns the number of changed values.
int ShowChangeMarks(QWidget& window, int generation, const std::vector<std::string>& changed,
                    const TSettingValues& reference, const TSettingValues& current,
                    TReferenceKind kind, TQLanguage& language);
// Takes every mark away (before the tooltips are written anew).
void ClearChangeMarks(QWidget& window);
// True when the editor carries a mark.
bool IsMarkedChanged(const QWidget& editor);
// True when a grid's cell carries a mark.
bool IsMarkedChanged(const QTableWidget& grid, int column, int row);
