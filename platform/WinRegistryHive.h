#pragma once
// The Windows registry of the current user behind the hive interface. Strings
// are 8-bit text in the system's ANSI code page, as the program has always
// stored them; numbers are REG_DWORD.

#include "platform/Registry.h"

class TWinRegistryHive : public TRegistryHive {
 public:
  bool KeyExists(const std::string& path) override;
  bool CreateKey(const std::string& path) override;
  std::optional<TRegistryValue> ReadValue(const std::string& path,
                                          const std::string& name) override;
  bool WriteValue(const std::string& path, const std::string& name,
                  const TRegistryValue& value) override;
};
