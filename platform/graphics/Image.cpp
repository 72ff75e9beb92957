/*
 * Builds pictures from files, colours, raw pixels and cairo surfaces, then draws, crops, scales
 * and encodes them. A picture owns one reference to a cairo surface plus a scale (pixels per
 * point); variants that differ just in their caps share the surface instead of copying pixels.
 * Lookups by name go through a cache and a table of decodes under way, both guarded by one mutex,
 * so threads asking for the same name together share one decode. Drawing stretches the picture
 * whole or, when it has caps, as nine pieces.
 */
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"

#include <cairo.h>
#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageSupport.h"

namespace platform {

namespace image_detail {

// Sides below 1 are raised to 1. The caller owns the result and must handle null, which stands for
// a refused size as well as a cairo failure: cairo reports failure through an error surface, not a
// null pointer, and that surface has to be released too.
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

// libjpeg passes a negative level for corrupt-data warnings and zero or more for trace messages.
// Just the two warnings that mean the data stopped early are recorded; the rest are dropped
// without a word.
void jpegWarning(j_common_ptr info, int level) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  if (level < 0 && (err->mgr.msg_code == JWRN_JPEG_EOF || err->mgr.msg_code == JWRN_HIT_MARKER)) err->dataRanOut = true;
}

// libjpeg requires error_exit not to return, hence the jump. The caller must have armed err->jump
// with setjmp before the first library call that can fail.
void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

}  // namespace image_detail

