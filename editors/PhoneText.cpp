/*
 * Phone-number input rules for a QLineEdit: a per-character test, an event filter that applies it
 * to key presses with an optional digit limit, and a font shrinker so the longest number fits.
 * InstallPhoneKeyFilter parents the filter to the edit, so the filter lives exactly as long as the
 * edit.
 */
#include "editors/PhoneText.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include "platform/Refusal.h"

std::string StripPlus(const std::string& number) {
  // Only the first character is checked: "++12" becomes "+12".
  return !number.empty() && number[0] == '+' ? number.substr(1) : number;
}

bool PhoneKeyAccepted(QChar typed, const QLineEdit& edit) {
  if (typed >= '0' && typed <= '9') return true;
  if (typed == '\b') return true;
  if (typed == '+') {
    // With a selection its start counts, so typing "+" over a selection that starts the text is
    // allowed.
    const int start = edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition();
    return start == 0;
  }
  return false;
}

namespace {

class TPhoneKeyFilter : public QObject {
 public:
  TPhoneKeyFilter(QLineEdit& edit, int maxDigits)
      : QObject(&edit), FEdit(edit), FMaxDigits(maxDigits) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Keys without a character (arrows, Delete, Home) are no typing.
      if (!key->text().isEmpty() && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Tab &&
          key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape) {
        const QChar typed = key->text().front();
        // Returning true swallows the key before the edit sees it.
        if (!PhoneKeyAccepted(typed, FEdit)) return true;
        // Example: limit 15 and text "+123" with "12" selected leaves 1 digit, so a digit is
        // accepted; only digits count, never the "+".
        if (FMaxDigits > 0 && typed.isDigit() && DigitsLeft() >= FMaxDigits) {
          Refuse(FEdit, {"RefusedDigits", {QString::number(FMaxDigits)}});
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // The digits that stay when the typed one replaces the selection.
  int DigitsLeft() const {
    int digits = 0;
    for (QChar c : FEdit.text()) digits += c.isDigit();
    for (QChar c : FEdit.selectedText()) digits -= c.isDigit();
    return digits;
  }

  QLineEdit& FEdit;
  int FMaxDigits;
};

}  // namespace

void InstallPhoneKeyFilter(QLineEdit& edit, int maxDigits) {
  edit.installEventFilter(new TPhoneKeyFilter(edit, maxDigits));
  HoldDeviceCodePage(edit);  // a pasted number goes through unfiltered
}

void FitLongestNumber(QLineEdit& edit, int maxDigits) {
  const QString longest = "+" + QString(maxDigits, '0');
  QFont font = edit.font();
  // The frame and the edit's own margins take about 8 pixels.
  while (QFontMetrics(font).horizontalAdvance(longest) + 10 > edit.width() && font.pointSizeF() > 6)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  edit.setFont(font);
}
