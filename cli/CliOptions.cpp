/*
 * Turns the words after the program's name into a TCliOptions. The first word must name a known
 * command; each later word is then a flag, an option that takes the next word as its value, or a
 * positional argument kept for the end. Some options are checked as they come, such as a device
 * server's URL, a --code's digits, and a --set code with its text's code page; the rules that
 * depend on the command are checked after the loop, once every option is known. The first refusal
 * found sets error and returns nothing. Options not given keep the struct's defaults, except the
 * access code, which starts as kDefaultAccessCode.
 */
#include "cli/CliOptions.h"

#include <QRegularExpression>
#include <set>

#include "codec/Protocol.h"
#include "platform/NetworkPortName.h"
#include "platform/Text.h"

namespace {

// These commands work without a device. Every other command needs --port or --ports-from-list, and
// these refuse --port (checked at the end), except sheet, which may take a port in place of a
// settings file.
bool NeedsPort(const std::string& command) {
  return command != "ports" && command != "codes" && command != "history" && command != "sheet" &&
         command != "units";
}

}  // namespace

std::optional<std::string> SessionCode(const std::string& typed) {
  // Exactly four or six digits: "1234" and "123456" pass, while "12345" and "12a4" give nothing,
  // so AccessCodeAsSent only ever sees one of these two lengths.
  static const QRegularExpression digits("^[0-9]{4}([0-9]{2})?$");
  if (!digits.match(QString::fromStdString(typed)).hasMatch()) return std::nullopt;
  return AccessCodeAsSent(typed);
}

