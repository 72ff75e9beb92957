/*
 * Searches, compares, trims, cuts, converts and parses UTF-8 text. Work that needs Unicode data
 * goes through ICU, mostly by way of a UTF-16 UnicodeString and back, while trimming and
 * validation decode the bytes in place and number parsing looks at ASCII alone. Costly ICU objects
 * are built on first use and kept per thread, so no locks are needed. When a transliterator,
 * collator or break iterator is missing, a simpler result stands in for it; encoding and decoding
 * return nullopt instead.
 */
#include "platform/base/Strings.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <climits>
#include <cmath>
#include <map>
#include <memory>

#include "platform/base/Device.h"

namespace platform {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Transliterators are costly to build and not safe to share between threads.
icu::Transliterator* transliterator(const char* id) {
  thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> cache;
  auto& slot = cache[id];
  // An id that fails to build leaves its slot null, so the next call tries it again and transform
  // meanwhile hands the text back as it came.
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

std::string transform(std::string_view text, const char* id) {
  auto* t = transliterator(id);
  if (!t) return std::string(text);
  icu::UnicodeString u = fromUtf8(text);
  t->transliterate(u);
  return toUtf8(u);
}

// NFD splits "é" into "e" and U+0301, the mark is removed, and NFC joins again what was split but
// is not a mark, such as Hangul syllables.
constexpr const char* kStripMarks = "NFD; [:Nonspacing Mark:] Remove; NFC";
constexpr const char* kHanToLatin = "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC";

// The form in which containsInsensitive compares: "CAFÉ" loses its accent, then its case, and
// becomes "cafe". Haystack and needle must both pass through here, or equal words would not match.
icu::UnicodeString folded(std::string_view text) {
  icu::UnicodeString u = fromUtf8(transform(text, kStripMarks));
  u.foldCase();
  return u;
}

icu::Collator* collator(const std::string& locale) {
  thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
  auto& slot = cache[locale];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

const char* converterName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Gb18030: return "GB18030";
    case TextEncoding::Latin1: return "ISO-8859-1";
    case TextEncoding::Utf8: break;
  }
  return "UTF-8";
}

// Leaves the conversion's error in place for every character that cannot
// be written, so the conversion stops there.
void stopOnAnyUnwritable(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason, UErrorCode*) {}

size_t skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
    ++i;
  return i;
}

}  // namespace

std::string transliterateToLatin(std::string_view text) { return transform(text, kHanToLatin); }

std::string stripDiacritics(std::string_view text) { return transform(text, kStripMarks); }

bool containsInsensitive(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  return folded(haystack).indexOf(folded(needle)) >= 0;
}

int localizedCompare(std::string_view a, std::string_view b, const std::string& locale) {
  auto* c = collator(locale.empty() ? Device::localeIdentifier() : locale);
  if (!c) return a < b ? -1 : (a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

// The root locale keeps the result independent of the device: under Turkish rules "I" would become
// a dotless "ı" instead of "i".
std::string toLower(std::string_view text) { return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot())); }
std::string toUpper(std::string_view text) { return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot())); }

namespace {
// Moves begin forward and end backward by whole code points while isSpace holds, then copies what
// lies between. For a text of spaces alone, begin reaches length, the second loop does not run and
// the result is empty.
template <class Pred>
std::string trimWith(std::string_view text, Pred isSpace) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t i = begin;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // A negative c marks an ill-formed sequence. It counts as text and stops the trimming, so
    // broken bytes are kept, not cut away.
    if (c < 0 || !isSpace(c)) break;
    begin = i;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(s, 0, i, c);
    if (c < 0 || !isSpace(c)) break;
    end = i;
  }
  return std::string(text.substr(begin, end - begin));
}
}  // namespace

std::string trim(std::string_view text) {
  return trimWith(text, [](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85; });
}

