#pragma once
// The settings side by side: the device's values (when a baseline is known),
// the editors' values and, when a file is open, the file's values; every
// parameter of the generation by its name, the rows that differ first.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/ChangeMarks.h"

class TQLanguage;

struct TCompareRow {
  std::string Code;
  QString Name;
  std::optional<std::string> Device, Editors, File;
  bool Differs = false;
};

// The rows of a generation's settings, those that differ first, each part in
// code order. A side that is not given is left out of the comparison.
std::vector<TCompareRow> CompareRows(int generation, const TSettingValues* device,
                                     const TSettingValues& editors, const TSettingValues* file,
                                     TQLanguage& language);

class TCompareFrm : public QDialog {
  Q_OBJECT

 public:
  TCompareFrm(TQLanguage& language, std::vector<TCompareRow> rows, bool device, bool file,
              QWidget* parent = nullptr);
  // Hides the rows that do not differ, or shows them again.
  void ShowOnlyDifferences(bool only);

  QLabel* CompareSummaryLab;
  QTableWidget* CompareGrd;
  QCheckBox* OnlyDifferencesChk;
  QPushButton* CloseBtn;

 private:
  std::vector<TCompareRow> FRows;
};
