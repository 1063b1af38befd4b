/*
 * Makes text safe to show on a terminal and prints results, either as plain lines or as one
 * compact JSON object per result on standard output. Shown escapes raw bytes, while ForTerminal
 * escapes decoded characters and gives UTF-8. Failures go to standard error in both modes, and in
 * JSON mode also go to standard output as an object with ok false.
 */
#include "cli/Output.h"

#include <QJsonDocument>

#include "platform/Text.h"

std::string Shown(const std::string& text, bool keepLineBreaks) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x20 and from 0x7F to 0x9F become \xNN, for example a tab gives "\x09". A
    // newline passes only when keepLineBreaks is set, and bytes from 0xA0 up pass as they are.
    if ((b < 0x20 && !(keepLineBreaks && c == '\n')) || (b >= 0x7F && b < 0xA0)) {
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string ForTerminal(const QString& text, bool keepLineBreaks) {
  QString shown;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // This is the same test as in Shown, applied to UTF-16 units. The number is padded to two hex
    // digits and upper-cased, so 0x1B gives "\x1B".
    if ((u < 0x20 && !(keepLineBreaks && u == '\n')) || (u >= 0x7F && u < 0xA0))
      shown += "\\x" + QString("%1").arg(u, 2, 16, QChar('0')).toUpper();
    else
      shown += c;
  }
  return shown.toUtf8().toStdString();
}

std::string ForTerminal(const std::string& text, bool keepLineBreaks) {
  // The bytes are decoded first, so the escaping sees characters rather than single UTF-8 bytes.
  return ForTerminal(DecodeInput(QByteArray::fromStdString(text)), keepLineBreaks);
}

void TOutput::Line(const std::string& text) const {
  if (FJson) return;
  std::fprintf(stdout, "%s\n", ForTerminal(text, true).c_str());
  std::fflush(stdout);
}

void TOutput::Result(const QJsonObject& object) const {
  if (FJson) {
    QJsonObject result = object;
    // The "text" member is the person's form of the result, so it is dropped here, and ok is set
    // true over any ok the caller gave.
    result.remove("text");
    result["ok"] = true;
    std::fprintf(stdout, "%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  } else if (object.contains("text")) {
    std::fprintf(stdout, "%s\n", ForTerminal(object["text"].toString(), true).c_str());
  }
  std::fflush(stdout);
}

int TOutput::Fail(int status, const std::string& message) const {
  return Fail(status, message, {});
}

int TOutput::Fail(int status, const std::string& message, const QJsonObject& more) const {
  if (FJson) {
    // ok, exit and error are set after copying more, so they replace members of more that have the
    // same names.
    QJsonObject error = more;
    error["ok"] = false;
    error["exit"] = status;
    error["error"] = DecodeInput(QByteArray::fromStdString(message));
    std::fprintf(stdout, "%s\n", QJsonDocument(error).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  }
  // Standard error gets the message in JSON mode too, which leaves standard output holding only
  // JSON objects.
  std::fprintf(stderr, "vx8cli: %s\n", ForTerminal(message, true).c_str());
  return status;
}
