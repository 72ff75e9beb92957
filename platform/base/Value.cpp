#include "platform/base/Value.h"

namespace platform {

Value parseJson(std::string_view text) {
  return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::string textOf(const Value& value, const std::string& fallback) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_float()) {
    std::string text = value.dump();
    return text;
  }
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  return fallback;
}

std::string stringOf(const Value& object, const std::string& key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return textOf(*it, fallback);
}

}  // namespace platform
