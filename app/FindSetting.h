#pragma once
// Find a setting (Ctrl+F): a small box over the window's top right corner.
// What is typed is matched against every setting of the window's
// generation, by name (its caption and its rule's name), by code ("010", or
// "3xx" for a group) and by the value the editors hold now; Enter or "Find
// next" goes to the next match after the last one found, round to the first.
// The window shows the match's page and puts the focus on its field.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class TQLanguage;

// One setting as it can be found.
struct TFindCandidate {
  std::string Code;
  QStringList Names;  // its captions and its rule's name, as shown now
  QString Value;      // empty for a value never shown (the access code)
};

// A code typed in full ("010") or with "x" for any digit ("3xx", "09x").
bool CodeMatches(const std::string& code, const QString& query);
// Whether a setting matches: its code, or a name or its value holding the
// text, letter case aside.
bool CandidateMatches(const TFindCandidate& candidate, const QString& query);
// The first match after index after (-1: from the start), round to the
// first; -1 when nothing matches.
int NextMatch(const std::vector<TFindCandidate>& candidates, const QString& query, int after);

class TFindSettingBox : public QFrame {
  Q_OBJECT

 public:
  // find is asked for the next match of the text; it returns false when
  // there is none, which the box then says.
  TFindSettingBox(TQLanguage& language, std::function<bool(const QString&)> find, QWidget* parent);

  // Shows the box in the language now, its text selected for a new search.
  void Open();
  // Says that nothing matched the text.
  void ShowNone(const QString& text);

  QLineEdit* FindSettingEdt;
  QPushButton* FindNextBtn;
  QPushButton* CloseBtn;
  QLabel* NoLangFindNoteLab;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FindNext();
  void Place();

  TQLanguage& FLanguage;
  std::function<bool(const QString&)> FFind;
};
