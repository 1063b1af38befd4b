// vx8sim: a simulated VX8 communicator on a pseudo-terminal.
#include <QFile>
#include <QString>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "sim/PtyHost.h"
#include "sim/SimState.h"

namespace {

// Set only by OnSignal and handed to the host's Run at the end of main; atomic so the write made
// in the signal handler is seen by the loop.
std::atomic<bool> gStop{false};

// Does nothing but set the flag, and serves SIGINT, SIGTERM and SIGHUP alike.
void OnSignal(int) {
  gStop = true;
}

// Writes the optional error and the usage text to standard error and returns 2, which main passes
// on as the exit code for a bad command line, also through std::exit in the value lambda.
int Usage(const char* error = nullptr) {
  if (error) std::cerr << "vx8sim: " << error << "\n\n";
  std::cerr
      << "usage: vx8sim --link PATH [options]\n"
         "       vx8sim --make-firmware FILE:N [--version-line 02.06]\n"
         "  --link PATH          where to put the symlink to the serial line\n"
         "  --generation 1|2     device generation (default 2)\n"
         "  --serial TEXT        serial number (default VX8-004711)\n"
         "  --version TEXT       firmware version, e.g. 2.05 (default 1.07 or 2.05); text\n"
         "                       may follow the number, as in \"2.05 2019-11-02\"\n"
         "  --access-code CODE   factory access code, value of 012 (default 3751)\n"
         "  --delay MS           wait before each answer\n"
         "  --pace               take the time of a 9600-baud line in both directions\n"
         "  --fault KIND:N       the Nth request gets a fault: split, silent, crc, wrong,\n"
         "                       abort, garbage, vanish, ackclose (a request without an\n"
         "                       answer gets \"OK\"), late (the answer again 300 ms\n"
         "                       later), stale (the status packet instead), forget (a\n"
         "                       write is answered \"OK\" but not stored; on a firmware\n"
         "                       start: the upload is acknowledged, but the version\n"
         "                       stays) (repeatable)\n"
         "  --state FILE         keep the settings in FILE (JSON), rewritten on every change\n"
         "  --quiet              no trace on standard error\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TSimConfig config;
  TPtyHostOptions options;
  std::vector<std::pair<int, TSimFault>> faults;
  QString stateFile, firmwareSpec;
  std::string versionLine = "02.06";
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and moves i past it, so the loop never reads a value as
    // an option; an option given last with no value ends the program at once with code 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::exit(Usage((arg + " needs a value").c_str()));
      }
      return argv[++i];
    };
    if (arg == "--link")
      options.LinkPath = value();
    else if (arg == "--generation")
      config.Generation = std::atoi(value().c_str());
    else if (arg == "--serial")
      config.Serial = value();
    else if (arg == "--version")
      config.Version = value();
    else if (arg == "--access-code")
      config.FactoryAccessCode = value();
    else if (arg == "--delay")
      options.DelayMs = static_cast<unsigned>(std::atoi(value().c_str()));
    else if (arg == "--pace")
      options.Pace = true;
    else if (arg == "--state")
      stateFile = QString::fromLocal8Bit(value().c_str());
    else if (arg == "--quiet")
      quiet = true;
    else if (arg == "--make-firmware")
      firmwareSpec = QString::fromLocal8Bit(value().c_str());
    else if (arg == "--version-line")
      versionLine = value();
    else if (arg == "--fault") {
      // "crc:3" splits at the colon into the kind "crc" and the request number 3.
      const std::string faultText = value();
      const auto colon = faultText.find(':');
      const TSimFault fault = ParseSimFault(faultText.substr(0, colon));
      // Without a colon, or with a number atoi reads as 0 or less (as in "crc:x"), n stays below 1
      // and the fault is refused, as is an unknown kind.
      const int n = colon == std::string::npos ? 0 : std::atoi(faultText.c_str() + colon + 1);
      if (fault == TSimFault::None || n < 1) return Usage(("bad fault: " + faultText).c_str());
      // Faults are only gathered here and given to the device after it is made, because the device
      // is built from config, which later options may still change.
      faults.emplace_back(n, fault);
    } else if (arg == "--help" || arg == "-h")
      return Usage();
    else
      return Usage(("unknown option: " + arg).c_str());
  }

  // Making firmware writes one file and exits, so --link and the device options are not needed for
  // it.
  if (!firmwareSpec.isEmpty()) {
    // The last colon splits, so "out/a:b:12" gives the file "out/a:b" and 12 packets; with no
    // colon the count is 0 and the call is refused.
    const int colon = firmwareSpec.lastIndexOf(':');
    const int packets = colon < 0 ? 0 : firmwareSpec.mid(colon + 1).toInt();
    if (packets < 1 || packets > 255) return Usage("--make-firmware FILE:N with N from 1 to 255");
    QFile file(firmwareSpec.left(colon));
    const std::string text = MakeTestFirmware(packets, versionLine);
    // A write shorter than the text fails just as an open that fails does.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
      std::cerr << "vx8sim: cannot write " << file.fileName().toStdString() << "\n";
      return 1;
    }
    std::cerr << "vx8sim: wrote " << packets << " firmware packets to "
              << file.fileName().toStdString() << "\n";
    return 0;
  }
  if (options.LinkPath.empty()) return Usage("--link PATH is required");
  // atoi turns a non-number into 0, which is refused here.
  if (config.Generation != 1 && config.Generation != 2) return Usage("--generation is 1 or 2");

  TSimDevice device(config);
  for (const auto& [n, fault] : faults) device.AddFault(n, fault);
  // A state file that does not exist yet is no error: the save below creates it. One that does not
  // load is reported and the device runs on.
  if (!stateFile.isEmpty() && QFile::exists(stateFile) && !LoadSimState(device, stateFile))
    std::cerr << "vx8sim: " << stateFile.toStdString()
              << " is not a state file; starting from factory values\n";

  TPtyHost host(device, options);
  if (!quiet) host.OnTrace = [](const std::string& line) { std::cerr << line << std::endl; };
  if (!stateFile.isEmpty()) {
    // Captures device and stateFile by reference; both live until main returns, after host.Run is
    // over.
    host.OnChanged = [&] { SaveSimState(device, stateFile); };
    // Written once at start, so the file exists and matches the device before any request arrives.
    SaveSimState(device, stateFile);
  }
  if (!host.Start()) {
    std::cerr << "vx8sim: " << host.Error() << "\n";
    return 1;
  }
  // The handlers are set only after Start succeeds; until then a signal ends the program the
  // default way.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  std::cerr << "vx8sim: VX8 v" << config.Generation << ".x (" << device.VersionText() << ", serial "
            << device.Serial() << ") on " << options.LinkPath << " -> " << host.SlaveName()
            << "; Ctrl+C stops" << std::endl;
  // Blocks in the host's loop; setting gStop through any of the three signals is how it is asked
  // to end.
  host.Run(gStop);
  return 0;
}
