#pragma once
// Asks a console program to stop as Ctrl+C does when the console itself goes
// away. On Windows: Ctrl+Break, the console window closed, log off and shut
// down (Ctrl+C stays with the C runtime's SIGINT). Elsewhere the signals do
// this and nothing is installed.

#include <functional>
#include <memory>

// False when nothing could be installed. `stop` runs on a thread of the
// system's; it only sets a flag and raises a notice (platform/StopNotice).
bool InstallConsoleStopHandler(std::function<void()> stop);

// While it lives, a console shows the UTF-8 text the program writes to
// stdout and stderr. On Windows the C runtime hands a console each byte as a
// character of its own ("Möller" shows as "MÃ¶ller"): streams on a console
// write into a pipe instead, whose text a thread writes to the console as wide
// characters, whatever its code page. Output redirected to a file or a pipe
// stays as it is (UTF-8 bytes). Elsewhere nothing. Made first thing in main;
// its end writes what is left and gives the streams back.
class TUtf8Console {
 public:
  TUtf8Console();
  ~TUtf8Console();
  TUtf8Console(const TUtf8Console&) = delete;
  TUtf8Console& operator=(const TUtf8Console&) = delete;

  // True while stdout is a console that one of these writes to (the C
  // runtime then sees a pipe there).
  static bool StdoutIsConsole();

 private:
  struct TPump;
  std::unique_ptr<TPump> FPump;
};

#ifdef _WIN32
// What the installed handler does with one console event (CTRL_BREAK_EVENT,
// ...): true when it stopped the program, false when the event goes on to the
// next handler.
bool HandleConsoleEvent(unsigned long event);
#endif
