#include "handwriting/PdfPages.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace nimbra::handwriting {

using platform::Color;
using platform::Point;
using platform::Value;

namespace {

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
    if (auto rect = annot.find("Rect"); rect != annot.end() && (!rect->is_array() || !allNumbers(*rect)))
      break;  // a damaged entry: nothing after it is trusted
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
  const bool drawn = document.renderPage(index, context, false);
  // The ink is stored in the file's page coordinates.
  context.concat(document.pageToTopLeft(index));
  drawInk(context, readInk(document.rawAnnotations(index)));
  context.restore();
  return drawn;
}

platform::Image::Ptr pagePicture(const platform::PdfDocument& document, int index, bool fill) {
  if (index < 0 || index >= document.pageCount()) return nullptr;
  const platform::Size size = document.pageSize(index);
  const platform::Size pixels(std::max(1.0, std::round(size.width)), std::max(1.0, std::round(size.height)));
  auto context = platform::Context::bitmap(pixels, 1.0, fill);
  if (fill) {
    context->setFillColor(Color::white());
    context->fillRect(platform::Rect(platform::Point(), pixels));
  }
  (void)drawPage(document, index, *context);
  return context->makeImage();
}

}  // namespace nimbra::handwriting
