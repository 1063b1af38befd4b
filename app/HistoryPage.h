#pragma once
// The History page: the journal of device operations, newest first,
// filtered by serial number as the user types.

#include <QLineEdit>
#include <QTableView>
#include <QWidget>

#include "journal/JournalModel.h"

class TQLanguage;

class THistoryPage : public QWidget {
  Q_OBJECT
 public:
  explicit THistoryPage(QWidget* parent = nullptr);

  // Where the journal is, and the words for its columns and values.
  void SetJournal(const QString& fileName) { FFileName = fileName; }
  void SetLanguage(TQLanguage* language);
  // Reads the journal again from its end (each time the page is shown).
  void Reload();
  // The column captions in the window's language.
  void Retranslate();

  QLineEdit* HistoryFilterEdt;
  QTableView* HistoryTable;
  TJournalModel Model;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString FFileName;
  TQLanguage* FLanguage = nullptr;
};
