#pragma once
// What a field refuses of the user's typing or pasting is said, never
// silent: the warning sound, and a hint just below the field saying why. The
// hint's words come from the window that holds the field (a message key and
// its arguments), so this layer needs no language.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QWidget;

struct TRefusal {
  std::string Key;   // message key of the hint's words
  QStringList Args;  // its %1, %2, ...
};

// The beep and the hint at the field.
void Refuse(QWidget& field, const TRefusal& refusal);

// The words of the refusals of a window and everything in it: a message
// key's text, with %1, %2 for the arguments. A window without words shows the
// key and its arguments.
void SetRefusalWords(QWidget& window, std::function<QString(const std::string& key)> words);

// The hint a window shows (hidden when none was shown lately), or nothing
// when it never showed one.
QLabel* RefusalHint(const QWidget& window);

// The warning sound of the exclamation kind. SetBeep replaces it (tests
// count it) and gives back the one before.
void WarningBeep();
std::function<void()> SetBeep(std::function<void()> beep);

// An edit that takes only text the device's code page can hold: a typed,
// pasted or dropped character beyond it is refused, naming it. Text set by
// the program is not judged.
void HoldDeviceCodePage(QLineEdit& edit);