std::string trimBlanks(std::string_view text) {
  // The space separator category includes the no-break space U+00A0 and the ideographic space
  // U+3000, but no line breaks.
  return trimWith(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

bool isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i by at least one byte even on bad input, so the loop ends. Overlong forms and
    // encoded surrogates also give a negative c.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  std::string out;
  // Only a first guess: a lone bad byte grows to the three bytes of U+FFFD, so the result can
  // outgrow it.
  out.reserve(text.size() + 8);
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(text.data() + start, static_cast<size_t>(i - start));
  }
  return out;
}

// ---- characters as a reader sees them ------------------------------------------

struct CharacterWalk::State {
  std::string_view text;
  UText* utext = nullptr;
  std::unique_ptr<icu::BreakIterator> breaks;
  // Byte offset where the last returned character ended, and so where the next one starts.
  size_t at = 0;
  // This body runs before the members are destroyed, so the iterator must already be gone by now;
  // ~CharacterWalk sees to that.
  ~State() {
    if (utext) utext_close(utext);
  }
};

namespace {

// Building the rules is costly; each thread clones its own prototype.
std::unique_ptr<icu::BreakIterator> characterBreaks() {
  // The initializer runs once per thread. If it fails, the prototype stays null for the life of
  // the thread, and its walks go by code points.
  thread_local std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  // An iterator holds its text and position, so two walks on one thread cannot share the prototype
  // itself.
  return prototype ? std::unique_ptr<icu::BreakIterator>(prototype->clone()) : nullptr;
}

}  // namespace

// No failure here reaches the caller: each early return leaves breaks null, which next() takes as
// the sign to step by code points.
CharacterWalk::CharacterWalk(std::string_view text) : state_(std::make_unique<State>()) {
  state_->text = text;
  // The iterator answers in 32-bit byte offsets: a longer text is walked
  // a code point at a time.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return;
  UErrorCode status = U_ZERO_ERROR;
  state_->utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    state_->utext = nullptr;
    return;
  }
  state_->breaks = characterBreaks();
  if (!state_->breaks) return;
  state_->breaks->setText(state_->utext, status);
  if (U_FAILURE(status)) state_->breaks.reset();
}

CharacterWalk::~CharacterWalk() {
  // The iterator refers to the text: it goes first.
  if (state_) state_->breaks.reset();
}

// Takes the next boundary from the iterator, or decodes one code point when there is none. For
// "e", U+0301, "x" (four bytes) the calls give 3, 4 and then nullopt; without the iterator they
// give 1, 3, 4 and nullopt.
std::optional<size_t> CharacterWalk::next() {
  State& s = *state_;
  if (s.at >= s.text.size()) return std::nullopt;
  size_t end = 0;
  if (s.breaks) {
    // In the text's own byte offsets (the UText's native indexes).
    const int32_t found = s.breaks->next();
    end = found == icu::BreakIterator::DONE ? s.text.size() : static_cast<size_t>(found);
  }
  // Without an iterator end is still 0, which is never past s.at, so this branch is taken. It also
  // catches a boundary that would not move the walk forward.
  if (end <= s.at || end > s.text.size()) {
    // Without ICU's rules: a code point, or a broken byte.
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.text.data());
    int32_t i = 0;
    // A UTF-8 sequence has at most four bytes, so a window of that size is enough and keeps the
    // index in 32 bits however long the text is.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(s.text.size() - s.at, 4));
    UChar32 c;
    U8_NEXT(bytes + s.at, i, length, c);
    (void)c;
    end = s.at + static_cast<size_t>(std::max(i, 1));
  }
  s.at = end;
  return end;
}

// The result is a view into text, not a copy, so it must not outlive those bytes. A text with
// fewer characters comes back whole.
std::string_view prefixOfCharacters(std::string_view text, size_t characters) {
  CharacterWalk walk(text);
  size_t end = 0;
  for (size_t n = 0; n < characters; ++n) {
    const auto next = walk.next();
    if (!next) break;
    end = *next;
  }
  return text.substr(0, end);
}

size_t utf16Length(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  size_t units = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Code points above U+FFFF take a surrogate pair. An ill-formed sequence has a negative c and
    // counts as one unit.
    units += (c > 0xFFFF) ? 2 : 1;
  }
  return units;
}

