#include "settings/Q_SettingsFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "codec/Protocol.h"
#include "platform/FileChecks.h"
#include "platform/Text.h"

namespace {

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

// Where a group goes is decided by its first code's first digit: the
// settings ("0" to "5"), the panel-type list ("6"), the SMS-language list
// ("8"), or nowhere. A line that would go elsewhere than its group's first
// starts a group of its own, so it never takes the lines after it along.
char Destination(char firstDigit) {
  return firstDigit < kPanelTypeGroup ? '0' : firstDigit;
}

// The end of the line that starts at start: a line feed, a carriage return,
// or both in this order (editors of every system), or the end of the bytes.
// next is where the line after it starts.
qsizetype LineEnd(const char* data, qsizetype size, qsizetype start, qsizetype& next) {
  qsizetype end = start;
  while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
  next = end + 1;
  if (end < size && data[end] == '\r' && next < size && data[next] == '\n') ++next;
  return end;
}

}  // namespace

QByteArray TSettingsFile::Format(const TPacketArray& packets) {
  QByteArray out;
  for (const TPacket& packet : packets) {
    for (const TPacketData& item : packet.Data) {
      if (item.Code == kAccessCodeParameter) continue;
      out.append(item.Code.data(), static_cast<qsizetype>(item.Code.size()));
      out.append(item.Value.data(), static_cast<qsizetype>(item.Value.size()));
      out.append("\r\n");
    }
    out.append("\r\n");
  }
  return out;
}

std::string SettingsSha256(const std::vector<TPacketDataArray>& groups) {
  TPacketArray packets(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) packets[i].Data = groups[i];
  return QCryptographicHash::hash(TSettingsFile::Format(packets), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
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

TPacketArray TSettingsFile::Parse(const QByteArray& bytes, TItemLines* lines) {
  TPacketArray packets{NewGroup()};
  TItemLines found(1);
  const char* const data = bytes.constData();
  const qsizetype size = bytes.size();
  bool anySetting = false;
  // A UTF-8 byte-order mark, as editors put before the first line, is no text.
  const qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  int number = 0;
  // Line by line in place, without a copy of each line.
  for (qsizetype start = first; start < size;) {
    qsizetype next = 0;  // the end of the last line is not a line
    qsizetype end = LineEnd(data, size, start, next);
    ++number;
    while (start < end && IsControl(data[start])) ++start;
    while (end > start && IsControl(data[end - 1])) --end;
    if (end == start) {
      packets.push_back(NewGroup());
      found.emplace_back();
    } else if (IsSettingLine(data + start, end - start)) {
      const TPacketDataArray& group = packets.back().Data;
      if (!group.empty() && Destination(group.front().Code[0]) != Destination(data[start])) {
        packets.push_back(NewGroup());
        found.emplace_back();
      }
      packets.back().Data.push_back(
          {std::string(data + start, 3), std::string(data + start + 3, data + end)});
      found.back().push_back(number);
      anySetting = true;
    }
    start = next;
  }
  // Not one setting: no settings file, or nothing in it to open.
  if (!anySetting) return {};
  if (lines) *lines = std::move(found);
  return packets;
}

bool TSettingsFile::ParseText(const QByteArray& bytes, TPacketArray& packets, std::string& error,
                              TItemLines* itemLines, TTextFault* fault) {
  const QString text = DecodeInput(bytes);
  // Lines counted as Parse counts them.
  static const QRegularExpression kLineEnd("\r\n|\r|\n");
  const QStringList lines = text.split(kLineEnd);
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
  packets = Parse(text.toLatin1(), itemLines);
  return true;
}

bool TSettingsFile::LoadText(const QString& fileName, TPacketArray& packets, std::string& error,
                             TItemLines* itemLines, TTextFault* fault) const {
  const QFileInfo info(fileName);
  QFile file(fileName);
  QByteArray bytes;
  if (info.isFile() && info.size() <= kMaxFileSize && file.open(QIODevice::ReadOnly))
    bytes = file.read(kMaxFileSize + 1);
  if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
    error = "cannot be read";
    return false;
  }
  if (!ParseText(bytes, packets, error, itemLines, fault)) return false;
  if (packets.empty()) error = "holds no setting";
  return !packets.empty();
}
