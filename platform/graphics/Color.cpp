/*
 * Builds colours from hex text, with clear as the answer to malformed input, and from images that
 * tile.
 */
#include "platform/graphics/Color.h"

#include <cctype>

namespace platform {

Color Color::fromHex(const std::string& text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6 && hex.size() != 8) return clear();
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    unsigned byte = 0;
    for (size_t k = 0; k < 2; ++k) {
      char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i * 2 + k])));
      int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
      if (d < 0) return clear();
      byte = byte * 16 + static_cast<unsigned>(d);
    }
    v[i] = byte;
  }
  // Eight digits carry alpha: "ff000080" is red at 128/255, about 0.502. Six digits leave the
  // preset 255, which is alpha 1.
  return rgb255(v[0], v[1], v[2], v[3] / 255.0);
}

Color Color::patternImage(std::shared_ptr<const Image> image) {
  Color c(0, 0, 0, 1);
  c.pattern = std::move(image);
  return c;
}

}  // namespace platform
