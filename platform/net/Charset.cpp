/*
 * Converts text between UTF-8 and named charsets with ICU, and percent-escapes the result for
 * forms and queries. A charset name first passes through icuName, so quotes, case and loose
 * Chinese labels are settled before a converter is opened. Decoding and encoding both go through
 * ICU's UTF-16 string, except that bytes already in UTF-8 are copied. Each call opens its own
 * converter, so calls share no converter state. A name ICU cannot open gives nullopt, which
 * formEscape replaces with the UTF-8 bytes.
 */
#include "platform/net/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <cctype>
#include <memory>

namespace platform::charset {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Names servers use loosely for the Chinese encodings all decode with
// GB 18030, which contains them.
std::string icuName(std::string_view name) {
  std::string n = lower(name);
  while (!n.empty() && (n.front() == '"' || n.front() == '\'' || n.front() == ' ')) n.erase(0, 1);
  while (!n.empty() && (n.back() == '"' || n.back() == '\'' || n.back() == ' ')) n.pop_back();
  if (n == "gbk" || n == "gb2312" || n == "gb_2312-80" || n == "x-gbk" || n == "cp936" ||
      n == "gb18030")
    return "GB18030";
  if (n == "utf8") return "UTF-8";
  return n;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

// Strict check that decides whether toUtf8 may copy its input: it refuses overlong forms,
// surrogates, values above U+10FFFF and a sequence cut off at the end. For example ED A0 80 would
// be U+D800 and fails on its second byte.
bool validUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    if (c < 0x80) len = 1;
    else if ((c >> 5) == 0x6 && c >= 0xC2) len = 2;
    else if ((c >> 4) == 0xE) len = 3;
    else if ((c >> 3) == 0x1E && c <= 0xF4) len = 4;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    if (len == 3) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xE0 && c1 < 0xA0) return false;
      if (c == 0xED && c1 >= 0xA0) return false;  // surrogates
    } else if (len == 4) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xF0 && c1 < 0x90) return false;
      if (c == 0xF4 && c1 >= 0x90) return false;
    }
    i += len;
  }
  return true;
}

// Clearing the error lets the conversion go on past the character; left set, it would stop there.
void substituteEveryUnwritable(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                               UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

}  // namespace

bool isUtf8(std::string_view name) {
  std::string n = icuName(name);
  return n.empty() || n == "UTF-8" || n == "utf-8";
}

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view name) {
  // Input that claims UTF-8 but fails the check goes through ICU instead, which replaces the bad
  // bytes.
  if (isUtf8(name) && validUtf8(bytes)) return std::string(bytes);
  std::string icu = isUtf8(name) ? "UTF-8" : icuName(name);
  Converter cnv = openConverter(icu);
  if (!cnv) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), cnv.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> fromUtf8(std::string_view text, std::string_view name) {
  if (isUtf8(name)) return std::string(text);
  Converter cnv = openConverter(icuName(name));
  if (!cnv) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU's own substitution drops "default ignorable" characters (U+200B,
  // U+061C…) without a trace; every character the charset lacks becomes "?".
  ucnv_setFromUCallBack(cnv.get(), substituteEveryUnwritable, nullptr, nullptr, nullptr, &status);
  status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // A first pass with no buffer only measures, so the overflow error is the expected answer here.
  // Empty text needs 0 bytes.
  int32_t needed = u.extract(nullptr, 0, cnv.get(), status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<size_t>(needed), '\0');
  // The overflow left by measuring must be cleared, as ICU functions do nothing when handed a
  // failed status.
  status = U_ZERO_ERROR;
  u.extract(out.data(), needed, cnv.get(), status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return out;
}

// With "gbk", U+4E2D becomes the bytes D6 D0 and so "%D6%D0"; in UTF-8 it gives "%E4%B8%AD". A
// space becomes "%20", not "+".
std::string formEscape(std::string_view text, std::string_view name) {
  std::string bytes = fromUtf8(text, name).value_or(std::string(text));
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  // The bytes are read as unsigned, which keeps isalnum defined and both hex indexes within 0 to
  // 15 for bytes from 0x80 up.
  for (unsigned char c : bytes) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace platform::charset
