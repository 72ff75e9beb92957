// Decoding pictures within bounds: PNG through libpng, JPEG through libjpeg
// (with its DCT scaling), GIF through giflib. A decode reads the size a
// picture declares before it allocates anything, plans the smallest size
// that still covers the size the picture is shown at, and holds at its
// peak only what that plan needs: rows stream into a box filter instead of
// standing whole in memory. A plan over the budget is refused with its
// reason.
#include <cairo.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <jerror.h>

#include "platform/base/RunLoop.h"
#include "platform/graphics/ImageSupport.h"

namespace platform {

using image_detail::newSurface;
using image_detail::premultiply;
using image_detail::sizeAcceptable;
using image_detail::SurfacePtr;

namespace {

std::atomic<long long> gDecodesOnMainThread{0};

// "12,345,678": budgets are large numbers a person reads.
std::string grouped(long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Error damaged(const std::string& what) { return Error(Error::Code::BadReply, what); }

Error declaredTooLarge(long long w, long long h) {
  return Error(Error::Code::RefusedInput,
               "The picture declares " + std::to_string(w) + " × " + std::to_string(h) +
                   " pixels; at most 32767 a side and " + grouped(kMaxPicturePixels) +
                   " in all are read.");
}

// ---- The plan: the size to decode to ----

struct Plan {
  int width = 0, height = 0;
  bool reduced = false;
};

// The smallest size of a `w` × `h` picture (aspect kept) that covers `fit`,
// never larger than the picture itself.
Plan planFor(int w, int h, Size fit) {
  if (fit.width <= 0 || fit.height <= 0) return {w, h, false};
  const double f = std::max(fit.width / w, fit.height / h);
  if (f >= 1) return {w, h, false};
  Plan p;
  p.width = std::clamp(static_cast<int>(std::ceil(w * f - 1e-9)), 1, w);
  p.height = std::clamp(static_cast<int>(std::ceil(h * f - 1e-9)), 1, h);
  p.reduced = p.width < w || p.height < h;
  return p;
}

// What one decode asks for and may take.
struct Request {
  Size fit;  // in the stored orientation
  long long budget = kDecodePixelBudget;
  PixelBudget* shared = nullptr;
  DecodeReport* report = nullptr;
};

using Share = std::shared_ptr<PixelBudget::Share>;

// Checks a decode's peak against its own budget, then takes it from the
// shared one; the share is held while the decode runs.
Result<Share> admit(long long peak, const Request& rq) {
  if (peak > rq.budget)
    return Error(Error::Code::RefusedInput, "Decoding the picture would hold " + grouped(peak) +
                                                " pixels; a picture may hold at most " +
                                                grouped(rq.budget) + ".");
  if (!rq.shared) return Share();
  if (Share share = rq.shared->take(peak)) return share;
  if (rq.report) rq.report->retryLater = true;
  return Error(Error::Code::RefusedInput,
               "Pictures in memory hold " + grouped(rq.shared->inUse()) + " of the " +
                   grouped(rq.shared->limit()) + " pixels they may take; this one needs " +
                   grouped(peak) + " more.");
}

// ---- Rows into a smaller surface ----

// Averages rows of premultiplied ARGB pixels, given top to bottom, into a
// surface no larger than the rows (a box filter: each pixel the mean of the
// source pixels it covers). Holds one output row of sums; rows of the same
// size are copied as they are.
class RowReducer {
 public:
  RowReducer(int sourceWidth, int sourceHeight, cairo_surface_t* out)
      : sw_(sourceWidth), sh_(sourceHeight), ow_(cairo_image_surface_get_width(out)),
        oh_(cairo_image_surface_get_height(out)), data_(cairo_image_surface_get_data(out)),
        stride_(cairo_image_surface_get_stride(out)), out_(out) {
    copies_ = ow_ == sw_ && oh_ == sh_;
    if (copies_) return;
    column_.resize(static_cast<size_t>(sw_));
    columnCount_.assign(static_cast<size_t>(ow_), 0);
    for (int x = 0; x < sw_; ++x) {
      column_[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(x) * ow_ / sw_);
      ++columnCount_[static_cast<size_t>(column_[static_cast<size_t>(x)])];
    }
    sums_.assign(static_cast<size_t>(ow_) * 4, 0);
  }

  void add(const uint32_t* row) {
    if (y_ >= sh_) return;
    if (copies_) {
      std::memcpy(data_ + static_cast<size_t>(y_++) * stride_, row, static_cast<size_t>(sw_) * 4);
      return;
    }
    const int target = static_cast<int>(static_cast<long long>(y_) * oh_ / sh_);
    if (target != outRow_) flush();
    outRow_ = target;
    for (int x = 0; x < sw_; ++x) {
      const uint32_t v = row[x];
      uint64_t* sum = &sums_[static_cast<size_t>(column_[static_cast<size_t>(x)]) * 4];
      sum[0] += v >> 24;
      sum[1] += (v >> 16) & 0xff;
      sum[2] += (v >> 8) & 0xff;
      sum[3] += v & 0xff;
    }
    ++rows_;
    ++y_;
  }

  void finish() {
    if (!copies_ && rows_) flush();
    cairo_surface_mark_dirty(out_);
  }

 private:
  void flush() {
    auto* out = reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(outRow_) * stride_);
    for (int x = 0; x < ow_; ++x) {
      const uint64_t count = static_cast<uint64_t>(columnCount_[static_cast<size_t>(x)]) * rows_;
      uint64_t* sum = &sums_[static_cast<size_t>(x) * 4];
      auto mean = [count](uint64_t s) { return static_cast<uint32_t>(count ? (s + count / 2) / count : 0); };
      out[x] = (mean(sum[0]) << 24) | (mean(sum[1]) << 16) | (mean(sum[2]) << 8) | mean(sum[3]);
      std::fill(sum, sum + 4, 0);
    }
    rows_ = 0;
  }

  int sw_, sh_, ow_, oh_;
  unsigned char* data_;
  int stride_;
  cairo_surface_t* out_;
  bool copies_ = false;
  std::vector<int> column_;            // source x → output x
  std::vector<uint32_t> columnCount_;  // source columns per output x
  std::vector<uint64_t> sums_;         // a, r, g, b per output x
  int y_ = 0, outRow_ = 0;
  uint32_t rows_ = 0;
};

// What a decoder gives back: the frames (the first is the picture) and
// what they hold of the shared budget.
struct Decoded {
  std::vector<SurfacePtr> frames;
  std::vector<double> durations;
  int sourceWidth = 0, sourceHeight = 0;  // as stored
  bool reduced = false;
  Share share;
};

// ---- PNG (libpng) ----

struct ReadCursor {
  const std::string* bytes;
  size_t pos = 0;
};

// libpng reports errors by a longjmp as libjpeg does: the decoder keeps
// everything with a destructor in this state, made before the jump point.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadCursor cursor;
  SurfacePtr surface;
  std::unique_ptr<RowReducer> reducer;
  Share share;
  unsigned char* whole = nullptr;  // an interlaced picture, whole
  png_bytep* rows = nullptr;
  std::string message = "damaged data";

