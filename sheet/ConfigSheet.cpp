/*
 * Builds a printable configuration sheet as a QTextDocument from a TSheetInput, and prints it or
 * writes it as an A4 PDF. The constructor runs TBuilder once. TBuilder first collects into FMarked
 * the codes whose value differs from the device's, then writes the title, header table, legend,
 * the generation's sections, the other codes and the differences. For each heading it stores in
 * FKeep the heading's position and the index of the table after it. Print lays out a clone for its
 * device, moves a heading to a new page when it would be parted from its table, and paints each
 * page with a footer.
 */
#include "sheet/ConfigSheet.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <vector>

#include "model/ValueRules.h"

namespace {

// Marked cells and the legend get this background with bold text.
const QColor kTint(255, 236, 179);  // the window's mark of a changed value
const QColor kLabel(85, 85, 85);
const QColor kHead(232, 232, 232);
const QColor kRule(170, 170, 170);
// Shown in a header field whose value is empty, so the field can be filled in on paper.
const QString kBlank = QString(28, QChar('_'));  // a line to fill in by hand
const QString kNone = QString(QChar(0x2013));    // a cell that has no value

// Device and file strings are bytes in the device's code page; each byte becomes the character of
// the same code.
QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Text from a device or a file as it can be printed: a control character
// (the device shows none) as \xNN, so nothing breaks a line or a cell.
QString Printable(const QString& text) {
  // Example: "A", a line feed, "B" becomes "A\x0AB". The C1 range 0x7F to 0x9F is escaped too;
  // every other character is kept.
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
      out += QString::asprintf("\\x%02X", static_cast<unsigned>(u));
    else
      out += c;
  }
  return out;
}

// Codes the device only shows: never a setting of the sheet.
bool IsShownOnly(const std::string& code) {
  // A code with no rule at all is not shown-only, so it can still be marked or listed among the
  // other codes.
  const TValueRule* rule = FindAnyValueRule(code);
  return rule && rule->Kind == TValueKind::ReadOnly;
}

enum class TStyle { Plain, Label, Head };

// Writes at FCursor, which is always at the end of the document. FMarked and FKeep are the sheet's
// own members, filled through the references. FTables is the index of the next table among the
// root frame's child frames, which is how KeepTogether finds it again.
class TBuilder {
 public:
  TBuilder(QTextDocument& document, const TSheetInput& input, const TShownValues& shown,
           std::set<std::string>& marked, std::vector<TKeepTogether>& keep)
      : FCursor(&document), FIn(input), FShown(shown), FMarked(marked), FKeep(keep) {}

  void Build();

 private:
  QString Translate(const char* key) const { return FShown.Words().Translate(key); }
  // A pointer into FIn.Settings, or nullptr when the sheet lacks the code.
  const std::string* Setting(const std::string& code) const {
    const auto found = FIn.Settings.find(code);
    return found == FIn.Settings.end() ? nullptr : &found->second;
  }
  // nullptr both when no device values were given and when the device lacks the code.
  const std::string* DeviceValue(const std::string& code) const {
    if (!FIn.Device) return nullptr;
    const auto found = FIn.Device->find(code);
    return found == FIn.Device->end() ? nullptr : &found->second;
  }
  // Absent gives an empty string, which the flag cells then treat as not valid.
  std::string Value(const std::string& code) const {
    const std::string* value = Setting(code);
    return value ? *value : std::string();
  }
  bool Marked(const std::string& code) const { return FMarked.count(code) > 0; }
  // One flag of a row differs from the device's (a row without the
  // device's value differs in every flag).
  bool FlagDiffers(const std::string& code, std::size_t at) const {
    // Example: with device "1010" and sheet "1000", position 2 differs and position 0 does not. A
    // code that is not marked never differs.
    if (!Marked(code)) return false;
    const std::string* device = DeviceValue(code);
    const std::string value = Value(code);
    if (!device || device->size() != value.size() || at >= value.size()) return true;
    return (*device)[at] != value[at];
  }
  // The setting's value in words; the access code only whether it is set.
  QString Shown(const std::string& code) const {
    // Any other absent code gives an empty text, which Header turns into kBlank and tables leave
    // empty.
    const std::string* value = Setting(code);
    if (!value)
      return code == TShownValues::kAccessCode ? Translate("SheetSecretAbsent") : QString();
    return FShown.Value(code, *value);
  }

