#pragma once
// The port a program was last used with, kept for the next start: the
// window's port settings save it, the window loads it at start-up.

#include <QStringList>
#include <optional>
#include <string>

#include "platform/SerialPort.h"

// The port's name in "Software\VX8config\" + name, value "Port". Registry
// failures give false and change nothing.
bool SavePortName(TSerialPort& port, const std::string& name);
// A key without the value leaves the port's name as it is and gives true.
bool LoadPortName(TSerialPort& port, const std::string& name);
// The port a start offers until the preferences name one: the one named
// when the system has it (or cannot be asked), else the system's first, else
// none (""): never a port that is not there.
QString PresentPortName(const QString& named, const std::optional<QStringList>& present);
