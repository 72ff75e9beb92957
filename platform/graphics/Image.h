#pragma once
// Images: premultiplied ARGB32 pixels (a cairo image surface) with a scale
// (pixels per point). Decoding and encoding go through cairo (PNG), libjpeg
// and giflib.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Context;

class Image : public std::enable_shared_from_this<Image> {
 public:
  using Ptr = std::shared_ptr<Image>;

  // Decodes PNG, JPEG or GIF bytes (sniffed from the content); null when the
  // bytes are none of these, are damaged, or claim more than 64 M pixels.
  // JPEGs are turned upright by their EXIF orientation.
  static Ptr fromData(const std::string& bytes, double scale = 1.0);
  // A file; "name@2x.png" files get scale 2.
  static Ptr fromFile(const std::string& path);
  // An image of the bundle's resources/images/ by name: "login_down.png",
  // "loginuser" (".png" assumed). Prefers "name@2x.png" (scale 2) when it
  // exists. Cached per name; null when missing.
  static Ptr named(const std::string& name);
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
  friend struct ImageAccess;
};

}  // namespace platform
