/*
 * Builds PNG images in memory: pixel rows are packed with zlib and framed as a signature and three
 * chunks. The RGB and RGBA encoders take the same steps and differ in bytes per pixel and colour
 * type. The captcha painter fills an RGB buffer with background and noise, draws the glyphs over
 * them and passes it to the RGB encoder.
 */
#include "server/Png.h"

#include <zlib.h>

#include <random>

namespace nimbra::server {

namespace {

// Most significant byte first, as PNG stores its integers: 300 becomes 0, 0, 1, 44.
void put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, but the checksum covers type and data, so the two are joined
// first. `type` must have at least four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

// 3 x 5 glyphs, one row per 3 bits (most significant bit left).
const char* glyph(char c) {
  switch (c) {
    case '0': return "\7\5\5\5\7";
    case '1': return "\2\6\2\2\7";
    case '2': return "\7\1\7\4\7";
    case '3': return "\7\1\7\1\7";
    case '4': return "\5\5\7\1\1";
    case '5': return "\7\4\7\1\7";
    case '6': return "\7\4\7\5\7";
    case '7': return "\7\1\1\1\1";
    case '8': return "\7\5\7\5\7";
    case '9': return "\7\5\7\1\7";
    case 'A': return "\2\5\7\5\5";
    case 'B': return "\6\5\6\5\6";
    case 'C': return "\7\4\4\4\7";
    case 'D': return "\6\5\5\5\6";
    case 'E': return "\7\4\6\4\7";
    case 'F': return "\7\4\6\4\4";
    case 'H': return "\5\5\7\5\5";
    case 'K': return "\5\5\6\5\5";
    case 'L': return "\4\4\4\4\7";
    case 'M': return "\5\7\7\5\5";
    case 'N': return "\6\5\5\5\5";
    case 'P': return "\7\5\7\4\4";
    case 'R': return "\6\5\6\5\5";
    case 'T': return "\7\2\2\2\2";
    case 'U': return "\5\5\5\5\7";
    case 'X': return "\5\5\2\5\5";
    case 'Y': return "\5\5\2\2\2";
    // The caller reads five rows whatever the character, so a character without a case still needs
    // five bytes; it shows as a gap.
    default: return "\0\0\0\0\0";
  }
}

}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  std::string raw;
  // Each row is one filter byte plus three bytes per pixel: 229 bytes at width 76.
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * width * 3,
               static_cast<size_t>(width) * 3);
  }
  // `size` goes in as the room available, the worst case for this input, and comes back as the
  // bytes used, hence the resize after packing.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr += '\x08';  // bit depth
  ihdr += '\x02';  // colour type: RGB
  // Compression method, filter method and interlacing, all 0: the rows are stored once, top to
  // bottom.
  ihdr += std::string(3, '\0');
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

// The row stride of four bytes per pixel and colour type 6 belong together; changing one alone
// would make a decoder misread the rows.
std::string encodePngRGBA(int width, int height, const std::vector<uint8_t>& rgba) {
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (width * 4 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<size_t>(y) * width * 4,
               static_cast<size_t>(width) * 4);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr += '\x08';  // bit depth
  ihdr += '\x06';  // colour type: RGB with alpha
  ihdr += std::string(3, '\0');
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

std::string captchaPng(const std::string& code) {
  const int scale = 4, pad = 6;
  // A character takes four cells, three drawn and one as spacing. Four characters give 12 + 4 * 16
  // = 76 pixels across and 12 + 20 = 32 down.
  const int width = pad * 2 + static_cast<int>(code.size()) * 4 * scale;
  const int height = pad * 2 + 5 * scale;
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3, 236);
  std::mt19937 rng(static_cast<unsigned>(std::random_device{}()));
  // About one pixel in nine turns a grey between 180 and 219; this runs before the glyphs so that
  // noise never covers them.
  for (size_t i = 0; i < px.size(); i += 3)
    if (rng() % 9 == 0) px[i] = px[i + 1] = px[i + 2] = static_cast<uint8_t>(180 + rng() % 40);
  for (size_t k = 0; k < code.size(); ++k) {
    // The cast to unsigned char matters because toupper is undefined for negative values.
    const char* g = glyph(static_cast<char>(std::toupper(static_cast<unsigned char>(code[k]))));
    int ox = pad + static_cast<int>(k) * 4 * scale;
    // Shifts each character by -1, 0 or 1 pixel, so its top lies at 5 to 7.
    int oy = pad + static_cast<int>(rng() % 3) - 1;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (g[row] & (4 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              // Each set glyph bit becomes a 4 by 4 block. A row value of 6, binary 110, fills
              // columns 0 and 1.
              int x = ox + col * scale + dx, y = oy + row * scale + dy;
              // With the present scale and padding every block fits; the check keeps writes inside
              // the buffer if those change.
              if (x < 0 || y < 0 || x >= width || y >= height) continue;
              size_t i = (static_cast<size_t>(y) * width + x) * 3;
              px[i] = 20;
              px[i + 1] = 60;
              px[i + 2] = 140;
            }
  }
  return encodePng(width, height, px);
}

}  // namespace nimbra::server
