/*
 * Finds and loads the language texts for sheets, turns a unit's serial into a PDF file name that
 * stays inside its folder, and writes a configuration sheet through TConfigSheet from a device's
 * status and packets. TStationSheets::Write joins these: it names the file by the serial, then
 * writes under a mutex so that workers on several threads make one PDF at a time.
 * SheetFileGeneration picks the generation of a settings file from the codes that only one
 * generation has a value rule for.
 */
#include "cli/Sheet.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <set>

#include "model/ShownValues.h"
#include "model/ValueRules.h"
#include "platform/Registry.h"
#include "sheet/ConfigSheet.h"

namespace {

// Where the window keeps the language it was last set to.
constexpr const char* kLanguageKey = "\\Software\\Selvane";
constexpr const char* kLanguageValue = "Language";
constexpr const char* kLanguageFile = "QLanguage.lng";
// Larger than any language file.
constexpr qint64 kMaxLanguageFile = 4 * 1024 * 1024;

// Byte for byte: each char becomes the QChar of the same code, 0 to 255, so the 8-bit device text
// keeps its values.
QString Latin1Q(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Only ASCII letters, digits, '-', '_' and '.' pass; any other character, Latin-1 letters
// included, becomes '_' in SheetFileName.
bool IsSafe(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Names Windows keeps for devices, whatever follows them after a dot.
bool IsDeviceName(const QString& name) {
  static const QSet<QString> names = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  // Only the part before the first dot counts, in any case: "com1.txt" and "Nul" both match.
  return names.contains(name.section('.', 0, 0).toUpper());
}

}  // namespace

bool LoadSheetLanguage(const QString& language, TLanguageTexts& texts, std::string& error,
                       bool& unknown) {
  // Reset first, so it is true only when the named language is missing from the file.
  unknown = false;
  const QDir program(QCoreApplication::applicationDirPath());
  QString path;
  // The first file that exists wins, so one beside the program is taken before the packaged one.
  for (const QString& candidate : {program.filePath(kLanguageFile),
                                   program.filePath("../lib/vx8config/" + QString(kLanguageFile))})
    if (path.isEmpty() && QFileInfo(candidate).isFile()) path = candidate;
  if (path.isEmpty()) {
    error = "the language file " + program.filePath(kLanguageFile).toStdString() + " is not there";
    return false;
  }
  QFile file(path);
  if (file.size() > kMaxLanguageFile || !file.open(QIODevice::ReadOnly)) {
    error = "the language file " + path.toStdString() + " cannot be read";
    return false;
  }
  const std::string bytes = file.readAll().toStdString();
  std::string why;
  if (!language.isEmpty()) {
    if (texts.Load(bytes, language.toStdString(), why)) return true;
    // A starts-with test on the reason: a missing language is passed on as it is, and any other
    // reason is reported as a damaged file.
    unknown = why.rfind("there is no language", 0) == 0;
    error = unknown ? why : "the language file " + path.toStdString() + " is damaged: " + why;
    return false;
  }
  // The window's choice; a name the file lacks gives its first language.
  TRegistry registry;
  const std::string chosen = registry.OpenKey(kLanguageKey, false)
                                 ? registry.ReadString(kLanguageValue).value_or("")
                                 : std::string();
  // A stored choice the file cannot load falls through without an error, and unknown stays false.
  if (!chosen.empty() && texts.Load(bytes, chosen, why)) return true;
  if (!texts.Load(bytes, "", why)) {
    error = "the language file " + path.toStdString() + " is damaged: " + why;
    return false;
  }
  return true;
}

QString SheetFileName(const std::string& serial) {
  const QString given = Latin1Q(serial);
  QString name;
  for (const QChar c : given) name += IsSafe(c) ? c : QChar('_');
  // No hidden file, no "." or "..", nothing Windows drops at the end.
  for (qsizetype i = 0; i < name.size() && name[i] == '.'; ++i) name[i] = '_';
  while (name.endsWith('.')) name.chop(1);
  // Leading dots have become '_' and trailing dots are gone, so "..a." is "__a". Any change, an
  // empty name, more than 64 characters or a device name needs the hash; "VX8-004711" has none of
  // these and gives "VX8-004711.pdf".
  const bool changed = name != given || name.isEmpty() || name.size() > 64 || IsDeviceName(name);
  if (!changed) return name + ".pdf";
  // The first 8 hex digits of the SHA-256 of the serial's own bytes, so serials that clean to the
  // same name get different suffixes unless those digits match.
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(serial), QCryptographicHash::Sha256)
          .toHex()
          .left(8));
  // An empty serial gives "unit-" and the hash; a long one keeps its first 64 characters, so a
  // name is at most 64 + 1 + 8 characters before ".pdf".
  return (name.isEmpty() ? QString("unit") : name.left(64)) + "-" + hash + ".pdf";
}

bool WriteSheet(const QString& file, int generation, const TDeviceStatus& status,
                const TPacketArray& packets, const QString& source, const TCliOptions& o,
                const TLanguageTexts& texts, std::string& error, int* pages) {
  TSheetInput input;
  input.Generation = generation;
  TakePackets(packets, input.Settings, input.Lists);
  input.DeviceType = status.Device;
  input.Serial = status.Serial;
  input.Version = status.Version;
  input.Made = QDateTime::currentDateTime();
  input.Installer = o.Installer;
  input.Site = o.Site;
  input.Source = source;
  const TWords words([&texts](const std::string& key) { return Latin1Q(texts.Translate(key)); });
  const TConfigSheet sheet(input, words);
  QString why;
  if (!sheet.WritePdf(file, why, pages)) {
    error = file.toStdString() + ": " + why.toStdString();
    return false;
  }
  return true;
}

bool TStationSheets::Write(const TDeviceStatus& unit, const TPacketArray& readBack, QString& file,
                           std::string& error) {
  // The path is set before the lock, so the caller has it even when writing fails.
  file = QDir(FOptions.Sheets).filePath(SheetFileName(unit.Serial));
  // Fonts and the PDF writer are Qt Gui's: one sheet at a time.
  const std::lock_guard<std::mutex> one(FMutex);
  return WriteSheet(file, unit.Generation, unit, readBack,
                    Latin1Q(FTexts.Translate("SheetSourceDevice")), FOptions, FTexts, error);
}

int SheetFileGeneration(const TPacketArray& groups, int given, std::string& error) {
  if (given) return given;
  // A settings file does not say its generation: codes only one has tell.
  std::set<int> only;
  for (const TPacket& group : groups)
    for (const TPacketData& item : group.Data) {
      // A code with a rule in exactly one generation marks that generation; codes that both or
      // neither have tell nothing.
      const bool first = FindValueRule(item.Code, 1), second = FindValueRule(item.Code, 2);
      if (first != second) only.insert(first ? 1 : 2);
    }
  // Exactly one marked generation decides: 2-only codes beside shared ones give 2, and a mix of
  // 1-only and 2-only codes gives 0.
  if (only.size() == 1) return *only.begin();
  error = only.empty()
              ? "the file holds no code that only one generation has: give --generation 1 or 2"
              : "the file holds codes of both generations: give --generation 1 or 2";
  return 0;
}
