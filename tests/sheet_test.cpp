// Values as the user knows them, and the configuration sheet: its PDF's text
// (pdftotext) holds every value of a unit of both generations in both
// languages as the window shows it, never the access code; marks follow the
// device's values cell by cell; a typical unit fits two A4 pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "cli/Sheet.h"
#include "i18n/LanguageTexts.h"
#include "model/ShownValues.h"
#include "model/ValueRules.h"
#include "sheet/ConfigSheet.h"

namespace {

// Background of a cell whose value differs from the device; TableOf compares each cell's
// background with it to tell a marked cell.
const QColor kTint(255, 236, 179);

// The language file the build ships, one language of it.
struct TShipped {
  // Loaded is true only when the file opens and Load accepts the chosen language; tests assert it
  // before using Texts.
  explicit TShipped(const std::string& language) {
    QFile file(VX8_LANGUAGE_FILE);
    std::string error;
    Loaded =
        file.open(QIODevice::ReadOnly) && Texts.Load(file.readAll().toStdString(), language, error);
  }
  // Every translation passes through here. A key answered as "?key?" counts as untranslated and
  // goes into Missing, so a test can demand that every key used had a text. The text is taken as
  // Latin-1 bytes.
  TWords Words() const {
    return TWords([this](const std::string& key) {
      const std::string text = Texts.Translate(key);
      if (text == "?" + key + "?") Missing.push_back(key);
      return QString::fromLatin1(text.c_str());
    });
  }
  TLanguageTexts Texts;
  bool Loaded = false;
  // Mutable because Words is const and its lambda, holding this, appends to it while a const
  // TShipped is in use.
  mutable std::vector<std::string> Missing;
};

// Entries are "id-name" as a device sends them; the shown value of codes 013 and 026 is the part
// after the dash, found by the two-digit id.
const std::vector<std::string> kPanelTypes = {"01-Contact ID", "02-Paradox", "03-DSC", "04-Satel"};
const std::vector<std::string> kSmsLanguages = {"01-English", "02-Deutsch", "03-Francais"};

TDeviceLists Lists() {
  TDeviceLists lists;
  lists.PanelTypes = kPanelTypes;
  lists.SmsLanguages = kSmsLanguages;
  return lists;
}

// A unit as an installer leaves it; no value is part of another, so each is
// found in the text by itself. The access code is 9137.
TSettingValues UnitV1() {
  return {{"010", "2207"},
          {"012", "9137"},
          {"013", "03"},
          {"016", "048"},
          {"025", "01"},
          {"026", "02"},
          {"090", "37060012345"},
          {"091", "4930123456"},
          {"092", ""},
          {"093", "441632960961"},
          {"094", "0001"},
          {"095", "1010"},
          {"096", "0000"},
          {"097", "1111"},
          {"100", "Pharmacy North"},
          {"300", "Burglary zone A"},
          {"301", "Fire in hall"},
          {"302", "Panic button"},
          {"303", "Water leak"},
          {"304", "Gas detected"},
          {"305", "Freezer warm"},
          {"400", "Zone A quiet"},
          {"401", "Hall cleared"},
          {"402", "Panic reset"},
          {"403", "Leak dried"},
          {"404", "Gas cleared"},
          {"405", "Freezer cold"}};
}

// A second-generation unit. Besides texts and phones it carries alarm flags 350 to 356, restore
// flags 450 to 455 and acknowledgement flags 098, which fill the matrix; the access code is again
// 9137.
TSettingValues UnitV2() {
  return {{"010", "1001"},
          {"012", "9137"},
          {"013", "02"},
          {"016", "024"},
          {"025", "01"},
          {"026", "02"},
          {"027", "05"},
          {"090", "37060012345"},
          {"091", "37060054321"},
          {"092", ""},
          {"093", "4930123456"},
          {"098", "0101"},
          {"100", "Bakery, Main St 12"},
          {"300", "Front door alarm"},
          {"301", "Back door alarm"},
          {"302", "Window alarm"},
          {"303", "Smoke detector"},
          {"304", "Tamper on MCI"},
          {"305", "Mains power lost"},
          {"306", "Periodic check"},
          {"350", "11000000"},
          {"351", "10100000"},
          {"352", "00010001"},
          {"353", "00000000"},
          {"354", "11111111"},
          {"355", "10000010"},
          {"356", "10101010"},
          {"400", "Front door closed"},
          {"401", "Back door closed"},
          {"402", "Window closed"},
          {"403", "Smoke cleared"},
          {"404", "Tamper cleared"},
          {"405", "Mains power back"},
          {"450", "10000000"},
          {"451", "01000000"},
          {"452", "00000011"},
          {"453", "00110000"},
          {"454", "00001100"},
          {"455", "10001000"}};
}

// The generation picks the setting set and the version text; lists are always given so coded
// choices show their names.
TSheetInput Unit(int generation) {
  TSheetInput input;
  input.Generation = generation;
  input.Settings = generation == 1 ? UnitV1() : UnitV2();
  input.Lists = Lists();
  input.DeviceType = "VX8";
  input.Serial = "VX8-004711";
  input.Version = generation == 1 ? "Ver: 1.07" : "Ver: 2.05";
  input.Made = QDateTime(QDate(2024, 5, 17), QTime(9, 30));
  input.Installer = "Jonas Weber";
  input.Source = "read from the device";
  return input;
}

// The PDF's text as pdftotext lays it out.
QString PdfText(const QByteArray& pdf) {
  const QString tool = QStandardPaths::findExecutable("pdftotext");
  // An empty result, when there is no tool or no writable file, makes the callers'
  // ASSERT_FALSE(text.isEmpty()) fail.
  if (tool.isEmpty()) return {};
  QTemporaryDir dir;
  QFile file(dir.filePath("sheet.pdf"));
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(pdf);
  file.close();
  QProcess process;
  // -layout keeps columns apart by runs of spaces, which Cells relies on; "-" sends the text to
  // standard output, read once the process ends or after 30 seconds.
  process.start(tool, {"-layout", "-enc", "UTF-8", file.fileName(), "-"});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

bool HavePdfToText() {
#ifdef _WIN32
  return !QStandardPaths::findExecutable("pdftotext").isEmpty();
#else
  return true;  // scripts/test installs poppler-utils; a missing one fails
#endif
}

// A line's cells: what stands apart by two spaces or more.
QStringList Cells(const QString& line) {
  // For example, "  Phone 1    4930123456   T1 " gives Phone 1, 4930123456 and T1; a single space
  // inside a cell keeps it whole.
  return line.trimmed().split(QRegularExpression("\\s{2,}"), Qt::SkipEmptyParts);
}

// A missing heading gives an empty list, so later searches fail instead of reading some other
// section.
QStringList LinesFrom(const QString& text, const QString& heading) {
  QStringList lines = text.split('\n');
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const QString& l) { return l.trimmed() == heading; });
  return at == lines.end() ? QStringList() : QStringList(at + 1, lines.end());
}

