#pragma once
// Configuration sheets from vx8cli: the texts of the language file without
// widgets, the sheet of a device or of a settings file, and the sheets a
// station writes, one per unit, named by its serial.

#include <QString>
#include <mutex>
#include <string>

#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/Output.h"
#include "i18n/LanguageTexts.h"

// The language file, beside the program or where the package puts it
// (../lib/vx8config beside a program in bin/). The language named, else the
// one the window was last set to, else the file's first. False with the
// reason; unknown tells a language the file lacks.
bool LoadSheetLanguage(const QString& language, TLanguageTexts& texts, std::string& error,
                       bool& unknown);

// The file name of a unit's sheet: "VX8-004711.pdf". A serial that is no
// safe file name (a slash, "..", a character a file system refuses, a name
// Windows keeps for a device, more than 64 characters) has every unsafe
// character as "_" and a hash of the serial added, so no sheet leaves its
// folder and two serials never share one.
QString SheetFileName(const std::string& serial);

// The sheet of a whole settings transfer (or a file's groups) written as PDF.
// False with the reason.
bool WriteSheet(const QString& file, int generation, const TDeviceStatus& status,
                const TPacketArray& packets, const QString& source, const TCliOptions& o,
                const TLanguageTexts& texts, std::string& error, int* pages = nullptr);

// The generation of a settings file's groups: the one given, else the one
// whose codes alone the file holds; 0, with the reason, when that is not one.
int SheetFileGeneration(const TPacketArray& groups, int given, std::string& error);

// A station's sheets: one per unit that ended ok, in the folder of
// --sheets. Workers on several threads write one at a time.
class TStationSheets {
 public:
  TStationSheets(const TCliOptions& o, const TLanguageTexts& texts) : FOptions(o), FTexts(texts) {}
  bool Enabled() const { return !FOptions.Sheets.isEmpty(); }
  // The unit's sheet from what was read back from it; gives the file, or
  // false with the reason.
  bool Write(const TDeviceStatus& unit, const TPacketArray& readBack, QString& file,
             std::string& error);

 private:
  const TCliOptions& FOptions;
  const TLanguageTexts& FTexts;
  std::mutex FMutex;
};
