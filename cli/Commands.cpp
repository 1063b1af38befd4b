/*
 * Carries out the vx8cli commands, each returning its exit status. A command checks its files and
 * options first, then, if it needs the device, calls Connect (open the port, ask for the status),
 * runs one session operation and reports through TOutput. A failure returns at once with the value
 * of out.Fail. MayReplace guards the paths a command saves to. LoadSettingsFile and BrokenRules
 * reject bad settings before anything is sent. TTerminalProgress draws the firmware upload as it
 * goes.
 */
#include "cli/Commands.h"

#include <QFileInfo>
#ifdef _WIN32
#include <io.h>
#include "platform/Process.h"
#define VX8_ISATTY_STDOUT() StdoutIsTerminal()  // also a console taken for UTF-8
#else
#include <unistd.h>
// Decides whether flashing draws an overwritten bar or prints one plain line per packet.
#define VX8_ISATTY_STDOUT() (::isatty(STDOUT_FILENO) == 1)
#endif

#include "cli/DeviceSettings.h"
#include "cli/FirmwareStep.h"
#include "cli/Sheet.h"
#include "cli/VerifiedWrite.h"
#include "model/ParameterMaps.h"
#include "model/ValueRules.h"
#include "platform/SystemSerialPort.h"
#include "settings/Q_SettingsFile.h"

namespace {

// Opens the port and asks for the status, as every device command begins.
// Commands that work with settings need to know the device's generation.
int Connect(const TCliOptions& o, TCliSession& session, const TOutput& out, TDeviceStatus& status,
            bool needGeneration = true) {
  // Checked before the port is opened, so a Ctrl+C given before the command starts sends nothing
  // at all.
  if (gInterrupted) return out.Fail(ExitInterrupted, "interrupted");
  std::string error;
  // On failure, error holds the path tried and the reason. The dialout hint is added only when the
  // port refused access.
  if (!session.Open(o.Port, error))
    return out.Fail(ExitNoPort, "cannot open " + error +
                                    (session.AccessDenied()
                                         ? " (you may not open it: add yourself to the group "
                                           "dialout with \"sudo adduser $USER dialout\", then "
                                           "log in again)"
                                         : ""));
  // The session has already put the failure into words in Problem().
  const TExitStatus result = session.Status(status);
  if (result != ExitOk) return out.Fail(result, session.Problem());
  // Generation 0 means the version text named no generation the session recognises. Status,
  // restore and flash pass needGeneration false, so they still work on such a device.
  if (needGeneration && status.Generation == 0)
    return out.Fail(ExitRefused, "the device's version \"" + Shown(status.Version) +
                                     "\" names no known generation");
  // Callers test the result for non-zero ("if (const int failed = ...)"), so ExitOk must stay the
  // zero status.
  return ExitOk;
}

// A settings file as text for the device, and the line of each item; false
// with the reason.
bool LoadSettingsFile(const QString& name, TPacketArray& groups, std::string& error,
                      TSettingsFile::TItemLines& lines) {
  // The file name is put in front of LoadText's reason. Callers search the finished text for "code
  // page" to pick ExitUsage over ExitFileUnreadable.
  if (TSettingsFile().LoadText(name, groups, error, &lines)) return true;
  error = "the settings file " + name.toStdString() + " " + error;
  return false;
}

// Every value rule a file's settings or the --set values break, listed; no
// problems gives the empty text. A generation of 0: not known yet.
std::string BrokenRules(const TPacketArray& file, const TSettingsFile::TItemLines& lines,
                        const TCliOptions& o, int generation) {
  // With generation 0 only the rules known without a device are checked; RunWrite calls this again
  // once the device has named its generation.
  std::vector<std::string> problems = GivenValueProblems(file, generation, &lines);
  for (const auto& [code, value] : o.Sets) {
    const std::string problem = GivenValueProblem(code, value, generation);
    // The prefix tells the user that the value came from the command line, not from a line of the
    // file.
    if (!problem.empty()) problems.push_back("--set " + problem);
  }
  if (problems.empty()) return {};
  // Two problems give "2 value(s) break their rule, nothing was written:", then each problem on an
  // indented line of its own.
  std::string text =
      std::to_string(problems.size()) + " value(s) break their rule, nothing was written:";
  for (const std::string& problem : problems) text += "\n  " + Latin1(problem).toStdString();
  return text;
}

// Only a regular file, or a new one, is replaced by a saved file: never a
// FIFO or a device node that happens to have the name.
bool MayReplace(const QString& name) {
  const QFileInfo info(name);
  // A path that does not exist may be created. One that exists must be a plain file, so a
  // directory, FIFO or device node is refused.
  return !info.exists() || info.isFile();
}

// A progress bar with packets and time left on a terminal, plain lines otherwise.
class TTerminalProgress {
 public:
  // Whether stdout is a terminal is decided once, so every line of one upload takes the same form.
  explicit TTerminalProgress(const TOutput& out) : FOut(out), FTerminal(VX8_ISATTY_STDOUT()) {}
  // The bar is redrawn with "\r" and never ends its line. This newline ends it, so later output
  // starts on a fresh line.
  ~TTerminalProgress() {
    if (FTerminal && FShown && !FOut.Json()) std::fprintf(stdout, "\n");
  }
  void Show(const TUploadProgress& p) {
    // Total <= 0 would divide by zero below. In JSON mode no progress is printed at all.
    if (FOut.Json() || p.Total <= 0) return;
    // A negative SecondsLeft is shown as 0.
    const int left = p.SecondsLeft < 0 ? 0 : p.SecondsLeft;
    if (FTerminal) {
      // Position 45 of Total 90 gives done = 30 * 45 / 90 = 15, so 15 '#' and 15 '.'. The division
      // rounds down, so the bar is full only at Position == Total.
      const int width = 30, done = width * p.Position / p.Total;
      std::fprintf(stdout, "\r[%s%s] %d/%d packets, about %d s left ",
                   std::string(static_cast<std::size_t>(done), '#').c_str(),
                   std::string(static_cast<std::size_t>(width - done), '.').c_str(), p.Position,
                   p.Total, left);
    } else {
      std::fprintf(stdout, "packet %d/%d, about %d s left\n", p.Position, p.Total, left);
    }
    // The terminal form prints no newline, so the line only appears once stdout is flushed.
    std::fflush(stdout);
    FShown = true;
  }

