#pragma once
// Text helpers over UTF-8 strings (ICU underneath).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { Utf8, Gb18030, Latin1 };

// Mandarin to Latin letters without tone marks: "张三" -> "zhang san".
// Other text passes through (diacritics stripped too).
std::string transliterateToLatin(std::string_view text);
// Removes diacritics only: "café" -> "cafe".
std::string stripDiacritics(std::string_view text);

// Case- and diacritic-insensitive search. An empty needle is never found
// (as with the platform's range search).
bool containsInsensitive(std::string_view haystack, std::string_view needle);
// Compares by the collation of `locale` ("zh" orders Chinese by pinyin);
// "" uses the device locale. Returns -1, 0 or 1.
int localizedCompare(std::string_view a, std::string_view b, const std::string& locale = "");

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Removes Unicode white space and newlines at both ends.
std::string trim(std::string_view text);
// Removes only blanks and tabs, not newlines.
std::string trimBlanks(std::string_view text);

bool isValidUtf8(std::string_view text);
// The text with every invalid UTF-8 sequence (and encoded surrogate)
// replaced by U+FFFD; valid text comes back unchanged.
std::string toValidUtf8(std::string_view text);
// Length in UTF-16 code units (what the platform calls a string's length).
size_t utf16Length(std::string_view text);
// The text of UTF-16 units [start, start + length), clamped to the text. A
// cut through a surrogate pair drops that half.
std::string utf16Substring(std::string_view text, size_t start, size_t length = std::string::npos);

// Walks a UTF-8 text a character at a time as a reader sees characters
// (grapheme clusters: a letter with its accents, an emoji with its skin
// tone or its joined parts, a CR LF pair are one each), reading the text
// in place: a walk over the start of a long text costs what it reads,
// whatever the text's length. A broken byte sequence is a character of its
// own. The text must outlive the walk; one walk is one thread's.
class CharacterWalk {
 public:
  explicit CharacterWalk(std::string_view text);
  ~CharacterWalk();
  CharacterWalk(const CharacterWalk&) = delete;
  CharacterWalk& operator=(const CharacterWalk&) = delete;

  // The byte offset where the next character ends (the first call: where
  // the first one ends); nullopt once the text is at its end.
  std::optional<size_t> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The longest start of `text` that holds at most `characters` characters
// (as CharacterWalk counts them); reads no further than it keeps.
std::string_view prefixOfCharacters(std::string_view text, size_t characters);

// UTF-8 text to bytes of `encoding`; nullopt when the text is not valid
// UTF-8 or has a character the encoding lacks (Latin-1).
std::optional<std::string> encodeText(std::string_view utf8, TextEncoding encoding);
// Bytes of `encoding` to UTF-8; nullopt when they are not valid there.
std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding);

// Leading number of the text, like the platform's intValue: blanks skipped,
// optional sign, digits; anything else (or nothing) gives 0. Never throws;
// out-of-range values saturate.
int intValue(std::string_view text);
long long longLongValue(std::string_view text);
// Leading decimal number ("3.5kg" -> 3.5, "abc" -> 0).
double doubleValue(std::string_view text);
// "YES"/"yes"/"true"/a leading non-zero number -> true.
bool boolValue(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace platform
