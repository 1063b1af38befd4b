// Any bytes either parse as a language file or are refused; what parses names
// at least one language and holds at least one text, with a name and a key
// each, one text per language in every entry, none longer than 255 bytes, and
// written again it reads back the same.
#include "i18n/LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TLanguageFileData parsed;
  std::string error;
  if (!ParseLanguageFile(std::string(reinterpret_cast<const char*>(data), size), parsed, error))
    return 0;
  if (parsed.Names.empty() || parsed.Entries.empty()) __builtin_trap();
  for (const std::string& name : parsed.Names)
    if (name.empty()) __builtin_trap();
  for (const TLanguageEntry& e : parsed.Entries) {
    if (e.Key.empty() || e.Texts.size() != parsed.Names.size() || e.Key.size() > kMaxLanguageText)
      __builtin_trap();
    for (const std::string& t : e.Texts)
      if (t.size() > kMaxLanguageText) __builtin_trap();
  }
  std::string bytes;
  if (!WriteLanguageFile(parsed, bytes, error)) __builtin_trap();
  TLanguageFileData again;
  if (!ParseLanguageFile(bytes, again, error) || again.Names != parsed.Names ||
      again.Entries.size() != parsed.Entries.size())
    __builtin_trap();
  for (std::size_t i = 0; i < again.Entries.size(); ++i)
    if (again.Entries[i].Key != parsed.Entries[i].Key ||
        again.Entries[i].Texts != parsed.Entries[i].Texts)
      __builtin_trap();
  return 0;
}
