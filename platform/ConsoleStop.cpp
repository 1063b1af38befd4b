#include "platform/ConsoleStop.h"

#include <QtGlobal>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The system ends the program about five seconds after a close, log-off or
// shut-down event: the main thread gets most of them to end its command.
constexpr DWORD kCloseGraceMs = 4500;

std::function<void()>& StopFunction() {
  static std::function<void()> stop;
  return stop;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  return HandleConsoleEvent(event) ? TRUE : FALSE;
}

}  // namespace

bool HandleConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      if (StopFunction()) StopFunction()();
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (StopFunction()) StopFunction()();
      // Returning ends the process at once; the main thread's exit ends it sooner.
      Sleep(kCloseGraceMs);
      return true;
    default:
      return false;  // Ctrl+C: the C runtime's SIGINT
  }
}

bool InstallConsoleStopHandler(std::function<void()> stop) {
  StopFunction() = std::move(stop);
  return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

// One pipe for stdout and stderr keeps their order.
struct TUtf8Console::TPump {
  int Read = -1;
  std::vector<std::pair<int, int>> Taken;  // stream's descriptor, the console's saved copy
  HANDLE Console = INVALID_HANDLE_VALUE;
  std::thread Thread;

  void Run() {
    char buffer[4096];
    std::string pending;
    for (;;) {
      const int n = _read(Read, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      const std::size_t whole = WholeCharacters(pending);
      Write(pending.substr(0, whole));
      pending.erase(0, whole);
    }
    Write(pending);
  }

  // How much of text ends on a whole UTF-8 character: a sequence cut by the
  // pipe waits for its rest.
  static std::size_t WholeCharacters(const std::string& text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? text.size() - back : text.size();
    }
    return text.size();
  }

  void Write(const std::string& text) const {
    if (text.empty()) return;
    const int size = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (wide <= 0) return;
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &out[0], wide);
    DWORD written = 0;
    WriteConsoleW(Console, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  }
};

namespace {
std::atomic<bool> gStdoutIsConsole{false};
}  // namespace

TUtf8Console::TUtf8Console() {
  std::vector<std::pair<FILE*, int>> consoles;
  for (FILE* stream : {stdout, stderr}) {
    const int fd = _fileno(stream);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (fd >= 0 && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
      consoles.push_back({stream, fd});
  }
  int ends[2];
  if (consoles.empty() || _pipe(ends, 4096, _O_BINARY) != 0) return;
  auto pump = std::make_unique<TPump>();
  pump->Read = ends[0];
  for (const auto& [stream, fd] : consoles) {
    std::fflush(stream);
    const int saved = _dup(fd);
    if (saved < 0) continue;
    if (_dup2(ends[1], fd) != 0) {
      _close(saved);
      continue;
    }
    // Each write reaches the pipe at once, as it reached the console.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    if (pump->Console == INVALID_HANDLE_VALUE)
      pump->Console = reinterpret_cast<HANDLE>(_get_osfhandle(saved));
    pump->Taken.push_back({fd, saved});
    if (stream == stdout) gStdoutIsConsole = true;
  }
  _close(ends[1]);
  if (pump->Taken.empty()) {
    _close(ends[0]);
    return;
  }
  TPump* running = pump.get();
  pump->Thread = std::thread([running] { running->Run(); });
  FPump = std::move(pump);
}

TUtf8Console::~TUtf8Console() {
  if (!FPump) return;
  std::fflush(stdout);
  std::fflush(stderr);
  gStdoutIsConsole = false;
  // Giving each descriptor its console back closes the pipe's writing ends:
  // the thread writes what is left and ends.
  for (const auto& [fd, saved] : FPump->Taken) {
    _dup2(saved, fd);
    _close(saved);
  }
  FPump->Thread.join();
  _close(FPump->Read);
}

bool TUtf8Console::StdoutIsConsole() {
  return gStdoutIsConsole;
}

#else

bool InstallConsoleStopHandler(std::function<void()>) {
  return false;
}

struct TUtf8Console::TPump {};
TUtf8Console::TUtf8Console() = default;
TUtf8Console::~TUtf8Console() = default;

bool TUtf8Console::StdoutIsConsole() {
  return false;
}

#endif