 private:
  const TOutput& FOut;
  bool FTerminal;
  bool FShown = false;
};

}  // namespace

int RunPorts(const TOutput& out) {
  TSystemPortLister lister;
  const auto ports = lister.ListPorts();
  // A failed listing is an error; an empty list is a success shown as "no serial ports".
  if (!ports) return out.Fail(ExitNoPort, "the system's serial ports cannot be listed");
  QJsonArray list;
  for (const QString& port : *ports) list.append(port);
  out.Result({{"ports", list}, {"text", ports->isEmpty() ? "no serial ports" : ports->join('\n')}});
  return ExitOk;
}

int RunCodes(const TCliOptions& o, const TOutput& out) {
  QJsonArray codes;
  std::string text;
  // o.Generation 0 lists both generations, and any other value lists only the one it names.
  for (int generation : {1, 2}) {
    if (o.Generation && o.Generation != generation) continue;
    // From the second heading on, the "\n" follows the newline that ended the last rule, which
    // leaves a blank line between the two generations.
    text += std::string(text.empty() ? "" : "\n") + "VX8 v" + std::to_string(generation) + ".x\n";
    for (const TValueRule& rule : ValueRules(generation)) {
      codes.append(QJsonObject{{"generation", generation},
                               {"code", Latin1(rule.Code)},
                               {"name", Latin1(rule.Name)},
                               {"rule", Latin1(RuleText(rule))},
                               {"description", Latin1(rule.Description)}});
      std::string name = rule.Name;
      // Names shorter than 12 characters are padded so the rule texts line up; longer names are
      // kept whole.
      name.resize(std::max<std::size_t>(name.size(), 12), ' ');
      text += rule.Code + "  " + name + "  " + RuleText(rule) + ". " + rule.Description + "\n";
    }
  }
  // Drops the newline that ended the last rule.
  text.pop_back();
  out.Result({{"codes", codes}, {"text", Latin1(text)}});
  return ExitOk;
}

