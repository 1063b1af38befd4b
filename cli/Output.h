#pragma once
// What vx8cli prints: lines for a person, or one JSON object per result with
// --json; failures on standard error with their exit status.

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <string>

#include "cli/CliOptions.h"

class TOutput {
 public:
  explicit TOutput(bool json) : FJson(json) {}
  bool Json() const { return FJson; }
  // A line for a person; nothing in JSON mode.
  void Line(const std::string& text) const;
  // A result; a person gets its "text" member.
  void Result(const QJsonObject& object) const;
  // A failure, said once; gives its status.
  int Fail(int status, const std::string& message) const;
  // The same, with more members for JSON.
  int Fail(int status, const std::string& message, const QJsonObject& more) const;

 private:
  bool FJson;
};

// A text for a terminal: control characters (and line breaks unless kept)
// as \xNN, so a device's text cannot move the cursor or forge a line.
std::string Shown(const std::string& text, bool keepLineBreaks = false);

// Text for a terminal, in UTF-8: control characters as \xNN as Shown does.
// A byte string is taken as UTF-8 when it is valid UTF-8, else as the
// device's code page.
std::string ForTerminal(const QString& text, bool keepLineBreaks = false);
std::string ForTerminal(const std::string& text, bool keepLineBreaks = false);

inline QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
