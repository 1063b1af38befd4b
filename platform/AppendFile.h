#pragma once
// Appending whole lines to a file that several programs append to at once:
// each call adds its bytes in one piece, never interleaved with another's.

#include <QByteArray>
#include <QString>

// Appends bytes to the file (made when missing, readable by its owner only),
// holding the file's lock while it writes. False with the reason when the
// file cannot be written.
bool AppendWhole(const QString& fileName, const QByteArray& bytes, QString& error);