int RunStatus(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  TDeviceStatus status;
  // needGeneration false: the status is reported even when the generation is unknown, as
  // "unknown".
  if (const int failed = Connect(o, session, out, status, false)) return failed;
  out.Result(
      {{"device", Latin1(status.Device)},
       {"serial", Latin1(status.Serial)},
       {"version", Latin1(status.Version)},
       {"generation", status.Generation},
       {"text", Latin1("device " + Shown(status.Device) + ", serial " + Shown(status.Serial) +
                       ", " + Shown(status.Version) + ", generation " +
                       (status.Generation ? "VX8 v" + std::to_string(status.Generation) + ".x"
                                          : std::string("unknown")))}});
  return ExitOk;
}

int RunRead(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  const std::string notRegular =
      o.Out.toStdString() + " is not a regular file; a settings file replaces only a regular file";
  // Checked before connecting, so a bad output path costs no exchange with the device.
  if (!MayReplace(o.Out)) return out.Fail(ExitFileUnreadable, notRegular);
  TDeviceStatus status;
  if (const int failed = Connect(o, session, out, status)) return failed;
  TPacketArray transfer;
  if (const TExitStatus r = session.Read(o.AccessCode, false, transfer))
    return out.Fail(r, session.Problem());
  // The transfer is stored by generation, and Groups() gives it back as the packets the file
  // holds. count adds up their items.
  TDeviceSettings settings(status.Generation);
  settings.Store(transfer);
  const TPacketArray groups = settings.Groups();
  int count = 0;
  for (const TPacket& g : groups) count += static_cast<int>(g.Data.size());
  // A read that brought no setting is no read: the file keeps what it held.
  if (count == 0)
    return out.Fail(ExitRefused, "read: the device sent no settings; " + o.Out.toStdString() +
                                     " was left as it was");
  // Checked again just before saving, since the path may have changed during the exchange with the
  // device.
  if (!MayReplace(o.Out)) return out.Fail(ExitFileUnreadable, notRegular);
  if (!TSettingsFile().Save(o.Out, groups))
    return out.Fail(ExitFileUnreadable, "cannot write " + o.Out.toStdString());
  out.Result({{"file", o.Out},
              {"settings", count},
              {"serial", Latin1(status.Serial)},
              {"text", QString("read %1 settings of %2 into %3")
                           .arg(count)
                           .arg(Latin1(Shown(status.Serial)), o.Out)}});
  return ExitOk;
}

