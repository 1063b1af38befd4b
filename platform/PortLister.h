#pragma once
// Lists the serial ports present on the system by their system names
// ("ttyUSB0", "COM3"). The real lister is in QtSerialPort.h; tests give
// their own.

#include <QHash>
#include <QStringList>
#include <optional>

class TPortLister {
 public:
  virtual ~TPortLister() = default;
  // Nothing when the system could not be asked. In natural order (COM2
  // before COM10).
  virtual std::optional<QStringList> ListPorts() = 0;
  // The adapters' names of the ports of the last listing ("USB Serial
  // Port"), by port name, for those the system names.
  virtual QHash<QString, QString> Descriptions() const { return {}; }
};
