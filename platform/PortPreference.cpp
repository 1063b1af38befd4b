/*
 * Saves and loads a port's name as one string value under a key made from the caller's name, and
 * picks which listed port a start should offer.
 */
#include "platform/PortPreference.h"

#include "platform/Registry.h"

namespace {

const char kPortKey[] = "Software\\VX8config\\";
const char kPortValue[] = "Port";

}  // namespace

bool SavePortName(TSerialPort& port, const std::string& name) {
  TRegistry registry;
  return registry.OpenKey(kPortKey + name, true) &&
         registry.WriteString(kPortValue, port.PortName().toStdString());
}

bool LoadPortName(TSerialPort& port, const std::string& name) {
  TRegistry registry;
  if (!registry.OpenKey(kPortKey + name, false)) return false;
  if (registry.ValueExists(kPortValue)) {
    const auto value = registry.ReadString(kPortValue);
    if (!value) return false;
    port.SetPortName(QString::fromStdString(*value));
  }
  return true;
}

QString PresentPortName(const QString& named, const std::optional<QStringList>& present) {
  // No listing means the system could not be asked, so the named port is kept; "COM5" against a
  // listing of {"COM3"} gives "COM3".
  if (!present || present->contains(named)) return named;
  return present->isEmpty() ? QString() : present->front();
}
