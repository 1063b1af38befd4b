#pragma once
// Asks a console program to stop as Ctrl+C does when the console itself goes
// away. On Windows: Ctrl+Break, the console window closed, log off and shut
// down (Ctrl+C stays with the C runtime's SIGINT). Elsewhere the signals do
// this and nothing is installed.

#include <functional>

// False when nothing could be installed. `stop` runs on a thread of the
// system's; it only sets a flag the program polls.
bool InstallConsoleStopHandler(std::function<void()> stop);

// While it lives, the console shows the UTF-8 the program writes: on Windows
// the console's output code page is UTF-8 (it is the OEM one, so "Möller"
// would show as "MÃ¶ller"), and the old one is given back at the end. Output
// redirected to a file or a pipe is bytes and stays UTF-8. Elsewhere nothing.
class TUtf8Console {
 public:
  TUtf8Console();
  ~TUtf8Console();
  TUtf8Console(const TUtf8Console&) = delete;
  TUtf8Console& operator=(const TUtf8Console&) = delete;

 private:
  [[maybe_unused]] unsigned FOldCodePage = 0;  // 0: nothing to give back
};

#ifdef _WIN32
// What the installed handler does with one console event (CTRL_BREAK_EVENT,
// ...): true when it stopped the program, false when the event goes on to the
// next handler.
bool HandleConsoleEvent(unsigned long event);
#endif
