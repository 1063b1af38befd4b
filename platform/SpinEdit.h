#pragma once
// A spin edit: a whole number within MinValue..MaxValue, and a Tag the window
// uses as the number of digits of its value text. A typed value is never made
// into another without a word: a key that would leave the range, and a value
// the spin edit puts back when the user leaves it or presses Enter, are
// refused with the range shown.

#include <QSpinBox>

class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}
  int Tag = 0;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void RefuseRange();
  // Says so when the number typed is not the value the spin edit kept.
  void SayWhenCorrected(const QString& typed);
};
