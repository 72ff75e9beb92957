#include "platform/graphics/Image.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

// Pictures larger than this (in pixels) are refused: a damaged or hostile
// header must not make us allocate gigabytes.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

bool sizeAcceptable(long long w, long long h) { return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= kMaxPixels; }

// A new transparent surface, or null when the size is refused.
cairo_surface_t* newSurface(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (!sizeAcceptable(w, h)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
  auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

// ---- PNG (through cairo) ----

struct ReadCursor {
  const std::string* bytes;
  size_t pos = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* c = static_cast<ReadCursor*>(closure);
  if (c->pos + length > c->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, c->bytes->data() + c->pos, length);
  c->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* toArgb(cairo_surface_t* s) {
  // cairo may decode greyscale or opaque PNGs to other formats; normalise.
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* out = newSurface(w, h);
  if (!out) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

cairo_surface_t* decodePng(const std::string& bytes) {
  // The header's size is checked before anything is allocated.
  if (bytes.size() < 24) return nullptr;
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  if (!sizeAcceptable(be32(16), be32(20))) return nullptr;
  ReadCursor cursor{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &cursor);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return toArgb(s);
}

// ---- JPEG (libjpeg) ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// The EXIF orientation (1…8) of a JPEG, 1 when absent or unreadable.
int jpegOrientation(const std::string& b) {
  auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  size_t pos = 2;
  while (pos + 4 <= b.size() && u8(pos) == 0xFF) {
    unsigned marker = u8(pos + 1);
    size_t len = (u8(pos + 2) << 8) | u8(pos + 3);
    if (marker == 0xDA || len < 2 || pos + 2 + len > b.size()) break;  // image data or damage
    if (marker == 0xE1 && len >= 16 && b.compare(pos + 4, 6, std::string("Exif\0\0", 6)) == 0) {
      size_t tiff = pos + 10, end = pos + 2 + len;
      bool little = b.compare(tiff, 2, "II") == 0;
      auto rd16 = [&](size_t i) -> unsigned {
        if (i + 2 > end) return 0;
        return little ? (u8(i) | (u8(i + 1) << 8)) : ((u8(i) << 8) | u8(i + 1));
      };
      auto rd32 = [&](size_t i) -> size_t {
        if (i + 4 > end) return 0;
        return little ? (u8(i) | (u8(i + 1) << 8) | (u8(i + 2) << 16) | (size_t(u8(i + 3)) << 24))
                      : ((size_t(u8(i)) << 24) | (u8(i + 1) << 16) | (u8(i + 2) << 8) | u8(i + 3));
      };
      size_t ifd = tiff + rd32(tiff + 4);
      unsigned count = rd16(ifd);
      for (unsigned k = 0; k < count; ++k) {
        size_t entry = ifd + 2 + k * 12;
        if (entry + 12 > end) break;
        if (rd16(entry) == 0x0112) {
          unsigned v = rd16(entry + 8);
          return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    pos += 2 + len;
  }
  return 1;
}

// Turns decoded pixels upright according to an EXIF orientation.
cairo_surface_t* applyOrientation(cairo_surface_t* s, int orientation) {
  if (!s || orientation <= 1 || orientation > 8) return s;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  bool swap = orientation >= 5;
  cairo_surface_t* out = newSurface(swap ? h : w, swap ? w : h);
  if (!out) return s;
  cairo_t* cr = cairo_create(out);
  cairo_matrix_t m;
  // Maps stored pixels to displayed pixels.
  switch (orientation) {
    case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;    // mirrored
    case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;   // upside down
    case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;    // mirrored vertically
    case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;     // transposed
    case 6: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;    // turned right
    case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;   // transverse
    default: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;   // 8: turned left
  }
  cairo_transform(cr, &m);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

// libjpeg reports errors by a longjmp out of its calls: nothing with a
// destructor may be alive in the frames it jumps over, so the decoder works
// on plain pointers and takes its row buffer from libjpeg's own pool (freed
// by jpeg_destroy_decompress).
cairo_surface_t* decodeJpeg(const unsigned char* bytes, unsigned long length) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegSilence;
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, length);
  jpeg_read_header(&info, TRUE);
  // Refused before decoding: a progressive picture is buffered whole by the
  // decoder, so a small file claiming a huge size would cost gigabytes.
  if (!sizeAcceptable(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  surface = newSurface(w, h);
  if (!surface) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(w) * 3, 1);
  while (info.output_scanline < info.output_height) {
    int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    const unsigned char* row = rows[0];
    auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) out[x] = premultiply(row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* decodeJpeg(const std::string& bytes) {
  return decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()));
}

// ---- GIF (giflib) ----

struct GifCursor {
  const std::string* bytes;
  size_t pos = 0;
};

int gifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* c = static_cast<GifCursor*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(len), c->bytes->size() - c->pos);
  std::memcpy(buf, c->bytes->data() + c->pos, n);
  c->pos += n;
  return static_cast<int>(n);
}

struct GifResult {
  std::vector<cairo_surface_t*> frames;
  std::vector<double> durations;
};

// What a GIF declares, read from its blocks before the decoder allocates
// anything: the screen and, per frame, the size of its raster.
struct GifLayout {
  long long screen = 0;   // width × height of the screen
  int frames = 0;
  long long rasters = 0;  // sum of the frames' width × height
};

std::optional<GifLayout> gifLayout(const std::string& b) {
  auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  auto le16 = [&](size_t i) { return u8(i) | (u8(i + 1) << 8); };
  if (b.size() < 13) return std::nullopt;
  GifLayout layout;
  layout.screen = static_cast<long long>(le16(6)) * le16(8);
  size_t pos = 13;
  if (u8(10) & 0x80) pos += 3u << ((u8(10) & 7) + 1);
  // Skips a run of data sub-blocks; false when the data ends inside it.
  auto skipSubBlocks = [&]() {
    while (pos < b.size()) {
      unsigned length = u8(pos++);
      if (length == 0) return true;
      pos += length;
    }
    return false;
  };
  while (pos < b.size()) {
    unsigned kind = u8(pos++);
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {       // extension: label, then sub-blocks
      if (++pos > b.size() || !skipSubBlocks()) break;
    } else if (kind == 0x2C) {  // image descriptor
      if (pos + 9 > b.size()) break;
      layout.rasters += static_cast<long long>(le16(pos + 4)) * le16(pos + 6);
      ++layout.frames;
      unsigned flags = u8(pos + 8);
      pos += 9;
      if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
      if (++pos > b.size() || !skipSubBlocks()) break;  // LZW code size, then the data
    } else {
      break;  // damage: the decoder stops here too
    }
  }
  return layout;
}

// Composes one decoded row of a frame onto the canvas.
void composeGifRow(std::vector<uint32_t>& canvas, int W, int H, int cy, int fx, const std::vector<GifPixelType>& row,
                   const ColorMapObject* map, int transparent) {
  if (cy < 0 || cy >= H || !map) return;
  for (size_t x = 0; x < row.size(); ++x) {
    long long cx = static_cast<long long>(fx) + static_cast<long long>(x);
    if (cx < 0 || cx >= W) continue;
    int idx = row[x];
    if (idx == transparent || idx >= map->ColorCount) continue;
    const GifColorType& c = map->Colors[idx];
    canvas[static_cast<size_t>(cy) * W + static_cast<size_t>(cx)] = premultiply(c.Red, c.Green, c.Blue, 255);
  }
}

bool decodeGif(const std::string& bytes, GifResult& out) {
  // We compose on a canvas (and, for frames that restore the previous
  // picture, a copy of it) and keep every frame as a picture of the whole
  // screen: all of it counts, and is checked before anything is allocated.
  // The frames are read record by record and row by row rather than with
  // the library's whole-file read, which allocates each frame's raster at
  // the size its descriptor claims, however little data follows it.
  auto layout = gifLayout(bytes);
  if (!layout || layout->screen * 3 > kMaxPixels || layout->rasters > kMaxPixels) return false;
  GifCursor cursor{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, gifRead, &error);
  if (!gif) return false;
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  if (!sizeAcceptable(gif->SWidth, gif->SHeight)) return false;
  const int W = gif->SWidth, H = gif->SHeight;
  // Made at the first frame: a file that breaks off before one costs no
  // canvas.
  std::vector<uint32_t> canvas;
  GraphicsControlBlock gcb;
  auto resetControl = [&] {
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  };
  resetControl();
  bool damaged = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      damaged = true;
      break;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        damaged = true;
        break;
      }
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &gcb);
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
          damaged = true;
          break;
        }
      }
      if (damaged) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) {
      damaged = true;
      break;
    }
    const GifImageDesc& desc = gif->Image;
    const int fx = desc.Left, fy = desc.Top, fw = desc.Width, fh = desc.Height;
    // A frame's own size is what the decoder will read rows of; one that
    // could not be a picture is damage, whatever the pre-scan counted.
    if (!sizeAcceptable(fw, fh)) {
      damaged = true;
      break;
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (canvas.empty()) canvas.assign(static_cast<size_t>(W) * H, 0);
    std::vector<uint32_t> before;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    std::vector<GifPixelType> row(static_cast<size_t>(fw));
    // Interlaced frames come in four passes; each row still lands once.
    static constexpr int kOffsets[] = {0, 4, 2, 1};
    static constexpr int kJumps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes && !damaged; ++pass) {
      const int first = desc.Interlace ? kOffsets[pass] : 0;
      const int step = desc.Interlace ? kJumps[pass] : 1;
      for (int y = first; y < fh; y += step) {
        if (DGifGetLine(gif, row.data(), fw) != GIF_OK) {
          damaged = true;
          break;
        }
        composeGifRow(canvas, W, H, fy + y, fx, row, map, gcb.TransparentColor);
      }
    }
    if (damaged) break;
    // Every frame is a picture of the whole screen: a small file with many
    // tiny frames on a large screen must not add up to gigabytes. The frames
    // within the budget (with the canvas and its copy) still show.
    if (static_cast<long long>(out.frames.size() + 3) * W * H > kMaxPixels) break;
    cairo_surface_t* s = newSurface(W, H);
    if (!s) break;
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < H; ++y) std::memcpy(data + y * stride, &canvas[static_cast<size_t>(y) * W], W * 4);
    cairo_surface_mark_dirty(s);
    out.frames.push_back(s);
    // Browsers show delays under 20 ms as 100 ms; do the same.
    double delay = gcb.DelayTime / 100.0;
    out.durations.push_back(delay < 0.02 ? 0.1 : delay);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(fy, 0); y < std::min(fy + fh, H); ++y)
        for (int x = std::max(fx, 0); x < std::min(fx + fw, W); ++x) canvas[static_cast<size_t>(y) * W + x] = 0;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(before);
    }
    // A control block applies to the one frame that follows it.
    resetControl();
  }
  // The whole-file read refused a file whose records broke off; keep that:
  // a damaged file shows nothing rather than the frames before the damage.
  if (damaged) {
    for (auto* s : out.frames) cairo_surface_destroy(s);
    out.frames.clear();
    out.durations.clear();
    return false;
  }
  if (out.frames.empty()) return false;
  return true;
}