  void FindMarks();
  void Title();
  void Header();
  void Legend();
  void Heading(const QString& text, bool page);
  // A table across the page; grid lines unless it is the sheet's head.
  QTextTable* Table(int rows, const std::vector<int>& percent, int headerRows, bool grid = true);
  void Put(QTextTable* table, int row, int column, const QString& text,
           TStyle style = TStyle::Plain, bool marked = false);
  void Head(QTextTable* table, const std::vector<QString>& captions);
  void List(const std::vector<std::string>& codes);
  void FirstGeneration();
  void SecondGeneration();
  void Matrix();
  void OtherCodes();
  void Differences();

  QTextCursor FCursor;
  const TSheetInput& FIn;
  const TShownValues& FShown;
  std::set<std::string>& FMarked;
  std::vector<TKeepTogether>& FKeep;
  int FTables = 0;
  int FHeading = -1;  // a heading still waiting for its table
};

void TBuilder::Build() {
  // FindMarks must run first: the header, the legend and every table read FMarked.
  FindMarks();
  Title();
  Header();
  Legend();
  if (FIn.Generation == 1)
    FirstGeneration();
  else
    SecondGeneration();
  OtherCodes();
  Differences();
}

void TBuilder::FindMarks() {
  // Without device values nothing is marked, so neither the legend nor the differences appear.
  if (!FIn.Device) return;
  std::set<std::string> codes;
  for (const auto& [code, value] : FIn.Settings) codes.insert(code);
  for (const auto& [code, value] : *FIn.Device) codes.insert(code);
  for (const std::string& code : codes) {
    if (IsShownOnly(code)) continue;
    const std::string* mine = Setting(code);
    const std::string* device = DeviceValue(code);
    // A code present on only one side is marked as well; shown-only codes never are.
    if (!mine || !device || *mine != *device) FMarked.insert(code);
  }
}

void TBuilder::Title() {
  QTextCharFormat title;
  title.setFontPointSize(15);
  title.setFontWeight(QFont::Bold);
  QTextBlockFormat block;
  block.setBottomMargin(6);
  // The title goes into the document's first block, which the block format here sets apart from
  // the header table.
  FCursor.setBlockFormat(block);
  FCursor.insertText(Translate("SheetTitle"), title);
}

void TBuilder::Header() {
  // Four columns of label and value pairs without grid lines. No heading is waiting, so this table
  // gets no FKeep entry. Source is put directly, so an empty source stays empty rather than
  // becoming kBlank.
  QTextTable* table = Table(5, {17, 33, 17, 33}, 0, false);
  auto field = [&](int row, int column, const QString& label, const QString& value,
                   bool marked = false) {
    Put(table, row, column, label, TStyle::Label);
    Put(table, row, column + 1, value.isEmpty() ? kBlank : value, TStyle::Plain, marked);
  };
  field(0, 0, Translate("RuleDev"), Latin1(FIn.DeviceType));
  field(0, 2, Translate("RuleSerNr"), Latin1(FIn.Serial));
  field(1, 0, Translate("RuleVerNr"), Latin1(FIn.Version));
  field(1, 2, Translate("SheetGeneration"), FIn.Generation == 1 ? "VX8 v1.x" : "VX8 v2.x");
  field(2, 0, Translate("SheetDate"), FIn.Made.toString("yyyy-MM-dd HH:mm"));
  Put(table, 2, 2, Translate("SheetSource"), TStyle::Label);
  Put(table, 2, 3, FIn.Source);
  // Codes "100" and "010" are marked like any table cell.
  field(3, 0, Translate("RuleAccountName"), Shown("100"), Marked("100"));
  field(3, 2, Translate("RuleAccountNr"), Shown("010"), Marked("010"));
  field(4, 0, Translate("SheetInstaller"), FIn.Installer);
  field(4, 2, Translate("SheetSite"), FIn.Site);
}

void TBuilder::Legend() {
  // A one-cell table in the marked style, shown only when something is marked.
  if (FMarked.empty()) return;
  QTextTable* table = Table(1, {100}, 0);
  Put(table, 0, 0, Translate("SheetMarkLegend"), TStyle::Plain, true);
}

