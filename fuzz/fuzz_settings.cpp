// Any file content reads as groups of settings, or as nothing when it holds
// none; every item's code is three decimal digits, no value holds a line end,
// and the codes of one group all go one way (settings "0" to "5", or the same
// first digit from "6" on), so no line is carried off by the group before it.
#include <QByteArray>

#include "settings/Q_SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TSettingsFile::TItemLines lines;
  const TPacketArray packets = TSettingsFile::Parse(bytes, &lines);
  if (!packets.empty() && lines.size() != packets.size()) __builtin_trap();
  for (std::size_t g = 0; g < packets.size(); ++g) {
    const TPacketDataArray& items = packets[g].Data;
    if (lines[g].size() != items.size()) __builtin_trap();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TPacketData& item = items[i];
      if (item.Code.size() != 3) __builtin_trap();
      for (char c : item.Code)
        if (c < '0' || c > '9') __builtin_trap();
      if (item.Value.find_first_of("\r\n") != std::string::npos) __builtin_trap();
      auto way = [](char first) { return first < '6' ? '0' : first; };
      if (way(item.Code[0]) != way(items.front().Code[0])) __builtin_trap();
      if (lines[g][i] < 1 || (i > 0 && lines[g][i] <= lines[g][i - 1])) __builtin_trap();
    }
  }
  return 0;
}
