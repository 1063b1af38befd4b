#include "cli/Output.h"

#include <QJsonDocument>

std::string Shown(const std::string& text, bool keepLineBreaks) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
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

void TOutput::Line(const std::string& text) const {
  if (FJson) return;
  std::fprintf(stdout, "%s\n", Shown(text, true).c_str());
  std::fflush(stdout);
}

void TOutput::Result(const QJsonObject& object) const {
  if (FJson) {
    QJsonObject result = object;
    result.remove("text");
    result["ok"] = true;
    std::fprintf(stdout, "%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  } else if (object.contains("text")) {
    std::fprintf(stdout, "%s\n",
                 Shown(object["text"].toString().toLatin1().toStdString(), true).c_str());
  }
  std::fflush(stdout);
}

int TOutput::Fail(int status, const std::string& message) const {
  return Fail(status, message, {});
}

int TOutput::Fail(int status, const std::string& message, const QJsonObject& more) const {
  if (FJson) {
    QJsonObject error = more;
    error["ok"] = false;
    error["exit"] = status;
    error["error"] = Latin1(message);
    std::fprintf(stdout, "%s\n", QJsonDocument(error).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  }
  std::fprintf(stderr, "vx8cli: %s\n", Shown(message, true).c_str());
  return status;
}