// Every value of the unit as the window shows it is in the text, each
// matrix row and telephone with its cells in their columns; the access
// code is not.
void ExpectEveryValue(const TSheetInput& input, const QString& text, const TShownValues& shown) {
  const TWords& words = shown.Words();
  EXPECT_TRUE(text.contains(input.Installer));
  EXPECT_TRUE(text.contains("VX8-004711"));
  EXPECT_TRUE(text.contains(QString::fromLatin1(input.Version.c_str())));
  // 9137 is part of no other value of either unit, so any hit is the access code itself.
  EXPECT_FALSE(text.contains("9137")) << "the access code is printed";
  for (const TValueRule& rule : ValueRules(input.Generation)) {
    // Read-only values and flag strings are not looked up as plain text; flags are checked below,
    // in the reports column or the matrix.
    if (rule.Kind == TValueKind::ReadOnly || rule.Kind == TValueKind::Flags) continue;
    const QString value = shown.Value(rule.Code, input.Settings.at(rule.Code));
    EXPECT_TRUE(text.contains(value)) << rule.Code << " " << value.toStdString();
  }
  if (input.Generation == 1) {
    const QStringList lines = LinesFrom(text, words.Translate("TelephonesForReporing"));
    for (int k = 1; k <= 4; ++k) {
      // For phone k the number is code 09(k−1) and its report flags 09(k+3): phone 1 uses 090 and
      // 094, phone 4 uses 093 and 097.
      const QString reports = *shown.Reports(input.Settings.at("09" + std::to_string(k + 3)));
      const QString number =
          QString::fromStdString(input.Settings.at("09" + std::to_string(k - 1)));
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
        return l.trimmed().startsWith(shown.PhoneName(k));
      });
      ASSERT_NE(line, lines.end()) << k;
      QStringList expected{shown.PhoneName(k)};
      // Phone 3 has no number (092 is empty), so its row holds only the name and the reports
      // cells.
      if (!number.isEmpty()) expected << number;
      expected << reports;
      EXPECT_EQ(Cells(*line), expected);
    }
    return;
  }
  // The matrix: thirteen rows of events and restores, then the ACK row.
  QStringList rows;
  for (const QString& line : LinesFrom(text, words.Translate("SheetMatrix")))
    if (Cells(line).size() >= 5 && !line.contains(shown.PhoneName(1))) rows << line;
  ASSERT_GE(rows.size(), 14) << text.toStdString();
  // An empty cell is printed as an en dash, U+2013.
  const QString none(QChar(0x2013));
  int at = 0;
  auto expect = [&](const std::string& code, bool ack) {
    const QStringList cells = Cells(rows[at++]);
    QStringList wanted;
    for (int phone = 1; phone <= 4; ++phone) {
      const std::string& flags = input.Settings.at(code);
      const QString cell = *(ack ? shown.AckCell(flags, phone) : shown.NotifyCell(flags, phone));
      wanted << (cell.isEmpty() ? none : cell);
    }
    // Only the last four cells, one per phone, are compared, since the cells before them hold the
    // row's name.
    EXPECT_EQ(cells.mid(cells.size() - 4), wanted) << code;
  };
  // Each event gives its alarm row 35i and then its restore row 45i, but the last event has no
  // restore row, so n events take 2n−1 rows. After the loop, at points at the acknowledgement row
  // filled from 098.
  for (int i = 0; i < TShownValues::kEvents; ++i) {
    EXPECT_TRUE(rows[at].contains(shown.EventName(i))) << rows[at].toStdString();
    expect("35" + std::to_string(i), false);
    if (i + 1 < TShownValues::kEvents) expect("45" + std::to_string(i), false);
  }
  EXPECT_TRUE(rows[at].contains(words.Translate("ack")));
  expect("098", true);
}

