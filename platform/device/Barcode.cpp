#include "platform/device/Barcode.h"

#include <cairo.h>
#include <zbar.h>

#include <cstdlib>
#include <cstring>

// Compiled as C++, the zbar header puts its C interface in namespace zbar.
using namespace zbar;

namespace platform {

struct ImageScanner::Impl {
  zbar_image_scanner_t* scanner = nullptr;
};

ImageScanner::ImageScanner() : impl_(std::make_unique<Impl>()) {
  impl_->scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(impl_->scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
}

ImageScanner::~ImageScanner() {
  if (impl_->scanner) zbar_image_scanner_destroy(impl_->scanner);
}

bool ImageScanner::setSymbology(int type, SymbolConfig config, int value) {
  return zbar_image_scanner_set_config(impl_->scanner, static_cast<zbar_symbol_type_t>(type),
                                       static_cast<zbar_config_t>(config), value) == 0;
}

std::vector<Symbol> ImageScanner::scanImage(const Image& image) {
  cairo_surface_t* surface = image.surface();
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return {};
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (!pixels || width <= 0 || height <= 0) return {};

  // Grey levels (Y800), the premultiplied pixels laid over white.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* grey = static_cast<unsigned char*>(std::malloc(size));
  if (!grey) return {};
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      const unsigned white = 255 - a;  // what shows through
      const unsigned luma = (299 * (r + white) + 587 * (g + white) + 114 * (b + white)) / 1000;
      grey[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(luma > 255 ? 255 : luma);
    }
  }

  zbar_image_t* frame = zbar_image_create();
  zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
  zbar_image_set_data(frame, grey, size, zbar_image_free_data);

  std::vector<Symbol> found;
  if (zbar_scan_image(impl_->scanner, frame) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(frame); s; s = zbar_symbol_next(s)) {
      Symbol symbol;
      symbol.type = static_cast<int>(zbar_symbol_get_type(s));
      symbol.typeName = zbar_get_symbol_name(zbar_symbol_get_type(s));
      symbol.data.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
      symbol.quality = zbar_symbol_get_quality(s);
      found.push_back(std::move(symbol));
    }
  }
  zbar_image_destroy(frame);
  return found;
}

}  // namespace platform