std::optional<TCliOptions> ParseCliOptions(const QStringList& args, std::string& error) {
  static const std::set<std::string> commands = {"ports", "status",  "read",  "write",
                                                 "diff",  "restore", "flash", "provision",
                                                 "codes", "history", "sheet", "units"};
  TCliOptions o;
  // Set before parsing, so a command given no --code still sends the default code.
  o.AccessCode = kDefaultAccessCode;
  if (args.isEmpty()) {
    error = "no command given";
    return std::nullopt;
  }
  o.Command = args[0].toStdString();
  if (!commands.count(o.Command)) {
    error = "unknown command: " + o.Command;
    return std::nullopt;
  }
  QStringList positional;
  for (int i = 1; i < args.size(); ++i) {
    const QString arg = args[i];
    // Takes the word after the option as its value and moves i past it, so the loop does not read
    // it again as an option or a positional argument. At the end of args it sets error and yields
    // nothing.
    auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= args.size()) {
        error = arg.toStdString() + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    std::optional<QString> v;
    if (arg == "--json") {
      o.Json = true;
      continue;
    }
    // Flags without a value, refused at once for any command other than flash and provision.
    if (arg == "--allow-generation-change" || arg == "--allow-downgrade") {
      if (o.Command != "flash" && o.Command != "provision") {
        error = arg.toStdString() + " belongs to flash and provision";
        return std::nullopt;
      }
      (arg == "--allow-downgrade" ? o.AllowDowngrade : o.AllowGenerationChange) = true;
      continue;
    }
    if (arg == "--ports-from-list") {
      o.PortsFromList = true;
      // The pattern is optional and taken only when the next word does not start with "--".
      // "--ports-from-list --json" leaves PortPattern empty, while "--ports-from-list ttyUSB"
      // takes ttyUSB as the pattern rather than as a positional argument.
      if (i + 1 < args.size() && !args[i + 1].startsWith("--")) o.PortPattern = args[++i];
      continue;
    }
    // Positional words are only collected here; how many a command takes is known only after the
    // loop.
    if (!arg.startsWith("--")) {
      positional << arg;
      continue;
    }
    // Every option still unmatched takes a value, and it is taken before the option's name is
    // checked. So "read --bogus" as the last word fails with "--bogus needs a value", not "unknown
    // option".
    if (!(v = value())) return std::nullopt;
    if (arg == "--port") {
      // A device server's URL is checked here; whether it answers, at open.
      QString why;
      // Only a name that IsNetworkPortName recognises is parsed here; a serial port name passes
      // without a check.
      if (IsNetworkPortName(*v) && !ParseNetworkPortName(*v, &why)) {
        error = why.toStdString();
        return std::nullopt;
      }
      // Port keeps the first --port and Ports keeps all of them, duplicates included. More than
      // one is refused after the loop unless the command is provision.
      if (o.Ports.isEmpty()) o.Port = *v;
      o.Ports << *v;
    } else if (arg == "--code") {
      const auto code = SessionCode(v->toStdString());
      if (!code) {
        error = "the access code must have exactly 4 or 6 digits";
        return std::nullopt;
      }
      o.AccessCode = *code;
    } else if (arg == "--out") {
      o.Out = *v;
    } else if (arg == "--set") {
      // indexOf gives -1 when there is no '='. Only eq == 3 with three leading digits passes:
      // "123=abc" gives code 123 and text "abc", "123=" gives empty text, and "1234=x" and "12=x"
      // are refused.
      const int eq = static_cast<int>(v->indexOf('='));
      const std::string code = v->left(eq).toStdString();
      if (eq != 3 || !QRegularExpression("^[0-9]{3}$").match(v->left(3)).hasMatch()) {
        error = "--set takes CODE=VALUE with a three-digit code: " + v->toStdString();
        return std::nullopt;
      }
      const QString text = v->mid(4);
      // A negative index means every character is in the device's code page. A character outside
      // the basic plane is two UTF-16 units, so both are quoted when the first is a high
      // surrogate. Once the check passes, toLatin1 keeps each character as one byte.
      if (const qsizetype at = FirstNotInCodePage(text); at >= 0) {
        error = "--set " + code + ": \"" +
                text.mid(at, text[at].isHighSurrogate() ? 2 : 1).toStdString() +
                "\" is not in the device's code page (Latin-1)";
        return std::nullopt;
      }
      o.Sets.emplace_back(code, text.toLatin1().toStdString());
    } else if (arg == "--generation") {
      // Only the exact texts "1" and "2" pass; Generation stays 0 when the option is not given.
      if (*v != "1" && *v != "2") {
        error = "--generation takes 1 or 2";
        return std::nullopt;
      }
      o.Generation = v->toInt();
    } else if (arg == "--language" || arg == "--installer" || arg == "--site") {
      if (o.Command != "sheet" && o.Command != "provision") {
        error = arg.toStdString() + " belongs to sheet and provision";
        return std::nullopt;
      }
      (arg == "--language" ? o.Language : arg == "--installer" ? o.Installer : o.Site) = *v;
    } else if (arg == "--sheets" && o.Command == "provision") {
      o.Sheets = *v;
    } else if (arg == "--template") {
      o.Template = *v;
    } else if (arg == "--units") {
      o.Units = *v;
    } else if (arg == "--batch" && (o.Command == "units" || o.Command == "provision")) {
      o.Batch = *v;
    } else if (arg == "--record") {
      o.Record = *v;
    } else if (arg == "--serial" && o.Command == "history") {
      o.Serial = v->toLatin1().toStdString();
    } else if (arg == "--show" && o.Command == "history") {
      bool ok = false;
      o.Show = v->toLongLong(&ok);
      // Zero and negative numbers are refused, so Show == 0 keeps meaning that no entry was asked
      // for.
      if (!ok || o.Show <= 0) {
        error = "--show takes the number of an entry, as history shows it";
        return std::nullopt;
      }
    } else if (arg == "--database") {
      o.Database = *v;
      o.DatabaseGiven = true;
    } else if (arg == "--firmware" && o.Command == "provision") {
      o.Firmware = *v;
    } else if (arg == "--timeout") {
      bool ok = false;
      o.TimeoutMs = v->toUInt(&ok);
      // Text that is not an unsigned number, and zero, are both refused.
      if (!ok || o.TimeoutMs == 0) {
        error = "--timeout takes milliseconds";
        return std::nullopt;
      }
    } else {
      error = "unknown option: " + arg.toStdString();
      return std::nullopt;
    }
  }
  // From here on the rules need the whole command line. Their order decides which error a line
  // with several faults reports.
  if (o.Ports.size() > 1 && o.Command != "provision") {
    error = o.Command + " takes one --port";
    return std::nullopt;
  }
  if (o.PortsFromList && o.Command != "provision") {
    error = "--ports-from-list belongs to provision";
    return std::nullopt;
  }
  if (NeedsPort(o.Command) && o.Port.isEmpty() && !o.PortsFromList) {
    error = o.Command + " needs --port";
    return std::nullopt;
  }
  if (o.Command == "units") {
    // The first positional word is the action. takeFirst removes it, and for import also the
    // table, so the count of leftover arguments below sees none of them.
    o.UnitsAction = positional.isEmpty() ? std::string() : positional.takeFirst().toStdString();
    if (o.UnitsAction != "import" && o.UnitsAction != "export") {
      error = "units takes import UNITS.csv or export --batch NAME";
      return std::nullopt;
    }
    if (o.UnitsAction == "import" && positional.size() != 1) {
      error = "units import needs one units table";
      return std::nullopt;
    }
    if (o.UnitsAction == "import") o.File = positional.takeFirst();
    if (o.UnitsAction == "export" && o.Batch.isEmpty()) {
      error = "units export needs --batch NAME";
      return std::nullopt;
    }
  }
  // These commands take at most one positional argument; every other command takes none.
  const bool takesFile =
      o.Command == "write" || o.Command == "diff" || o.Command == "flash" || o.Command == "sheet";
  if (positional.size() > (takesFile ? 1 : 0)) {
    error = "unexpected argument: " + positional.last().toStdString();
    return std::nullopt;
  }
  if (o.Command == "sheet") {
    // A device or a file, not both: the sheet shows one set of values.
    if (positional.isEmpty() == o.Port.isEmpty()) {
      error = positional.isEmpty() ? "sheet needs a settings file or --port"
                                   : "sheet takes a settings file or --port, not both";
      return std::nullopt;
    }
    if (!positional.isEmpty()) o.File = positional[0];
    if (o.Out.isEmpty()) {
      error = "sheet needs --out FILE.pdf";
      return std::nullopt;
    }
  } else if (takesFile) {
    if (positional.isEmpty()) {
      error = o.Command + " needs a file";
      return std::nullopt;
    }
    o.File = positional[0];
  }
  // --out for history needs --show, and --show excludes --serial.
  if (o.Command == "history" && !o.Out.isEmpty() && o.Show == 0) {
    error = "history takes --out with --show ID";
    return std::nullopt;
  }
  if (o.Command == "history" && o.Show != 0 && !o.Serial.empty()) {
    error = "history takes --show or --serial";
    return std::nullopt;
  }
  if (o.Command == "read" && o.Out.isEmpty()) {
    error = "read needs --out FILE";
    return std::nullopt;
  }
  if (o.Command == "provision" && o.Template.isEmpty()) {
    error = "provision needs --template FILE";
    return std::nullopt;
  }
  // This depends on File having been set for sheet above: --generation is allowed for codes, and
  // for a sheet of a settings file but not for one read from a port.
  if (o.Generation && o.Command != "codes" && !(o.Command == "sheet" && !o.File.isEmpty())) {
    error = "--generation belongs to codes and to the sheet of a settings file";
    return std::nullopt;
  }
  if (!o.Sets.empty() && o.Command != "write") {
    error = "--set belongs to write";
    return std::nullopt;
  }
  // An option the command would pass over is refused, as a typing slip.
  const bool station = !o.Template.isEmpty() || !o.Units.isEmpty() || !o.Record.isEmpty();
  // These are all refused together for any command but provision.
  if (station && o.Command != "provision") {
    error = "--template, --units and --record belong to provision";
    return std::nullopt;
  }
  if (!o.Out.isEmpty() && o.Command != "read" && o.Command != "sheet" && o.Command != "history" &&
      !(o.Command == "units" && o.UnitsAction == "export")) {
    error = "--out belongs to read, sheet, history and units export";
    return std::nullopt;
  }
  // sheet is among NeedsPort's exceptions, yet it may still take a port.
  if (!o.Port.isEmpty() && !NeedsPort(o.Command) && o.Command != "sheet") {
    error = o.Command + " takes no --port";
    return std::nullopt;
  }
  return o;
}