// Each heading opens a new block; page headings get a larger font and top margin. Only the first
// heading since the last table is recorded, so stacked headings move to a new page together with
// their table.
void TBuilder::Heading(const QString& text, bool page) {
  QTextBlockFormat block;
  block.setTopMargin(page ? 10 : 6);
  block.setBottomMargin(3);
  QTextCharFormat chars;
  chars.setFontWeight(QFont::Bold);
  chars.setFontPointSize(page ? 11.5 : 9.5);
  FCursor.insertBlock(block, chars);
  if (FHeading < 0) FHeading = FCursor.block().position();
  FCursor.insertText(Printable(text), chars);
}

QTextTable* TBuilder::Table(int rows, const std::vector<int>& percent, int headerRows, bool grid) {
  QTextTableFormat format;
  // Collapsed borders draw the grid from 1 on.
  format.setBorder(grid ? 1 : 0);
  format.setBorderBrush(kRule);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderCollapse(true);
  format.setCellSpacing(0);
  format.setCellPadding(2.5);
  format.setTopMargin(2);
  format.setBottomMargin(4);
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  QList<QTextLength> widths;
  for (int p : percent) widths << QTextLength(QTextLength::PercentageLength, p);
  format.setColumnWidthConstraints(widths);
  format.setHeaderRowCount(headerRows);
  QTextTable* table = FCursor.insertTable(rows, static_cast<int>(percent.size()), format);
  // Moves the cursor out of the new table so that the next block or table follows it rather than
  // landing in a cell.
  FCursor.movePosition(QTextCursor::End);
  // Pairs a waiting heading with this table's index and clears the wait, so a later table is never
  // tied to an earlier heading.
  if (FHeading >= 0) FKeep.push_back({FHeading, FTables});
  FHeading = -1;
  ++FTables;
  return table;
}

void TBuilder::Put(QTextTable* table, int row, int column, const QString& text, TStyle style,
                   bool marked) {
  // Each cell is written once, at its first position. Head cells get a grey background, and marked
  // cells get the tint, which wins when both apply. Both are bold, while labels get grey text.
  QTextTableCell cell = table->cellAt(row, column);
  QTextCharFormat chars;
  if (style == TStyle::Label) chars.setForeground(kLabel);
  if (style == TStyle::Head || marked) chars.setFontWeight(QFont::Bold);
  if (style == TStyle::Head || marked) {
    QTextTableCellFormat back = cell.format().toTableCellFormat();
    back.setBackground(marked ? kTint : kHead);
    cell.setFormat(back);
  }
  QTextCursor at = cell.firstCursorPosition();
  at.insertText(Printable(text), chars);
}

void TBuilder::Head(QTextTable* table, const std::vector<QString>& captions) {
  for (std::size_t c = 0; c < captions.size(); ++c)
    Put(table, 0, static_cast<int>(c), captions[c], TStyle::Head);
}

void TBuilder::List(const std::vector<std::string>& codes) {
  // One row per code, name and value, with no header row.
  QTextTable* table = Table(static_cast<int>(codes.size()), {35, 65}, 0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int row = static_cast<int>(i);
    Put(table, row, 0, FShown.Name(codes[i]), TStyle::Label);
    Put(table, row, 1, Shown(codes[i]), TStyle::Plain, Marked(codes[i]));
  }
}

// One page in the window: the options, the telephones with their reports,
// the six numbered alarm texts and their restores.
void TBuilder::FirstGeneration() {
  Heading(Translate("TextSMSReportingTvi"), true);
  // Example: k = 1 shows number code "091" with report flags "095".
  List({"012", "100", "026", "013", "025", "016"});

  Heading(Translate("TelephonesForReporing"), false);
  QTextTable* phones = Table(5, {20, 45, 35}, 1);
  Head(phones, {Translate("SheetPhone"), Translate("NoName"), Translate("SheetReports")});
  for (int k = 0; k < 4; ++k) {
    const std::string number = "09" + std::to_string(k), flags = "09" + std::to_string(k + 4);
    Put(phones, k + 1, 0, FShown.PhoneName(k + 1), TStyle::Label);
    Put(phones, k + 1, 1, Shown(number), TStyle::Plain, Marked(number));
    // Flags that Reports cannot read are shown through NotValid with the raw value.
    const std::optional<QString> reports = FShown.Reports(Value(flags));
    Put(phones, k + 1, 2, reports ? *reports : FShown.NotValid(Value(flags)), TStyle::Plain,
        Marked(flags));
  }

  Heading(Translate("SMSText"), false);
  QTextTable* texts = Table(7, {8, 46, 46}, 1);
  Head(texts, {Translate("Position"), Translate("EventText"), Translate("RestoreText")});
  for (int k = 0; k < 6; ++k) {
    // Alarm texts "300" to "305", each with its restore text "400" to "405".
    const std::string alarm = "30" + std::to_string(k), restore = "40" + std::to_string(k);
    Put(texts, k + 1, 0, QString::number(k + 1), TStyle::Label);
    Put(texts, k + 1, 1, Shown(alarm), TStyle::Plain, Marked(alarm));
    Put(texts, k + 1, 2, Shown(restore), TStyle::Plain, Marked(restore));
  }
}

