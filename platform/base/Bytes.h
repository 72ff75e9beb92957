#pragma once
// Raw bytes: file contents, digests, data entries of property lists and caches.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string stringFromBytes(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace platform