int RunWrite(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  // All input is checked before anything is sent.
  TPacketArray file;
  TSettingsFile::TItemLines lines;
  std::string error;
  if (!LoadSettingsFile(o.File, file, error, lines))
    return out.Fail(error.find("code page") == std::string::npos ? ExitFileUnreadable : ExitUsage,
                    error);
  // A scratch settings object of generation 2 tries each --set value before any port is opened.
  // Errors here are usage errors.
  TDeviceSettings check(2);
  for (const auto& [code, value] : o.Sets)
    if (!check.Set(code, value, error)) return out.Fail(ExitUsage, error);
  // The first pass, with generation 0, finds what can be judged without the device.
  if (const std::string broken = BrokenRules(file, lines, o, 0); !broken.empty())
    return out.Fail(ExitUsage, broken);

  TDeviceStatus status;
  if (const int failed = Connect(o, session, out, status)) return failed;
  // The device's generation decides the last of the rules; still nothing is sent.
  if (const std::string broken = BrokenRules(file, lines, o, status.Generation); !broken.empty())
    return out.Fail(ExitUsage, broken);
  TDeviceSettings settings(status.Generation);
  settings.Store(file);
  // The results of Set are not checked here: each pair has already passed check.Set above.
  for (const auto& [code, value] : o.Sets) settings.Set(code, value, error);
  const TPacketArray groups = settings.Groups();
  using TVerdict = TVerifiedWrite::TVerdict;
  // Writes the groups and then reads the device back. The result holds the write status, the
  // verdict, the groups that landed, the uncertain group and the read-back outcome.
  const TVerifiedWrite v = WriteAndVerify(session, o.AccessCode, groups, status.Generation);
  const TExitStatus r = v.Write;
  // NotWritten: no group reached the device, so only the write problem is reported.
  if (v.Verdict == TVerdict::NotWritten)
    return out.Fail(r, v.WriteProblem + "; no group was written");
  std::string problem;
  // If group 3's answer was lost after groups 1 and 2 were taken, the text says group 3 may have
  // been taken and that the device took groups 1 and 2, all by the names GroupNames gives.
  if (r != ExitOk) {
    problem = v.WriteProblem;
    if (v.Uncertain) {
      // The answer was lost, not refused: what the device holds tells.
      problem += "; group " + GroupNames({v.Uncertain}) + " may have been taken";
      if (!v.Landed.empty()) problem += " (the device took group(s) " + GroupNames(v.Landed) + ")";
    } else {
      problem += "; the device took group(s) " + GroupNames(v.Landed);
    }
  }
  // When the read-back was tried, a failed write keeps its own status over the read-back's.
  // Otherwise the read-back's status and reason are reported after "written, but".
  if (v.Verdict == TVerdict::NotReadBack) {
    if (!v.ReadBackTried) return out.Fail(r, problem + "; the device was not read back");
    return out.Fail(r != ExitOk ? r : v.ReadBack,
                    (r != ExitOk ? problem + "; " : std::string("written, but ")) +
                        "the read-back failed: " + v.ReadBackProblem);
  }
  if (v.Verdict == TVerdict::Differs && r != ExitOk) {
    // A refusal keeps its own status; a lost answer is a question of what landed.
    return out.Fail(
        v.Uncertain ? ExitMismatch : r,
        problem + "; read back, the device holds " +
            (v.Held.empty() ? std::string("no group") : "group(s) " + GroupNames(v.Held)) +
            " as written");
  }
  // The write went through, but some values differ. Each is listed with what was written and what
  // the device holds, or "nothing" if the device lacks the code.
  if (v.Verdict == TVerdict::Differs) {
    std::string list;
    for (const std::string& code : v.Differ)
      list += Latin1("\n  " + code + " " + TDeviceSettings::NameOf(code) + ": wrote \"" +
                     Shown(settings.Value(code)) + "\", the device holds " +
                     (v.Device->Has(code) ? "\"" + Shown(v.Device->Value(code)) + "\""
                                          : std::string("nothing")))
                  .toStdString();
    return out.Fail(ExitMismatch,
                    std::to_string(v.Differ.size()) + " value(s) did not land:" + list);
  }
  // The write reported a failure, yet the read-back shows every group as written. The problem is
  // still shown as a line, and the command succeeds.
  if (r != ExitOk) out.Line(problem + "; read back, the device holds every group as written");
  int count = 0;
  for (const TPacket& g : groups) count += static_cast<int>(g.Data.size());
  out.Result({{"written", count},
              {"serial", Latin1(status.Serial)},
              {"text", QString("wrote %1 settings to %2; read back, all landed")
                           .arg(count)
                           .arg(Latin1(Shown(status.Serial)))}});
  return ExitOk;
}

