#pragma once
// The settings side by side: the device's values (when a baseline is known),
// the editors' values and, when a file is open, the file's values; every
// parameter of the generation by a name of its own, its value as the window
// and the configuration sheet say it, the rows that differ first. A row's
// value can be taken from the device or the file into the editors.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ChangeMarks.h"
#include "model/ShownValues.h"

class TQLanguage;

struct TCompareRow {
  std::string Code;
  QString Name;
  std::optional<std::string> Device, Editors, File;
  bool Differs = false;
};

// The rows of the generation's settings, those that differ first, each part
// in code order. A side that is not given is left out of the comparison.
std::vector<TCompareRow> CompareRows(const TShownValues& shown, const TSettingValues* device,
                                     const TSettingValues& editors, const TSettingValues* file);

class TCompareFrm : public QDialog {
  Q_OBJECT

 public:
  enum class TSide { Device, File };
  // Puts a value into the editors and gives what the editors hold then (a
  // value may bring others with it, or be kept within its editor's limits).
  using TTake = std::function<TSettingValues(const std::string& code, const std::string& value)>;

  TCompareFrm(TQLanguage& language, TShownValues shown, std::vector<TCompareRow> rows, bool device,
              bool file, QWidget* parent = nullptr);
  // Hides the rows that do not differ, or shows them again.
  void ShowOnlyDifferences(bool only);
  // The selected rows' values of that side go into the editors.
  void TakeSelected(TSide side);
  const std::vector<TCompareRow>& Rows() const { return FRows; }

  TTake Take;

  QLabel* CompareSummaryLab;
  QTableWidget* CompareGrd;
  QCheckBox* OnlyDifferencesChk;
  QPushButton* TakeDeviceBtn;
  QPushButton* TakeFileBtn;
  QAction* TakeDeviceMmi;
  QAction* TakeFileMmi;
  QPushButton* CloseBtn;

 private:
  // A cell's text: the value as the user knows it; the access code never.
  QString Shown(const TCompareRow& row, const std::optional<std::string>& value) const;
  void ShowRow(int r);
  void ShowSummary();
  // Only a row whose side holds another value than the editors can be taken.
  bool CanTake(const TCompareRow& row, TSide side) const;
  std::vector<int> SelectedRows() const;
  void EnableTakes();

  TQLanguage& FLanguage;
  TShownValues FShown;
  std::vector<TCompareRow> FRows;
};