  ~PngDecode() {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(whole);
    std::free(rows);
  }

  static void fail(png_structp png, png_const_charp text) {
    auto* self = static_cast<PngDecode*>(png_get_error_ptr(png));
    if (self && text) self->message = text;
    png_longjmp(png, 1);
  }
  static void warn(png_structp, png_const_charp) {}
  static void read(png_structp png, png_bytep data, size_t length) {
    auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (c->pos + length > c->bytes->size()) png_error(png, "the data ends early");
    std::memcpy(data, c->bytes->data() + c->pos, length);
    c->pos += length;
  }

  Result<Decoded> run(const Request& rq);
  void convertRow(uint32_t* row, int width);
};

// RGBA bytes to premultiplied ARGB in place, rounding as cairo's own PNG
// reader does, so a picture reads back to the very pixels it was written
// from.
void PngDecode::convertRow(uint32_t* row, int width) {
  auto* bytes = reinterpret_cast<unsigned char*>(row);
  for (int x = 0; x < width; ++x) {
    const unsigned char* p = bytes + static_cast<size_t>(x) * 4;
    const unsigned a = p[3];
    auto pm = [a](unsigned c) {
      const unsigned t = a * c + 0x80;
      return ((t >> 8) + t) >> 8;
    };
    row[x] = a == 255 ? (0xffu << 24) | (p[0] << 16) | (p[1] << 8) | p[2]
                      : (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
  }
}

// The size and interlacing a PNG's header declares, read before libpng
// reads anything else.
struct PngHeader {
  long long width = 0, height = 0;
  bool interlaced = false;
};

std::optional<PngHeader> pngHeader(const std::string& b) {
  if (b.size() < 33 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  return PngHeader{be32(16), be32(20), b[28] != 0};
}

// The peak of a PNG decode: the picture at the planned size and a row, and
// an interlaced picture whole (it comes in passes over all of it).
long long pngPeak(const Plan& plan, long long sw, long long sh, bool interlaced) {
  return static_cast<long long>(plan.width) * plan.height + sw + (interlaced ? sw * sh : 0);
}

Result<Decoded> PngDecode::run(const Request& rq) {
  // Checked before anything is allocated: libpng reads up to the picture's
  // data before it tells what it found.
  const auto header = pngHeader(*cursor.bytes);
  if (!header) return damaged("The PNG picture is damaged: it has no header.");
  if (!sizeAcceptable(header->width, header->height)) return declaredTooLarge(header->width, header->height);
  {
    const Plan plan = planFor(static_cast<int>(header->width), static_cast<int>(header->height), rq.fit);
    auto admitted = admit(pngPeak(plan, header->width, header->height, header->interlaced), rq);
    if (!admitted) return admitted.error();
    share = std::move(*admitted);
  }
  png_set_read_fn(png, &cursor, read);
  png_set_user_limits(png, 32767, 32767);
  png_read_info(png, info);
  const int sw = static_cast<int>(png_get_image_width(png, info));
  const int sh = static_cast<int>(png_get_image_height(png, info));
  if (sw != header->width || sh != header->height) return damaged("The PNG picture is damaged: its header changed.");
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  // Every kind of PNG becomes 8-bit RGBA rows.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(sw) * 4) return damaged("The PNG picture has rows of an unknown kind.");

  const Plan plan = planFor(sw, sh, rq.fit);
  // An interlaced picture stands whole in memory before it is reduced.
  const bool interlaced = passes > 1;
  if (interlaced != header->interlaced) return damaged("The PNG picture is damaged: its header changed.");
  surface.reset(newSurface(plan.width, plan.height));
  if (!surface) return Error(Error::Code::RefusedInput, "No memory for a picture of this size.");
  reducer = std::make_unique<RowReducer>(sw, sh, surface.get());
  if (interlaced) {
    whole = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(sw) * sh * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(sh)));
    if (!whole || !rows) return Error(Error::Code::RefusedInput, "No memory for a picture of this size.");
    for (int y = 0; y < sh; ++y) rows[y] = whole + static_cast<size_t>(y) * sw * 4;
    png_read_image(png, rows);
    for (int y = 0; y < sh; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(rows[y]);
      convertRow(row, sw);
      reducer->add(row);
    }
  } else {
    whole = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(sw) * 4));
    if (!whole) return Error(Error::Code::RefusedInput, "No memory for a picture of this size.");
    auto* row = reinterpret_cast<uint32_t*>(whole);
    for (int y = 0; y < sh; ++y) {
      png_read_row(png, whole, nullptr);
      convertRow(row, sw);
      reducer->add(row);
    }
  }
  reducer->finish();
  Decoded out;
  out.frames.push_back(std::move(surface));
  out.sourceWidth = sw;
  out.sourceHeight = sh;
  out.reduced = plan.reduced;
  out.share = std::move(share);
  return out;
}

