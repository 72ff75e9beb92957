#pragma once
// Images: premultiplied ARGB32 pixels (a cairo image surface) with a scale
// (pixels per point). Decoding goes through libpng, libjpeg and giflib,
// encoding through cairo (PNG) and libjpeg.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelBudget.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Context;

// Most pixels a picture may declare (and a decode without limits of its own
// may hold): a damaged or hostile header must not make us allocate
// gigabytes. At most 32767 a side.
inline constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;
// Most pixels one decode of a picture from outside may hold at its peak:
// its rasters and the decoder's own buffers, counted as 4-byte pixels
// (64 MB; a 12-megapixel progressive photo fits).
inline constexpr long long kDecodePixelBudget = 16LL * 1024 * 1024;

// How far a decode of outside bytes may go.
struct DecodeLimits {
  // The size the picture is shown at, in pixels: the decode stops at the
  // smallest size that still covers it (JPEGs through libjpeg's DCT
  // scaling, then every format by averaging), never larger than the
  // picture. Zero: the picture's own size.
  Size fit;
  // Most pixels the decode may hold at its peak.
  long long pixelBudget = kDecodePixelBudget;
  // When given, the decode's peak is taken from this budget while it runs
  // and the picture's pixels while the picture lives.
  PixelBudget* shared = nullptr;
  // Pixels per point of the picture at its own size; a reduced picture
  // keeps its size in points (so layouts do not change) with fewer pixels.
  double scale = 1.0;
};

// What a decode found out besides the picture.
struct DecodeReport {
  int sourceWidth = 0, sourceHeight = 0;  // as the picture shows (upright)
  bool reduced = false;                   // decoded smaller than that
  bool retryLater = false;                // refused only for what `shared` lends others now
};

class Image : public std::enable_shared_from_this<Image> {
 public:
  using Ptr = std::shared_ptr<Image>;

  // Decodes PNG, JPEG or GIF bytes (sniffed from the content) within
  // `limits`. Refused with a reason (RefusedInput) when the picture
  // declares more than kMaxPicturePixels or would hold more than the
  // budget; BadReply when the bytes are no picture or are damaged. JPEGs
  // are turned upright by their EXIF orientation.
  static Result<Ptr> decode(const std::string& bytes, const DecodeLimits& limits,
                            DecodeReport* report = nullptr);
  // Decodes at the picture's own size, within kMaxPicturePixels; null when
  // it cannot (local files and bundled pictures).
  static Ptr fromData(const std::string& bytes, double scale = 1.0);
  // How many decodes ran on the main thread since the process started: a
  // probe for tests that pictures decode in the background.
  static long long decodesOnMainThread();
  // A file; "name@2x.png" files get scale 2.
  static Ptr fromFile(const std::string& path);
  // An image of the bundle's resources/images/ by name: "login_down.png",
  // "loginuser" (".png" assumed). Prefers "name@2x.png" (scale 2) when it
  // exists. Cached per name; null when missing.
  static Ptr named(const std::string& name);
  // The picture named() answers when it is decoded already (cached), else
  // null at once: for a screen that decodes the rest aside.
  static Ptr namedIfDecoded(const std::string& name);
  // A `size`-point image (scale 1) filled with `color`; 1×1 by default.
  static Ptr withColor(const Color& color, Size size = {1, 1});
  // Takes over a cairo ARGB32 image surface (adds a reference).
  static Ptr fromSurface(cairo_surface_t* surface, double scale = 1.0);
  // Wraps straight RGBA bytes (width × height × 4, row by row).
  static Ptr fromRGBA(const std::vector<unsigned char>& rgba, int width, int height, double scale = 1.0);
  // An animated image made of frames shown for `duration` seconds in all.
  static Ptr animated(std::vector<Ptr> frames, double duration);

  ~Image();

  // Size in points (pixels / scale).
  Size size() const;
  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const { return scale_; }

  // GIF frames (with their own durations in seconds); empty for a still image.
  const std::vector<Ptr>& frames() const { return frames_; }
  const std::vector<double>& frameDurations() const { return frameDurations_; }
  double duration() const;

  // PNG bytes; empty on failure.
  std::string pngData() const;
  // JPEG bytes at quality 0…1; empty on failure.
  std::string jpegData(double quality) const;
  bool writePng(const std::string& path) const;

  // A copy whose left and top caps stay as they are while the column right of
  // the left cap and the row below the top cap stretch.
  Ptr stretchable(int leftCapWidth, int topCapHeight) const;
  // A copy with cap insets (points); the middle stretches.
  Ptr resizable(const EdgeInsets& capInsets) const;
  const EdgeInsets& capInsets() const { return caps_; }
  bool isResizable() const { return resizable_; }
  int leftCapWidth() const { return static_cast<int>(caps_.left); }
  int topCapHeight() const { return static_cast<int>(caps_.top); }

  // A copy drawn at `size` points (scale kept).
  Ptr scaledTo(Size size) const;
  // A copy of a rectangle (in pixels).
  Ptr cropped(const Rect& pixelRect) const;

  // Draws into `rect` (points), honouring caps; alpha multiplies.
  void draw(Context& context, const Rect& rect, double alpha = 1.0) const;
  void drawAt(Context& context, Point point) const { draw(context, Rect(point, size())); }

  // Straight RGBA of a pixel; transparent outside the image.
  RGBA8 pixel(int x, int y) const;

  cairo_surface_t* surface() const { return surface_; }

 private:
  Image(cairo_surface_t* surface, double scale);
  cairo_surface_t* surface_ = nullptr;
  double scale_ = 1.0;
  EdgeInsets caps_;
  bool resizable_ = false;
  std::vector<Ptr> frames_;
  std::vector<double> frameDurations_;
  // The share of a pixel budget this picture's pixels hold, if any.
  std::shared_ptr<const PixelBudget::Share> budgetShare_;
  friend struct ImageAccess;
};

}  // namespace platform
