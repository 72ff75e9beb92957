#include "platform/base/ValueReading.h"

#include <cmath>
#include <limits>
#include <string>

namespace platform {

std::optional<long long> wholeNumberOf(const Value& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (!value.is_number_float()) return std::nullopt;
  const double d = value.get<double>();
  // 2^63 is the first double above the range; -2^63 is in it. NaN fails
  // both comparisons.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
  if (std::trunc(d) != d) return std::nullopt;
  return static_cast<long long>(d);
}

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of the escape of four hex digits at `at` (which points at
// its backslash), or -1 when there is none.
long escapedUnit(std::string_view body, size_t at) {
  if (at + 6 > body.size() || body[at] != '\\' || body[at + 1] != 'u') return -1;
  for (size_t k = at + 2; k < at + 6; ++k)
    if (!isHex(body[k])) return -1;
  return std::stol(std::string(body.substr(at + 2, 4)), nullptr, 16);
}

// The length of the UTF-8 sequence starting at `at`, 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are not).
size_t utf8Length(std::string_view body, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(body[k]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned long code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (at + length > body.size()) return 0;
  for (size_t k = at + 1; k < at + length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Whether the inside of a string literal is one JSON accepts.
bool acceptableString(std::string_view body) {
  for (size_t i = 0; i < body.size();) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const size_t n = utf8Length(body, i);
      if (n == 0) return false;
      i += n;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return false;
    const char e = body[i + 1];
    if (e != 'u') {
      if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return false;
      i += 2;
      continue;
    }
    const long unit = escapedUnit(body, i);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = escapedUnit(body, i + 6);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      i += 12;
      continue;
    }
    i += 6;
  }
  return true;
}

// `text` with every string literal JSON refuses written as null.
std::string nullBadStrings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) {
      // Not closed: left for the parser to refuse.
      out.append(text.substr(i));
      break;
    }
    const std::string_view literal = text.substr(i, end - i + 1);
    if (acceptableString(literal.substr(1, literal.size() - 2))) out.append(literal);
    else out += "null";
    i = end + 1;
  }
  return out;
}

}  // namespace

Value parseJsonDroppingBadStrings(std::string_view text) {
  Value value = parseJson(text);
  if (!value.is_discarded()) return value;
  return parseJson(nullBadStrings(text));
}

bool textForField(const Value& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (value.is_string() || value.is_number() || value.is_boolean()) {
    out = textOf(value);
    return true;
  }
  return false;
}

}  // namespace platform