namespace {

using image_detail::newSurface;
using image_detail::premultiply;

// cairo hands the PNG over in pieces, so this appends to the string behind closure.
cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Consumes the caller's reference to s: it comes back as the result when the format already fits,
// and is released otherwise, also on failure.
cairo_surface_t* toArgb(cairo_surface_t* s) {
  // cairo may make surfaces of other formats (opaque or alpha-only); normalise.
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

// Both maps are never destroyed: a preload still decoding on the pool when
// the process exits (a start that renders its screen and ends) stores its
// picture after the statics' destructors have run.
std::mutex gNamedMutex;
std::map<std::string, Image::Ptr>& namedCache() {
  static auto* const cache = new std::map<std::string, Image::Ptr>;
  return *cache;
}
// Names being decoded now, by the thread that decodes them: a screen built
// while a preload is still at its picture waits for that decode instead of
// decoding the same file a second time beside it.
std::map<std::string, std::shared_future<Image::Ptr>>& namedInFlight() {
  static auto* const decoding = new std::map<std::string, std::shared_future<Image::Ptr>>;
  return *decoding;
}

struct ResetNamed {
  ResetNamed() {
    registerResetHook([] {
      // Just the finished pictures are dropped. Entries for decodes under way stay, because the
      // decoding thread erases its own, and its picture enters the cache even when the reset came
      // in between.
      std::lock_guard lock(gNamedMutex);
      namedCache().clear();
    });
  }
} gResetNamed;

}  // namespace

struct ImageAccess {
  // Takes over the caller's reference, which the destructor of Image releases. A surface that
  // someone else keeps using needs cairo_surface_reference first.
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

// A scale of zero or less becomes 1, since size() divides by it.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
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

namespace {

struct NamedKey {
  std::string base, ext;
  std::string key() const { return base + "." + ext; }
};

// The cache key of a name ("login_down.png", "loginuser", "icon@2x.png" are
// one picture each); nothing for a name that leaves the folder.
std::optional<NamedKey> namedKey(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos || name.find('/') == 0) return std::nullopt;
  NamedKey k{name, fs::extension(name)};
  if (k.ext.empty()) k.ext = "png";
  else k.base = name.substr(0, name.size() - k.ext.size() - 1);
  if (k.base.size() > 3 && k.base.compare(k.base.size() - 3, 3, "@2x") == 0) k.base.resize(k.base.size() - 3);
  return k;
}

}  // namespace

// Neither decodes nor waits: a picture still being decoded gives null, just like an unknown name.
Image::Ptr Image::namedIfDecoded(const std::string& name) {
  const auto k = namedKey(name);
  if (!k) return nullptr;
  std::lock_guard lock(gNamedMutex);
  auto it = namedCache().find(k->key());
  return it == namedCache().end() ? nullptr : it->second;
}

Image::Ptr Image::named(const std::string& name) {
  const auto k = namedKey(name);
  if (!k) return nullptr;
  const std::string& base = k->base;
  const std::string& ext = k->ext;
  const std::string key = k->key();
  std::promise<Ptr> decoded;
  {
    std::unique_lock lock(gNamedMutex);
    auto it = namedCache().find(key);
    if (it != namedCache().end()) return it->second;
    auto running = namedInFlight().find(key);
    if (running != namedInFlight().end()) {
      std::shared_future<Ptr> other = running->second;
      // The decoding thread needs this mutex to settle, so waiting with it held would deadlock.
      // The future is copied first because the table entry may be erased once the lock is gone.
      lock.unlock();
      return other.get();
    }
    // From here this thread owes the key a settle and the promise a result, on failure too.
    namedInFlight().emplace(key, decoded.get_future().share());
  }
  // A failed decode is not cached, so a later call looks at the disk again.
  auto settle = [&](const Ptr& img) {
    std::lock_guard lock(gNamedMutex);
    if (img) namedCache()[key] = img;
    namedInFlight().erase(key);
  };
  Ptr img;
  try {
    std::string dir = fs::resourcePath("images");
    // The "@2x" file wins; the plain one is tried when that is absent or does not decode.
    for (const std::string& candidate : {base + "@2x." + ext, base + "." + ext}) {
      std::string path = fs::join(dir, candidate);
      if (fs::exists(path)) {
        img = fromFile(path);
        if (img) break;
      }
    }
  } catch (...) {
    // Without this the key would stay in flight, and later calls for the name would find a dead
    // future instead of trying again.
    settle(nullptr);
    decoded.set_exception(std::current_exception());
    throw;
  }
  // Settling comes before the result is published, so a thread arriving in between finds the
  // picture in the cache.
  settle(img);
  decoded.set_value(img);
  return img;
}

void preloadNamedImages(std::vector<std::string> names, std::function<void()> done) {
  // Each picture is a job of its own on the pool, so the whole set is in
  // after the longest decode rather than the sum of them: a screen built
  // right after (a login answered at once) finds its pictures decoded, or
  // being decoded, instead of decoding the last ones of the list itself.
  if (names.empty()) {
    // Even with nothing to load, done goes through the main loop and does not run inside this
    // call.
    if (done) dispatchMain(std::move(done));
    return;
  }
  struct Batch {
    std::atomic<size_t> left;
    std::function<void()> done;
  };
  auto batch = std::make_shared<Batch>();
  // Set before the first dispatch, since a job may finish while later ones are still being queued.
  batch->left = names.size();
  batch->done = std::move(done);
  for (std::string& name : names)
    dispatchGlobal([batch, name = std::move(name)] {
      (void)Image::named(name);
      // fetch_sub returns the count before the subtraction: with three names the jobs see 3, 2 and
      // 1, and the one that sees 1 is last. Names without a picture count as well, so done does
      // not tell whether all were found.
      if (batch->left.fetch_sub(1) == 1 && batch->done) dispatchMain(std::move(batch->done));
    });
}

Image::Ptr Image::withColor(const Color& color, Size size) {
  // Rounds up to whole pixels, at least one: 0.5 by 10.2 gives 1 by 11.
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
  // The added reference is the one toArgb consumes; the caller keeps its own. An ARGB32 surface is
  // shared, not copied, so later drawing on it shows in the picture.
  cairo_surface_t* argb = toArgb(cairo_surface_reference(surface));
  return argb ? ImageAccess::make(argb, scale) : nullptr;
}

Image::Ptr Image::fromRGBA(const std::vector<unsigned char>& rgba, int width, int height, double scale) {
  // The cast makes the product size_t, so large dimensions do not overflow int. Surplus bytes are
  // ignored.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return nullptr;
  cairo_surface_t* s = newSurface(width, height);
  if (!s) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, which cairo may make longer than width * 4.
    auto* out = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[x] = premultiply(p[0], p[1], p[2], p[3]);
    }
  }
  // cairo must be told about pixels written behind its back.
  cairo_surface_mark_dirty(s);
  return ImageAccess::make(s, scale);
}