// Two pages in the window: the main settings, and the SMS notifications
// (telephones, texts and the matrix of events by SMS and call).
void TBuilder::SecondGeneration() {
  Heading(Translate("MainTvi"), true);
  List({"012", "100", "026", "013", "025", "016", "027"});

  // This page heading and the sub-heading below it are both kept with the telephone table, since
  // the first waiting heading is the one recorded.
  Heading(Translate("TextSMSReportingTv1"), true);
  Heading(Translate("TelephonesForReporing"), false);
  QTextTable* phones = Table(5, {25, 75}, 1);
  Head(phones, {Translate("SheetPhone"), Translate("NoName")});
  for (int k = 0; k < 4; ++k) {
    const std::string number = "09" + std::to_string(k);
    Put(phones, k + 1, 0, FShown.PhoneName(k + 1), TStyle::Label);
    Put(phones, k + 1, 1, Shown(number), TStyle::Plain, Marked(number));
  }

  Heading(Translate("SMSText"), false);
  QTextTable* texts = Table(1 + TShownValues::kEvents, {20, 40, 40}, 1);
  Head(texts, {Translate("event"), Translate("eventMessage"), Translate("restoreMessage")});
  for (int i = 0; i < TShownValues::kEvents; ++i) {
    const std::string event = "30" + std::to_string(i), restore = "40" + std::to_string(i);
    Put(texts, i + 1, 0, FShown.EventName(i), TStyle::Label);
    Put(texts, i + 1, 1, Shown(event), TStyle::Plain, Marked(event));
    // The test event has no restore.
    if (i + 1 < TShownValues::kEvents)
      Put(texts, i + 1, 2, Shown(restore), TStyle::Plain, Marked(restore));
    else
      Put(texts, i + 1, 2, kNone, TStyle::Label);
  }

  Heading(Translate("SheetMatrix"), false);
  Matrix();
}

// Rows as the window's matrix: each event and its restore, the test event,
// the acknowledgement SMS; a column per telephone saying SMS, call or both.
void TBuilder::Matrix() {
  // Row 14 is the acknowledgement row, and 2 × kEvents − 1 event rows come before it. With seven
  // events, rows 1 to 12 hold six event and restore pairs and row 13 holds the test event.
  QTextTable* table = Table(1 + 14, {20, 12, 17, 17, 17, 17}, 1);
  Head(table, {Translate("event"), QString(), FShown.PhoneName(1), FShown.PhoneName(2),
               FShown.PhoneName(3), FShown.PhoneName(4)});
  // On the first phone without a readable cell, the four phone columns merge and show the whole
  // value as not valid.
  auto row = [&](int at, const std::string& code, const QString& kind, bool ack) {
    Put(table, at, 1, kind, TStyle::Label);
    const std::string flags = Value(code);
    for (int phone = 1; phone <= 4; ++phone) {
      const std::optional<QString> cell =
          ack ? FShown.AckCell(flags, phone) : FShown.NotifyCell(flags, phone);
      if (!cell) {
        table->mergeCells(at, 2, 1, 4);
        Put(table, at, 2, FShown.NotValid(flags), TStyle::Plain, Marked(code));
        return;
      }
      // The acknowledgement flags hold one character per phone (phone 3 at 2). Notifications hold
      // two per phone (phone 3 at 4 and 5); either one differing marks the cell.
      const bool marked =
          ack ? FlagDiffers(code, static_cast<std::size_t>(phone - 1))
              : FlagDiffers(code, static_cast<std::size_t>(2 * (phone - 1))) ||
                    FlagDiffers(code, static_cast<std::size_t>(2 * (phone - 1) + 1));
      // "No" is written out: on paper a blank could be one forgotten.
      Put(table, at, 1 + phone, cell->isEmpty() ? kNone : *cell, TStyle::Plain, marked);
    }
  };
  for (int i = 0; i < TShownValues::kEvents; ++i) {
    const int at = 1 + 2 * i;
    Put(table, at, 0, FShown.EventName(i), TStyle::Label);
    // Event flags use "35" plus the index, and restore flags "45" plus the index.
    row(at, "35" + std::to_string(i), Translate("e"), false);
    if (i + 1 < TShownValues::kEvents) {
      row(at + 1, "45" + std::to_string(i), Translate("r"), false);
      // The event name spans its event row and its restore row.
      table->mergeCells(at, 0, 2, 1);
    }
  }
  Put(table, 14, 0, Translate("ack"), TStyle::Label);
  row(14, "098", QString(), true);
}

