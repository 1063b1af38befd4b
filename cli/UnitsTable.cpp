#include "cli/UnitsTable.h"

#include <QFile>
#include <QFileInfo>
#include <set>
#include <utility>

#include "cli/DeviceSettings.h"
#include "platform/Text.h"

namespace {

constexpr qint64 kMaxTableSize = 4 * 1024 * 1024;

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool StartsFormula(const std::string& text, std::size_t at) {
  return text.size() > at && std::string("=+-@").find(text[at]) != std::string::npos;
}

// A spreadsheet would take such a field for a formula.
std::string SpreadsheetSafe(const std::string& text) {
  return StartsFormula(text, 0) ? "'" + text : text;
}

std::string SpreadsheetText(const std::string& field) {
  return !field.empty() && field[0] == '\'' && StartsFormula(field, 1) ? field.substr(1) : field;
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
  return semicolon && !comma ? ';' : ',';
}

}  // namespace

bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields, char separator) {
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
        const std::string column =
            i < table.Columns.size() ? "\"" + table.Columns[i] + "\"" : std::to_string(i + 1);
        error = where + ", column " + column + ": \"" +
                field.mid(at, field[at].isHighSurrogate() ? 2 : 1).toStdString() +
                "\" is not in the device's code page (Latin-1)";
        return false;
      }
      fields[i] = field.toLatin1().toStdString();
    }
    if (table.Columns.empty()) {
      std::set<std::string> seen;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string column =
            QString::fromLatin1(fields[i]).trimmed().toLatin1().toStdString();
        if (column == "serial" && table.SerialColumn < 0) {
          table.SerialColumn = static_cast<int>(i);
        } else if (!TDeviceSettings::IsWritable(column) || !seen.insert(column).second) {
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
  error = broken;
  return broken.empty();
}

bool AppendRecord(const QString& fileName, const TRecordLine& line) {
  QFile file(fileName);
  const bool fresh = !file.exists() || QFileInfo(fileName).size() == 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  std::string text;
  if (fresh) text = "time,serial,type,version,template,row,sha256,result\n";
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
    text += CsvField(*field);
    text += field == &safe.Result ? "\n" : ",";
  }
  return file.write(text.data(), static_cast<qint64>(text.size())) ==
             static_cast<qint64>(text.size()) &&
         file.flush();
}

bool LoadRecord(const QString& fileName, std::vector<TRecordLine>& lines) {
  lines.clear();
  if (!QFileInfo::exists(fileName)) return true;
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  bool header = true;
  for (QByteArray raw : file.readAll().split('\n')) {
    if (raw.endsWith('\r')) raw.chop(1);
    std::vector<std::string> f;
    if (raw.trimmed().isEmpty() || !SplitCsvLine(raw.toStdString(), f) || f.size() != 8) continue;
    if (std::exchange(header, false) && f[0] == "time") continue;
    lines.push_back({f[0], SpreadsheetText(f[1]), SpreadsheetText(f[2]), SpreadsheetText(f[3]),
                     f[4], f[5], f[6], f[7]});
  }
  return true;
}