bool startsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

std::mutex gNamedMutex;
std::map<std::string, Image::Ptr>& namedCache() {
  static std::map<std::string, Image::Ptr> cache;
  return cache;
}

struct ResetNamed {
  ResetNamed() {
    registerResetHook([] {
      std::lock_guard lock(gNamedMutex);
      namedCache().clear();
    });
  }
} gResetNamed;

}  // namespace

struct ImageAccess {
  static Image::Ptr make(cairo_surface_t* s, double scale) { return Image::Ptr(new Image(s, scale)); }
  static void setCaps(Image& img, const EdgeInsets& caps) {
    img.caps_ = caps;
    img.resizable_ = true;
  }
  static void setFrames(Image& img, std::vector<Image::Ptr> frames, std::vector<double> durations) {
    img.frames_ = std::move(frames);
    img.frameDurations_ = std::move(durations);
  }
};

Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

Image::Ptr Image::fromData(const std::string& bytes, double scale) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
    cairo_surface_t* s = decodePng(bytes);
    return s ? ImageAccess::make(s, scale) : nullptr;
  }
  if (startsWith(bytes, "\xff\xd8", 2)) {
    // Camera pictures are stored sideways with an orientation tag; show
    // them upright.
    cairo_surface_t* s = applyOrientation(decodeJpeg(bytes), jpegOrientation(bytes));
    return s ? ImageAccess::make(s, scale) : nullptr;
  }
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
    GifResult gif;
    if (!decodeGif(bytes, gif)) return nullptr;
    // The image itself shows the first frame.
    auto img = ImageAccess::make(cairo_surface_reference(gif.frames[0]), scale);
    if (gif.frames.size() > 1) {
      std::vector<Ptr> frames;
      for (auto* f : gif.frames) frames.push_back(ImageAccess::make(f, scale));
      ImageAccess::setFrames(*img, std::move(frames), std::move(gif.durations));
    } else {
      cairo_surface_destroy(gif.frames[0]);
    }
    return img;
  }
  return nullptr;
}

