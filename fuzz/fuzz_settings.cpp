// Any file content reads as groups of settings, or as nothing when it holds
// none; every item's code is three decimal digits.
#include <QByteArray>

#include "settings/Q_SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const TPacketArray packets = TSettingsFile::Parse(bytes);
  for (const TPacket& p : packets)
    for (const TPacketData& item : p.Data) {
      if (item.Code.size() != 3) __builtin_trap();
      for (char c : item.Code)
        if (c < '0' || c > '9') __builtin_trap();
    }
  return 0;
}
