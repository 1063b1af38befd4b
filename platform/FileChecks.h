#pragma once
// Checks before a program replaces a file the user named.

#include <QString>

// True when fileName names no file yet or a regular file (also through a
// symbolic link): what a save may create or replace. A folder, a FIFO, a
// device or a socket would be lost or would block the writer.
bool MayReplaceFile(const QString& fileName);