Result<Decoded> decodePng(const std::string& bytes, const Request& rq) {
  auto state = std::make_unique<PngDecode>();
  PngDecode* s = state.get();
  s->cursor.bytes = &bytes;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, PngDecode::fail, PngDecode::warn);
  if (!s->png) return Error(Error::Code::RefusedInput, "No memory to read a PNG picture.");
  s->info = png_create_info_struct(s->png);
  if (!s->info) return Error(Error::Code::RefusedInput, "No memory to read a PNG picture.");
  if (setjmp(png_jmpbuf(s->png))) return damaged("The PNG picture is damaged: " + s->message + ".");
  return s->run(rq);
}

// ---- JPEG (libjpeg) ----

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
SurfacePtr applyOrientation(SurfacePtr s, int orientation) {
  if (!s || orientation <= 1 || orientation > 8) return s;
  int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
  bool swap = orientation >= 5;
  SurfacePtr out(newSurface(swap ? h : w, swap ? w : h));
  if (!out) return s;
  cairo_t* cr = cairo_create(out.get());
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
  cairo_set_source_surface(cr, s.get(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

// The decoder works on plain pointers in this state and takes its row
// buffers from libjpeg's own pool (freed by jpeg_destroy_decompress), so the
// error jump skips no destructor.
struct JpegDecode {
  jpeg_decompress_struct info;
  image_detail::JpegError err;
  bool created = false;
  SurfacePtr surface;
  std::unique_ptr<RowReducer> reducer;
  Share share;

  ~JpegDecode() {
    if (created) jpeg_destroy_decompress(&info);
  }

  Result<Decoded> run(const std::string& bytes, const Request& rq);
  Error failure();
  // The rows' data ended (the file, or a marker where data should be)
  // before the rows did. libjpeg would carry on with filler rows as if the
  // rest were there: a few bytes declaring 7000 × 7000 pixels then cost a
  // full decode of nothing. A picture cut short is a damaged one, refused
  // as soon as its data runs out.
  bool cutShort() const { return err.dataRanOut; }
  static constexpr const char* kJpegCutShort = "The JPEG picture is damaged: its data ends before its last row.";
};

// Why libjpeg gave up: over its memory allowance, or damage.
Error JpegDecode::failure() {
  const int code = err.mgr.msg_code;
  if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
    return Error(Error::Code::RefusedInput,
                 "Decoding the JPEG picture would take more memory than a picture may hold.");
  char text[JMSG_LENGTH_MAX] = {};
  (*err.mgr.format_message)(reinterpret_cast<j_common_ptr>(&info), text);
  return damaged(std::string("The JPEG picture is damaged: ") + text + ".");
}

// Bytes of the whole-picture buffer libjpeg keeps of a picture that comes
// in several scans (progressive ones): every coefficient of every block.
long long jpegCoefficientBytes(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) return 0;
  long long bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    bytes += static_cast<long long>(comp.width_in_blocks + comp.h_samp_factor) *
             (comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

Result<Decoded> JpegDecode::run(const std::string& bytes, const Request& rq) {
  jpeg_create_decompress(&info);
  created = true;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const int sw = static_cast<int>(info.image_width), sh = static_cast<int>(info.image_height);
  if (!sizeAcceptable(sw, sh)) return declaredTooLarge(sw, sh);
  const Plan plan = planFor(sw, sh, rq.fit);
  // libjpeg scales by eighths while it decodes: the smallest eighth that
  // still covers the plan.
  const double factor = std::max(static_cast<double>(plan.width) / sw, static_cast<double>(plan.height) / sh);
  info.scale_num = static_cast<unsigned>(std::clamp(static_cast<int>(std::ceil(factor * 8 - 1e-9)), 1, 8));
  info.scale_denom = 8;
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const int ow = static_cast<int>(info.output_width), oh = static_cast<int>(info.output_height);
  const int width = std::min(plan.width, ow), height = std::min(plan.height, oh);
  const long long coefficients = jpegCoefficientBytes(info) / 4;
  const long long output = static_cast<long long>(width) * height;
  {
    auto admitted = admit(output + coefficients + ow * 2LL, rq);
    if (!admitted) return admitted.error();
    share = std::move(*admitted);
  }
  // libjpeg's own allowance for its buffers: what the budget leaves after
  // the picture. Beyond it the decoder stops instead of allocating.
  info.mem->max_memory_to_use = std::max(0LL, rq.budget - output) * 4;
  jpeg_start_decompress(&info);
  if (cutShort()) return damaged(kJpegCutShort);
  surface.reset(newSurface(width, height));
  if (!surface) {
    jpeg_abort_decompress(&info);
    return Error(Error::Code::RefusedInput, "No memory for a picture of this size.");
  }
  reducer = std::make_unique<RowReducer>(ow, oh, surface.get());
  auto j = reinterpret_cast<j_common_ptr>(&info);
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(j, JPOOL_IMAGE, static_cast<JDIMENSION>(ow) * 3, 1);
  auto* argb = static_cast<uint32_t*>((*info.mem->alloc_large)(j, JPOOL_IMAGE, static_cast<size_t>(ow) * 4));
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, rows, 1);
    if (cutShort()) return damaged(kJpegCutShort);
    const unsigned char* row = rows[0];
    for (int x = 0; x < ow; ++x) argb[x] = premultiply(row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255);
    reducer->add(argb);
  }
  reducer->finish();
  jpeg_finish_decompress(&info);
  Decoded out;
  out.frames.push_back(std::move(surface));
  out.sourceWidth = sw;
  out.sourceHeight = sh;
  out.reduced = width < sw || height < sh;
  out.share = std::move(share);
  return out;
}

Result<Decoded> decodeJpeg(const std::string& bytes, const Request& rq) {
  auto state = std::make_unique<JpegDecode>();
  JpegDecode* s = state.get();
  s->info.err = jpeg_std_error(&s->err.mgr);
  s->err.mgr.error_exit = image_detail::jpegFail;
  s->err.mgr.emit_message = image_detail::jpegWarning;
  if (setjmp(s->err.jump)) return s->failure();
  return s->run(bytes, rq);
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

// The canvas as a frame of the planned size.
SurfacePtr gifFrame(const std::vector<uint32_t>& canvas, int W, int H, const Plan& plan) {
  SurfacePtr s(newSurface(plan.width, plan.height));
  if (!s) return s;
  RowReducer reducer(W, H, s.get());
  for (int y = 0; y < H; ++y) reducer.add(&canvas[static_cast<size_t>(y) * W]);
  reducer.finish();
  return s;
}

struct GifControl {
  GraphicsControlBlock gcb;
  GifControl() { reset(); }
  // A control block applies to the one frame that follows it.
  void reset() {
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  }
};

// Reads an extension record; a graphics control block is kept.
bool readGifExtension(GifFileType* gif, GifControl& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
    DGifExtensionToGCB(block[0], block + 1, &control.gcb);
  while (block)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// Reads the rows of the current frame onto the canvas; false on damage.
bool readGifRaster(GifFileType* gif, std::vector<uint32_t>& canvas, int W, int H, int transparent) {
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  std::vector<GifPixelType> row(static_cast<size_t>(desc.Width));
  // Interlaced frames come in four passes; each row still lands once.
  static constexpr int kOffsets[] = {0, 4, 2, 1};
  static constexpr int kJumps[] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int first = desc.Interlace ? kOffsets[pass] : 0;
    const int step = desc.Interlace ? kJumps[pass] : 1;
    for (int y = first; y < desc.Height; y += step) {
      if (DGifGetLine(gif, row.data(), desc.Width) != GIF_OK) return false;
      composeGifRow(canvas, W, H, desc.Top + y, desc.Left, row, map, transparent);
    }
  }
  return true;
}

Result<Decoded> decodeGif(const std::string& bytes, const Request& rq) {
  // We compose on a canvas (and, for frames that restore the previous
  // picture, a copy of it) and keep every frame as a picture of the whole
  // screen at the planned size: all of it counts, and is checked before
  // anything is allocated. The frames are read record by record and row by
  // row rather than with the library's whole-file read, which allocates
  // each frame's raster at the size its descriptor claims, however little
  // data follows it.
  auto layout = gifLayout(bytes);
  if (!layout) return damaged("The GIF picture is damaged: it ends inside its header.");
  if (layout->rasters > kMaxPicturePixels)
    return Error(Error::Code::RefusedInput, "The GIF picture's frames declare " + grouped(layout->rasters) +
                                                " pixels; at most " + grouped(kMaxPicturePixels) + " are read.");
  GifCursor cursor{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, gifRead, &error);
  if (!gif) return damaged("The GIF picture is damaged: its header cannot be read.");
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  const int W = gif->SWidth, H = gif->SHeight;
  if (!sizeAcceptable(W, H)) return declaredTooLarge(W, H);
  const Plan plan = planFor(W, H, rq.fit);
  const long long screen = static_cast<long long>(W) * H, frame = static_cast<long long>(plan.width) * plan.height;
  // The canvas, its copy and the frames: a small file with many tiny frames
  // on a large screen must not add up to gigabytes, so only the frames
  // within the budget are kept (the first one always, when it fits).
  const long long room = std::max(1LL, (rq.budget - 2 * screen) / frame);
  const long long kept = std::clamp<long long>(layout->frames, 1, room);
  Decoded out;
  {
    auto admitted = admit(2 * screen + kept * frame, rq);
    if (!admitted) return admitted.error();
    out.share = std::move(*admitted);
  }
  out.sourceWidth = W;
  out.sourceHeight = H;
  out.reduced = plan.reduced;
  // Made at the first frame: a file that breaks off before one costs no
  // canvas.
  std::vector<uint32_t> canvas;
  GifControl control;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return damaged("The GIF picture is damaged: a record breaks off.");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!readGifExtension(gif, control)) return damaged("The GIF picture is damaged: an extension breaks off.");
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return damaged("The GIF picture is damaged: a frame's descriptor breaks off.");
    const GifImageDesc& desc = gif->Image;
    // A frame's own size is what the decoder will read rows of; one that
    // could not be a picture is damage, whatever the pre-scan counted.
    if (!sizeAcceptable(desc.Width, desc.Height)) return damaged("The GIF picture is damaged: a frame declares an impossible size.");
    if (canvas.empty()) canvas.assign(static_cast<size_t>(screen), 0);
    std::vector<uint32_t> before;
    if (control.gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    if (!readGifRaster(gif, canvas, W, H, control.gcb.TransparentColor))
      return damaged("The GIF picture is damaged: a frame's data breaks off.");
    if (static_cast<long long>(out.frames.size()) >= kept) break;
    SurfacePtr s = gifFrame(canvas, W, H, plan);
    if (!s) break;
    out.frames.push_back(std::move(s));
    // Browsers show delays under 20 ms as 100 ms; do the same.
    double delay = control.gcb.DelayTime / 100.0;
    out.durations.push_back(delay < 0.02 ? 0.1 : delay);
    if (control.gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(desc.Top, 0); y < std::min(desc.Top + desc.Height, H); ++y)
        for (int x = std::max(desc.Left, 0); x < std::min(desc.Left + desc.Width, W); ++x)
          canvas[static_cast<size_t>(y) * W + x] = 0;
    } else if (control.gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(before);
    }
    control.reset();
  }
  if (out.frames.empty()) return damaged("The GIF picture has no frame.");
  return out;
}

bool startsWith(const std::string& s, const char* prefix, size_t n) {
  return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

}  // namespace

Result<Image::Ptr> Image::decode(const std::string& bytes, const DecodeLimits& limits, DecodeReport* report) {
  if (isMainThread()) gDecodesOnMainThread.fetch_add(1, std::memory_order_relaxed);
  DecodeReport ignored;
  if (!report) report = &ignored;
  *report = DecodeReport();
  Request rq{limits.fit, limits.pixelBudget, limits.shared, report};
  int orientation = 1;
  Result<Decoded> decoded = damaged("The data is no PNG, JPEG or GIF picture.");
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
    decoded = decodePng(bytes, rq);
  } else if (startsWith(bytes, "\xff\xd8", 2)) {
    // Camera pictures are stored sideways with an orientation tag; show
    // them upright (the size to fit turns with them).
    orientation = jpegOrientation(bytes);
    if (orientation >= 5) rq.fit = Size(limits.fit.height, limits.fit.width);
    decoded = decodeJpeg(bytes, rq);
  } else if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
    decoded = decodeGif(bytes, rq);
  }
  if (!decoded) return decoded.error();
  Decoded& d = *decoded;
  const bool turned = orientation >= 5;
  report->sourceWidth = turned ? d.sourceHeight : d.sourceWidth;
  report->sourceHeight = turned ? d.sourceWidth : d.sourceHeight;
  report->reduced = d.reduced;
  if (orientation > 1) d.frames[0] = applyOrientation(std::move(d.frames[0]), orientation);

  // A reduced picture keeps its size in points.
  const int pw = cairo_image_surface_get_width(d.frames[0].get());
  const double scale = limits.scale * (d.reduced ? static_cast<double>(pw) / report->sourceWidth : 1.0);
  long long pixels = 0;
  for (const auto& f : d.frames)
    pixels += static_cast<long long>(cairo_image_surface_get_width(f.get())) * cairo_image_surface_get_height(f.get());
  if (d.share) d.share->shrinkTo(pixels);

  // The image itself shows the first frame.
  auto image = Ptr(new Image(cairo_surface_reference(d.frames[0].get()), scale));
  image->budgetShare_ = d.share;
  if (d.frames.size() > 1) {
    for (auto& f : d.frames) {
      auto frame = Ptr(new Image(f.release(), scale));
      frame->budgetShare_ = d.share;
      image->frames_.push_back(std::move(frame));
    }
    image->frameDurations_ = std::move(d.durations);
  }
  return image;
}

Image::Ptr Image::fromData(const std::string& bytes, double scale) {
  DecodeLimits limits;
  limits.pixelBudget = kMaxPicturePixels;
  limits.scale = scale;
  auto decoded = decode(bytes, limits);
  return decoded ? *decoded : nullptr;
}

long long Image::decodesOnMainThread() { return gDecodesOnMainThread.load(); }

}  // namespace platform
