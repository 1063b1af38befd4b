/*
 * Holds the texts of one language of a language file for lookup by key, without letter case
 * mattering. Load parses the whole file, picks the language's index and only then replaces the
 * name, the names and the text map, so a failed load keeps what was held. Translate folds the key
 * the same way and looks it up.
 */
#include "i18n/LanguageTexts.h"

#include "i18n/LanguageFile.h"

namespace {

// Keys are ASCII; the window folds them the same way.
std::string Lower(std::string s) {
  // Only A to Z are folded; every other byte, including those above 0x7F, stays as it is.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool TLanguageTexts::Load(const std::string& bytes, const std::string& language,
                          std::string& error) {
  TLanguageFileData data;
  if (!ParseLanguageFile(bytes, data, error)) return false;
  std::size_t index = data.Names.size();
  // An exact match is sought first, and the case-blind loop after it runs only if none was found:
  // with names "English" and "english", "english" takes the second.
  for (std::size_t i = 0; i < data.Names.size() && index == data.Names.size(); ++i)
    if (data.Names[i] == language) index = i;
  for (std::size_t i = 0; i < data.Names.size() && index == data.Names.size(); ++i)
    if (Lower(data.Names[i]) == Lower(language)) index = i;
  // The parser refuses a file without languages, so index 0 always exists here.
  if (language.empty()) index = 0;
  if (index == data.Names.size()) {
    std::string names;
    for (const std::string& name : data.Names) names += (names.empty() ? "" : ", ") + name;
    error = "there is no language \"" + language + "\" (there are " + names + ")";
    return false;
  }
  FName = data.Names[index];
  FNames = data.Names;
  FTexts.clear();
  for (const TLanguageEntry& entry : data.Entries)
    FTexts.emplace(Lower(entry.Key), entry.Texts[index]);  // the first of a key stays
  return true;
}

std::string TLanguageTexts::Translate(const std::string& key) const {
  const auto found = FTexts.find(Lower(key));
  // A miss is not stored, so the held texts never grow through lookups.
  return found == FTexts.end() ? "?" + key + "?" : found->second;
}