Image::Ptr Image::animated(std::vector<Ptr> frames, double duration) {
  if (frames.empty()) return nullptr;
  // The result shares the surface of the first frame, which must not be null, and so draws as that
  // frame. Time is split evenly: 4 frames over 1 second get 0.25 each.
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
  // Empty bytes mean the encoding failed; the target file is then left alone.
  return !bytes.empty() && fs::writeFileAtomic(path, bytes);
}

std::string Image::jpegData(double quality) const {
  cairo_surface_flush(surface_);
  int w = pixelWidth(), h = pixelHeight();
  jpeg_compress_struct info;
  image_detail::JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = image_detail::jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Returns 0 when armed and non-zero when jpegFail jumps back, which ends in an empty string.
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
  // Maps 0.8 to 80; 0 still gives 1, the lowest quality libjpeg takes.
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
      // Stored channels are already multiplied by alpha, so adding 255 - a is the whole blend over
      // white. Half-covered pure red (a 128, red 128, green 0) gives red 255 and green 127.
      row[x * 3] = static_cast<unsigned char>(((v >> 16) & 0xff) + (255 - a));
      row[x * 3 + 1] = static_cast<unsigned char>(((v >> 8) & 0xff) + (255 - a));
      row[x * 3 + 2] = static_cast<unsigned char>((v & 0xff) + (255 - a));
    }
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg sets buffer and size for good in jpeg_finish_compress, so the copy has to come after
  // it. The buffer belongs to the caller, hence the free.
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

// Leaves one point between the caps to stretch: 21 points wide with leftCap 10 gives a right cap
// of 10. A cap of 0 lets that whole axis stretch. Animation frames are not carried over.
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
  img->budgetShare_ = budgetShare_;  // the same pixels
  ImageAccess::setCaps(*img, caps);
  return img;
}

Image::Ptr Image::resizable(const EdgeInsets& capInsets) const {
  auto img = ImageAccess::make(cairo_surface_reference(surface_), scale_);
  img->budgetShare_ = budgetShare_;  // the same pixels
  ImageAccess::setCaps(*img, capInsets);
  return img;
}

Image::Ptr Image::scaledTo(Size size) const {
  auto ctx = Context::bitmap(size, scale_);
  // Goes through draw, so a picture with caps keeps its corners instead of being stretched evenly.
  draw(*ctx, Rect(0, 0, size.width, size.height));
  return ctx->makeImage();
}

Image::Ptr Image::cropped(const Rect& pixelRect) const {
  // The rectangle is in pixels, not points, and grows outwards to whole ones before it is cut to
  // the picture: x 1.2 with width 3 covers columns 1 to 4.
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
  // The clip is set in destination coordinates, before the transforms, and bounds the paint below,
  // which would otherwise spread the padded edge pixels over the whole target.
  cairo_rectangle(cr, dst.minX(), dst.minY(), dst.width(), dst.height());
  cairo_clip(cr);
  // Maps src onto dst: with src x 10, width 1 and dst x 50, width 80, image point 10 lands on 50
  // and point 11 on 130. The last scale turns surface pixels into points.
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
  // Caps of 10 + 10 in a width of 16 give 0.8, so both corners shrink to 8 and the middle column
  // is empty, which drawPiece skips.
  double fx = (l + r) > dst.width() ? dst.width() / (l + r) : 1.0;
  double fy = (t + b) > dst.height() ? dst.height() / (t + b) : 1.0;
  // Cut lines in the picture and in the destination. Width 21 with caps of 10 drawn from 0 to 100
  // gives 0, 10, 11, 21 and 0, 10, 90, 100: the single middle point fills 80.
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

// Coordinates are pixels, not points; outside the picture the result is a default RGBA8.
RGBA8 Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  unsigned a = v >> 24;
  // Full transparency keeps no colour, and the division below would be by zero.
  if (a == 0) return {};
  // Undoes the alpha multiplication with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  auto un = [a](unsigned c) { return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a)); };
  return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), static_cast<unsigned char>(a)};
}

}  // namespace platform
