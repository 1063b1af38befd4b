#pragma once
// The command line of vx8cli, and the exit statuses it ends with.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Each kind of failure ends with a status of its own.
enum TExitStatus {
  ExitOk = 0,
  ExitUsage = 2,           // bad arguments or bad input: nothing was sent
  ExitNoPort = 3,          // the port cannot be opened, or went away
  ExitSilent = 4,          // the device did not answer
  ExitWrongCode = 5,       // the device refused the access code
  ExitRefused = 6,         // the device broke off or refused otherwise
  ExitFileUnreadable = 7,  // a settings, firmware, template or units file
  ExitMismatch = 8,        // written values did not land, or a diff found differences
  ExitInterrupted = 130,   // Ctrl+C or SIGTERM
};

struct TCliOptions {
  std::string Command;  // ports, status, read, write, diff, restore, flash, provision, codes,
                        // history, sheet, units
  QString Port;         // the first --port
  QStringList Ports;    // provision: every --port
  bool PortsFromList = false;
  QString PortPattern;     // --ports-from-list PATTERN
  std::string AccessCode;  // six characters
  bool Json = false;
  QString Out;   // read, sheet; history --show: a settings file of the configuration
  QString File;  // write, diff and sheet: a settings file; flash: a firmware file
  std::vector<std::pair<std::string, std::string>> Sets;  // --set CODE=VALUE
  QString Template, Units, Record;                        // provision
  // units: import (File: the table) or export; units and provision: the
  // batch (provision: named after --units when not given).
  std::string UnitsAction;
  QString Batch;
  QString Firmware;  // provision: brought to first
  // flash and provision: what a plain upgrade would refuse.
  bool AllowGenerationChange = false, AllowDowngrade = false;
  unsigned TimeoutMs = 15000;  // each answer
  int Generation = 0;          // codes: 1 or 2, 0 both; sheet of a file: 0 from its codes
  std::string Serial;          // history: one device's entries
  // sheet and provision: the sheet's language (empty: the window's), the
  // installer and the site (empty: lines to fill in by hand).
  QString Language, Installer, Site;
  QString Sheets;   // provision: a sheet per unit into this folder
  qint64 Show = 0;  // history: the entry whose configuration is shown (0: none)
  // Where the records go; given even when empty (this PC's file then).
  QString Database;
  bool DatabaseGiven = false;
};

// Parses the arguments after the program's name; nothing, with error set,
// when they are not a valid command line.
std::optional<TCliOptions> ParseCliOptions(const QStringList& args, std::string& error);

// The access code as every command sends it: four digits become four digits
// and "00"; six stay. Nothing when it is not four or six digits.
std::optional<std::string> SessionCode(const std::string& typed);

