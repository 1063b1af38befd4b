/*
 * Implements the registry hive on the Win32 registry under HKEY_CURRENT_USER through the ANSI
 * calls, so names and texts are 8-bit. Each method opens its key through TKey, with the access its
 * one call needs, and TKey closes it on return. CurrentUserHive hands out one static hive. On
 * every call it reads the registry file variable and sends the call to a file hive when the
 * variable names a file, else to the native hive.
 */
#include "platform/WinRegistryHive.h"

#include <windows.h>

namespace {

// Closes the key at the end of the scope.
class TKey {
 public:
  ~TKey() {
    if (FKey) RegCloseKey(FKey);
  }
  bool Open(const std::string& path, REGSAM access) {
    // Opens only, so a missing key fails here, while Create makes every missing key along the
    // path.
    return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, access, &FKey) == ERROR_SUCCESS;
  }
  bool Create(const std::string& path, REGSAM access) {
    return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access, nullptr, &FKey, nullptr) == ERROR_SUCCESS;
  }
  HKEY Get() const { return FKey; }

 private:
  HKEY FKey = nullptr;
};

}  // namespace

bool TWinRegistryHive::KeyExists(const std::string& path) {
  TKey key;
  return key.Open(path, KEY_READ);
}

bool TWinRegistryHive::CreateKey(const std::string& path) {
  TKey key;
  return key.Create(path, KEY_READ | KEY_WRITE);
}

std::optional<TRegistryValue> TWinRegistryHive::ReadValue(const std::string& path,
                                                          const std::string& name) {
  TKey key;
  if (!key.Open(path, KEY_QUERY_VALUE)) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  // The first query only learns the type and size; the data is read by a second one.
  if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type == REG_DWORD) {
    DWORD number = 0;
    // The second query checks type and size again, since the value may have changed between the
    // two calls.
    size = sizeof(number);
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(number))
      return std::nullopt;
    return static_cast<std::uint32_t>(number);
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;  // not a type we use
  // size counts bytes, including any terminating zero, so the buffer holds the whole value.
  std::string text(size, '\0');
  if (size > 0 && RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // Trimmed to the size the second call reported, which may be less than the first.
  text.resize(size);
  // Stored with or without its terminating zero, by whoever wrote it.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

bool TWinRegistryHive::WriteValue(const std::string& path, const std::string& name,
                                  const TRegistryValue& value) {
  // An empty name would write the key's unnamed default value.
  if (name.empty()) return false;  // the key's default value is not ours
  TKey key;
  if (!key.Create(path, KEY_SET_VALUE)) return false;
  if (const auto* text = std::get_if<std::string>(&value)) {
    return RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text->c_str()),
                          static_cast<DWORD>(text->size() + 1)) == ERROR_SUCCESS;
  }
  // The value is not a string, so the variant holds the number.
  const DWORD number = std::get<std::uint32_t>(value);
  return RegSetValueExA(key.Get(), name.c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&number), sizeof(number)) == ERROR_SUCCESS;
}

TRegistryHive& CurrentUserHive() {
  // The real registry, unless our own variable names a file hive: tests keep
  // theirs so. XDG_CONFIG_HOME does not count here: Wine passes it on from a
  // Linux desktop, and the program would leave the registry for a file.
  class TCurrentUserHive : public TRegistryHive {
   public:
    bool KeyExists(const std::string& path) override { return Hive().KeyExists(path); }
    bool CreateKey(const std::string& path) override { return Hive().CreateKey(path); }
    std::optional<TRegistryValue> ReadValue(const std::string& path,
                                            const std::string& name) override {
      return Hive().ReadValue(path, name);
    }
    bool WriteValue(const std::string& path, const std::string& name,
                    const TRegistryValue& value) override {
      return Hive().WriteValue(path, name, value);
    }

   private:
    TRegistryHive& Hive() {
      // The variable is read on each call, so setting it after the first use still takes effect.
      const QString file = qEnvironmentVariable(kRegistryFileVariable);
      if (file.isEmpty()) return FNative;
      FFile = std::make_unique<TFileRegistryHive>(file);
      return *FFile;
    }
    TWinRegistryHive FNative;
    std::unique_ptr<TFileRegistryHive> FFile;
  };
  static TCurrentUserHive hive;
  return hive;
}
