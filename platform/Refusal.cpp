/*
 * Refuses a field's input by beeping and showing a hint under the field, in words from the nearest
 * window that holds a words function. The words holder and the hint are child objects of the
 * window, found again through dynamic properties, so each window gets one of each, made on first
 * use. The beep goes through a replaceable function that SetBeep swaps. HoldDeviceCodePage gives a
 * line edit a validator that refuses the first character FirstNotInCodePage finds.
 */
#include "platform/Refusal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "platform/Text.h"

namespace {

// Dynamic properties of a window: its words, its hint.
const char kWordsProperty[] = "vx8RefusalWords";
const char kHintProperty[] = "vx8RefusalHint";
// Long enough to read a line, short enough not to hide the next field.
constexpr int kHintMs = 4000;
// Narrower than this a hint wraps too often; it moves left instead.
constexpr int kHintMinWidth = 320;

// A function-local static, made on first use; an empty function makes WarningBeep silent.
std::function<void()>& Beeper() {
  static std::function<void()> beep = [] { QApplication::beep(); };
  return beep;
}

// Parented to the window, so the words function lives and dies with it.
class TWordsHolder : public QObject {
 public:
  TWordsHolder(QWidget& window, std::function<QString(const std::string&)> words)
      : QObject(&window), Words(std::move(words)) {}
  std::function<QString(const std::string&)> Words;
};

QString Words(const QWidget& field, const TRefusal& refusal) {
  // Walks up from the field and takes the first holder with a non-empty function, filling %1, %2
  // and so on with the arguments in order. With no holder the key itself shows: key
  // "RefusedCharacter" with argument "é" gives "RefusedCharacter: é".
  for (const QWidget* w = &field; w; w = w->parentWidget()) {
    auto* holder = static_cast<TWordsHolder*>(w->property(kWordsProperty).value<QObject*>());
    if (!holder || !holder->Words) continue;
    QString text = holder->Words(refusal.Key);
    for (const QString& arg : refusal.Args) text = text.arg(arg);
    return text;
  }
  return ToQ(refusal.Key) + (refusal.Args.isEmpty() ? "" : ": " + refusal.Args.join(", "));
}

// The window's hint: a small tooltip-like window of its own, so it stays
// while the user goes on typing (Qt's tooltip goes with the next key).
QLabel* Hint(QWidget& window) {
  // One hint per window is reused, so refusals replace each other instead of stacking.
  if (QLabel* hint = RefusalHint(window)) return hint;
  auto* hint = new QLabel(&window, Qt::ToolTip | Qt::FramelessWindowHint);
  // Shown without taking focus, so typing goes on in the field.
  hint->setAttribute(Qt::WA_ShowWithoutActivating);
  hint->setForegroundRole(QPalette::ToolTipText);
  hint->setBackgroundRole(QPalette::ToolTipBase);
  hint->setAutoFillBackground(true);
  hint->setFrameShape(QFrame::Box);
  hint->setMargin(4);
  // The hint's only QTimer child, which ShowHint finds again to restart.
  auto* timer = new QTimer(hint);
  timer->setSingleShot(true);
  timer->setInterval(kHintMs);
  QObject::connect(timer, &QTimer::timeout, hint, &QWidget::hide);
  window.setProperty(kHintProperty, QVariant::fromValue(static_cast<QObject*>(hint)));
  return hint;
}

void ShowHint(QWidget& field, const QString& text) {
  QWidget& window = *field.window();
  QLabel* hint = Hint(window);
  hint->setText(text);
  // Below the field and within the window where it fits: a long hint wraps.
  const int windowLeft = window.mapToGlobal(QPoint(0, 0)).x();
  const int windowRight = windowLeft + window.width();
  QPoint at = field.mapToGlobal(QPoint(0, field.height() + 2));
  hint->setWordWrap(false);
  const int natural = hint->sizeHint().width();
  // The natural width, capped by the room right of the field but never below kHintMinWidth:
  // natural 500 with room 200 gives 320, so the text wraps and the hint moves left to stay within
  // the window.
  const int width = std::min(natural, std::max(kHintMinWidth, windowRight - at.x()));
  hint->setWordWrap(width < natural);
  hint->resize(width, width < natural ? hint->heightForWidth(width) : hint->sizeHint().height());
  at.setX(std::max(windowLeft, std::min(at.x(), windowRight - width)));
  if (const QScreen* screen = field.screen()) {
    const QRect room = screen->availableGeometry();
    // Then kept on the screen's free area; a hint that would run past its bottom goes above the
    // field.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() - hint->width())));
    if (at.y() + hint->height() > room.bottom())
      at.setY(field.mapToGlobal(QPoint(0, 0)).y() - hint->height() - 2);  // above instead
  }
  hint->move(at);
  hint->show();
  hint->raise();
  // Restarting gives each refusal its full time before the hint hides.
  hint->findChild<QTimer*>()->start();
}

class TCodePageValidator : public QValidator {
 public:
  explicit TCodePageValidator(QLineEdit& edit) : QValidator(&edit), FEdit(edit) {}
  // Refuses with the first character outside the code page, both halves of a surrogate pair so it
  // shows whole; Invalid makes the edit reject the change.
  State validate(QString& input, int&) const override {
    const qsizetype at = FirstNotInCodePage(input);
    if (at < 0) return Acceptable;
    Refuse(FEdit, {"RefusedCharacter", {input.mid(at, input[at].isHighSurrogate() ? 2 : 1)}});
    return Invalid;
  }

 private:
  QLineEdit& FEdit;
};

}  // namespace

void Refuse(QWidget& field, const TRefusal& refusal) {
  WarningBeep();
  ShowHint(field, Words(field, refusal));
}

void SetRefusalWords(QWidget& window, std::function<QString(const std::string& key)> words) {
  // A later call replaces the function in the same holder rather than adding another.
  if (auto* holder =
          static_cast<TWordsHolder*>(window.property(kWordsProperty).value<QObject*>())) {
    holder->Words = std::move(words);
    return;
  }
  auto* holder = new TWordsHolder(window, std::move(words));
  window.setProperty(kWordsProperty, QVariant::fromValue(static_cast<QObject*>(holder)));
}

QLabel* RefusalHint(const QWidget& window) {
  return static_cast<QLabel*>(window.property(kHintProperty).value<QObject*>());
}

void WarningBeep() {
  if (Beeper()) Beeper()();
}

std::function<void()> SetBeep(std::function<void()> beep) {
  // Hands back the former beep so the caller can put it back.
  std::swap(Beeper(), beep);
  return beep;
}

void HoldDeviceCodePage(QLineEdit& edit) {
  // Parented to the edit, so the validator lives as long as the edit does.
  edit.setValidator(new TCodePageValidator(edit));
}
