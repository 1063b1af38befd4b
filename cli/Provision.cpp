// Provisioning: one device after another on the same port, each given the
// template and its row of the units table, written, read back, compared and
// recorded.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <map>
#include <set>

#include "cli/Commands.h"
#include "cli/DeviceSettings.h"
#include "cli/FirmwareStep.h"
#include "cli/UnitsTable.h"
#include "platform/Text.h"
#include "settings/Q_SettingsFile.h"

namespace {

// While waiting for a device to come or go, each look is short.
constexpr unsigned kPollTimeoutMs = 1000;
constexpr unsigned kPollPauseMs = 100;
// A unit is gone when its port goes, or when this many looks in a row find
// no answer: one garbled or lost answer is no unplugged unit.
constexpr int kMissesForGone = 3;

// What a unit got: its row verified, nothing of it, or (perhaps) part or all
// of it without proof; the row of the last stays with the unit.
enum class TOutcome { Ok, Failed, Uncertain };

// The record's results that keep a row for its unit.
bool KeepsRow(const std::string& result) {
  return result.rfind("uncertain", 0) == 0 || result.rfind("incomplete", 0) == 0;
}

class TProvisioning {
 public:
  TProvisioning(const TCliOptions& o, TCliSession& session, const TOutput& out)
      : FOptions(o), FSession(session), FOut(out) {}
  int Run();

 private:
  bool WaitForDevice(TDeviceStatus& status);
  bool WaitUntilGone(const std::string& serial);
  // The row for this unit: the one kept for it, its serial's, or the next
  // free; -1 for none.
  int RowFor(const std::string& serial) const;
  TOutcome Provision(TDeviceStatus status, int row, std::string& problem);
  // After a write that broke off with groups taken or perhaps taken.
  // word gets the record's word for an outcome that is not "ok".
  TOutcome CheckBrokenWrite(const TDeviceStatus& status, const TPacketArray& groups,
                            const std::vector<int>& landed, std::string& problem,
                            std::string& word);
  // Reads the unit back, a second time when the first read is lost on a
  // line that still answers.
  TExitStatus ReadBack(const std::string& code, TPacketArray& transfer);
  void Record(const TDeviceStatus& status, int row, const std::string& sha,
              const std::string& result);
  void Remember(const std::string& serial, int row, TOutcome outcome);
  bool RowsUsedUp() const;
  void Pause(unsigned ms);

  const TCliOptions& FOptions;
  TCliSession& FSession;
  const TOutput& FOut;
  TPacketArray FTemplate;
  TFirmware FFirmware;  // each unit is brought to it first; none when empty
  TUnitsTable FUnits;
  bool FHasUnits = false;
  std::set<int> FUsed;
  std::map<int, std::string> FKept;  // row -> the serial of the unit that may hold it
  std::map<std::string, int> FDone;  // serial -> its row (-1: the template alone)
  std::string FUnknownSaid;          // the unit whose version was said to be unknown
};

void TProvisioning::Pause(unsigned ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !gInterrupted) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

bool TProvisioning::WaitForDevice(TDeviceStatus& status) {
  const unsigned timeout = FSession.Timeout();
  FSession.SetTimeout(kPollTimeoutMs);
  bool found = false;
  while (!gInterrupted && !found) {
    std::string error;
    if (!FSession.IsOpen() && !FSession.Open(FOptions.Port, error)) {
      Pause(kPollPauseMs);  // the port is not there (yet)
      continue;
    }
    status = TDeviceStatus();
    const bool answered = FSession.Status(status) == ExitOk;
    found = answered && status.Generation != 0;
    if (answered && !found && FUnknownSaid != status.Serial + '\n' + status.Version) {
      FUnknownSaid = status.Serial + '\n' + status.Version;
      FOut.Line("device " + Shown(status.Serial) + ": its version \"" + Shown(status.Version) +
                "\" names no known generation; it is left alone, waiting for another device");
    }
    if (!found) Pause(kPollPauseMs);
  }
  FSession.SetTimeout(timeout);
  return found;
}

bool TProvisioning::WaitUntilGone(const std::string& serial) {
  const unsigned timeout = FSession.Timeout();
  FSession.SetTimeout(kPollTimeoutMs);
  int misses = 0;
  bool gone = false;
  while (!gInterrupted && !gone) {
    TDeviceStatus status;
    const TExitStatus result = FSession.IsOpen() ? FSession.Status(status) : ExitNoPort;
    if (result == ExitOk)
      misses = 0;
    else
      ++misses;
    gone = result == ExitNoPort || !FSession.IsOpen() || misses >= kMissesForGone ||
           (result == ExitOk && status.Serial != serial);  // swapped between two looks
    if (!gone) Pause(kPollPauseMs);
  }
  FSession.SetTimeout(timeout);
  return gone;
}

bool TProvisioning::RowsUsedUp() const {
  return FHasUnits && FUsed.size() == FUnits.Rows.size();
}

int TProvisioning::RowFor(const std::string& serial) const {
  if (!FHasUnits) return -1;
  for (const auto& [row, holder] : FKept)
    if (holder == serial && !FUsed.count(row)) return row;
  for (int i = 0; i < static_cast<int>(FUnits.Rows.size()); ++i) {
    if (FUsed.count(i) || FKept.count(i)) continue;
    if (FUnits.SerialColumn < 0 ||
        FUnits.Rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(FUnits.SerialColumn)] ==
            serial)
      return i;
  }
  return -1;
}

