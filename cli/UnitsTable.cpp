/*
 * Reads a units table, and reads and writes the CSV record of unit outcomes. A units table is read
 * line by line: its first non-blank line is the header, which sets the separator and the columns;
 * every field must be Latin-1, and every value is checked against its column's rule. The record
 * may span lines inside quotes and may have been saved again by a spreadsheet, so its separator
 * comes from its first line, a byte-order mark is dropped, and the formula escape that
 * RecordLineText puts on serial, type and version is taken off again by LoadRecord.
 */
#include "cli/UnitsTable.h"

#include <QFile>
#include <QFileInfo>
#include <iterator>
#include <set>
#include <utility>

#include "cli/DeviceSettings.h"
#include "platform/OwnFile.h"
#include "platform/Text.h"

namespace {

// Larger units tables are refused as unreadable.
constexpr qint64 kMaxTableSize = 4 * 1024 * 1024;

// The record's fields, in the order of its header.
const char* const kRecordFields[] = {"time",     "serial", "type",   "version",
                                     "template", "row",    "sha256", "result"};
constexpr std::size_t kRecordFieldCount = std::size(kRecordFields);

std::string CsvField(const std::string& text, char separator) {
  // Quoted only when it holds a quote, CR, LF or the separator, with each quote doubled: a"b
  // becomes "a""b".
  if (text.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A spreadsheet takes a field that starts so for a formula; the escape's own
// mark is escaped too, so that reading takes off exactly what writing put on.
bool NeedsEscape(const std::string& text) {
  return !text.empty() && std::string("=+-@'").find(text[0]) != std::string::npos;
}

std::string SpreadsheetSafe(const std::string& text) {
  return NeedsEscape(text) ? "'" + text : text;
}

std::string SpreadsheetText(const std::string& field) {
  // Takes off one quote only when what follows would itself have been escaped: "''x" gives "'x"
  // and "'-5" gives "-5", but "'abc" stays whole.
  return field.size() > 1 && field[0] == '\'' && NeedsEscape(field.substr(1)) ? field.substr(1)
                                                                              : field;
}

// The header's separator: a semicolon when it has semicolons and no commas
// outside quotes (as spreadsheets write where the comma is the decimal mark).
char SeparatorOf(const std::string& header) {
  bool quoted = false, comma = false, semicolon = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') comma = true;
    if (!quoted && c == ';') semicolon = true;
  }
  // "serial;a;b" gives ';'; "a;b,c" and a header with neither separator give ','.
  return semicolon && !comma ? ';' : ',';
}

// One row of a CSV text: its fields, the line it starts on, and whether its
// quotes close.
struct TCsvRow {
  int Line = 1;
  std::vector<std::string> Fields{std::string()};
  bool Closed = true;
};

// The rows of a CSV text as a spreadsheet writes them: a quoted field may
// hold separators and line breaks; a row ends with a line feed outside
// quotes, a carriage return before it dropped.
std::vector<TCsvRow> SplitCsvRows(const std::string& text, char separator) {
  std::vector<TCsvRow> rows;
  TCsvRow row;
  int line = 1;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Counted inside quotes too, so later rows report the line they really start on.
    if (c == '\n') ++line;
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        row.Fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        row.Fields.back() += c;
      }
    } else if (c == '\n') {
      // The finished row is moved out; the next one starts on the line after this feed.
      rows.push_back(std::exchange(row, TCsvRow()));
      row.Line = line;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // A carriage return is dropped only before a line feed and outside quotes.
      continue;
    } else if (c == '"' && row.Fields.back().empty()) {
      // A quote opens quoting only at a field's start; anywhere else it is a plain character.
      quoted = true;
    } else if (c == separator) {
      row.Fields.emplace_back();
    } else {
      row.Fields.back() += c;
    }
  }
  row.Closed = !quoted;
  // A last row without a closing line feed is kept unless it is a single empty field; a row with
  // an open quote is kept so that LoadRecord can report it.
  if (row.Fields.size() > 1 || !row.Fields.back().empty() || !row.Closed) rows.push_back(row);
  return rows;
}

bool Blank(const TCsvRow& row) {
  for (const std::string& field : row.Fields)
    if (!QByteArray::fromStdString(field).trimmed().isEmpty()) return false;
  // A row of spaces whose quote is still open is not blank, so its error gets reported.
  return row.Closed;
}