// One cell's text, and whether it has the tint and bold type of a marked value.
struct TCellMark {
  QString Text;
  bool Tinted, Bold;
};

// The text and mark of each cell of the table whose top left cell says head.
std::vector<std::vector<TCellMark>> TableOf(const QTextDocument& document, const QString& head,
                                            int columns) {
  // Only tables directly in the root frame are searched. The first one with the given top-left
  // text and column count wins, and an empty result means none matched.
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    auto textOf = [&](int r, int c) {
      // A cell's text is the selection from its first to its last cursor position.
      QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
      cursor.setPosition(table->cellAt(r, c).lastCursorPosition().position(),
                         QTextCursor::KeepAnchor);
      return cursor.selectedText();
    };
    if (textOf(0, 0) != head || table->columns() != columns) continue;
    std::vector<std::vector<TCellMark>> cells(static_cast<std::size_t>(table->rows()));
    for (int r = 0; r < table->rows(); ++r)
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        // Boldness is read from the format at the cell's first position, so the start of its text
        // decides it.
        const QTextCharFormat chars = cell.firstCursorPosition().charFormat();
        cells[static_cast<std::size_t>(r)].push_back({textOf(r, c),
                                                      cell.format().background().color() == kTint,
                                                      chars.fontWeight() == QFont::Bold});
      }
    return cells;
  }
  return {};
}

}  // namespace

TEST(ShownValues, EveryCodeHasANameOfItsOwnInBothLanguages) {
  for (const char* language : {"English", "Deutsch"}) {
    TShipped shipped(language);
    ASSERT_TRUE(shipped.Loaded);
    for (int generation : {1, 2}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(generation));
      const TShownValues shown(generation, shipped.Words());
      std::map<QString, std::string> seen;
      for (const TValueRule& rule : ValueRules(generation)) {
        const QString name = shown.Name(rule.Code);
        EXPECT_FALSE(name.isEmpty()) << rule.Code;
        // No two codes of one generation may share a name; a clash is reported with both codes.
        const auto [at, fresh] = seen.emplace(name, rule.Code);
        EXPECT_TRUE(fresh) << rule.Code << " and " << at->second << " are both "
                           << name.toStdString();
        // Results are ignored: these calls format each code's value, empty and with one character,
        // so keys used in forming values are looked up too, and any untranslated one lands in
        // Missing.
        shown.Value(rule.Code, "");
        shown.Value(rule.Code, "1");
      }
    }
    EXPECT_EQ(shipped.Missing, std::vector<std::string>{});
  }
}

