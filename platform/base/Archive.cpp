/*
 * Keeps a record's fields as members of one JSON object and reads them back leniently. The
 * constructor ensures that object_ is an object, which the lookups by key rely on. Readers look
 * the key up, convert by the kind of value found and otherwise return the fallback or nullopt.
 * Saving goes through toJson() to an atomic write, and loading goes through parse().
 */
#include "platform/base/Archive.h"

#include <cmath>

#include "platform/base/Crypto.h"
#include "platform/base/Files.h"
#include "platform/base/Strings.h"

namespace platform {

namespace {
// Shared by encode() and decodeBytes(); changing it would make bytes in files already saved
// unreadable.
constexpr const char* kDataKey = "$data";
}

// Anything but an object, such as a list or null, becomes an empty archive.
Archive::Archive(Value object) : object_(object.is_object() ? std::move(object) : Value::object()) {}

void Archive::encode(const std::string& key, const Bytes& value) {
  object_[key] = Value{{kDataKey, base64Encode(value)}};
}

bool Archive::contains(const std::string& key) const { return object_.contains(key); }

std::string Archive::decodeString(const std::string& key, const std::string& fallback) const {
  auto it = object_.find(key);
  if (it == object_.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return textOf(*it);
  return fallback;
}

// Null, booleans, lists and objects count as absent, but an empty string is returned as a value.
// The number 7 gives "7" through decodeString, whose fallback cannot be reached from here.
std::optional<std::string> Archive::decodeOptionalString(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return decodeString(key);
}

std::int64_t Archive::decodeInt64(const std::string& key, std::int64_t fallback) const {
  auto it = object_.find(key);
  if (it == object_.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (!std::isfinite(d)) return fallback;
    // Casting a double outside the 64-bit range is undefined, so the bounds sit just inside it
    // (the limit is about 9.223e18). What lies between is truncated towards zero: 3.9 gives 3 and
    // -3.9 gives -3.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) return longLongValue(it->get_ref<const std::string&>());
  return fallback;
}

// Clamps instead of wrapping: 3000000000 reads as 2147483647.
int Archive::decodeInt(const std::string& key, int fallback) const {
  auto v = decodeInt64(key, fallback);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

double Archive::decodeDouble(const std::string& key, double fallback) const {
  auto it = object_.find(key);
  if (it == object_.end()) return fallback;
  double d = fallback;
  if (it->is_number()) d = it->get<double>();
  else if (it->is_boolean()) d = it->get<bool>() ? 1 : 0;
  else if (it->is_string()) d = doubleValue(it->get_ref<const std::string&>());
  // An archive cannot hold an infinite number (it is written as null), so
  // "1e400" (as text or as a number too large) reads as the fallback.
  return std::isfinite(d) ? d : fallback;
}

bool Archive::decodeBool(const std::string& key, bool fallback) const {
  auto it = object_.find(key);
  if (it == object_.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  // Compared as a double so that fractions count: 0.5 is true, where a cast to an integer would
  // make it false.
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return boolValue(it->get_ref<const std::string&>());
  return fallback;
}

// A stored null and a missing key look alike here; contains() tells them apart.
Value Archive::decodeValue(const std::string& key) const {
  auto it = object_.find(key);
  return it == object_.end() ? Value(nullptr) : *it;
}

// Only the wrapper object is accepted, so a plain string gives nullopt even when it is valid
// Base64.
std::optional<Bytes> Archive::decodeBytes(const std::string& key) const {
  auto it = object_.find(key);
  if (it == object_.end() || !it->is_object()) return std::nullopt;
  auto data = it->find(kDataKey);
  if (data == it->end() || !data->is_string()) return std::nullopt;
  return base64Decode(data->get_ref<const std::string&>());
}

// The text is compact, on one line, with non-ASCII characters left unescaped.
std::string Archive::toJson() const {
  // Invalid UTF-8 in a string member is replaced rather than thrown on.
  return object_.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::optional<Archive> Archive::parse(std::string_view text) {
  Value v = parseJson(text);
  // Checked before constructing, since the constructor would turn a text such as "[1]" into an
  // empty archive instead of reporting it.
  if (!v.is_object()) return std::nullopt;
  return Archive(std::move(v));
}

Result<void> Archive::saveToFile(const std::string& path, unsigned mode) const {
  return fs::writeFileAtomic(path, toJson(), mode);
}

// An unreadable file and one whose text is not an object both give nullopt, so the caller cannot
// tell which happened.
std::optional<Archive> Archive::loadFromFile(const std::string& path) {
  auto text = fs::readFile(path);
  if (!text) return std::nullopt;
  return parse(*text);
}

}  // namespace platform
