/*
 * Holds every help text in static tables: one text per option name, and one entry per command with
 * its usage, summary, longer text and option names. CliUsage prints each command's summary;
 * CommandHelp finds the command and lays out its usage lines through Usage. Its option lines are
 * padded to the widest option name, and their texts are wrapped with Wrap. Options are matched by
 * exact string, so every name in a command's Options must equal a Name in kOptions, or its text
 * comes out empty.
 */
#include "cli/Help.h"

#include <QtGlobal>

namespace {

// Name is the exact key that OptionText matches against a command's Options entries.
struct TOptionHelp {
  const char* Name;  // as typed, with its value
  const char* Text;
};

// One text per option, the same in every command that takes it.
const TOptionHelp kOptions[] = {
    {"--port P",
     "the device's port: ttyUSB0, COM3, a path, socket://HOST:PORT or rfc2217://HOST:PORT"},
    {"--code C", "the access code, four or six digits (default: the built-in one)"},
    {"--out FILE", "the file to write"},
    {"FILE", "a settings file (.qst)"},
    {"--set CODE=VALUE", "a value of its own for a three-digit code, over the file's (repeatable)"},
    {"FIRMWARE", "a firmware file (.prg)"},
    {"--allow-downgrade", "write firmware older than the device's"},
    {"--allow-generation-change", "write firmware of the other generation"},
    {"--template FILE", "the settings every unit gets (.qst)"},
    {"--units UNITS.csv", "values of each unit, one row per unit, every row used once"},
    {"--batch NAME", "a units table imported earlier (vx8cli units import), by its name"},
    {"UNITS.csv", "a units table: values of each unit, one row per unit"},
    {"--record RECORD.csv", "what went into which unit; a station goes on where it stopped"},
    {"--firmware FIRMWARE", "bring each unit to this firmware (.prg) first"},
    {"--ports-from-list [PATTERN]",
     "every serial port present instead of --port, or those PATTERN matches"},
    {"--sheets FOLDER", "a configuration sheet (PDF) of each unit into FOLDER"},
    {"--language LANGUAGE", "the sheet's language: English or Deutsch (default: the window's)"},
    {"--installer NAME", "the installer's name on the sheet"},
    {"--site TEXT", "the site on the sheet"},
    {"--generation 1|2", "only VX8 v1.x or VX8 v2.x"},
    {"--serial S", "only the entries of the device with serial number S"},
    {"--show ID", "the configuration kept with entry ID, as history lists it"},
};

// Usage may hold several lines separated by '\n'; Usage decides each following line's indent from
// whether it starts with Name.
struct TCommandHelp {
  const char* Name;
  const char* Usage;    // after "vx8cli "; lines after the first are indented
  const char* Summary;  // one line for the general help
  const char* More;     // what the command does, for its own help
  std::vector<const char*> Options;
};

// A function-local static, built once on first call. Its order is the order of the general help
// and of CliCommands.
const std::vector<TCommandHelp>& Commands() {
  static const std::vector<TCommandHelp> commands = {
      {"ports", "ports", "the serial ports present", "Lists the serial ports present.", {}},
      {"status",
       "status --port P",
       "device type, serial number, firmware version",
       "Asks the device for its type, serial number and firmware version.",
       {"--port P"}},
      {"read",
       "read --port P [--code C] --out FILE",
       "every setting into a settings file",
       "Reads every setting out of the device into a settings file (.qst).",
       {"--port P", "--code C", "--out FILE"}},
      {"write",
       "write --port P [--code C] FILE [--set CODE=VALUE ...]",
       "write a settings file, read back and compare",
       "Writes a settings file's values into the device, reads them back and compares.",
       {"--port P", "--code C", "FILE", "--set CODE=VALUE"}},
      {"diff",
       "diff --port P [--code C] FILE",
       "what the device holds that differs from a file",
       "Lists what the device holds that differs from a settings file.",
       {"--port P", "--code C", "FILE"}},
      {"restore",
       "restore --port P [--code C]",
       "the factory settings",
       "Restores the device's factory settings.",
       {"--port P", "--code C"}},
      {"flash",
       "flash --port P [--code C] FIRMWARE\n[--allow-downgrade] [--allow-generation-change]",
       "upload a firmware file (.prg)",
       "Uploads a firmware file: only a newer version of the device's generation unless\n"
       "allowed. The device must stay powered until the upload ends.",
       {"--port P", "--code C", "FIRMWARE", "--allow-downgrade", "--allow-generation-change"}},
      {"provision",
       "provision --port P [--port P2 ...] [--code C] --template FILE\n"
       "[--units UNITS.csv | --batch NAME] [--record RECORD.csv]\n"
       "[--firmware FIRMWARE [--allow-...]] [--sheets FOLDER]\n"
       "[--language LANGUAGE] [--installer NAME] [--site TEXT]",
       "configure one device after another on each port",
       "Configures one device after another on each port, a station: each unit that is\n"
       "connected gets the template and a row of the units table. Ctrl+C ends it.",
       {"--port P", "--ports-from-list [PATTERN]", "--code C", "--template FILE",
        "--units UNITS.csv", "--batch NAME", "--record RECORD.csv", "--firmware FIRMWARE",
        "--allow-downgrade", "--allow-generation-change", "--sheets FOLDER", "--language LANGUAGE",
        "--installer NAME", "--site TEXT"}},
      {"units",
       "units import UNITS.csv [--batch NAME]\nunits export --batch NAME [--out RECORD.csv]",
       "a units table as a batch in the records, and its record",
       "Imports a units table as a named batch into the records (NAME: the file's name),\n"
       "for stations on this PC or on several that share one database; export writes the\n"
       "batch's record, every station's units.",
       {"UNITS.csv", "--batch NAME", "--out FILE"}},
      {"codes",
       "codes [--generation 1|2]",
       "every parameter code, its name and rule",
       "Lists every parameter code with its name, its rule and what it means.",
       {"--generation 1|2"}},
      {"history",
       "history [--serial S]\nhistory --show ID [--out FILE]",
       "the journal of device operations, newest first",
       "Lists the journal of device operations, newest first, or shows the\n"
       "configuration an entry keeps (with --out: into a settings file).",
       {"--serial S", "--show ID", "--out FILE"}},
      {"sheet",
       "sheet --port P [--code C] --out FILE.pdf\n"
       "sheet FILE [--generation 1|2] --out FILE.pdf\n"
       "[--language LANGUAGE] [--installer NAME] [--site TEXT]",
       "the configuration sheet of a device or a file",
       "Writes the configuration sheet (PDF) of a device or of a settings file, to\n"
       "print or to file.",
       {"--port P", "--code C", "FILE", "--generation 1|2", "--out FILE", "--language LANGUAGE",
        "--installer NAME", "--site TEXT"}},
  };
  return commands;
}

// Appended both to the general help and to every command's help.
const char* const kCommon =
    "options of every command:\n"
    "  --code C        the access code of the commands that talk to the device\n"
    "  --json          machine-readable output, one JSON object per result\n"
    "  --timeout MS    how long each answer is waited for (default 15000; a network\n"
    "                  port adds its round trip, 50 ms to 5 s)\n"
    "  --database URL  where the records go: postgresql://user@host:port/name or\n"
    "                  sqlite:FILE (default: the window's, else this PC's file)\n"
    "  --help          the help of the command\n";

// Appended last to both helps; the numbers here are text only.
const char* const kExit =
    "exit status: 0 ok, 2 usage or bad input, 3 no port, 4 device silent,\n"
    "5 wrong access code, 6 device refused, 7 file or records database unusable,\n8 mismatch, "
    "130 interrupted\n";

// Linear, exact, case-sensitive match; nullptr for an unknown name, which CommandHelp turns into
// nullopt.
const TCommandHelp* Find(const std::string& name) {
  for (const TCommandHelp& c : Commands())
    if (name == c.Name) return &c;
  return nullptr;
}

// An option name not in kOptions gets empty text, so its help line shows the name with nothing
// after it.
const char* OptionText(const char* name) {
  for (const TOptionHelp& o : kOptions)
    if (std::string(name) == o.Name) return o.Text;
  return "";
}

// Text in lines of at most 79 characters from `column` on, each line after
// the first indented.
std::string Wrap(const std::string& text, std::size_t column, std::size_t indent) {
  std::string out;
  // at counts the current output column; it starts at column because the caller has already
  // written that many characters on the first line.
  std::size_t at = column;
  bool start = true;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find(' ', from);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(from, end - from);
    from = end + 1;
    // Consecutive or trailing spaces give empty words, which are skipped.
    if (word.empty()) continue;
    // Breaks before a word that would end past column 79. A line's first word is never broken, so
    // a single word longer than the room runs past 79. Example: at 75 and the word "port" gives
    // 75+1+4 = 80, so a newline and indent follow and "port" ends at indent+4.
    if (!start && at + 1 + word.size() > 79) {
      out += "\n" + std::string(indent, ' ');
      at = indent;
      start = true;
    }
    if (!start) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    start = false;
  }
  return out;
}