TEST(ShownValues, ValuesReadAsTheWindowShowsThem) {
  TShipped english("English"), deutsch("Deutsch");
  ASSERT_TRUE(english.Loaded && deutsch.Loaded);
  struct TCase {
    int Generation;
    const char *Code, *Value, *Name, *Shown;
  };
  // An unknown choice keeps its digits with a note, and an empty one reads as none chosen. A
  // malformed value is quoted and marked not valid, a count loses leading zeros (027 "03" gives
  // 3), and a test period gets its unit. The access code shows only whether it is set, and a code
  // without a rule shows itself and its raw value.
  const TCase cases[] = {
      {2, "025", "01", "PGM output", "Follows the inputs"},
      {2, "025", "00", "PGM output", "Controlled output"},
      {2, "025", "07", "PGM output", "07 (unknown)"},
      {2, "025", "", "PGM output", "none chosen"},
      {2, "016", "024", "Test period", "24 hours"},
      {2, "016", "2x4", "Test period", "\"2x4\" (not valid)"},
      {2, "027", "03", "Call attempts", "3"},
      {2, "012", "1234", "Access code", "set (never shown)"},
      {2, "012", "", "Access code", "not set"},
      {1, "012", "0000", "Access code", "set (never shown)"},
      {2, "091", "37060054321", "Phone 2", "37060054321"},
      {2, "100", "Bakery", "Account name", "Bakery"},
      {2, "301", "Back door", "Event SMS text: Input 2", "Back door"},
      {2, "405", "Power back", "Restore SMS text: Low power", "Power back"},
      {2, "306", "Check", "Event SMS text: Test", "Check"},
      {2, "350", "11000001", "Notifications: Input 1, alarm", "Phone 1: SMS, call; Phone 4: call"},
      {2, "455", "00100000", "Notifications: Low power, restore", "Phone 2: SMS"},
      {2, "356", "00000000", "Notifications: Test, alarm", "none"},
      {2, "354", "1x", "Notifications: MCI, alarm", "\"1x\" (not valid)"},
      {2, "098", "0101", "Acknowledgement SMS", "Phone 2, Phone 4"},
      {2, "098", "0000", "Acknowledgement SMS", "none"},
      {1, "094", "0001", "Phone 1: reports", "T1"},
      {1, "095", "1010", "Phone 2: reports", "T2, T4"},
      {1, "097", "0000", "Phone 4: reports", "none"},
      {1, "302", "Panic", "Alarm SMS text 3", "Panic"},
      {1, "402", "Calm", "Restore SMS text 3", "Calm"},
      {1, "090", "4930123456", "Phone 1", "4930123456"},
      // A code of the other generation, as a file of it brings it.
      {1, "350", "10000000", "Notifications: Input 1, alarm", "Phone 1: SMS"},
      {2, "777", "x", "777", "x"},
  };
  // Flags of 350 to 455 go two per phone, SMS then call, so 11000001 means SMS and call for phone
  // 1 and a call for phone 4. The 098 flags are one per phone from the left (0101 is phones 2 and
  // 4). The reports 094 to 097 read from the right, so 0001 is T1.
  for (const TCase& c : cases) {
    const TShownValues shown(c.Generation, english.Words(), Lists());
    EXPECT_EQ(shown.Name(c.Code), c.Name) << c.Code;
    EXPECT_EQ(shown.Value(c.Code, c.Value), c.Shown) << c.Code << " " << c.Value;
  }
  // The same rules in German; "240" is shown as a whole number with its unit.
  const TShownValues german(2, deutsch.Words(), Lists());
  EXPECT_EQ(german.Name("450"), "Benachrichtigungen: Eingang 1, Rückstellung");
  EXPECT_EQ(german.Value("350", "11000001"), "Telefon 1: SMS, Anruf; Telefon 4: Anruf");
  EXPECT_EQ(german.Value("016", "240"), "240 Stunden");
  EXPECT_EQ(german.Value("012", "9137"), "gesetzt (nie gezeigt)");
}