// Codes of the other generation or of neither (a file of the other
// generation opened): kept and written as they are, so they are on record.
void TBuilder::OtherCodes() {
  std::vector<std::string> others;
  // These codes have no rule in this generation and are not shown-only. They are listed in
  // FIn.Settings' own order.
  for (const auto& [code, value] : FIn.Settings)
    if (!FindValueRule(code, FIn.Generation) && !IsShownOnly(code)) others.push_back(code);
  if (others.empty()) return;
  Heading(Translate("SheetOtherCodes"), false);
  QTextTable* table = Table(1 + static_cast<int>(others.size()), {10, 45, 45}, 1);
  Head(table, {Translate("CompareCode"), Translate("CompareName"), Translate("SheetOnSheet")});
  for (std::size_t i = 0; i < others.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    Put(table, at, 0, Latin1(others[i]), TStyle::Label);
    Put(table, at, 1, FShown.Name(others[i]), TStyle::Label);
    Put(table, at, 2, Shown(others[i]), TStyle::Plain, Marked(others[i]));
  }
}

// What differs from the device, with the device's value: paper has no
// tooltip. The access code only as "another code".
void TBuilder::Differences() {
  if (FMarked.empty()) return;
  std::vector<std::string> codes;
  // The generation's rule order comes first, then the marked codes without a rule in FMarked's
  // sorted order, so no code appears twice.
  for (const TValueRule& rule : ValueRules(FIn.Generation))
    if (Marked(rule.Code)) codes.push_back(rule.Code);
  for (const std::string& code : FMarked)
    if (!FindValueRule(code, FIn.Generation)) codes.push_back(code);
  Heading(Translate("SheetDifferences"), false);
  QTextTable* table = Table(1 + static_cast<int>(codes.size()), {36, 32, 32}, 1);
  Head(table, {Translate("CompareName"), Translate("SheetOnSheet"), Translate("CompareDevice")});
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string& code = codes[i];
    const int at = static_cast<int>(i) + 1;
    const std::string* device = DeviceValue(code);
    const std::string* mine = Setting(code);
    // A code only the device has shows kNone on the sheet side.
    QString there = device ? FShown.Value(code, *device) : kNone;
    // When both access codes are set, the device's value is replaced by a text saying that they
    // differ.
    if (code == TShownValues::kAccessCode && device && mine && !device->empty() && !mine->empty())
      there = Translate("SheetSecretDiffers");
    Put(table, at, 0, FShown.Name(code), TStyle::Label);
    Put(table, at, 1, mine ? Shown(code) : kNone, TStyle::Plain, true);
    Put(table, at, 2, there);
  }
}

}  // namespace