Image::Ptr Image::fromFile(const std::string& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return nullptr;
  std::string name = fs::lastComponent(path);
  double scale = 1.0;
  auto at = name.rfind("@2x");
  if (at != std::string::npos) scale = 2.0;
  else if (name.rfind("@3x") != std::string::npos) scale = 3.0;
  return fromData(*bytes, scale);
}

Image::Ptr Image::named(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos || name.find('/') == 0) return nullptr;
  std::string base = name, ext = fs::extension(name);
  if (ext.empty()) ext = "png";
  else base = name.substr(0, name.size() - ext.size() - 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0) base.resize(base.size() - 3);
  const std::string key = base + "." + ext;
  {
    std::lock_guard lock(gNamedMutex);
    auto it = namedCache().find(key);
    if (it != namedCache().end()) return it->second;
  }
  std::string dir = fs::resourcePath("images");
  Ptr img;
  for (const std::string& candidate : {base + "@2x." + ext, base + "." + ext}) {
    std::string path = fs::join(dir, candidate);
    if (fs::exists(path)) {
      img = fromFile(path);
      if (img) break;
    }
  }
  if (img) {
    std::lock_guard lock(gNamedMutex);
    namedCache()[key] = img;
  }
  return img;
}

Image::Ptr Image::withColor(const Color& color, Size size) {
  int w = std::max(1, static_cast<int>(std::ceil(size.width))), h = std::max(1, static_cast<int>(std::ceil(size.height)));
  cairo_surface_t* s = newSurface(w, h);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return ImageAccess::make(s, 1.0);
}