bool IsRecordHeader(const TCsvRow& row) {
  if (row.Fields.size() != kRecordFieldCount) return false;
  for (std::size_t i = 0; i < kRecordFieldCount; ++i)
    if (QByteArray::fromStdString(row.Fields[i]).trimmed() != kRecordFields[i]) return false;
  return true;
}

// A record is read and appended to with the separator of its first line: a
// spreadsheet may have saved it again with semicolons.
char RecordSeparator(const std::string& text) {
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return ',';
  // Leading line breaks are skipped; with no line feed after the first line, the rest of the text
  // is that line.
  return SeparatorOf(text.substr(start, text.find('\n', start) - start));
}

// The record's text, without a byte-order mark a spreadsheet may have put
// before it.
bool ReadRecordText(const QString& fileName, std::string& text, std::string& error) {
  QByteArray bytes;
  QString why;
  if (!ReadOwnFile(fileName, bytes, why)) {
    error = "the record " + fileName.toStdString() + " cannot be used: " + why.toStdString();
    return false;
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  text = bytes.toStdString();
  return true;
}

}  // namespace

bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields, char separator) {
  // One line at a time, with no line breaks inside quotes; false when a quote is left open, with
  // the fields holding what was read.
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

bool LoadUnitsTable(const QString& fileName, TUnitsTable& table, std::string& error,
                    bool& unreadable) {
  // True until the file opens; every later failure is about its content.
  unreadable = true;
  const QFileInfo info(fileName);
  QFile file(fileName);
  if (!info.isFile() || info.size() > kMaxTableSize || !file.open(QIODevice::ReadOnly)) {
    error = "the units table " + fileName.toStdString() + " cannot be read";
    return false;
  }
  unreadable = false;
  // Fields are split on the UTF-8 text and then made the device's 8-bit text.
  const QStringList lines = DecodeInput(file.readAll()).split('\n');
  table = TUnitsTable();
  char separator = ',';
  int number = 0;
  // Every value that breaks its rule is named, not only the first.
  std::string broken;
  for (QString line : lines) {
    ++number;
    if (line.endsWith('\r')) line.chop(1);
    // Blank lines are skipped but still counted, so the line numbers match the file.
    if (line.trimmed().isEmpty()) continue;
    const std::string where = "line " + std::to_string(number) + " of the units table";
    const std::string raw = line.toStdString();
    if (table.Columns.empty()) separator = SeparatorOf(raw);
    std::vector<std::string> fields;
    if (!SplitCsvLine(raw, fields, separator)) {
      error = where + ": a quote does not close";
      return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const QString field = QString::fromStdString(fields[i]);
      const qsizetype at = FirstNotInCodePage(field);
      if (at >= 0) {
        // Named by its header when known, else numbered from 1, as on the header line itself.
        const std::string column =
            i < table.Columns.size() ? "\"" + table.Columns[i] + "\"" : std::to_string(i + 1);
        error = where + ", column " + column + ": \"" +
                field.mid(at, field[at].isHighSurrogate() ? 2 : 1).toStdString() +
                "\" is not in the device's code page (Latin-1)";
        return false;
      }
      // Converted only after the check, so the Latin-1 bytes lose nothing.
      fields[i] = field.toLatin1().toStdString();
    }
    if (table.Columns.empty()) {
      std::set<std::string> seen;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string column =
            QString::fromLatin1(fields[i]).trimmed().toLatin1().toStdString();
        // The first "serial" column marks the serials; a second one must pass as a parameter code.
        if (column == "serial" && table.SerialColumn < 0) {
          table.SerialColumn = static_cast<int>(i);
        } else if (!TDeviceSettings::IsWritable(column) || !seen.insert(column).second) {
          // A repeated code gets the same message as a code that cannot be written.
          error = "the units table's column \"" + ToQ(column).toStdString() +
                  "\" is not a parameter code that is written to a device";
          return false;
        }
        table.Columns.push_back(column);
      }
      continue;
    }
    if (fields.size() != table.Columns.size()) {
      error = where + " has " + std::to_string(fields.size()) + " fields, the header " +
              std::to_string(table.Columns.size());
      return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (static_cast<int>(i) == table.SerialColumn) continue;
      // Serials are not checked; every other value's problem is collected and the row is kept, so
      // one run names them all.
      const std::string problem = GivenValueProblem(table.Columns[i], fields[i], 0);
      if (!problem.empty())
        broken += (broken.empty() ? "" : "\n") + where + ": " + ToQ(problem).toStdString();
    }
    table.Rows.push_back(fields);
  }
  if (table.Columns.empty()) {
    error = "the units table has no header";
    return false;
  }
  // The table is filled even when values are broken; the error then lists them all, one per line.
  error = broken;
  return broken.empty();
}

