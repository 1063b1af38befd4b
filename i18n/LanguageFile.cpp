/*
 * Reads and writes the binary language file: a count of languages, that many names, a count of
 * entries, then for each entry a key and one text per language, with every count and length a
 * 32-bit little-endian integer. TReader walks a borrowed byte string with a cursor, and each of
 * its reads checks what remains before it moves. ParseLanguageFile builds into a local result and
 * moves it into the caller's data only after every byte has been taken, so a refusal leaves data
 * as it was. WriteLanguageFile checks what the parser would refuse, writes into a local string and
 * hands it out only on success.
 */
#include "i18n/LanguageFile.h"

#include <cstdint>

namespace {

// FBytes is a reference, so the string given to the constructor must outlive the reader; FPos
// never passes its end because every read checks Remaining first.
class TReader {
 public:
  explicit TReader(const std::string& bytes) : FBytes(bytes) {}
  std::size_t Remaining() const { return FBytes.size() - FPos; }

  bool Int(std::int32_t& value) {
    if (Remaining() < 4) return false;
    std::uint32_t v = 0;
    // Builds the value from the highest byte down, so the bytes 01 02 00 00 give 0x201 = 513;
    // casting each char to uint8_t first keeps bytes above 0x7F from spreading sign bits into the
    // value.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(FBytes[FPos + i]);
    FPos += 4;
    // Values above 0x7FFFFFFF come out negative here, which Text and Count then refuse.
    value = static_cast<std::int32_t>(v);
    return true;
  }

  bool Text(std::string& text, std::string& error) {
    std::int32_t length = 0;
    if (!Int(length)) return Fail(error, "it ends in the middle of a length");
    // The range check comes before the check on what remains, so a huge length gets its own reason
    // instead of a truncation message.
    if (length < 0 || static_cast<std::size_t>(length) > kMaxLanguageText)
      return Fail(error, "a text length of " + std::to_string(length) + " is outside 0 to 255");
    if (Remaining() < static_cast<std::size_t>(length))
      return Fail(error, "it ends in the middle of a text");
    text.assign(FBytes, FPos, static_cast<std::size_t>(length));
    // The cursor moves past the whole stored length even when a zero byte shortens the text below,
    // so the next field is read from its true place: "ab\0cd" with length 5 keeps "ab" and still
    // skips five bytes.
    FPos += static_cast<std::size_t>(length);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return true;
  }

  // A count, checked against what the rest of the file can hold.
  bool Count(std::int32_t& count, std::size_t minBytesEach, std::string& error) {
    if (!Int(count)) return Fail(error, "it ends in the middle of a count");
    if (count < 0) return Fail(error, "a count of " + std::to_string(count) + " is negative");
    // Dividing what remains, instead of multiplying the count, cannot overflow: with 20 bytes left
    // and 12 bytes a record, a count above 1 is refused before anything is resized for it.
    if (minBytesEach > 0 && static_cast<std::size_t>(count) > Remaining() / minBytesEach)
      return Fail(error, "a count of " + std::to_string(count) + " is more than the file holds");
    return true;
  }

  // Static so the parser can also use it; it sets the reason and returns false in one step, as
  // each refusal does.
  static bool Fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
  }

 private:
  const std::string& FBytes;
  std::size_t FPos = 0;
};

// Lowest byte first, the mirror of Int: 513 is written as 01 02 00 00.
void PutInt(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A refused text writes nothing, though out may already hold earlier fields; WriteLanguageFile
// writes into a local string, so such partial output is dropped.
bool PutText(std::string& out, const std::string& text, std::string& error) {
  if (text.size() > kMaxLanguageText) {
    error = "\"" + text.substr(0, 40) + "...\" is longer than 255 bytes";
    return false;
  }
  PutInt(out, static_cast<std::int32_t>(text.size()));
  out += text;
  return true;
}

}  // namespace

bool ParseLanguageFile(const std::string& bytes, TLanguageFileData& data, std::string& error) {
  TReader reader(bytes);
  TLanguageFileData result;
  std::int32_t languages = 0, entries = 0;
  // Each name takes at least its 4-byte length, which bounds the count of languages before Names
  // is resized.
  if (!reader.Count(languages, 4, error)) return false;
  // Bytes that are no language file (zeros, say) would otherwise read as a
  // file without a language or a text, and every caption would be its key.
  if (languages == 0) return TReader::Fail(error, "it names no language");
  result.Names.resize(static_cast<std::size_t>(languages));
  for (std::string& name : result.Names) {
    if (!reader.Text(name, error)) return false;
    if (name.empty()) return TReader::Fail(error, "a language has no name");
  }
  // Each entry holds at least its key length and one length per language.
  if (!reader.Count(entries, 4 * (1 + static_cast<std::size_t>(languages)), error)) return false;
  if (entries == 0) return TReader::Fail(error, "it holds no text");
  result.Entries.resize(static_cast<std::size_t>(entries));
  for (TLanguageEntry& entry : result.Entries) {
    if (!reader.Text(entry.Key, error)) return false;
    if (entry.Key.empty()) return TReader::Fail(error, "a text has no key");
    // Sizing Texts by the names gives every entry exactly one text per language, which
    // LanguageTexts and Q_Language index by language.
    entry.Texts.resize(result.Names.size());
    for (std::string& text : entry.Texts)
      if (!reader.Text(text, error)) return false;
  }
  if (reader.Remaining() > 0) return TReader::Fail(error, "it goes on after its last text");
  data = std::move(result);
  return true;
}

bool WriteLanguageFile(const TLanguageFileData& data, std::string& bytes, std::string& error) {
  // Only what the reader takes.
  if (data.Names.empty() || data.Entries.empty()) {
    error = data.Names.empty() ? "no language" : "no text";
    return false;
  }
  for (const std::string& name : data.Names)
    if (name.empty() || name[0] == '\0') {
      error = "a language without a name";
      return false;
    }
  for (const TLanguageEntry& entry : data.Entries)
    if (entry.Key.empty() || entry.Key[0] == '\0') {
      error = "a text without a key";
      return false;
    }
  std::string out;
  PutInt(out, static_cast<std::int32_t>(data.Names.size()));
  for (const std::string& name : data.Names)
    if (!PutText(out, name, error)) return false;
  PutInt(out, static_cast<std::int32_t>(data.Entries.size()));
  for (const TLanguageEntry& entry : data.Entries) {
    // Checked while writing, after earlier entries are in out; the local out is then dropped and
    // bytes stays untouched.
    if (entry.Texts.size() != data.Names.size()) {
      error = "\"" + entry.Key + "\" has " + std::to_string(entry.Texts.size()) + " texts for " +
              std::to_string(data.Names.size()) + " languages";
      return false;
    }
    if (!PutText(out, entry.Key, error)) return false;
    for (const std::string& text : entry.Texts)
      if (!PutText(out, text, error)) return false;
  }
  bytes = std::move(out);
  return true;
}