int RunDiff(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  TPacketArray file;
  TSettingsFile::TItemLines lines;
  std::string error;
  // As in RunWrite, a code page problem counts as a usage error and any other load failure as an
  // unreadable file.
  if (!LoadSettingsFile(o.File, file, error, lines))
    return out.Fail(error.find("code page") == std::string::npos ? ExitFileUnreadable : ExitUsage,
                    error);
  // A line the comparison would pass over must not make the device match.
  if (const std::vector<std::string> unknown = UnknownCodeProblems(file, &lines);
      !unknown.empty()) {
    std::string text = "the settings file " + o.File.toStdString() + " holds " +
                       std::to_string(unknown.size()) + " code(s) of neither generation:";
    for (const std::string& problem : unknown) text += "\n  " + Latin1(problem).toStdString();
    return out.Fail(ExitUsage, text);
  }
  TDeviceStatus status;
  // Connect asks for the generation, because both sides are built on the device's generation map.
  if (const int failed = Connect(o, session, out, status)) return failed;
  TPacketArray transfer;
  if (const TExitStatus r = session.Read(o.AccessCode, false, transfer))
    return out.Fail(r, session.Problem());
  // Both sides use the device's generation, so each code is compared under the same map.
  TDeviceSettings device(status.Generation), wanted(status.Generation);
  device.Store(transfer);
  wanted.Store(file);
  QJsonArray differences;
  std::string text;
  // Each differing code gives one JSON item and one text line with both values.
  for (const std::string& code : Differences(wanted.Groups(), device)) {
    QJsonObject item{{"code", Latin1(code)},
                     {"name", Latin1(TDeviceSettings::NameOf(code))},
                     {"device", Latin1(device.Value(code))},
                     {"file", Latin1(wanted.Value(code))}};
    differences.append(item);
    text += code + " " + TDeviceSettings::NameOf(code) + ": device \"" + Shown(device.Value(code)) +
            "\", file \"" + Shown(wanted.Value(code)) + "\"\n";
  }
  // Gives pop_back below a newline to drop even when nothing differs.
  if (text.empty()) text = "the device holds what the file holds\n";
  text.pop_back();
  out.Result({{"differences", differences}, {"text", Latin1(text)}});
  // Any difference ends with ExitMismatch, so a script can tell a match from a mismatch by the
  // exit status alone.
  return differences.isEmpty() ? ExitOk : ExitMismatch;
}

int RunRestore(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  TDeviceStatus status;
  if (const int failed = Connect(o, session, out, status, false)) return failed;
  TPacketArray transfer;
  // restore true makes the session restore the factory settings. The settings transfer that comes
  // with it is not used.
  if (const TExitStatus r = session.Read(o.AccessCode, true, transfer))
    return out.Fail(r, session.Problem());
  out.Result({{"serial", Latin1(status.Serial)},
              {"text", "restored the factory settings of " + Latin1(Shown(status.Serial))}});
  return ExitOk;
}

