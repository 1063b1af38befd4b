// Provisioning: a station of one worker per port, each taking one device
// after another, giving it the template and its row of the units table,
// writing, reading back, comparing and recording it.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <memory>

#include "cli/Commands.h"
#include "cli/DeviceSettings.h"
#include "cli/FirmwareStep.h"
#include "cli/RowPool.h"
#include "cli/Sheet.h"
#include "cli/StationView.h"
#include "cli/UnitsTable.h"
#include "cli/VerifiedWrite.h"
#include "journal/SessionJournal.h"
#include "platform/AnySerialPort.h"
#include "platform/EventPump.h"
#include "platform/Process.h"
#include "platform/SystemSerialPort.h"
#include "platform/Text.h"
#include "settings/Q_SettingsFile.h"
#include "store/Database.h"

namespace {

// While waiting for a device to come or go, each look is short.
constexpr unsigned kPollTimeoutMs = 1000;
constexpr unsigned kPollPauseMs = 100;
// A unit is gone when its port goes, or when this many looks in a row find
// no answer: one garbled or lost answer is no unplugged unit.
constexpr int kMissesForGone = 3;

// One port of the station: waits for a unit, provisions it, waits until it
// goes, and again, until the rows are used up or Ctrl+C.
class TPortWorker {
 public:
  TPortWorker(const TCliOptions& o, QString port, const TPacketArray& templ,
              const TFirmware& firmware, TRowPool& pool, TStationView& view, TStationSheets& sheets,
              TJournalSink& records)
      : FOptions(o),
        FPort(std::move(port)),
        FStation(TStore::StationName(FPort)),
        FTemplate(templ),
        FFirmware(firmware),
        FPool(pool),
        FView(view),
        FSheets(sheets),
        FRecords(records) {}
  // On the worker's own thread: the port, the event pump and the session
  // belong to it.
  void Run();
  bool EndedByRows() const { return FEndedByRows; }

 private:
  bool WaitForDevice(TDeviceStatus& status);
  bool WaitUntilGone(const std::string& serial);
  // Every step for one unit that is connected: its row claimed, the template
  // and row written, read back, compared and recorded.
  void ProvisionUnit(const TDeviceStatus& status);
  TOutcome Provision(TDeviceStatus status, const TClaim& claim, std::string& problem);
  void Finish(const TDeviceStatus& status, const TClaim& claim, const std::string& sha,
              const std::string& result, TOutcome outcome);
  void Pause(unsigned ms);
  // A unit that ended ok gets its sheet from what was read back; a sheet
  // that cannot be written is said and fails nothing.
  void WriteSheet(const TDeviceStatus& status);

