/*
 * Finds bar codes in a cairo image with zbar, whose functions are looked up at run time. The first
 * use of a scanner, or the availability check, loads the library, and the outcome is then shared
 * by every scanner. Constructing a scanner reports no failure: it leaves the inner scanner null,
 * and later calls test for that. A scan turns the pixels into a packed grey copy, hands it to zbar
 * and copies the symbols out before the zbar image is destroyed. Settings made on a scanner stay
 * in force for its later scans.
 */
#include "platform/device/Barcode.h"

#include <cairo.h>
// For the types and prototypes only: the functions are looked up in the
// library when the first scanner is made (see zbarLibrary()).
#include <zbar.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/OnDemandLibrary.h"

namespace platform {

// zbar's functions the scanner calls, looked up once. Not file-local:
// ImageScanner::Impl, a class of the header, holds a pointer to it.
struct Zbar {
  // Taking decltype of the header's prototypes gives each pointer the exact signature without
  // calling or linking to the function. An entry added here also needs its bind line in
  // zbarLibrary(), or it stays null.
  decltype(&zbar::zbar_image_scanner_create) image_scanner_create;
  decltype(&zbar::zbar_image_scanner_destroy) image_scanner_destroy;
  decltype(&zbar::zbar_image_scanner_set_config) image_scanner_set_config;
  decltype(&zbar::zbar_image_create) image_create;
  decltype(&zbar::zbar_image_destroy) image_destroy;
  decltype(&zbar::zbar_image_set_format) image_set_format;
  decltype(&zbar::zbar_image_set_size) image_set_size;
  decltype(&zbar::zbar_image_set_data) image_set_data;
  decltype(&zbar::zbar_image_free_data) image_free_data;
  decltype(&zbar::zbar_scan_image) scan_image;
  decltype(&zbar::zbar_image_first_symbol) image_first_symbol;
  decltype(&zbar::zbar_symbol_next) symbol_next;
  decltype(&zbar::zbar_symbol_get_type) symbol_get_type;
  decltype(&zbar::zbar_get_symbol_name) get_symbol_name;
  decltype(&zbar::zbar_symbol_get_data) symbol_get_data;
  decltype(&zbar::zbar_symbol_get_data_length) symbol_get_data_length;
  decltype(&zbar::zbar_symbol_get_quality) symbol_get_quality;
};

namespace {

// Opened on the first call, from any thread (the static is initialised
// once); the outcome is kept for the process's life.
const Result<const Zbar*>& zbarLibrary() {
  // The Result is allocated and never deleted, so the reference stays valid even while other
  // statics are destroyed at exit. A failed load is kept too: later calls give the same error
  // without trying again.
  static const Result<const Zbar*>* const loaded = new Result<const Zbar*>([]() -> Result<const Zbar*> {
    static Zbar api{};
    OnDemandLibrary library("reading bar codes", {"libzbar.so.0"});
    if (auto opened = library.open(); !opened) return opened.error();
    library.bind(api.image_scanner_create, "zbar_image_scanner_create");
    library.bind(api.image_scanner_destroy, "zbar_image_scanner_destroy");
    library.bind(api.image_scanner_set_config, "zbar_image_scanner_set_config");
    library.bind(api.image_create, "zbar_image_create");
    library.bind(api.image_destroy, "zbar_image_destroy");
    library.bind(api.image_set_format, "zbar_image_set_format");
    library.bind(api.image_set_size, "zbar_image_set_size");
    library.bind(api.image_set_data, "zbar_image_set_data");
    library.bind(api.image_free_data, "zbar_image_free_data");
    library.bind(api.scan_image, "zbar_scan_image");
    library.bind(api.image_first_symbol, "zbar_image_first_symbol");
    library.bind(api.symbol_next, "zbar_symbol_next");
    library.bind(api.symbol_get_type, "zbar_symbol_get_type");
    library.bind(api.get_symbol_name, "zbar_get_symbol_name");
    library.bind(api.symbol_get_data, "zbar_symbol_get_data");
    library.bind(api.symbol_get_data_length, "zbar_symbol_get_data_length");
    library.bind(api.symbol_get_quality, "zbar_symbol_get_quality");
    // The outcomes of the binds are collected here, so the table is handed out only after this
    // check.
    if (auto bound = library.finish(); !bound) return bound.error();
    return &api;
  }());
  return *loaded;
}

}  // namespace

struct ImageScanner::Impl {
  const Zbar* zbar = nullptr;  // null when the library could not be opened
  // When this is set, zbar is set as well; the destructor and setSymbology() rely on that and test
  // the scanner alone.
  zbar::zbar_image_scanner_t* scanner = nullptr;
};

Result<void> ImageScanner::available() {
  const auto& library = zbarLibrary();
  if (!library) return library.error();
  return success();
}

ImageScanner::ImageScanner() : impl_(std::make_unique<Impl>()) {
  const auto& library = zbarLibrary();
  if (!library) return;
  impl_->zbar = *library;
  impl_->scanner = impl_->zbar->image_scanner_create();
  // ZBAR_NONE as the symbology applies the setting to all of them, so a new scanner looks for
  // every kind until setSymbology() narrows it.
  impl_->zbar->image_scanner_set_config(impl_->scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
}

ImageScanner::~ImageScanner() {
  if (impl_->scanner) impl_->zbar->image_scanner_destroy(impl_->scanner);
}

bool ImageScanner::setSymbology(int type, SymbolConfig config, int value) {
  if (!impl_->scanner) return false;
  // The numbers go to zbar unchanged, so type and config must carry the values of zbar's own
  // enums. zbar answers 0 when it accepts a setting.
  return impl_->zbar->image_scanner_set_config(impl_->scanner, static_cast<zbar::zbar_symbol_type_t>(type),
                                               static_cast<zbar::zbar_config_t>(config), value) == 0;
}

std::vector<Symbol> ImageScanner::scanImage(const Image& image) {
  // Drops the reason for a failure: an unavailable library looks the same as an image without
  // codes. Callers that must tell them apart use scan().
  auto found = scan(image);
  return found ? std::move(found).value() : std::vector<Symbol>{};
}

Result<std::vector<Symbol>> ImageScanner::scan(const Image& image) {
  if (!impl_->scanner) {
    // Asking again costs no second load and recovers the error the constructor could not return.
    const auto& library = zbarLibrary();
    if (!library) return library.error();
    return Error(Error::Code::Storage, "reading bar codes is not available: zbar made no scanner");
  }
  const Zbar& z = *impl_->zbar;
  cairo_surface_t* surface = image.surface();
  // An image without usable pixels counts as one with no codes, not as an error.
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return std::vector<Symbol>{};
  // Cairo requires a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (!pixels || width <= 0 || height <= 0) return std::vector<Symbol>{};

  // Grey levels (Y800), the premultiplied pixels laid over white.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Allocated with malloc because zbar releases it with free; memory from new would not match.
  auto* grey = static_cast<unsigned char*>(std::malloc(size));
  if (!grey) return std::vector<Symbol>{};
  for (int y = 0; y < height; ++y) {
    // The stride is in bytes and may exceed four times the width, so each row is located by it,
    // while the grey copy has no padding.
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      const unsigned white = 255 - a;  // what shows through
      // Premultiplied colour never exceeds alpha, so adding the white share stays within 255.
      // Half-transparent red 0x80800000 has a = 128 and white = 127, giving channels 255, 127, 127
      // and a grey of 165; a fully transparent pixel gives 255.
      const unsigned luma = (299 * (r + white) + 587 * (g + white) + 114 * (b + white)) / 1000;
      grey[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(luma > 255 ? 255 : luma);
    }
  }

  zbar::zbar_image_t* frame = z.image_create();
  z.image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
  z.image_set_size(frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // zbar frees the grey levels with its own function (std::free inside).
  z.image_set_data(frame, grey, size, z.image_free_data);

  std::vector<Symbol> found;
  // Zero means nothing was found and a negative answer means the scan failed; both return an empty
  // list.
  if (z.scan_image(impl_->scanner, frame) > 0) {
    for (const zbar::zbar_symbol_t* s = z.image_first_symbol(frame); s; s = z.symbol_next(s)) {
      Symbol symbol;
      symbol.type = static_cast<int>(z.symbol_get_type(s));
      symbol.typeName = z.get_symbol_name(z.symbol_get_type(s));
      // Copied by length, since the data of a code may contain zero bytes.
      symbol.data.assign(z.symbol_get_data(s), z.symbol_get_data_length(s));
      symbol.quality = z.symbol_get_quality(s);
      found.push_back(std::move(symbol));
    }
  }
  // Releases the grey levels and the image's hold on its symbols, so it must come after the loop.
  z.image_destroy(frame);
  return found;
}

}  // namespace platform
