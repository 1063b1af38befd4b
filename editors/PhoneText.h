#pragma once
// Rules shared by the telephone editors of both generations.

#include <QChar>
#include <QLineEdit>
#include <string>

// One leading "+" dropped.
std::string StripPlus(const std::string& number);

// The phone key filter: digits, backspace, and "+" only with the caret (the
// selection's start) at the start of the text; everything else is discarded.
bool PhoneKeyAccepted(QChar typed, const QLineEdit& edit);

// Installs the phone key filter on an edit; with maxDigits, a digit beyond
// that many is refused with the limit shown, as the device would cut it.
// Pasted text the device's code page cannot hold is refused too.
void InstallPhoneKeyFilter(QLineEdit& edit, int maxDigits = 0);

// Makes the edit's font small enough that "+" and maxDigits digits fit.
void FitLongestNumber(QLineEdit& edit, int maxDigits);