namespace {

std::string RecordHeader(char separator) {
  std::string text;
  for (const char* name : kRecordFields)
    text += std::string(text.empty() ? "" : std::string(1, separator)) + name;
  return text + '\n';
}

std::string RecordLineText(const TRecordLine& line, char separator) {
  std::string text;
  // Only serial, type and version get the formula escape; the other fields are written as given.
  const TRecordLine safe{line.Time,
                         SpreadsheetSafe(line.Serial),
                         SpreadsheetSafe(line.Type),
                         SpreadsheetSafe(line.Version),
                         line.Template,
                         line.Row,
                         line.Sha256,
                         line.Result};
  for (const std::string* field : {&safe.Time, &safe.Serial, &safe.Type, &safe.Version,
                                   &safe.Template, &safe.Row, &safe.Sha256, &safe.Result}) {
    text += CsvField(*field, separator);
    text += field == &safe.Result ? '\n' : separator;
  }
  return text;
}

}  // namespace

std::string RecordText(const std::vector<TRecordLine>& lines) {
  std::string text = RecordHeader(',');
  for (const TRecordLine& line : lines) text += RecordLineText(line, ',');
  return text;
}

bool AppendRecord(const QString& fileName, const TRecordLine& line, std::string& error) {
  std::string held;
  if (!ReadRecordText(fileName, held, error)) return false;
  const char separator = RecordSeparator(held);
  std::string text;
  // An empty or whitespace-only record gets the header first, in its own separator.
  if (held.find_first_not_of(" \t\r\n") == std::string::npos) text = RecordHeader(separator);
  // A line a spreadsheet left without its line feed keeps its own line.
  if (!held.empty() && held.back() != '\n') text.insert(0, "\n");
  // A held text ending in ",ok" with no line feed has had one put first; an empty file gets none.
  text += RecordLineText(line, separator);
  QString why;
  if (AppendOwnFile(fileName, QByteArray::fromStdString(text), why)) return true;
  error = "cannot append to the record " + fileName.toStdString() + ": " + why.toStdString();
  return false;
}

bool LoadRecord(const QString& fileName, std::vector<TRecordLine>& lines, std::string& error) {
  lines.clear();
  std::string text;
  if (!ReadRecordText(fileName, text, error)) return false;
  bool first = true;
  for (const TCsvRow& row : SplitCsvRows(text, RecordSeparator(text))) {
    if (Blank(row)) continue;
    // Only the first non-blank row may be the header; a header repeated later fails because "row"
    // is not a row number.
    if (std::exchange(first, false) && IsRecordHeader(row)) continue;
    const std::string where =
        "line " + std::to_string(row.Line) + " of the record " + fileName.toStdString();
    const std::vector<std::string>& f = row.Fields;
    std::string why;
    // Checked in order: an open quote, the field count, the row, the result. An empty row means
    // the template alone; otherwise the row must be 1 to 6 digits and at least 1, which keeps stoi
    // in range: "0" fails, "12" passes.
    if (!row.Closed)
      why = "a quote does not close";
    else if (f.size() != kRecordFieldCount)
      why = "it has " + std::to_string(f.size()) + " fields, a record line has " +
            std::to_string(kRecordFieldCount);
    else if (!f[5].empty() &&
             (f[5].size() > 6 || f[5].find_first_not_of("0123456789") != std::string::npos ||
              std::stoi(f[5]) < 1))
      why = "\"" + f[5] + "\" is not a row number";
    else if (f[7].empty())
      why = "it has no result";
    if (!why.empty()) {
      error = where + " cannot be read: " + why;
      return false;
    }
    // The formula escape comes off the three escaped fields; the row stays text.
    lines.push_back({f[0], SpreadsheetText(f[1]), SpreadsheetText(f[2]), SpreadsheetText(f[3]),
                     f[4], f[5], f[6], f[7]});
  }
  return true;
}