Image::Ptr Image::fromSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  cairo_surface_t* argb = toArgb(cairo_surface_reference(surface));
  return argb ? ImageAccess::make(argb, scale) : nullptr;
}

Image::Ptr Image::fromRGBA(const std::vector<unsigned char>& rgba, int width, int height, double scale) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return nullptr;
  cairo_surface_t* s = newSurface(width, height);
  if (!s) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[x] = premultiply(p[0], p[1], p[2], p[3]);
    }
  }
  cairo_surface_mark_dirty(s);
  return ImageAccess::make(s, scale);
}

Image::Ptr Image::animated(std::vector<Ptr> frames, double duration) {
  if (frames.empty()) return nullptr;
  auto img = ImageAccess::make(cairo_surface_reference(frames[0]->surface_), frames[0]->scale_);
  std::vector<double> each(frames.size(), duration / frames.size());
  ImageAccess::setFrames(*img, std::move(frames), std::move(each));
  return img;
}

Size Image::size() const { return Size(pixelWidth() / scale_, pixelHeight() / scale_); }
int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

double Image::duration() const {
  double d = 0;
  for (double f : frameDurations_) d += f;
  return d;
}

std::string Image::pngData() const {
  std::string out;
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png_stream(surface_, writeBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

bool Image::writePng(const std::string& path) const {
  std::string bytes = pngData();
  return !bytes.empty() && fs::writeFileAtomic(path, bytes);
}

std::string Image::jpegData(double quality) const {
  cairo_surface_flush(surface_);
  int w = pixelWidth(), h = pixelHeight();
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  // From libjpeg's pool: an error jump must find no destructor to skip.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(w) * 3, 1);
  unsigned char* row = rows[0];
  while (info.next_scanline < info.image_height) {
    auto* in = reinterpret_cast<const uint32_t*>(data + info.next_scanline * stride);
    for (int x = 0; x < w; ++x) {
      // JPEG has no alpha: composite over white, as a photo library would.
      uint32_t v = in[x];
      unsigned a = v >> 24;
      row[x * 3] = static_cast<unsigned char>(((v >> 16) & 0xff) + (255 - a));
      row[x * 3 + 1] = static_cast<unsigned char>(((v >> 8) & 0xff) + (255 - a));
      row[x * 3 + 2] = static_cast<unsigned char>((v & 0xff) + (255 - a));
    }
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

Image::Ptr Image::stretchable(int leftCap, int topCap) const {
  Size s = size();
  EdgeInsets caps;
  if (leftCap > 0) {
    caps.left = leftCap;
    caps.right = std::max(0.0, s.width - leftCap - 1);
  }
  if (topCap > 0) {
    caps.top = topCap;
    caps.bottom = std::max(0.0, s.height - topCap - 1);
  }
  auto img = ImageAccess::make(cairo_surface_reference(surface_), scale_);
  ImageAccess::setCaps(*img, caps);
  return img;
}

Image::Ptr Image::resizable(const EdgeInsets& capInsets) const {
  auto img = ImageAccess::make(cairo_surface_reference(surface_), scale_);
  ImageAccess::setCaps(*img, capInsets);
  return img;
}

Image::Ptr Image::scaledTo(Size size) const {
  auto ctx = Context::bitmap(size, scale_);
  draw(*ctx, Rect(0, 0, size.width, size.height));
  return ctx->makeImage();
}

Image::Ptr Image::cropped(const Rect& pixelRect) const {
  Rect r = pixelRect.standardized().integral().intersection(Rect(0, 0, pixelWidth(), pixelHeight()));
  if (r.isEmpty()) return nullptr;
  cairo_surface_t* s = newSurface(static_cast<int>(r.width()), static_cast<int>(r.height()));
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, surface_, -r.minX(), -r.minY());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return ImageAccess::make(s, scale_);
}

namespace {
// Draws the part `src` (points of the image) of `surface` into `dst`.
void drawPiece(cairo_t* cr, cairo_surface_t* surface, double scale, const Rect& src, const Rect& dst, double alpha) {
  if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.minX(), dst.minY(), dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.minX(), dst.minY());
  cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
  cairo_translate(cr, -src.minX(), -src.minY());
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, surface, 0, 0);
  // Stretched edges must not blend with transparent pixels outside.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}
}  // namespace

void Image::draw(Context& context, const Rect& rect, double alpha) const {
  cairo_t* cr = context.cairo();
  if (!cr || rect.isEmpty()) return;
  cairo_surface_flush(surface_);
  Rect dst = rect.standardized();
  Size s = size();
  if (!resizable_ || caps_.isZero()) {
    drawPiece(cr, surface_, scale_, Rect(0, 0, s.width, s.height), dst, alpha);
    return;
  }
  // Nine pieces: corners as they are, edges and middle stretched. Caps wider
  // than the destination shrink in proportion.
  double l = caps_.left, r = caps_.right, t = caps_.top, b = caps_.bottom;
  double fx = (l + r) > dst.width() ? dst.width() / (l + r) : 1.0;
  double fy = (t + b) > dst.height() ? dst.height() / (t + b) : 1.0;
  double xs[4] = {0, l, s.width - r, s.width};
  double ys[4] = {0, t, s.height - b, s.height};
  double xd[4] = {dst.minX(), dst.minX() + l * fx, dst.maxX() - r * fx, dst.maxX()};
  double yd[4] = {dst.minY(), dst.minY() + t * fy, dst.maxY() - b * fy, dst.maxY()};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      drawPiece(cr, surface_, scale_, Rect(xs[j], ys[i], xs[j + 1] - xs[j], ys[i + 1] - ys[i]),
                Rect(xd[j], yd[i], xd[j + 1] - xd[j], yd[i + 1] - yd[i]), alpha);
    }
  }
}

RGBA8 Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  unsigned a = v >> 24;
  if (a == 0) return {};
  auto un = [a](unsigned c) { return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a)); };
  return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), static_cast<unsigned char>(a)};
}

}  // namespace platform
