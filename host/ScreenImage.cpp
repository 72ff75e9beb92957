/*
 * Keeps a Cairo image of the visible windows current by repainting damaged rectangles. note()
 * collects them in damage_, in points, and redraw() merges them, rounds them out to pixels, clips
 * to them and paints the windows again. With no damage redraw() does nothing, so note() has to see
 * a change first unless invalidate() has marked the whole screen.
 */
#include "host/ScreenImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"

namespace host {

using platform::Rect;

namespace {

// The smallest rectangle of whole pixels around `r`.
Rect pixelAligned(const Rect& r, double scale) {
  // Edges within a pixel would be blended by the clip. At scale 2, x from 1.3 to 4.1 becomes
  // pixels 2 to 9, so 1.0 to 4.5 points.
  double x0 = std::floor(r.minX() * scale), y0 = std::floor(r.minY() * scale);
  double x1 = std::ceil(r.maxX() * scale), y1 = std::ceil(r.maxY() * scale);
  return Rect(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
}

}  // namespace

ScreenImage::ScreenImage(platform::Size size, double pixelScale) : size_(size), pixelScale_(pixelScale) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(size.width * pixelScale)),
                                        static_cast<int>(std::lround(size.height * pixelScale)));
  cairo_surface_set_device_scale(surface_, pixelScale, pixelScale);
  invalidate();
}

ScreenImage::~ScreenImage() { cairo_surface_destroy(surface_); }

void ScreenImage::invalidate() {
  tracker_.reset();
  // Set here as well as through the tracker, so a redraw with no note() before it also covers the
  // screen.
  damage_.assign(1, Rect(0, 0, size_.width, size_.height));
}

bool ScreenImage::note(const std::vector<DrawnView>& drawn) {
  std::vector<Rect> changed = tracker_.changes(drawn);
  damage_.insert(damage_.end(), changed.begin(), changed.end());
  return !changed.empty();
}

bool ScreenImage::redraw(const std::vector<platform::View*>& roots) {
  if (damage_.empty()) return false;
  const Rect screen(0, 0, size_.width, size_.height);
  std::vector<Rect> areas = mergeAreas(std::move(damage_));
  damage_.clear();
  double covered = 0;
  cairo_t* cr = cairo_create(surface_);
  cairo_new_path(cr);
  for (const Rect& a : areas) {
    Rect r = pixelAligned(a.intersection(screen), pixelScale_);
    if (r.isEmpty()) continue;
    covered += r.width() * r.height();
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
  }
  // If no area touches the screen the path is empty and the clip lets nothing through, yet the
  // redraw still counts.
  cairo_clip(cr);
  // Replaces the old pixels; translucent views would otherwise blend with the previous picture.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  auto context = platform::Context::wrap(cr, size_, pixelScale_);
  for (platform::View* root : roots) {
    if (!root || root->isHidden()) continue;
    root->layoutIfNeeded();
    Rect f = root->frame();
    const Rect& b = root->bounds();
    cairo_save(cr);
    cairo_translate(cr, f.minX() - b.minX(), f.minY() - b.minY());
    platform::renderInContext(*root, *context);
    cairo_restore(cr);
  }
  context.reset();
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  ++redraws_;
  // Merged and rounded areas can overlap and be counted twice, hence the cap at 1.
  lastShare_ = std::min(1.0, covered / (size_.width * size_.height));
  return true;
}

platform::Image::Ptr ScreenImage::copy() const {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface_),
                                                     cairo_image_surface_get_height(surface_));
  cairo_t* cr = cairo_create(copy);
  // The image counts in points (its device scale); the copy in pixels.
  cairo_scale(cr, pixelScale_, pixelScale_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto image = platform::Image::fromSurface(copy, pixelScale_);
  cairo_surface_destroy(copy);
  return image;
}

}  // namespace host
