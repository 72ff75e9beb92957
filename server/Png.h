#pragma once
// A minimal PNG writer (8-bit RGB, zlib-compressed) for generated images such
// as the captcha.
#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::server {

// `rgb` holds width * height * 3 bytes, row by row.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb);

// The same with an alpha channel: `rgba` holds width * height * 4 bytes.
std::string encodePngRGBA(int width, int height, const std::vector<uint8_t>& rgba);

// A captcha picture of `code` (digits and capital letters A-Z), drawn with a
// small block font on a light background with some noise.
std::string captchaPng(const std::string& code);

}  // namespace nimbra::server
