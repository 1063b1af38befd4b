// vx8cli: the device commands of VX8config from a terminal, and provisioning
// many devices in a row.
#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/Commands.h"
#include "cli/Help.h"
#include "journal/SessionJournal.h"
#include "platform/AnySerialPort.h"
#include "platform/ConsoleStop.h"
#include "platform/EventPump.h"
#include "platform/RunningMark.h"
#include "platform/Text.h"

namespace {

void OnInterrupt(int) {
  gInterrupted = true;
  gStopNotice.Raise();  // wakes the command's wait
}

// Sheets need Qt Gui's fonts and PDF writer; vx8cli has no display, so
// those commands alone run on a platform without windows: the offscreen one,
// or on Windows the system's own, whose fonts the offscreen one lacks there.
bool MakesSheets(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "sheet") == 0) return true;
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--sheets") == 0) return true;
  return false;
}

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  if (!MakesSheets(argc, argv)) return std::make_unique<QCoreApplication>(argc, argv);
#ifndef Q_OS_WIN
  qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  return std::make_unique<QGuiApplication>(argc, argv);
}

// --version, "help [COMMAND]", "COMMAND --help": the status to end with;
// nothing for any other command line.
std::optional<int> RunHelp(const QStringList& args) {
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    std::fputs(CliVersion().c_str(), stdout);
    return ExitOk;
  }
  const bool asked = !args.isEmpty() && args[0] == "help";
  if (!asked && !args.contains("--help") && !args.contains("-h")) return std::nullopt;
  const int at = asked ? 1 : 0;
  if (args.size() <= at || args[at].startsWith("-")) {
    std::fputs(CliUsage().c_str(), stdout);
    return ExitOk;
  }
  const std::optional<std::string> help = CommandHelp(args[at].toStdString());
  if (!help) {
    std::fprintf(stderr, "vx8cli: unknown command: %s\n\n%s", args[at].toLocal8Bit().constData(),
                 CliUsage().c_str());
    return ExitUsage;
  }
  std::fputs(help->c_str(), stdout);
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const TRunningMark running;  // the uninstaller waits for it
  const TUtf8Console console;  // what vx8cli writes is UTF-8
  const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
  std::string error;
#ifdef _WIN32
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
#else
  // Each argument is UTF-8 when it is valid UTF-8, else the device's code page.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << DecodeInput(QByteArray(argv[i]));
#endif
  if (const std::optional<int> status = RunHelp(args)) return *status;
  const std::optional<TCliOptions> options = ParseCliOptions(args, error);
  if (!options) {
    // The help of the command that was meant, when it is one.
    const auto help = args.isEmpty() ? std::nullopt : CommandHelp(args[0].toStdString());
    std::fprintf(stderr, "vx8cli: %s\n\n%s", error.c_str(),
                 help ? help->c_str() : CliUsage().c_str());
    return ExitUsage;
  }
  const TOutput out(options->Json);
  if (options->Command == "ports") return RunPorts(out);
  if (options->Command == "codes") return RunCodes(*options, out);
  if (options->Command == "units") return RunUnits(*options, out);
  // The records the window keeps, unless --database names others; what
  // goes wrong with them is one line each and stops nothing.
  TRecords records;
  records.Said = [](TRecords::TNotice notice, const QString& where, const QString& reason) {
    std::fprintf(stderr, "vx8cli: warning: %s\n",
                 ForTerminal(TRecords::Words(notice, where, reason)).c_str());
  };
  records.Start(options->DatabaseGiven ? options->Database : PreferredDatabase());
  if (options->Command == "history") return RunHistory(*options, records, out);

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  InstallConsoleStopHandler([] { OnInterrupt(0); });
  if (options->Command == "provision") return RunProvision(*options, records, out);
  TAnySerialPort port;
  TQtEventPump pump;
  TCliSession session(port, pump, options->TimeoutMs);
  TSessionJournal record(session.Device(), records, "vx8cli");
  const std::string& c = options->Command;
  if (c == "status") return RunStatus(*options, session, out);
  if (c == "read") return RunRead(*options, session, out);
  if (c == "write") return RunWrite(*options, session, out);
  if (c == "diff") return RunDiff(*options, session, out);
  if (c == "restore") return RunRestore(*options, session, out);
  if (c == "sheet") return RunSheet(*options, session, out);
  return RunFlash(*options, session, out);
}
