#pragma once
// Checks before a program replaces or reads a file the user named.

#include <QFile>
#include <QString>

// True when fileName names no file yet or a regular file (also through a
// symbolic link): what a save may create or replace. A folder, a FIFO, a
// device or a socket would be lost or would block the writer.
bool MayReplaceFile(const QString& fileName);

// Opens the file for reading only when it is a regular file (also through a
// symbolic link), without waiting: a FIFO in its place would block the
// reader for good. False for anything else, or when it cannot be opened.
bool OpenRegularFile(QFile& file, const QString& fileName);