void TProvisioning::Remember(const std::string& serial, int row, TOutcome outcome) {
  if (outcome == TOutcome::Ok) {
    FDone[serial] = row;
    if (row >= 0) {
      FUsed.insert(row);
      FKept.erase(row);
    }
  } else if (outcome == TOutcome::Uncertain && row >= 0) {
    FKept[row] = serial;
  }
}

void TProvisioning::Record(const TDeviceStatus& status, int row, const std::string& sha,
                           const std::string& result) {
  const TRecordLine line{QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
                         status.Serial,
                         status.Device,
                         status.Version,
                         FOptions.Template.toStdString(),
                         row < 0 ? std::string() : std::to_string(row + 1),
                         sha,
                         result};
  if (!FOptions.Record.isEmpty() && !AppendRecord(FOptions.Record, line))
    FOut.Fail(ExitFileUnreadable, "cannot append to the record " + FOptions.Record.toStdString());
  FOut.Result({{"serial", Latin1(status.Serial)},
               {"type", Latin1(status.Device)},
               {"version", Latin1(status.Version)},
               {"row", row < 0 ? QJsonValue() : QJsonValue(row + 1)},
               {"sha256", Latin1(sha)},
               {"result", Latin1(result)}});
}

TExitStatus TProvisioning::ReadBack(const std::string& code, TPacketArray& transfer) {
  TExitStatus result = FSession.Read(code, false, transfer);
  if (result == ExitOk || result == ExitInterrupted || !FSession.IsOpen()) return result;
  FSession.SettleLine();
  return FSession.Read(code, false, transfer);
}

TOutcome TProvisioning::CheckBrokenWrite(const TDeviceStatus& status, const TPacketArray& groups,
                                         const std::vector<int>& landed, std::string& problem,
                                         std::string& word) {
  word = "uncertain";
  if (gInterrupted || !FSession.IsOpen()) {
    problem += "; not read back";
    return TOutcome::Uncertain;
  }
  FSession.SettleLine();
  const std::string written = CodeAfterWrite(FOptions.AccessCode, groups);
  TPacketArray transfer;
  TExitStatus result = ReadBack(written, transfer);
  if (result == ExitWrongCode && written != FOptions.AccessCode)
    result = ReadBack(FOptions.AccessCode, transfer);
  if (result != ExitOk) {
    problem += "; the read-back failed: " + FSession.Problem();
    return TOutcome::Uncertain;
  }
  TDeviceSettings device(status.Generation);
  device.Store(transfer);
  if (Differences(groups, device).empty()) return TOutcome::Ok;
  const std::vector<int> held = GroupsHeld(groups, device);
  problem += "; read back, the device holds " +
             (held.empty() ? std::string("none of it") : "group(s) " + GroupNames(held)) +
             " as written";
  // A group the device confirmed may differ only where the unit already
  // held other values; it is in the unit all the same.
  if (held.empty() && landed.empty()) {
    word = "failed";
    return TOutcome::Failed;
  }
  word = "incomplete";
  return TOutcome::Uncertain;
}

