#pragma once
// Conversions between UTF-8 and named charsets (ICU converters), as HTTP
// headers name them ("gbk", "gb2312", "GB18030", "iso-8859-1", "utf-8").
#include <optional>
#include <string>
#include <string_view>

namespace platform::charset {

// True for "utf-8"/"utf8"/"" (any case).
bool isUtf8(std::string_view name);
// Bytes in `name` to UTF-8; invalid bytes become U+FFFD. nullopt when ICU
// knows no such charset.
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view name);
// UTF-8 text to bytes of `name`; characters the charset lacks become "?".
std::optional<std::string> fromUtf8(std::string_view text, std::string_view name);
// Percent-escapes the bytes of `text` in `name` for a form body or query:
// A-Z a-z 0-9 - . _ ~ stay, everything else becomes %XX.
std::string formEscape(std::string_view text, std::string_view name = "UTF-8");

}  // namespace platform::charset
