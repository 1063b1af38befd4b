#pragma once
// Settings files (".qst"): one parameter a line, code then value, groups
// separated by one empty line, CR LF line ends, 8-bit text as held.

#include <QString>
#include <string>
#include <vector>

#include "codec/PacketParser.h"

// Where a file a person wrote holds a character the device cannot hold.
struct TTextFault {
  int Line = 0;    // from 1
  int Column = 0;  // from 1, in characters
  QString Character;
};

class TSettingsFile {
 public:
  // A real settings file is a few kilobytes; anything larger is no settings
  // file and is refused as unreadable.
  static constexpr qint64 kMaxFileSize = 1024 * 1024;

  // Writes each packet's items as one group; "012" (the access code) is never
  // written. The file is replaced only when everything was written, so a
  // failure leaves any earlier file as it was; only a regular file is
  // replaced (a FIFO or a device is refused).
  bool Save(const QString& fileName, const TPacketArray& packets) const;
  // Each group becomes an "F3" packet. Empty when the file cannot be read, is
  // not a regular file, is larger than kMaxFileSize or holds no setting.
  TPacketArray Load(const QString& fileName) const;

  // The line (from 1) of each item, group by group, as the items stand.
  using TItemLines = std::vector<std::vector<int>>;

  // The reading rules, on bytes already read: a setting line starts with the
  // three digits of its code; other lines are skipped. Empty without any.
  // A line ends with LF, CR LF or CR alone. A group holds the lines of one
  // destination only (settings, panel-type list, SMS-language list, none, by
  // the code's first digit), so a line of another starts a new group.
  static TPacketArray Parse(const QByteArray& bytes, TItemLines* lines = nullptr);
  // A file a person wrote, as text: UTF-8 when it is valid UTF-8, else the
  // device's code page; converted to the device's code page. False with the
  // line and column of a character the device cannot hold (also in fault,
  // when given, for a message in the user's language).
  static bool ParseText(const QByteArray& bytes, TPacketArray& packets, std::string& error,
                        TItemLines* lines = nullptr, TTextFault* fault = nullptr);
  // Load by ParseText; false with the reason.
  bool LoadText(const QString& fileName, TPacketArray& packets, std::string& error,
                TItemLines* lines = nullptr, TTextFault* fault = nullptr) const;
  // The bytes Save writes.
  static QByteArray Format(const TPacketArray& packets);
};

// The SHA-256 (hex) of the groups as a settings file of them, so the access
// code is never part of it: how the journal and a station's record name what
// a write sent.
std::string SettingsSha256(const std::vector<TPacketDataArray>& groups);
