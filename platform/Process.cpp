#include "platform/Process.h"

#include "platform/ConsoleStop.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>

bool ProcessAlive(qint64 pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

bool StdoutIsTerminal() {
  // A console taken over for its UTF-8 text looks like a pipe to the runtime.
  return _isatty(_fileno(stdout)) != 0 || TUtf8Console::StdoutIsConsole();
}
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>

bool ProcessAlive(qint64 pid) {
  if (pid <= 0) return false;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) != 0;
}
#endif
