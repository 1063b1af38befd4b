/*
 * The free functions decide whether one setting matches typed text and which match comes after a
 * given index. The box is a separate piece: Enter or "Find next" runs FindNext, which passes the
 * trimmed text to the find callback and shows the translated "none" note when that returns false.
 * The box is created hidden and is shown by Open. It sits at the parent's top right, below any
 * menu bar, and is placed again whenever the parent is resized while the box is visible.
 */
#include "app/FindSetting.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "i18n/Q_Language.h"

// Each query position must equal the code's character, or be x/X for any character; the lengths
// must match exactly. For code "310", "3xx" and "31x" match, while "3x" (too short) and "xxx" (no
// digit) do not.
bool CodeMatches(const std::string& code, const QString& query) {
  const QString q = query.trimmed();
  // An empty query never matches, even against an empty code.
  if (q.size() != static_cast<int>(code.size()) || q.isEmpty()) return false;
  for (int i = 0; i < q.size(); ++i) {
    const QChar c = q[i];
    if (c == 'x' || c == 'X') continue;
    if (c != QChar(code[static_cast<std::size_t>(i)])) return false;
  }
  // "xxx" names every code: no search at all.
  return q.contains(QRegularExpression("[0-9]"));
}

// The code is tried first, then each name, then the value, all case-insensitively. An empty query
// is rejected up front because every string contains the empty string.
bool CandidateMatches(const TFindCandidate& candidate, const QString& query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return false;
  if (CodeMatches(candidate.Code, q)) return true;
  for (const QString& name : candidate.Names)
    if (name.contains(q, Qt::CaseInsensitive)) return true;
  // An empty value is skipped, so a value never shown cannot match.
  return !candidate.Value.isEmpty() && candidate.Value.contains(q, Qt::CaseInsensitive);
}

// The search wraps around and tests the candidate at after itself last, so with a single match the
// same index comes back. With no candidates the loop never runs, so there is no modulo by zero.
int NextMatch(const std::vector<TFindCandidate>& candidates, const QString& query, int after) {
  const int count = static_cast<int>(candidates.size());
  for (int step = 1; step <= count; ++step) {
    // With 5 candidates and after 3, the indices tried are 4, 0, 1, 2, 3; with after -1 they are 0
    // to 4.
    const int i = ((after < 0 ? -1 : after) + step) % count;
    if (CandidateMatches(candidates[static_cast<std::size_t>(i)], query)) return i;
  }
  return -1;
}

// The parent is dereferenced for the event filter, so it must not be null. Every child widget is
// owned by the frame.
TFindSettingBox::TFindSettingBox(TQLanguage& language, std::function<bool(const QString&)> find,
                                 QWidget* parent)
    : QFrame(parent), FLanguage(language), FFind(std::move(find)) {
  setObjectName("FindSettingPnl");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  FindSettingEdt = new QLineEdit(this);
  FindSettingEdt->setObjectName("FindSettingEdt");
  FindSettingEdt->setMinimumWidth(190);
  FindNextBtn = new QPushButton(this);
  FindNextBtn->setObjectName("FindNextBtn");
  FindNextBtn->setAutoDefault(false);
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setAutoDefault(false);
  NoLangFindNoteLab = new QLabel(this);
  NoLangFindNoteLab->setObjectName("NoLangFindNoteLab");
  NoLangFindNoteLab->setWordWrap(true);
  NoLangFindNoteLab->hide();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 4);
  auto* row = new QHBoxLayout();
  row->addWidget(FindSettingEdt, 1);
  row->addWidget(FindNextBtn);
  row->addWidget(CloseBtn);
  column->addLayout(row);
  column->addWidget(NoLangFindNoteLab);
  connect(FindSettingEdt, &QLineEdit::returnPressed, this, [this] { FindNext(); });
  // textEdited fires only for user edits, so typing removes a stale "none" note.
  connect(FindSettingEdt, &QLineEdit::textEdited, this, [this] { NoLangFindNoteLab->hide(); });
  connect(FindNextBtn, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { hide(); });
  // It stays in the corner while the window changes its size.
  parent->installEventFilter(this);
  hide();
}

// Resizes are only observed, never consumed. A hidden box is not moved, because Open places it
// anyway.
bool TFindSettingBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) Place();
  return QFrame::eventFilter(watched, event);
}

// The captions are set on each opening, so a language change made since the last one shows.
// Selecting the text lets the next keystroke replace the old search.
void TFindSettingBox::Open() {
  FindSettingEdt->setPlaceholderText(FLanguage.TranslateToQ("FindSettingHint"));
  FindSettingEdt->setAccessibleName(FLanguage.TranslateToQ("FindSetting"));
  FindNextBtn->setText(FLanguage.TranslateToQ("FindNext"));
  CloseBtn->setText(FLanguage.TranslateToQ("Close"));
  NoLangFindNoteLab->hide();
  Place();
  show();
  raise();
  FindSettingEdt->setFocus(Qt::ShortcutFocusReason);
  FindSettingEdt->selectAll();
}

void TFindSettingBox::Place() {
  // Over the right end of the toolbar, which holds no buttons there.
  adjustSize();
  QWidget* window = parentWidget();
  int top = 2;
  if (auto* menu = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
    top += menu->height();
  move(window->width() - width() - 4, top);
}

void TFindSettingBox::ShowNone(const QString& text) {
  // The searched text fills the translation's first placeholder.
  NoLangFindNoteLab->setText(FLanguage.TranslateToQ("FindNone").arg(text));
  NoLangFindNoteLab->show();
  // Placed again because the shown label changes the box's height.
  Place();
  FindSettingEdt->setFocus();
  FindSettingEdt->selectAll();
}

void TFindSettingBox::FindNext() {
  const QString text = FindSettingEdt->text().trimmed();
  // Empty text starts no search and leaves any note as it is.
  if (text.isEmpty()) return;
  // The note is hidden before the search, so a search that succeeds clears the previous "none".
  NoLangFindNoteLab->hide();
  if (!FFind(text)) ShowNone(text);
}

void TFindSettingBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QFrame::keyPressEvent(event);
}
