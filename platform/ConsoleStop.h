#pragma once
// Asks a console program to stop as Ctrl+C does when the console itself goes
// away. On Windows: Ctrl+Break, the console window closed, log off and shut
// down (Ctrl+C stays with the C runtime's SIGINT). Elsewhere the signals do
// this and nothing is installed.

#include <functional>

// False when nothing could be installed. `stop` runs on a thread of the
// system's; it only sets a flag the program polls.
bool InstallConsoleStopHandler(std::function<void()> stop);

#ifdef _WIN32
// What the installed handler does with one console event (CTRL_BREAK_EVENT,
// ...): true when it stopped the program, false when the event goes on to the
// next handler.
bool HandleConsoleEvent(unsigned long event);
#endif
