#pragma once
// The picture of the phone's screen that the desktop window shows: the
// visible windows rendered into an image in points × pixel scale, kept up
// to date by redrawing only the areas that changed since the last look.
// Where no view draws, the screen is black, as the phone's is.
#include <cstdint>
#include <vector>

#include "host/DrawnTree.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace host {

class ScreenImage {
 public:
  ScreenImage(platform::Size size, double pixelScale);
  ~ScreenImage();
  ScreenImage(const ScreenImage&) = delete;
  ScreenImage& operator=(const ScreenImage&) = delete;

  // Compares the drawn views with the last look and notes the areas that
  // changed for the next redraw. Answers whether any did.
  bool note(const std::vector<DrawnView>& drawn);
  // Redraws the noted areas from `roots` (each at its frame's origin).
  // Answers whether anything was drawn.
  bool redraw(const std::vector<platform::View*>& roots);
  // Forgets what was drawn: the next redraw draws everything.
  void invalidate();
  bool hasChanges() const { return !damage_.empty(); }

  // The image: points with a device scale of the pixel scale.
  cairo_surface_t* surface() const { return surface_; }
  double pixelScale() const { return pixelScale_; }
  // A copy that later redraws leave alone.
  platform::Image::Ptr copy() const;

  uint64_t redrawCount() const { return redraws_; }
  // The share of the screen the last redraw covered (1 = all of it).
  double lastRedrawShare() const { return lastShare_; }

 private:
  platform::Size size_;
  double pixelScale_;
  cairo_surface_t* surface_ = nullptr;
  ChangeTracker tracker_;
  std::vector<platform::Rect> damage_;
  uint64_t redraws_ = 0;
  double lastShare_ = 0;
};

}  // namespace host
