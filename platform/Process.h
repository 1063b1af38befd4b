#pragma once
// What a console program asks of the system about processes and its own
// standard output.

#include <QtGlobal>

// False when no process with this id runs (on this computer).
bool ProcessAlive(qint64 pid);

// True when standard output is a terminal, not a file or a pipe.
bool StdoutIsTerminal();
