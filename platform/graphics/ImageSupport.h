#pragma once
// What Image.cpp and ImageDecode.cpp share: surfaces made within the
// picture limit, premultiplied pixels and libjpeg's error jump. Not for use
// outside platform/graphics.
#include <cairo.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "platform/graphics/Image.h"

namespace platform::image_detail {

inline bool sizeAcceptable(long long w, long long h) {
  return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= kMaxPicturePixels;
}

// A new transparent ARGB32 surface (at least 1 × 1), or null when the size
// is refused or cairo cannot make it.
cairo_surface_t* newSurface(int w, int h);

inline uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
  auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const {
    if (s) cairo_surface_destroy(s);
  }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// libjpeg reports errors by a longjmp out of its calls: nothing with a
// destructor may be alive in the frames it jumps over.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  // Set by jpegWarning when the compressed data ended (the file, or a
  // marker where data should be) before the rows did; later warnings
  // overwrite mgr.msg_code, so the code alone does not tell.
  bool dataRanOut = false;
};
// Notes a warning in the JpegError behind `info` instead of printing it.
void jpegWarning(j_common_ptr info, int level);
void jpegFail(j_common_ptr info);

}  // namespace platform::image_detail
