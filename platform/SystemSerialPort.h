#pragma once
// The serial port and port lister of this system: the Win32 communications API
// on Windows, QSerialPort everywhere else.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/WinSerialPort.h"
using TSystemSerialPort = TWinSerialPort;
#else
#include "platform/QtSerialPort.h"
using TSystemSerialPort = TQtSerialPort;
#endif
