/*
 * Reports a refused range in two ways. validate catches a key that would make the text invalid.
 * The key and focus handlers compare the text from before the base class handled the event with
 * the value kept afterwards, so a number that was clamped or put back is reported as well.
 */
#include "platform/SpinEdit.h"

#include <QKeyEvent>

#include "platform/Refusal.h"

QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  // Only an edit is ever judged invalid: what the spin edit shows itself is
  // always within its range.
  if (state == QValidator::Invalid) const_cast<TSpinEdit*>(this)->RefuseRange();
  return state;
}

void TSpinEdit::RefuseRange() {
  Refuse(*this, {"RefusedRange", {QString::number(minimum()), QString::number(maximum())}});
}

void TSpinEdit::SayWhenCorrected(const QString& typed) {
  bool number = false;
  const int n = typed.toInt(&number);
  // A text that is no number, such as an emptied field, says nothing.
  if (number && n != value()) RefuseRange();
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString typed = cleanText();
  QSpinBox::keyPressEvent(event);
  if (enter) SayWhenCorrected(typed);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  const QString typed = cleanText();
  QSpinBox::focusOutEvent(event);
  SayWhenCorrected(typed);
}
