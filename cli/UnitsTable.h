#pragma once
// The provisioning files: the units table (a CSV whose header names parameter
// codes, and optionally a "serial" column to match rows to units) and the
// record of what went into which device.

#include <QString>
#include <string>
#include <vector>

struct TUnitsTable {
  std::vector<std::string> Columns;  // codes, and "serial" at most once
  std::vector<std::vector<std::string>> Rows;
  int SerialColumn = -1;
};

// Reads and checks the whole table first: every column a code that is written
// to a device (or "serial"), every row as long as the header, every value
// within its rule and in the device's code page. The file is UTF-8 when it is
// valid UTF-8 (with or without a byte-order mark), else the device's code
// page; its fields are separated by commas or semicolons, whichever the
// header uses. False with the reason (every value that breaks its rule, one
// line each); unreadable tells a file that could not be read from a bad one.
bool LoadUnitsTable(const QString& fileName, TUnitsTable& table, std::string& error,
                    bool& unreadable);

// One CSV line's fields; false for a line whose quotes do not close.
bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields, char separator = ',');

struct TRecordLine {
  std::string Time, Serial, Type, Version, Template, Row, Sha256, Result;
};

// The record is a file of the station's own (platform/OwnFile.h): never
// reached through a link, never another user's; made readable by its owner
// alone. It is read with the rules it is written with: the separator of its
// first line (a spreadsheet may have saved it with semicolons), quoted fields
// that may hold separators and line breaks, and the formula escape.

// Appends one whole line to the record, on a line of its own, with a header
// when the file is new. Never holds the access code. The device's texts
// (serial, type, version) are escaped as spreadsheets need: one starting
// with "=", "+", "-", "@" or "'" gets a "'" before it. False with the reason.
bool AppendRecord(const QString& fileName, const TRecordLine& line, std::string& error);

// A whole record of these lines, header first, as AppendRecord writes it.
std::string RecordText(const std::vector<TRecordLine>& lines);

// The lines of a record, the device's texts as the device sent them; a
// missing file is an empty record. False with the reason when it cannot be
// read, or names a line it cannot read (a row would be given again).
bool LoadRecord(const QString& fileName, std::vector<TRecordLine>& lines, std::string& error);