TEST(ShownValues, DeviceListsGiveNamesOrSayWhatIsMissing) {
  TShipped english("English");
  const TShownValues listed(2, english.Words(), Lists());
  EXPECT_EQ(listed.Value("013", "02"), "Paradox");
  EXPECT_EQ(listed.Value("026", "03"), "Francais");
  // An id the device list lacks is named as such. Without lists, every choice shows its id and
  // notes that no list was read.
  EXPECT_EQ(listed.Value("013", "09"), "09 (not in the device's list)");
  EXPECT_EQ(listed.Value("013", ""), "none chosen");
  const TShownValues unlisted(2, english.Words());
  EXPECT_EQ(unlisted.Value("013", "02"), "02 (no list read from a device)");
  EXPECT_EQ(unlisted.Value("026", "01"), "01 (no list read from a device)");
  // As the window selects: the last entry of an id; an entry without a name by its id.
  TDeviceLists odd;
  // Id 05 appears twice and the later entry wins; "06" has no name part, so it shows as its id.
  odd.PanelTypes = std::vector<std::string>{"05-Old", "05-New", "06"};
  const TShownValues strange(1, english.Words(), odd);
  EXPECT_EQ(strange.Value("013", "05"), "New");
  EXPECT_EQ(strange.Value("013", "06"), "06");
}

TEST(ShownValues, TakesTheSettingsAndListsOfATransfer) {
  TPacket status{1, 1, 0, 0, "F1", {{"000", "VX8"}, {"001", "S1"}}};
  TPacket settings{1, 3, 0, 0, "F3", {{"013", "02"}, {"100", "Shop"}}};
  TPacket panels{2, 3, 0, 0, "F3", {{"600", "01-Contact ID"}, {"601", "02-Paradox"}}};
  TPacket languages{3, 3, 0, 0, "F3", {{"800", "01-English"}}};
  TPacket dropped{3, 3, 0, 0, "F3", {{"700", "x"}}};
  TSettingValues values;
  TDeviceLists lists;
  // The items of the status and settings packets merge into values. Codes 600 on fill PanelTypes
  // and 800 on fill SmsLanguages, while the 700 packet ends up in neither.
  TakePackets({status, settings, panels, languages, dropped}, values, lists);
  EXPECT_EQ(values,
            (TSettingValues{{"000", "VX8"}, {"001", "S1"}, {"013", "02"}, {"100", "Shop"}}));
  EXPECT_EQ(lists.PanelTypes, (std::vector<std::string>{"01-Contact ID", "02-Paradox"}));
  EXPECT_EQ(lists.SmsLanguages, (std::vector<std::string>{"01-English"}));
  // The window hands its list registries over as they are.
  TDataNodeHandler registry;
  EXPECT_EQ(ListEntries(registry), std::nullopt);
  registry.SetByCode("600", "01-Contact ID");
  registry.SetByCode("601", "02-Paradox");
  EXPECT_EQ(ListEntries(registry), lists.PanelTypes);
}

TEST(ConfigSheet, ThePdfHoldsEveryValueAsTheUserKnowsItButNeverTheAccessCode) {
  // On a system without pdftotext, where HavePdfToText can say so, the test is skipped rather than
  // failed.
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is not on this system";
  for (const char* language : {"English", "Deutsch"}) {
    TShipped shipped(language);
    ASSERT_TRUE(shipped.Loaded);
    for (int generation : {1, 2}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(generation));
      const TSheetInput input = Unit(generation);
      const TConfigSheet sheet(input, shipped.Words());
      int pages = 0;
      const QString text = PdfText(sheet.Pdf(&pages));
      ASSERT_FALSE(text.isEmpty());
      // A first-generation unit fits one page and a second-generation one needs two, so pages must
      // equal the generation.
      EXPECT_EQ(pages, generation) << "a typical unit: the matrix whole on a page of its own";
      ExpectEveryValue(input, text, TShownValues(generation, shipped.Words(), Lists()));
      EXPECT_TRUE(text.contains(shipped.Words().Translate("ShownSecretSet")));
      // The site was not given: a line to fill in by hand.
      EXPECT_TRUE(text.contains("______"));
      // The footer of page 1 is formatted with the sheet's title, page number 1 and the page
      // count, and must appear as text.
      EXPECT_TRUE(text.contains(shipped.Words()
                                    .Translate("SheetFooter")
                                    .arg(sheet.Title(), "1", QString::number(pages))));
    }
    // Every key the sheet used, for both generations, must have had a translation.
    EXPECT_EQ(shipped.Missing, std::vector<std::string>{});
  }
}

