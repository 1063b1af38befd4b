#pragma once
// The texts of one language of a language file, looked up by key, for a
// program without widgets (vx8cli's configuration sheets). Keys compare
// without regard to letter case and the first entry of a key counts, as in
// the window's language manager.

#include <map>
#include <string>
#include <vector>

class TLanguageTexts {
 public:
  // Takes the texts of the language named (exactly, else without regard to
  // case); an empty name takes the file's first language. False with the
  // reason for a damaged file or a language the file lacks (its languages
  // named); nothing held before is changed then.
  bool Load(const std::string& bytes, const std::string& language, std::string& error);
  // The text, or "?" + key + "?" when the language has none.
  std::string Translate(const std::string& key) const;
  // The loaded language's name, and every language of the file.
  const std::string& Name() const { return FName; }
  const std::vector<std::string>& Names() const { return FNames; }

 private:
  std::string FName;
  std::vector<std::string> FNames;
  std::map<std::string, std::string> FTexts;  // by the key in lower case
};
