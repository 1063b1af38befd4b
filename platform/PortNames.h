#pragma once
// Port names as people read them: in natural order (COM2 before COM10), and
// labelled with the adapter's name ("COM3 — USB Serial Port") while the port
// itself stays "COM3".

#include <QString>
#include <QStringList>

// Natural order: runs of digits compare by their number, the rest case-blind.
bool PortNameLess(const QString& a, const QString& b);
void SortPortNames(QStringList& names);

// The text a list shows for a port: its name, then the adapter's name when
// the system tells one.
QString PortLabel(const QString& name, const QString& description);
