#pragma once
// Where a serial port's name leads: the system's own ports go by bare names
// ("ttyUSB0", "COM3"), anything else by its path (a simulator's link, an
// adapter's stable name in /dev/serial/by-id/).

#include <QString>

// The file the system opens for a port: a name with a slash (a backslash on
// Windows too) is a path, made absolute; a bare name is the system's port,
// /dev/NAME, or \\.\NAME on Windows (COM10 and above open only that way).
QString SerialPortPath(const QString& name);

// A port name a person typed: a name that exists as a file in the current
// folder (a link to a pseudo-terminal, "S1") is that file ("./S1"); any other
// is given back as typed. Not on Windows, where COM1 names the port in every
// folder.
QString TypedPortName(const QString& typed);