TOutcome TProvisioning::Provision(TDeviceStatus status, int row, std::string& problem) {
  if (FFirmware.Count() > 0) {
    const TDeviceStatus before = status;
    switch (BringFirmware(FSession, FOptions.AccessCode, FFirmware,
                          {FOptions.AllowDowngrade, FOptions.AllowGenerationChange}, status,
                          problem)) {
      case TFirmwareStep::Ok:
        FOut.Line("firmware " + ShownVersion(before.Version) + " -> " +
                  ShownVersion(status.Version) + " written");
        break;
      case TFirmwareStep::Skipped:
        FOut.Line("firmware " + ShownVersion(FFirmware.Version()) + " is there already");
        break;
      case TFirmwareStep::Failed:
        problem = "firmware: " + problem;
        Record(before, row, "", "failed: " + problem);
        return TOutcome::Failed;
    }
  }
  TDeviceSettings settings(status.Generation);
  settings.Store(FTemplate);
  std::string error;
  if (row >= 0) {
    const auto& values = FUnits.Rows[static_cast<std::size_t>(row)];
    for (std::size_t c = 0; c < FUnits.Columns.size(); ++c)
      if (static_cast<int>(c) != FUnits.SerialColumn)
        settings.Set(FUnits.Columns[c], values[c], error);
  }
  const TPacketArray groups = settings.Groups();
  // The unit's generation decides the last of the rules (a code of the other
  // generation); such a unit is given nothing.
  if (const auto broken = GivenValueProblems(groups, status.Generation); !broken.empty()) {
    problem = ToQ(broken.front()).toStdString();
    Record(status, row, "", "failed: " + problem);
    return TOutcome::Failed;
  }
  // The record names what was written by its hash: the bytes of a settings
  // file of these groups, which never hold the access code.
  const std::string sha =
      QCryptographicHash::hash(TSettingsFile::Format(groups), QCryptographicHash::Sha256)
          .toHex()
          .toStdString();
  std::vector<int> landed;
  int uncertain = 0;
  const TExitStatus write = FSession.Write(FOptions.AccessCode, groups, landed, uncertain);
  if (write != ExitOk) {
    problem = FSession.Problem();
    TOutcome outcome = TOutcome::Failed;
    std::string word = "failed";
    if (uncertain || !landed.empty()) {
      if (uncertain) problem += "; the device may have taken it";
      outcome = CheckBrokenWrite(status, groups, landed, problem, word);
    }
    if (outcome != TOutcome::Ok) {
      Record(status, row, sha, word + ": " + problem);
      return outcome;
    }
  } else {
    // A written access code is in force once the write is over.
    TPacketArray transfer;
    if (ReadBack(CodeAfterWrite(FOptions.AccessCode, groups), transfer) != ExitOk) {
      problem = "written, but the read-back failed: " + FSession.Problem();
      Record(status, row, sha, "uncertain: " + problem);
      return TOutcome::Uncertain;
    }
    TDeviceSettings device(status.Generation);
    device.Store(transfer);
    const std::vector<std::string> differ = Differences(groups, device);
    if (!differ.empty()) {
      problem = differ.front() + " did not land";
      Record(status, row, sha, "incomplete: " + problem);
      return TOutcome::Uncertain;
    }
  }
  Record(status, row, sha, "ok");
  return TOutcome::Ok;
}