TConfigSheet::TConfigSheet(const TSheetInput& input, const TWords& words)
    : FDocument(std::make_unique<QTextDocument>()) {
  QFont font;
  // The first installed family of the list is used, otherwise any sans-serif font.
  font.setFamilies({"DejaVu Sans", "Liberation Sans", "Arial", "Helvetica"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(9);
  // Any spacing turns ligatures off: "fi" stays two letters for whoever
  // searches or copies the PDF's text.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
  FDocument->setDefaultFont(font);
  FDocument->setDocumentMargin(0);
  FTitle = words.Translate("SheetTitle");
  // FTitle appears in each page footer and in the PDF's title.
  if (!input.Serial.empty()) FTitle += " " + Printable(Latin1(input.Serial));
  FFooter = words.Translate("SheetFooter");
  // Lives only while Build runs, which is all the time TBuilder holds a reference to it.
  const TShownValues shown(input.Generation, words, input.Lists);
  TBuilder(*FDocument, input, shown, FMarked, FKeep).Build();
}

TConfigSheet::~TConfigSheet() = default;

// Each entry's heading top and table bottom are put on pages by division. Example: with a page
// height of 1000, a top of 950 and a bottom of 1200 fall on pages 0 and 1, and a height of 250
// fits a page, so the heading gets a page break before it.
void TConfigSheet::KeepTogether(QTextDocument& document, qreal pageHeight) const {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const QList<QTextFrame*> tables = document.rootFrame()->childFrames();
  for (const TKeepTogether& keep : FKeep) {
    // An index beyond the tables found is skipped.
    if (keep.Table >= tables.size()) continue;
    const QTextBlock heading = document.findBlock(keep.Heading);
    const qreal top = layout->blockBoundingRect(heading).top();
    const qreal bottom = layout->frameBoundingRect(tables[keep.Table]).bottom();
    const bool split = static_cast<int>(top / pageHeight) != static_cast<int>(bottom / pageHeight);
    // What is longer than a page breaks wherever it must.
    if (!split || bottom - top > pageHeight) continue;
    QTextBlockFormat before;
    before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(heading).mergeBlockFormat(before);
  }
}

int TConfigSheet::Print(QPagedPaintDevice& device) const {
  // The kept document stays laid out for the screen; each print lays out a
  // copy for its device, so a preview and a PDF look alike.
  std::unique_ptr<QTextDocument> document(FDocument->clone());
  document->documentLayout()->setPaintDevice(&device);
  QFont small = document->defaultFont();
  small.setPointSizeF(7.5);
  const QFontMetricsF metrics(small, &device);
  // The body is the page's paintable area in device pixels. Two lines of the small font are held
  // back for the footer, so the document's pages are shorter than the body.
  const QRect body = device.pageLayout().paintRectPixels(device.logicalDpiX());
  const qreal footer = metrics.height() * 2;
  const QSizeF page(body.width(), body.height() - footer);
  document->setPageSize(page);
  KeepTogether(*document, page.height());
  QPainter painter;
  // 0 pages means nothing could be painted; Pdf treats that as failure.
  if (!painter.begin(&device)) return 0;
  const int pages = document->pageCount();
  for (int i = 0; i < pages; ++i) {
    if (i > 0) device.newPage();
    painter.save();
    // Shifts page i's slice of the tall layout to the top of the device page, and clips the
    // drawing to that slice.
    painter.translate(0, -i * page.height());
    document->drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
    painter.restore();
    painter.setFont(small);
    painter.setPen(kLabel);
    // The footer sits in the last small-font line of the body: %1 is the title, %2 the page and %3
    // the page count.
    painter.drawText(QRectF(0, body.height() - metrics.height(), page.width(), metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     FFooter.arg(FTitle, QString::number(i + 1), QString::number(pages)));
  }
  painter.end();
  return pages;
}

QPageLayout TConfigSheet::PageLayout() {
  // A4 portrait with margins in millimetres: 16 left and right, 14 top, 12 bottom.
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 14, 16, 12),
                     QPageLayout::Millimeter);
}

QByteArray TConfigSheet::Pdf(int* pages) const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageLayout(PageLayout());
    writer.setResolution(300);
    writer.setTitle(FTitle);
    writer.setCreator("VX8config");
    const int printed = Print(writer);
    // pages is set even when printing failed, in which case it is 0.
    if (pages) *pages = printed;
    if (printed == 0) return {};
  }
  return buffer.data();
}

bool TConfigSheet::WritePdf(const QString& fileName, QString& error, int* pages) const {
  const QFileInfo info(fileName);
  // An existing path that is not a regular file is refused before the PDF is made.
  if (info.exists() && !info.isFile()) {
    error = "it is not a regular file";
    return false;
  }
  const QByteArray bytes = Pdf(pages);
  if (bytes.isEmpty()) {
    error = "the PDF could not be made";
    return false;
  }
  QSaveFile file(fileName);
  // QSaveFile replaces the file only on commit, after every byte was written.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}
