#pragma once
// Appending whole lines to a file that several programs append to at once:
// each call adds its bytes in one piece, never interleaved with another's.
// Only a regular file is ever opened, and without waiting: a FIFO or a device
// in the file's place would block the program for good.

#include <QByteArray>
#include <QString>

// Appends bytes to the file (made when missing, readable by its owner only),
// holding the file's lock while it writes. False with the reason when the
// file cannot be written or is no regular file.
bool AppendWhole(const QString& fileName, const QByteArray& bytes, QString& error);

// Appends one line (given without its line feed) as AppendWhole does. The
// line always starts a line of its own: after a last line cut short (a full
// disk) a line feed goes first, so that line cannot swallow this one.
bool AppendLine(const QString& fileName, const QByteArray& line, QString& error);
