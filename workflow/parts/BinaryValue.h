#pragma once
// Bytes carried in notification user info: a binary value (pictures and
// documents the opinion panel hands to the process screen for review).
#include <string>

#include "platform/base/Value.h"

namespace nimbra::workflow {

inline platform::Value binaryValue(const std::string& bytes) {
  return platform::Value::binary(platform::Value::binary_t::container_type(bytes.begin(), bytes.end()));
}

// The bytes under `key`: a binary value, or a text taken as it is.
inline std::string bytesOf(const platform::Value& info, const std::string& key) {
  if (!info.is_object() || !info.contains(key)) return {};
  const platform::Value& v = info[key];
  if (v.is_binary()) return std::string(v.get_binary().begin(), v.get_binary().end());
  if (v.is_string()) return v.get<std::string>();
  return {};
}

}  // namespace nimbra::workflow
