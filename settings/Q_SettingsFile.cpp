#include "settings/Q_SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/FileChecks.h"
#include "platform/Text.h"

namespace {

const char kAccessCode[] = "012";

TPacket NewGroup() {
  TPacket packet;
  packet.Command = "F3";
  return packet;
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Three decimal digits, the code of a parameter, start a setting line; any
// other line (of a file that is no settings file) must never be sent.
bool IsSettingLine(const char* line, qsizetype length) {
  return length >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
}

}  // namespace

QByteArray TSettingsFile::Format(const TPacketArray& packets) {
  QByteArray out;
  for (const TPacket& packet : packets) {
    for (const TPacketData& item : packet.Data) {
      if (item.Code == kAccessCode) continue;
      out.append(item.Code.data(), static_cast<qsizetype>(item.Code.size()));
      out.append(item.Value.data(), static_cast<qsizetype>(item.Value.size()));
      out.append("\r\n");
    }
    out.append("\r\n");
  }
  return out;
}

bool TSettingsFile::Save(const QString& fileName, const TPacketArray& packets) const {
  // Replacing would turn a FIFO or a device into a plain file.
  if (!MayReplaceFile(fileName)) return false;
  const QByteArray out = Format(packets);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(out) != out.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

TPacketArray TSettingsFile::Load(const QString& fileName) const {
  const QFileInfo info(fileName);
  if (!info.isFile() || info.size() > kMaxFileSize) return {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.read(kMaxFileSize + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) return {};
  return Parse(bytes);
}

TPacketArray TSettingsFile::Parse(const QByteArray& bytes) {
  TPacketArray packets{NewGroup()};
  const char* const data = bytes.constData();
  const qsizetype size = bytes.size();
  bool anySetting = false;
  // A UTF-8 byte-order mark, as editors put before the first line, is no text.
  const qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  // Line by line in place, without a copy of each line.
  for (qsizetype start = first; start < size;) {
    qsizetype end = start;
    while (end < size && data[end] != '\n') ++end;
    const qsizetype next = end + 1;  // the end of the last line is not a line
    while (start < end && IsControl(data[start])) ++start;
    while (end > start && IsControl(data[end - 1])) --end;
    if (end == start) {
      packets.push_back(NewGroup());
    } else if (IsSettingLine(data + start, end - start)) {
      packets.back().Data.push_back(
          {std::string(data + start, 3), std::string(data + start + 3, data + end)});
      anySetting = true;
    }
    start = next;
  }
  // Not one setting: no settings file, or nothing in it to open.
  if (!anySetting) return {};
  return packets;
}

bool TSettingsFile::ParseText(const QByteArray& bytes, TPacketArray& packets, std::string& error,
                              TTextFault* fault) {
  const QString text = DecodeInput(bytes);
  const QStringList lines = text.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const qsizetype at = FirstNotInCodePage(lines[n]);
    if (at < 0) continue;
    const qsizetype column = QStringView(lines[n]).left(at).toUcs4().size() + 1;
    const QString character = lines[n].mid(at, lines[n][at].isHighSurrogate() ? 2 : 1);
    error = "line " + std::to_string(n + 1) + ", column " + std::to_string(column) + ": \"" +
            character.toStdString() + "\" is not in the device's code page (Latin-1)";
    if (fault) *fault = {static_cast<int>(n + 1), static_cast<int>(column), character};
    return false;
  }
  packets = Parse(text.toLatin1());
  return true;
}

bool TSettingsFile::LoadText(const QString& fileName, TPacketArray& packets, std::string& error,
                             TTextFault* fault) const {
  const QFileInfo info(fileName);
  QFile file(fileName);
  QByteArray bytes;
  if (info.isFile() && info.size() <= kMaxFileSize && file.open(QIODevice::ReadOnly))
    bytes = file.read(kMaxFileSize + 1);
  if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
    error = "cannot be read";
    return false;
  }
  if (!ParseText(bytes, packets, error, fault)) return false;
  if (packets.empty()) error = "holds no setting";
  return !packets.empty();
}