std::string utf16Substring(std::string_view text, size_t start, size_t length) {
  icu::UnicodeString u = fromUtf8(text);
  size_t total = static_cast<size_t>(u.length());
  if (start >= total) return "";
  // Comparing with total - start avoids the sum start + length, which would wrap for the default
  // length of npos.
  size_t count = std::min(length, total - start);
  icu::UnicodeString part = u.tempSubString(static_cast<int32_t>(start), static_cast<int32_t>(count));
  // In "a😀b" the units are a, D83D, DE00, b. Start 2 with length 2 begins on the trail DE00 and
  // gives "b"; start 1 with length 1 holds only the lead D83D and gives "".
  if (part.length() > 0 && U16_IS_TRAIL(part.charAt(0))) part.remove(0, 1);
  if (part.length() > 0 && U16_IS_LEAD(part.charAt(part.length() - 1))) part.truncate(part.length() - 1);
  return toUtf8(part);
}

std::optional<std::string> encodeText(std::string_view utf8, TextEncoding encoding) {
  if (!isValidUtf8(utf8)) return std::nullopt;
  if (encoding == TextEncoding::Utf8) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(converterName(encoding), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU's own stop callback lets "default ignorable" characters (U+200B,
  // U+061C…) vanish; a text the encoding cannot write whole must fail.
  ucnv_setFromUCallBack(conv, stopOnAnyUnwritable, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString u = fromUtf8(utf8);
  // GB18030 needs at most four bytes for a UTF-16 unit and Latin-1 one, so the output fits, with
  // room for a terminator.
  std::string out(static_cast<size_t>(u.length()) * 4 + 4, '\0');
  int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), u.getBuffer(), u.length(), &status);
  // Closed before the status is looked at, so the converter is freed on failure too. An error from
  // setting the callback also ends up in that check, because ICU calls do nothing once status
  // holds a failure.
  ucnv_close(conv);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf8) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(converterName(encoding), &status);
  if (U_FAILURE(status)) return std::nullopt;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // Neither encoding gives more than one UTF-16 unit per input byte, so this is ample.
  std::u16string buffer(bytes.size() * 2 + 2, u'\0');
  int32_t n = ucnv_toUChars(conv, buffer.data(), static_cast<int32_t>(buffer.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(conv);
  if (U_FAILURE(status)) return std::nullopt;
  return toUtf8(icu::UnicodeString(buffer.data(), n));
}

long long longLongValue(std::string_view text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int d = text[i] - '0';
    if (!overflow) {
      // Tested before multiplying, because signed overflow is undefined. With value
      // 922337203685477580 a digit 7 still fits and gives LLONG_MAX, while 8 sets overflow. The
      // negative limit also goes this way and comes out exactly as LLONG_MIN.
      if (value > (LLONG_MAX - d) / 10) overflow = true;
      else value = value * 10 + d;
    }
  }
  if (overflow) return negative ? LLONG_MIN : LLONG_MAX;
  return negative ? -value : value;
}

// Clamps a second time to the range of int: "99999999999" fits a long long but gives INT_MAX.
int intValue(std::string_view text) {
  long long v = longLongValue(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double doubleValue(std::string_view text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars would also accept "inf", "nan" and a minus sign of its own, so a digit or point is
  // required first: "inf" and "--5" give 0.
  if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0.0;
  double value = 0.0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; mirror strtod's saturation.
    value = HUGE_VAL;
    // A tiny value underflows to zero instead.
    std::string_view digits = text.substr(i);
    auto e = digits.find_first_of("eE");
    // The sign after the exponent letter tells the two cases apart: "1e999" becomes HUGE_VAL and
    // "1e-999" becomes 0.
    if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') value = 0.0;
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

// After blanks, one sign and leading zeros, a single character decides: "007" is true through its
// 7, "0.5" is false at the point, and "000" is false because nothing is left.
bool boolValue(std::string_view text) {
  size_t i = skipSpace(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty from would match at every position without moving pos, and the loop would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search goes on behind the hit in the source, so inserted text is not searched again and
    // hits do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace platform