  const TCliOptions& FOptions;
  const QString FPort;
  const QString FStation;  // who holds the rows it claims
  const TPacketArray& FTemplate;
  const TFirmware& FFirmware;  // each unit is brought to it first; none when empty
  TRowPool& FPool;
  TStationView& FView;
  TStationSheets& FSheets;
  TPacketArray FReadBack;  // the unit's last read-back, whole
  TJournalSink& FRecords;
  TCliSession* FSession = nullptr;
  std::string FUnknownSaid;  // the unit whose version was said to be unknown
  bool FEndedByRows = false;
};

void TPortWorker::Finish(const TDeviceStatus& status, const TClaim& claim, const std::string& sha,
                         const std::string& result, TOutcome outcome) {
  const int row = claim.Row;
  const TRecordLine line{QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
                         status.Serial,
                         status.Device,
                         status.Version,
                         FOptions.Template.toStdString(),
                         row < 0 ? std::string() : std::to_string(row + 1),
                         sha,
                         result};
  if (!FPool.Finish(claim, outcome, line)) FView.Note(FPort, "stopped: " + FPool.Fault(), "error");
  FView.RowsLeft(FPool.RowsLeft());
  FView.Unit(FPort,
             {{"serial", Latin1(status.Serial)},
              {"type", Latin1(status.Device)},
              {"version", Latin1(status.Version)},
              {"row", row < 0 ? QJsonValue() : QJsonValue(row + 1)},
              {"sha256", Latin1(sha)},
              {"result", Latin1(result)}},
             outcome == TOutcome::Ok);
}

void TPortWorker::ProvisionUnit(const TDeviceStatus& status) {
  FView.Step(FPort, status.Serial,
             "device " + Shown(status.Serial) + " (" + Shown(status.Device) + ", " +
                 Shown(status.Version) + ")",
             "device", 1);
  const TClaim claim = FPool.Claim(status.Serial, FStation);
  if (claim.Stopped) return;  // nothing was sent; the station ends and says why
  if (claim.Done) {
    FView.Note(FPort,
               Shown(status.Serial) + " is provisioned already" +
                   (claim.DoneRow >= 0 ? " (row " + std::to_string(claim.DoneRow + 1) + ")" : "") +
                   "; connect the next unit",
               "already");
    return;
  }
  if (claim.NoRow) {
    FView.Note(
        FPort,
        "no row of the units table is left for " + Shown(status.Serial) + "; connect the next unit",
        "no-row");
    return;
  }
  const int row = claim.Row;
  FReadBack.clear();
  if (row >= 0)
    FView.Step(FPort, status.Serial, "writing the template and row " + std::to_string(row + 1),
               "step", 2);
  std::string problem;
  const TOutcome outcome = Provision(status, claim, problem);
  if (outcome == TOutcome::Ok) {
    WriteSheet(status);
    if (FPool.Over()) return;
    FView.Step(FPort, status.Serial, "done: connect the next unit", "step", 4);
  } else if (outcome == TOutcome::Uncertain) {
    FView.Note(FPort,
               "not verified: " + problem +
                   (row >= 0 ? "; row " + std::to_string(row + 1) + " is kept for " +
                                   Shown(status.Serial) + " and offered to it alone"
                             : "") +
                   "; connect the next unit",
               "uncertain");
  } else {
    FView.Note(FPort,
               "failed: " + problem +
                   (row >= 0 ? "; row " + std::to_string(row + 1) + " will be offered again" : "") +
                   "; connect the next unit",
               "failed");
  }
}

void TPortWorker::Run() {
  TAnySerialPort port;
  TQtEventPump pump;
  TCliSession session(port, pump, FOptions.TimeoutMs);
  FSession = &session;
  // Each unit's write goes into the records the window keeps too.
  TSessionJournal record(session.Device(), FRecords, "vx8cli");
  record.WriteOperation = "provision";
  while (!gInterrupted && !FPool.Over()) {
    FView.Step(FPort, "", "waiting for a device on " + FPort.toStdString() + " ...", "waiting");
    TDeviceStatus status;
    if (!WaitForDevice(status)) break;
    ProvisionUnit(status);
    if (FPool.Over()) break;
    FView.Step(FPort, status.Serial, "waiting until " + Shown(status.Serial) + " goes", "step");
    if (!WaitUntilGone(status.Serial)) break;
  }
  FEndedByRows = !gInterrupted && FPool.UsedUp();
  FView.Step(FPort, "", gInterrupted ? "interrupted" : "ended", "ended");
  session.Close();
  FSession = nullptr;
}

void TPortWorker::WriteSheet(const TDeviceStatus& status) {
  if (!FSheets.Enabled()) return;
  // A firmware step may have changed the version since the unit came.
  const TDeviceIdentity& now = FSession->Device().Identity();
  const TDeviceStatus unit = now.Serial == status.Serial && now.Generation ? now : status;
  QString file;
  std::string error;
  if (FReadBack.empty())
    FView.Note(FPort, "warning: no sheet for " + Shown(unit.Serial) + ": nothing was read back",
               "warning");
  else if (FSheets.Write(unit, FReadBack, file, error))
    FView.Note(FPort, "sheet " + file.toStdString(), "sheet");
  else
    FView.Note(FPort,
               "warning: the sheet of " + Shown(unit.Serial) + " cannot be written (" + error + ")",
               "warning");
}

TOutcome TPortWorker::Provision(TDeviceStatus status, const TClaim& claim, std::string& problem) {
  const int row = claim.Row;
  if (FFirmware.Count() > 0) {
    const TDeviceStatus before = status;
    FView.Step(FPort, status.Serial,
               "bringing the firmware to " + ShownVersion(FFirmware.Version()), "step", 2);
    switch (BringFirmware(*FSession, FOptions.AccessCode, FFirmware,
                          {FOptions.AllowDowngrade, FOptions.AllowGenerationChange}, status,
                          problem,
                          [this](const std::string& line) { FView.Note(FPort, line, "power"); })) {
      case TFirmwareStep::Ok:
        FView.Note(FPort,
                   "firmware " + ShownVersion(before.Version) + " -> " +
                       ShownVersion(status.Version) + " written",
                   "firmware");
        break;
      case TFirmwareStep::Skipped:
        FView.Note(FPort, "firmware " + ShownVersion(FFirmware.Version()) + " is there already",
                   "firmware");
        break;
      case TFirmwareStep::Failed:
        problem = "firmware: " + problem;
        Finish(before, claim, "", "failed: " + problem, TOutcome::Failed);
        return TOutcome::Failed;
    }
  }
  TDeviceSettings settings(status.Generation);
  settings.Store(FTemplate);
  std::string error;
  if (row >= 0) {
    const TBatch& batch = FPool.Batch();
    for (std::size_t c = 0; c < batch.Columns.size() && c < claim.Values.size(); ++c)
      if (static_cast<int>(c) != batch.SerialColumn)
        settings.Set(batch.Columns[c], claim.Values[c], error);
  }
  const TPacketArray groups = settings.Groups();
  // The unit's generation decides the last of the rules (a code of the other
  // generation); such a unit is given nothing.
  if (const auto broken = GivenValueProblems(groups, status.Generation); !broken.empty()) {
    problem.clear();
    for (const std::string& each : broken)
      problem += (problem.empty() ? "" : "; ") + ToQ(each).toStdString();
    Finish(status, claim, "", "failed: " + problem, TOutcome::Failed);
    return TOutcome::Failed;
  }
  // From here on the row is the unit's until it is verified; a claim that
  // ran out meanwhile (the station was held up past its lease) went to
  // another unit, and nothing may be written.
  if (!FPool.StartWrite(claim)) {
    const std::string fault = FPool.Fault();
    problem = fault.empty() ? "row " + std::to_string(row + 1) +
                                  " was held too long and went to another unit; nothing was written"
                            : fault;
    if (fault.empty()) Finish(status, claim, "", "failed: " + problem, TOutcome::Failed);
    return TOutcome::Failed;
  }
  // The record names what was written by its hash, as the journal does.
  std::vector<TPacketDataArray> items;
  for (const TPacket& group : groups) items.push_back(group.Data);
  const std::string sha = SettingsSha256(items);
  // A row's writing was announced with its number.
  if (row < 0) FView.Step(FPort, status.Serial, "writing the template", "step", 2);
  using TVerdict = TVerifiedWrite::TVerdict;
  const TVerifiedWrite v =
      WriteAndVerify(*FSession, FOptions.AccessCode, groups, status.Generation,
                     [&] { FView.Step(FPort, status.Serial, "reading back", "step", 3); });
  FReadBack = v.ReadBackPackets;
  if (v.Write != ExitOk) {
    problem = v.WriteProblem;
    if (v.Uncertain) problem += "; the device may have taken it";
  }
  std::string word;
  TOutcome outcome = TOutcome::Uncertain;
  switch (v.Verdict) {
    case TVerdict::Ok:
      outcome = TOutcome::Ok;
      break;
    case TVerdict::NotWritten:
      word = "failed";
      outcome = TOutcome::Failed;
      break;
    case TVerdict::NotReadBack:
      word = "uncertain";
      if (v.Write == ExitOk)
        problem = "written, but the read-back failed: " + v.ReadBackProblem;
      else if (v.ReadBackTried)
        problem += "; the read-back failed: " + v.ReadBackProblem;
      else
        problem += "; not read back";
      break;
    case TVerdict::Differs:
      word = "incomplete";
      if (v.Write == ExitOk) {
        problem = v.Differ.front() + " did not land";
        break;
      }
      problem += "; read back, the device holds " +
                 (v.Held.empty() ? std::string("none of it") : "group(s) " + GroupNames(v.Held)) +
                 " as written";
      // A group the device confirmed may differ only where the unit already
      // held other values; it is in the unit all the same.
      if (v.Held.empty() && v.Landed.empty()) {
        word = "failed";
        outcome = TOutcome::Failed;
      }
      break;
  }
  if (outcome != TOutcome::Ok) {
    Finish(status, claim, sha, word + ": " + problem, outcome);
    return outcome;
  }
  Finish(status, claim, sha, "ok", TOutcome::Ok);
  return TOutcome::Ok;
}

bool TPortWorker::WaitForDevice(TDeviceStatus& status) {
  const unsigned timeout = FSession->Timeout();
  FSession->SetTimeout(kPollTimeoutMs);
  bool found = false;
  int silent = 0;
  while (!gInterrupted && !found) {
    std::string error;
    if (!FSession->IsOpen() && !FSession->Open(FPort, error)) {
      // The port is not there (yet); the rows may be used up meanwhile.
      if (FPool.Over()) break;
      Pause(kPollPauseMs);
      continue;
    }
    status = TDeviceStatus();
    const bool answered = FSession->Status(status) == ExitOk;
    found = answered && status.Generation != 0;
    // A port that answers nothing for a while is opened anew: the line it
    // holds may be one that went without a word (a pseudo-terminal or a
    // device server's line replaced meanwhile), and a new unit comes on the
    // new one.
    silent = answered ? 0 : silent + 1;
    if (silent >= kMissesForGone) {
      FSession->Close();
      silent = 0;
    }
    if (answered && !found && FUnknownSaid != status.Serial + '\n' + status.Version) {
      FUnknownSaid = status.Serial + '\n' + status.Version;
      FView.Note(FPort,
                 "device " + Shown(status.Serial) + ": its version \"" + Shown(status.Version) +
                     "\" names no known generation; it is left alone, waiting for another device",
                 "unknown");
    }
    if (!found && FPool.Over()) break;  // another station used the last rows
    if (!found) Pause(kPollPauseMs);
  }
  FSession->SetTimeout(timeout);
  return found;
}

bool TPortWorker::WaitUntilGone(const std::string& serial) {
  const unsigned timeout = FSession->Timeout();
  FSession->SetTimeout(kPollTimeoutMs);
  int misses = 0;
  bool gone = false;
  while (!gInterrupted && !gone) {
    TDeviceStatus status;
    const TExitStatus result = FSession->IsOpen() ? FSession->Status(status) : ExitNoPort;
    if (result == ExitOk)
      misses = 0;
    else
      ++misses;
    gone = result == ExitNoPort || !FSession->IsOpen() || misses >= kMissesForGone ||
           (result == ExitOk && status.Serial != serial);  // swapped between two looks
    if (!gone && FPool.Over()) break;  // the last row went to a unit on another port
    if (!gone) Pause(kPollPauseMs);
  }
  FSession->SetTimeout(timeout);
  return gone;
}

void TPortWorker::Pause(unsigned ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !gInterrupted) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

// The ports of --ports-from-list: those present, or those a pattern with a
// folder matches in that folder (such as /dev/serial/by-id/*FTDI*).
bool ListedPorts(const QString& pattern, QStringList& ports) {
  if (pattern.contains('/')) {
    const int slash = static_cast<int>(pattern.lastIndexOf('/'));
    const QDir dir(pattern.left(slash).isEmpty() ? "/" : pattern.left(slash));
    for (const QString& name :
         dir.entryList({pattern.mid(slash + 1)}, QDir::Files | QDir::System, QDir::Name))
      ports << dir.filePath(name);
    return true;
  }
  TSystemPortLister lister;
  const auto present = lister.ListPorts();
  if (!present) return false;
  const QRegularExpression match(
      QRegularExpression::wildcardToRegularExpression(pattern.isEmpty() ? QString("*") : pattern));
  for (const QString& port : *present)
    if (match.match(port).hasMatch()) ports << port;
  return true;
}

}  // namespace