// The usage lines: the first after a prefix, the rest indented under it.
std::string Usage(const TCommandHelp& c, const std::string& prefix) {
  std::string text = prefix, usage = c.Usage;
  const std::string indent(prefix.size(), ' ');
  std::size_t from = 0;
  // Each '\n' is kept, and the following line gets its indent before its text is copied on the
  // next round.
  for (std::size_t at; (at = usage.find('\n', from)) != std::string::npos; from = at + 1) {
    text += usage.substr(from, at + 1 - from);
    // A line of options goes on under the command's name, a second form of
    // the command under the first.
    text += usage.compare(at + 1, std::string(c.Name).size(), c.Name) == 0
                ? indent
                : indent + std::string(std::string(c.Name).size() + 1, ' ');
  }
  // The last line, or the only one, is added with its closing newline.
  return text + usage.substr(from) + "\n";
}

}  // namespace

std::vector<std::string> CliCommands() {
  std::vector<std::string> names;
  for (const TCommandHelp& c : Commands()) names.push_back(c.Name);
  return names;
}

std::string CliUsage() {
  std::string text =
      "usage: vx8cli COMMAND [options]\n       vx8cli help COMMAND\n"
      "       vx8cli --version\n\ncommands:\n";
  for (const TCommandHelp& c : Commands()) {
    std::string name = c.Name;
    // Names are padded to 11 so the summaries start in column 13; resize would also cut a longer
    // name to 11.
    name.resize(11, ' ');
    text += "  " + name + c.Summary + "\n";
  }
  text += "\n";
  text += kCommon;
  text +=
      "\nA port P is a serial port (ttyUSB0, COM3, a path) or one on a serial device\n"
      "server: socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (RFC 2217).\n"
      "The access code C is four or six digits (four are sent with \"00\"); without\n"
      "--code the built-in default is used.\n";
  return text + kExit;
}

std::optional<std::string> CommandHelp(const std::string& command) {
  const TCommandHelp* c = Find(command);
  if (!c) return std::nullopt;
  std::string text = Usage(*c, "usage: vx8cli ") + "\n" + c->More + "\n";
  if (!c->Options.empty()) {
    text += "\n";
    std::size_t width = 0;
    // width is this command's longest option name. Example: flash's "--allow-generation-change" is
    // 25 characters, so names are padded to 27 after two spaces and the texts start in column 29,
    // which is also Wrap's column and indent.
    for (const char* o : c->Options) width = std::max(width, std::string(o).size());
    for (const char* o : c->Options) {
      std::string name = o;
      name.resize(width + 2, ' ');
      text += "  " + name + Wrap(OptionText(o), width + 4, width + 4) + "\n";
    }
  }
  // Every command's help ends with the shared options and the exit statuses.
  return text + "\n" + kCommon + "\n" + kExit;
}

std::string CliVersion() {
  // qVersion reports the Qt version in use at run time.
  return std::string("vx8cli ") + VX8_VERSION + " (Qt " + qVersion() + ")\n";
}