TEST(ConfigSheet, AUnitWithTheLongestValuesStillFitsTwoPages) {
  TShipped deutsch("Deutsch");  // the longer words
  for (int generation : {1, 2}) {
    TSheetInput input = Unit(generation);
    for (auto& [code, value] : input.Settings) {
      const TValueRule* rule = FindValueRule(code, generation);
      // Text values are filled to their rule's MaxWidth with W, a wide letter, and phone numbers
      // to 15 digits, to get the longest lines the sheet can meet.
      if (rule->Kind == TValueKind::Text)
        value = std::string(static_cast<std::size_t>(rule->MaxWidth), 'W');
      if (rule->Kind == TValueKind::Phone) value = std::string(15, '8');
    }
    // A 60-letter site and six values that differ from the device add the site line and a
    // differences list; the sheet must still take at most two pages.
    input.Site = QString(60, 'M');
    input.Device = input.Settings;
    // A few values differ from the device's, so the list of them is there too.
    for (const char* code : {"012", "013", "016", "100", "300", "400"})
      (*input.Device)[code] += "X";
    const TConfigSheet sheet(input, deutsch.Words());
    int pages = 0;
    EXPECT_FALSE(sheet.Pdf(&pages).isEmpty());
    EXPECT_LE(pages, 2) << generation;
  }
}

TEST(ConfigSheet, MarksEachValueThatDiffersFromTheDeviceAndNamesTheDevicesValue) {
  TShipped english("English");
  TSheetInput input = Unit(2);
  input.Device = input.Settings;
  (*input.Device)["013"] = "01";        // the panel type
  (*input.Device)["352"] = "00010000";  // phone 4's call of input 3's alarm
  (*input.Device)["012"] = "1111";      // another access code
  const TConfigSheet sheet(input, english.Words());
  // Marked names exactly the codes whose value differs from Device, the access code included,
  // though its digits never print.
  EXPECT_EQ(sheet.Marked(), (std::set<std::string>{"012", "013", "352"}));

  const TWords words = english.Words();
  const auto main = TableOf(sheet.Document(), words.Translate("RuleAccessCode"), 2);
  // The main table is found by its top-left cell, the access-code name, and its two columns. Only
  // the value cells of panel type and access code are tinted and bold.
  ASSERT_EQ(main.size(), 7u);
  for (const auto& row : main) {
    const bool changed = row[0].Text == "Panel type" || row[0].Text == "Access code";
    EXPECT_EQ(row[1].Tinted, changed) << row[0].Text.toStdString();
    EXPECT_EQ(row[1].Bold, changed) << row[0].Text.toStdString();
  }
  // Only the cell of the flag that differs, not the row, not the page.
  const auto matrix = TableOf(sheet.Document(), words.Translate("event"), 6);
  // Fifteen rows: a header, thirteen event rows and the acknowledgement row. Rows go 350, 450,
  // 351, 451, 352, so row 5 is 352. Its 00010001 against the device's 00010000 differs only in
  // phone 4's call, and phone 4 is column 5 of the phone columns 2 to 5.
  ASSERT_EQ(matrix.size(), 15u);
  for (std::size_t r = 1; r < matrix.size(); ++r)
    for (std::size_t c = 2; c < 6; ++c)
      EXPECT_EQ(matrix[r][c].Tinted, r == 5 && c == 5) << r << " " << c;

  if (!HavePdfToText()) return;
  const QString text = PdfText(sheet.Pdf());
  EXPECT_TRUE(text.contains(words.Translate("SheetMarkLegend").left(30)));
  const QStringList differences = LinesFrom(text, words.Translate("SheetDifferences"));
  // Gives the cells of the first difference line that starts with the given name, or an empty
  // list.
  auto line = [&](const QString& start) {
    for (const QString& l : differences)
      if (l.trimmed().startsWith(start)) return Cells(l);
    return QStringList();
  };
  EXPECT_EQ(line("Panel type"), (QStringList{"Panel type", "Paradox", "Contact ID"}));
  // The device's other access code appears only as "another code", and the sheet's only as set.
  EXPECT_EQ(line("Access code"), (QStringList{"Access code", "set (never shown)", "another code"}));
  EXPECT_EQ(line("Notifications: Input 3, alarm"),
            (QStringList{"Notifications: Input 3, alarm", "Phone 2: call; Phone 4: call",
                         "Phone 2: call"}));
  // Neither the sheet's nor the device's access code appears anywhere in the text.
  EXPECT_FALSE(text.contains("9137") || text.contains("1111"));
}