int TProvisioning::Run() {
  // Everything is read and checked before any device is touched.
  std::string loadError;
  if (!TSettingsFile().LoadText(FOptions.Template, FTemplate, loadError))
    return FOut.Fail(
        loadError.find("code page") == std::string::npos ? ExitFileUnreadable : ExitUsage,
        "the template " + FOptions.Template.toStdString() + " " + loadError);
  if (const auto problems = GivenValueProblems(FTemplate, 0); !problems.empty())
    return FOut.Fail(ExitUsage, "the template " + FOptions.Template.toStdString() + ": " +
                                    ToQ(problems.front()).toStdString());
  if (!FOptions.Firmware.isEmpty() &&
      !FFirmware.LoadFromFile(std::filesystem::path(FOptions.Firmware.toStdU16String())))
    return FOut.Fail(ExitFileUnreadable,
                     FOptions.Firmware.toStdString() + " is not a valid firmware file");
  if (!FOptions.Units.isEmpty()) {
    std::string error;
    bool unreadable = false;
    if (!LoadUnitsTable(FOptions.Units, FUnits, error, unreadable))
      return FOut.Fail(unreadable ? ExitFileUnreadable : ExitUsage, error);
    FHasUnits = true;
    if (FUnits.Rows.empty()) return FOut.Fail(ExitUsage, "the units table has no rows");
  }
  // A run that was ended goes on where it stopped: what the record holds as
  // done is used, and a row a unit may hold stays with it.
  std::vector<TRecordLine> recorded;
  if (!FOptions.Record.isEmpty() && !LoadRecord(FOptions.Record, recorded))
    return FOut.Fail(ExitFileUnreadable,
                     "the record " + FOptions.Record.toStdString() + " cannot be read");
  for (const TRecordLine& line : recorded) {
    bool ok = false;
    const int row = QString::fromStdString(line.Row).toInt(&ok) - 1;
    if (line.Row.empty() || (ok && row >= 0))
      Remember(line.Serial, line.Row.empty() ? -1 : row,
               line.Result == "ok"     ? TOutcome::Ok
               : KeepsRow(line.Result) ? TOutcome::Uncertain
                                       : TOutcome::Failed);
  }
  if (RowsUsedUp()) {
    FOut.Line("the record holds every row of the units table as done: nothing to provision");
    return ExitOk;
  }
  for (;;) {
    FOut.Line("waiting for a device on " + FOptions.Port.toStdString() + " ...");
    TDeviceStatus status;
    if (!WaitForDevice(status)) break;
    FOut.Line("device " + Shown(status.Serial) + " (" + Shown(status.Device) + ", " +
              Shown(status.Version) + ")");
    const auto done = FDone.find(status.Serial);
    const int row = RowFor(status.Serial);
    if (done != FDone.end()) {
      FOut.Line(Shown(status.Serial) + " is provisioned already" +
                (done->second >= 0 ? " (row " + std::to_string(done->second + 1) + ")" : "") +
                "; connect the next unit");
    } else if (FHasUnits && row < 0) {
      FOut.Line("no row of the units table is left for " + Shown(status.Serial) +
                "; connect the next unit");
    } else {
      if (row >= 0) FOut.Line("writing the template and row " + std::to_string(row + 1));
      std::string problem;
      const TOutcome outcome = Provision(status, row, problem);
      Remember(status.Serial, row, outcome);
      if (outcome == TOutcome::Ok) {
        if (RowsUsedUp()) {
          FOut.Line("done. All " + std::to_string(FUnits.Rows.size()) +
                    " rows of the units table are used: provisioning ends.");
          return ExitOk;
        }
        FOut.Line("done: connect the next unit");
      } else if (outcome == TOutcome::Uncertain) {
        FOut.Line("not verified: " + problem +
                  (row >= 0 ? "; row " + std::to_string(row + 1) + " is kept for " +
                                  Shown(status.Serial) + " and offered to it alone"
                            : "") +
                  "; connect the next unit");
      } else {
        FOut.Line("failed: " + problem +
                  (row >= 0 ? "; row " + std::to_string(row + 1) + " will be offered again" : "") +
                  "; connect the next unit");
      }
    }
    if (!WaitUntilGone(status.Serial)) break;
  }
  FOut.Line("interrupted: provisioning ends");
  return ExitInterrupted;
}

}  // namespace

int RunProvision(const TCliOptions& o, TCliSession& session, const TOutput& out) {
  return TProvisioning(o, session, out).Run();
}
