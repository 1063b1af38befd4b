#pragma once
// 8-bit value texts meet QString only here. The device's code page is
// Latin-1: it maps all 256 byte values one to one, so a value survives read,
// edit, save and write unchanged.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <string>

inline QString ToQ(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQ(const QString& text) {
  return text.toLatin1().toStdString();
}

// What a person gives (a file, an argument) as text: UTF-8 when the bytes are
// valid UTF-8 (a leading byte-order mark dropped), else the device's code page.
inline QString DecodeInput(const QByteArray& bytes) {
  const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(body);
  return utf8.hasError() ? QString::fromLatin1(body) : text;
}

// The index of the first character the device's code page cannot hold, or
// -1 when all fit.
inline qsizetype FirstNotInCodePage(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() > 0xFF) return i;
  return -1;
}