TEST(ConfigSheet, DeviceTextsCannotBreakTheSheet) {
  TShipped english("English");
  TSheetInput input = Unit(1);
  // A control byte and a line feed in a device text print as \x01 and \x0A. Tags and entities stay
  // literal text, and the spaces of 300 survive as they are.
  input.Settings["100"] = std::string("A") + '\x01' + "<b>B&amp;" + '\n' + "C";
  input.Settings["300"] = "  two  spaces ";
  input.Serial.clear();
  input.Installer.clear();
  const TConfigSheet sheet(input, english.Words());
  const QString plain = sheet.Document().toPlainText();
  EXPECT_TRUE(plain.contains("A\\x01<b>B&amp;\\x0AC")) << plain.toStdString();
  EXPECT_TRUE(plain.contains("  two  spaces "));
  // With serial and installer empty, the title is the bare "Configuration sheet".
  EXPECT_EQ(sheet.Title(), "Configuration sheet");
  // Codes of the other generation are on record with the rest.
  input.Settings["350"] = "10000000";
  input.Settings["777"] = "kept";
  const QString more = TConfigSheet(input, english.Words()).Document().toPlainText();
  EXPECT_TRUE(more.contains("Other codes"));
  EXPECT_TRUE(more.contains("Notifications: Input 1, alarm"));
  EXPECT_TRUE(more.contains("Phone 1: SMS"));
  EXPECT_TRUE(more.contains("kept"));
}

TEST(ConfigSheet, WritesOnlyARegularFileAndWhole) {
  TShipped english("English");
  const TConfigSheet sheet(Unit(2), english.Words());
  QTemporaryDir dir;
  QString error;
  int pages = 0;
  // The file must begin with the PDF signature, and pages reports the count written: two for the
  // second-generation unit.
  ASSERT_TRUE(sheet.WritePdf(dir.filePath("a.pdf"), error, &pages)) << error.toStdString();
  QFile written(dir.filePath("a.pdf"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("%PDF-"));
  EXPECT_EQ(pages, 2);
  ASSERT_TRUE(QDir(dir.path()).mkdir("b.pdf"));
  // A folder in place of the file, or a missing parent folder, makes WritePdf fail.
  EXPECT_FALSE(sheet.WritePdf(dir.filePath("b.pdf"), error));
  EXPECT_FALSE(sheet.WritePdf(dir.filePath("missing/c.pdf"), error));
}

TEST(StationSheets, ASerialNamesItsSheetButNeverLeavesTheFolder) {
  struct TCase {
    std::string Serial;
    const char* Expected;  // the whole name, or its start before the hash
    bool Hashed;
  };
  // A plain serial of letters, digits, underscore and dot keeps its name. Otherwise each character
  // not allowed becomes an underscore, an empty serial becomes "unit", and reserved device names
  // like CON are also hashed. A long serial is cut, and a dash, eight hex digits and ".pdf"
  // follow.
  const TCase cases[] = {
      {"VX8-004711", "VX8-004711.pdf", false},
      {"A_1.b", "A_1.b.pdf", false},
      {"../evil", "___evil-", true},
      {"a/b", "a_b-", true},
      {"a\\b", "a_b-", true},
      {"..", "__-", true},
      {".", "_-", true},
      {"", "unit-", true},
      {"CON", "CON-", true},
      {"com1.x", "com1.x-", true},
      {"x:y*?\"<>|", "x_y______-", true},
      {std::string("M\xfcller", 6), "M_ller-", true},
      {std::string(80, '7'), "7777777777", true},
  };
  for (const TCase& c : cases) {
    const QString name = SheetFileName(c.Serial);
    SCOPED_TRACE(c.Serial);
    EXPECT_TRUE(c.Hashed ? name.startsWith(c.Expected) : name == c.Expected) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".pdf"));
    EXPECT_FALSE(name.contains('/') || name.contains('\\') || name.startsWith('.'));
    // Up to 64 characters of name, then the 13-character tail: a dash, eight hex digits and
    // ".pdf".
    EXPECT_LE(name.size(), 64 + 13);
    EXPECT_EQ(name.contains(QRegularExpression("-[0-9a-f]{8}\\.pdf$")), c.Hashed);
  }
  // Serials that come out alike by their characters still get sheets of their own.
  EXPECT_NE(SheetFileName("a/b"), SheetFileName("a\\b"));
  EXPECT_NE(SheetFileName("a/b"), SheetFileName("a_b"));
}