int RunProvision(const TCliOptions& o, TRecords& records, const TOutput& out) {
  // Everything is read and checked before any device is touched.
  TPacketArray templ;
  std::string loadError;
  if (!TSettingsFile().LoadText(o.Template, templ, loadError))
    return out.Fail(
        loadError.find("code page") == std::string::npos ? ExitFileUnreadable : ExitUsage,
        "the template " + o.Template.toStdString() + " " + loadError);
  if (const auto problems = GivenValueProblems(templ, 0); !problems.empty()) {
    std::string text;
    for (const std::string& problem : problems)
      text += (text.empty() ? "" : "\n") + ("the template " + o.Template.toStdString() + ": ") +
              ToQ(problem).toStdString();
    return out.Fail(ExitUsage, text);
  }
  TFirmware firmware;
  if (!o.Firmware.isEmpty() &&
      !firmware.LoadFromFile(std::filesystem::path(o.Firmware.toStdU16String())))
    return out.Fail(ExitFileUnreadable, o.Firmware.toStdString() + " is not a valid firmware file");
  QStringList ports = o.Ports;
  if (o.PortsFromList) {
    if (!ListedPorts(o.PortPattern, ports))
      return out.Fail(ExitNoPort, "the system's serial ports cannot be listed");
    ports.removeDuplicates();
    if (ports.isEmpty()) return out.Fail(ExitNoPort, "no serial port is present to provision on");
  }
  TLanguageTexts texts;
  if (!o.Sheets.isEmpty()) {
    std::string error;
    bool unknown = false;
    if (!LoadSheetLanguage(o.Language, texts, error, unknown))
      return out.Fail(unknown ? ExitUsage : ExitFileUnreadable, error);
    if (!QDir().mkpath(o.Sheets) || !QFileInfo(o.Sheets).isDir())
      return out.Fail(ExitFileUnreadable,
                      "the folder for sheets " + o.Sheets.toStdString() + " cannot be made");
  }
  TStationSheets sheets(o, texts);
  // The rows are a batch in the records' database, which every station
  // given it shares, on this PC or another: a units table is imported as
  // one (again: no change), or a batch imported before is named. The
  // template alone with a record remembers the units done under the
  // record's name; without either nothing is remembered, as ever.
  std::unique_ptr<TStore> store;
  TBatch batch;
  if (!o.Units.isEmpty() || !o.Batch.isEmpty() || !o.Record.isEmpty()) {
    std::string error;
    store = RowStore(o, error);
    if (!store) return out.Fail(ExitFileUnreadable, error);
    int status = ExitOk;
    bool existed = false, found = false;
    if (!o.Units.isEmpty()) {
      if (!ImportUnits(*store, o.Units, o.Batch.isEmpty() ? BatchNameOf(o.Units) : o.Batch, batch,
                       existed, status, error))
        return out.Fail(status, error);
    } else if (!o.Batch.isEmpty()) {
      if (const TStoreError failed = store->FindBatch(o.Batch, batch, found); failed)
        return out.Fail(ExitFileUnreadable, failed.Text.toStdString());
      if (!found)
        return out.Fail(ExitUsage, "no batch is named \"" + o.Batch.toStdString() + "\" in " +
                                       store->Url().Shown().toStdString() +
                                       ": import its units table with vx8cli units import");
    } else if (const TStoreError failed = store->ImportBatch(
                   "record " + QFileInfo(o.Record).absoluteFilePath(), {}, -1, {}, &batch);
               failed) {
      return out.Fail(ExitFileUnreadable, failed.Text.toStdString());
    }
  }
  TRowPool pool(store.get(), batch, o.Record);
  if (std::string error; !pool.Open(error)) return out.Fail(ExitFileUnreadable, error);
  if (pool.UsedUp()) {
    out.Line("every row of the units table is done: nothing to provision");
    return ExitOk;
  }
  TStationView view(o.Json               ? TStationView::TMode::Json
                    : StdoutIsTerminal() ? TStationView::TMode::Live
                                         : TStationView::TMode::Plain,
                    ports);
  if (pool.Rows() > 0) view.RowsLeft(pool.RowsLeft());
  pool.Say = [&view](const std::string& text, const std::string& event) {
    view.Note(QString(), text, event);
  };
  // Records that cannot be kept stop no unit: said once, among the lines.
  const auto said = records.Said;
  records.Said = [&view](TRecords::TNotice notice, const QString& where, const QString& reason) {
    view.Note(QString(), "warning: " + TRecords::Words(notice, where, reason).toStdString(),
              "warning");
  };
  std::vector<std::unique_ptr<TPortWorker>> workers;
  std::vector<std::unique_ptr<QThread>> threads;
  for (const QString& port : ports) {
    workers.push_back(
        std::make_unique<TPortWorker>(o, port, templ, firmware, pool, view, sheets, records));
    TPortWorker* worker = workers.back().get();
    threads.emplace_back(QThread::create([worker] {
      worker->Run();
      TDatabase::CloseThreadConnections();
    }));
    threads.back()->start();
  }
  for (const auto& thread : threads) thread->wait();
  pool.Close();
  pool.Say = nullptr;   // the view goes
  records.Said = said;  // the view goes
  if (const std::string fault = pool.Fault(); !fault.empty()) {
    view.Summary();
    return out.Fail(ExitFileUnreadable, "provisioning stopped: " + fault);
  }
  const bool usedUp = pool.UsedUp();
  if (usedUp)
    view.Note(QString(),
              "done. All " + std::to_string(pool.Rows()) +
                  " rows of the units table are used: provisioning ends.",
              "done");
  else
    view.Note(QString(), "interrupted: provisioning ends", "interrupted");
  view.Summary();
  return usedUp ? ExitOk : ExitInterrupted;
}
