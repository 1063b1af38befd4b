#include "platform/ConsoleStop.h"

#include <QtGlobal>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>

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

TUtf8Console::TUtf8Console() {
  const UINT old = GetConsoleOutputCP();  // 0 without a console
  if (old != 0 && old != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) FOldCodePage = old;
}

TUtf8Console::~TUtf8Console() {
  if (FOldCodePage != 0) SetConsoleOutputCP(FOldCodePage);
}

#else

bool InstallConsoleStopHandler(std::function<void()>) {
  return false;
}

TUtf8Console::TUtf8Console() = default;
TUtf8Console::~TUtf8Console() = default;

#endif
