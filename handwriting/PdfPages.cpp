/*
 * Draws one PDF page with its stored ink on top, into a caller's context or a fresh bitmap.
 * drawPage() is the common path: it renders the page, switches to the file's coordinates and
 * passes the raw annotations through readInk() to drawInk(). pagePicture() and pageThumbnail()
 * check the index and choose a scale, then drawnAt() makes the bitmap and calls drawPage().
 * readInk() leaves out strokes without points, which drawInk() relies on.
 */
#include "handwriting/PdfPages.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>
#include <nlohmann/json.hpp>

namespace nimbra::handwriting {

using platform::Color;
using platform::Point;
using platform::Value;

namespace {

// True for an empty list too, so an empty "Rect" does not end the reading.
bool allNumbers(const Value& list) {
  return std::all_of(list.begin(), list.end(), [](const Value& v) { return v.is_number(); });
}

// "C": RGB, grey or CMYK; anything else keeps the colour before it.
std::optional<Color> colourOf(const Value& c, std::optional<Color> before) {
  if (!c.is_array() || !allNumbers(c)) return before;
  auto at = [&c](size_t i) { return std::clamp(c[i].get<double>(), 0.0, 1.0); };
  switch (c.size()) {
    case 1:
      return Color(at(0), at(0), at(0), 1);
    case 3:
      return Color(at(0), at(1), at(2), 1);
    case 4: {
      const double k = at(3);
      // CMYK (0, 0.5, 1, 0.2) gives red 1 × 0.8 = 0.8, green 0.5 × 0.8 = 0.4 and blue 0.
      return Color((1 - at(0)) * (1 - k), (1 - at(1)) * (1 - k), (1 - at(2)) * (1 - k), 1);
    }
    default:
      return before;
  }
}

std::vector<Point> pointsOf(const Value& numbers) {
  std::vector<Point> points;
  double x = 0, y = 0;
  const size_t n = numbers.size();
  for (size_t k = 0; k < n; ++k) {
    const Value& v = numbers[k];
    // The skipped value still counts as a position, so its coordinate keeps the value before it:
    // [10, 20, "a", 40] gives (10, 20) and (10, 40).
    if (!v.is_number()) continue;
    (k % 2 == 0 ? x : y) = v.get<double>();
    if ((k % 2 == 1 || k + 1 == n) && !(x <= 0 && y <= 0)) points.emplace_back(x, y);
  }
  return points;
}

}  // namespace

std::vector<InkStroke> readInk(const Value& annots) {
  std::vector<InkStroke> strokes;
  if (!annots.is_array()) return strokes;
  double width = 0;
  std::optional<Color> colour;
  for (const Value& annot : annots) {
    if (!annot.is_object()) continue;
    auto subtype = annot.find("Subtype");
    if (subtype == annot.end() || *subtype != "Ink") continue;
    // Tested for Ink entries only: a bad "Rect" on another kind was skipped above. A missing
    // "Rect" is accepted.
    if (auto rect = annot.find("Rect"); rect != annot.end() && (!rect->is_array() || !allNumbers(*rect)))
      break;  // a damaged entry: nothing after it is trusted
    // Width and colour are taken before "InkList" is looked at, so an Ink entry without strokes
    // still sets them for the next.
    if (auto bs = annot.find("BS"); bs != annot.end() && bs->is_object()) {
      if (auto w = bs->find("W"); w != bs->end() && w->is_number()) width = w->get<double>();
    }
    if (auto c = annot.find("C"); c != annot.end()) colour = colourOf(*c, colour);
    auto list = annot.find("InkList");
    if (list == annot.end() || !list->is_array()) continue;
    for (const Value& numbers : *list) {
      if (!numbers.is_array() || numbers.empty()) continue;
      InkStroke stroke{pointsOf(numbers), width, colour};
      if (!stroke.points.empty()) strokes.push_back(std::move(stroke));
    }
  }
  return strokes;
}

void drawInk(platform::Context& context, const std::vector<InkStroke>& strokes) {
  context.save();
  context.setLineCap(platform::LineCap::Round);
  context.setLineJoin(platform::LineJoin::Round);
  context.setBlendMode(platform::BlendMode::Normal);
  for (const InkStroke& stroke : strokes) {
    // Once readInk() has met a colour every later stroke has one, so strokes without a colour come
    // first and use the caller's.
    if (stroke.color) context.setStrokeColor(*stroke.color);
    // Width 0 asks for the thinnest line a device draws: one pixel here.
    context.setLineWidth(stroke.width > 0 ? stroke.width : 1.0);
    context.beginPath();
    context.moveTo(stroke.points.front());
    for (size_t i = 1; i < stroke.points.size(); ++i) context.lineTo(stroke.points[i]);
    context.strokePath();
  }
  context.restore();
}

bool drawPage(const platform::PdfDocument& document, int index, platform::Context& context) {
  if (index < 0 || index >= document.pageCount()) return false;
  context.save();
  // A failed render does not stop the ink; the result reports the render alone.
  const bool drawn = document.renderPage(index, context, false);
  // The ink is stored in the file's page coordinates.
  context.concat(document.pageToTopLeft(index));
  drawInk(context, readInk(document.rawAnnotations(index)));
  context.restore();
  return drawn;
}

double pictureScale(platform::Size page) {
  // Written as a negated test so that NaN sizes are caught as well as zero and negative ones.
  if (!(page.width > 0) || !(page.height > 0)) return 1;
  // A page of 14,400 by 14,400 is held by the pixel total: 2048 / 14,400, so 2048 pixels a side.
  // One of 8192 by 100 is held by its side: 0.5.
  return std::min({1.0, kMaxPictureSide / page.width, kMaxPictureSide / page.height,
                   std::sqrt(kMaxPicturePixels / (page.width * page.height))});
}

namespace {

// The page at `scale` pixels a unit into a bitmap of its size at that
// scale. The picture keeps the bitmap drawn into (a page's picture may be
// tens of megabytes: it is not copied).
platform::Image::Ptr drawnAt(const platform::PdfDocument& document, int index, double scale, bool fill) {
  const platform::Size size = document.pageSize(index);
  const int w = static_cast<int>(std::max(1.0, std::round(size.width * scale)));
  const int h = static_cast<int>(std::max(1.0, std::round(size.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo reports failure through the surface's status, not by a null pointer, and the failed
  // surface is still released.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  {
    auto context = platform::Context::wrap(cr, platform::Size(w, h));
    if (fill) {
      context->setFillColor(Color::white());
      context->fillRect(platform::Rect(0, 0, w, h));
    }
    context->scaleBy(scale, scale);
    (void)drawPage(document, index, *context);
  }
  cairo_destroy(cr);
  // Drawing cairo still holds back must reach the pixels before the picture takes them.
  cairo_surface_flush(surface);
  auto picture = platform::Image::fromSurface(surface);
  cairo_surface_destroy(surface);
  return picture;
}

}  // namespace

platform::Image::Ptr pagePicture(const platform::PdfDocument& document, int index, bool fill) {
  if (index < 0 || index >= document.pageCount()) return nullptr;
  return drawnAt(document, index, pictureScale(document.pageSize(index)), fill);
}

platform::Image::Ptr pageThumbnail(const platform::PdfDocument& document, int index, platform::Size pixels) {
  if (index < 0 || index >= document.pageCount()) return nullptr;
  const platform::Size size = document.pageSize(index);
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  // A page of 595 by 842 in a tile of 120 by 160 takes the smaller of 0.202 and 0.190, giving 113
  // by 160 pixels.
  const double fit = std::min({pictureScale(size), pixels.width / size.width, pixels.height / size.height});
  return drawnAt(document, index, fit, false);
}

}  // namespace nimbra::handwriting
