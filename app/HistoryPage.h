#pragma once
// The History page: the journal of device operations, newest first,
// filtered by serial number as the user types; below it the configuration
// kept with the selected entry beside the editors' values, and the button
// that puts it into the editors.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <functional>

#include "app/ChangeMarks.h"
#include "journal/JournalModel.h"

class TQLanguage;

class THistoryPage : public QWidget {
  Q_OBJECT
 public:
  explicit THistoryPage(QWidget* parent = nullptr);

  // Where the entries are read; none shows none.
  void SetSource(TJournalSource* source) { FSource = source; }
  void SetLanguage(TQLanguage* language);
  // Reads the entries again from the newest (each time the page is shown).
  void Reload();
  // The column captions in the window's language.
  void Retranslate();
  // The configuration of the selected entry against the editors again.
  void ShowSelected();

  // The editors' values and their generation, for the comparison.
  std::function<TSettingValues()> EditorValues;
  std::function<int()> Generation;
  // "Open this configuration": the entry and what was kept with it.
  std::function<void(const TJournalRow& row, const TConfiguration& configuration)>
      OpenConfiguration;

  QLineEdit* HistoryFilterEdt;
  QLabel* NoLangHistoryStateLab;  // why the entries cannot be read, when they cannot
  QTableView* HistoryTable;
  QSplitter* HistorySplitter;
  QLabel* NoLangHistoryConfigurationLab;
  QTableWidget* HistoryConfigurationGrd;
  QCheckBox* HistoryOnlyDifferencesChk;
  QPushButton* HistoryOpenBtn;
  TJournalModel Model;

  // The selected entry's configuration, as kept (empty: none).
  const TConfiguration& Selected() const { return FConfiguration; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString Tr(const char* key) const;
  void ShowState();
  void FillConfiguration();
  // The columns as wide as what they show.
  void FitColumns();

  TJournalSource* FSource = nullptr;
  TQLanguage* FLanguage = nullptr;
  int FSelectedRow = -1;
  TConfiguration FConfiguration;
  QString FConfigurationError;
};