int RunFlash(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  TFirmware firmware;
  // A file that does not load ends the command before the port is opened.
  if (!firmware.LoadFromFile(std::filesystem::path(o.File.toStdU16String())))
    return out.Fail(ExitFileUnreadable, o.File.toStdString() + " is not a valid firmware file");
  TDeviceStatus status;
  if (const int failed = Connect(o, session, out, status, false)) return failed;
  // A stop before the upload: nothing goes.
  if (gInterrupted) return out.Fail(ExitInterrupted, "interrupted");
  const TUploadPermission permission{o.AllowDowngrade, o.AllowGenerationChange};
  // Asks whether the session's plan would send anything under this permission. Only then is the
  // notice about power shown.
  const bool sends = UploadSends(session.Device().PlanUpload(firmware), permission);
  if (sends) {
    // Said to a script's operator too, beside the JSON.
    const std::string notice = PowerNotice("device", firmware.Count());
    // In JSON mode the notice goes to stderr, so the operator still sees it beside the JSON
    // result.
    if (out.Json())
      std::fprintf(stderr, "vx8cli: %s\n", notice.c_str());
    else
      out.Line(notice);
  }
  TExitStatus result;
  TUploadResult upload;
  {
    // The inner scope makes the progress object's destructor end the bar's line before any result
    // or failure is printed.
    TTerminalProgress progress(out);
    result = session.Flash(
        o.AccessCode, firmware, permission,
        [&progress](const TUploadProgress& p) { progress.Show(p); }, upload);
  }
  const QJsonObject versions{{"before", Latin1(upload.Before)},
                             {"after", Latin1(upload.After)},
                             {"file", Latin1(ShownVersion(firmware.Version()))}};
  // An interrupted upload that was going to send data gets InterruptedUpload's account of it;
  // every other failure gets the session's problem. Both carry the versions and the packet count.
  if (result != ExitOk) {
    QJsonObject more = versions;
    more["packets"] = upload.Packets;
    return out.Fail(result,
                    result == ExitInterrupted && sends
                        ? InterruptedUpload("device", upload, firmware.Count())
                        : session.Problem(),
                    more);
  }
  QJsonObject done = versions;
  // When the device already had this version, nothing was written, so the count is given as 0.
  done["packets"] = upload.Unchanged ? 0 : upload.Packets;
  done["unchanged"] = upload.Unchanged;
  done["text"] =
      Latin1(upload.Unchanged
                 ? "the device already has firmware " + upload.Before + ": nothing was written"
                 : "firmware " + upload.Before + " -> " +
                       (upload.After.empty() ? std::string("(no status after)") : upload.After) +
                       " written (" + std::to_string(upload.Packets) + " packets)");
  out.Result(done);
  return ExitOk;
}

int RunSheet(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  TLanguageTexts texts;
  std::string error;
  bool unknown = false;
  // A language that is not known is a usage error; one that cannot be read is an unreadable file.
  if (!LoadSheetLanguage(o.Language, texts, error, unknown))
    return out.Fail(unknown ? ExitUsage : ExitFileUnreadable, error);
  if (!MayReplace(o.Out))
    return out.Fail(ExitFileUnreadable, o.Out.toStdString() + " is not a regular file");
  TDeviceStatus status;
  TPacketArray packets;
  QString source;
  int generation = 0;
  // A sheet from a file takes its generation from the file, helped by --generation. status then
  // stays empty, so the result text leaves out " of <serial>".
  if (!o.File.isEmpty()) {
    TSettingsFile::TItemLines lines;
    if (!LoadSettingsFile(o.File, packets, error, lines))
      return out.Fail(error.find("code page") == std::string::npos ? ExitFileUnreadable : ExitUsage,
                      error);
    // Assigns and tests in one step: a generation of 0 means the file's generation could not be
    // settled, and error says why.
    if (!(generation = SheetFileGeneration(packets, o.Generation, error)))
      return out.Fail(ExitUsage, "the settings file " + o.File.toStdString() + ": " + error);
    source = Latin1(texts.Translate("SheetSourceFile")).arg(QFileInfo(o.File).fileName());
  } else {
    // The sheet of a device reads its settings and takes the generation from its status.
    if (const int failed = Connect(o, session, out, status)) return failed;
    if (const TExitStatus r = session.Read(o.AccessCode, false, packets))
      return out.Fail(r, session.Problem());
    generation = status.Generation;
    source = Latin1(texts.Translate("SheetSourceDevice"));
  }
  int pages = 0;
  // pages receives the number of pages written, which the result reports.
  if (!WriteSheet(o.Out, generation, status, packets, source, o, texts, error, &pages))
    return out.Fail(ExitFileUnreadable, "cannot write the sheet " + error);
  out.Result(
      {{"file", o.Out},
       {"pages", pages},
       {"language", Latin1(texts.Name())},
       {"generation", generation},
       {"serial", Latin1(status.Serial)},
       {"text", QString("wrote the configuration sheet%1 (%2, %3 page(s)) to %4")
                    .arg(status.Serial.empty() ? QString() : " of " + Latin1(Shown(status.Serial)),
                         Latin1(texts.Name()), QString::number(pages), o.Out)}});
  return ExitOk;
}
