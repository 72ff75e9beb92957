#pragma once
// XML property lists (libplist) to and from Value.
//
// Mapping: dictionary <-> object (member order kept), array <-> array,
// string <-> string, integer <-> integer, real <-> float, true/false <->
// boolean, data <-> binary Value (Value::binary(bytes)), so data stays
// distinguishable from text. A plist date reads as a float of seconds since
// 1970. Null has no plist form: null members and elements are left out.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Bytes.h"
#include "platform/base/Value.h"

namespace platform::plist {

// Parses XML or binary plist bytes; nullopt when they are not a plist.
[[nodiscard]] std::optional<Value> parse(std::string_view bytes);
// The XML text of `value`.
std::string toXml(const Value& value);

// Reads a plist file; nullopt when it is missing or unreadable.
[[nodiscard]] std::optional<Value> readFile(const std::string& path);
// Writes `value` as an XML plist, atomically. False when the write failed.
[[nodiscard]] bool writeFile(const std::string& path, const Value& value);

// Data values.
Value dataValue(const Bytes& bytes);
[[nodiscard]] bool isData(const Value& value);
// The bytes of a data value; nullopt for any other value.
[[nodiscard]] std::optional<Bytes> dataOf(const Value& value);

}  // namespace platform::plist
