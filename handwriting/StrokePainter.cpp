#include "handwriting/StrokePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cairo.h>

#include "handwriting/DYLiteView.h"
#include "platform/base/Overloaded.h"
#include "platform/graphics/Font.h"

namespace nimbra::handwriting {

using platform::Context;
using platform::Point;
using platform::Rect;

void strokePoints(Context& context, const std::vector<Point>& points, int color, double width) {
  if (points.size() < 2) return;
  context.save();
  context.beginPath();
  context.setLineWidth(width);
  if (clampColorIndex(color) == kRubberColor) {
    context.setBlendMode(platform::BlendMode::Clear);
  } else {
    context.setBlendMode(platform::BlendMode::Normal);
    context.setStrokeColor(colorOf(color));
  }
  context.moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) context.lineTo(points[i]);
  context.strokePath();
  context.restore();
}

void paintEntry(Context& context, const StrokeEntry& entry, StrokeFamily family) {
  const bool items = family == StrokeFamily::Items;
  const double width = penWidthOf(entry.size);
  std::visit(platform::Overloaded{
                 [&](const PointList& list) {
                   if (!items) strokePoints(context, list.points, entry.color, width);
                 },
                 [&](const LineItem& line) {
                   if (items) strokePoints(context, line.points, entry.color, width);
                 },
                 [&](const TextItem& text) {
                   if (!items || text.text.empty()) return;
                   platform::TextStyle style;
                   style.font = platform::Font::named(kTextFontName, textSizeOf(entry.size));
                   style.color = colorOf(entry.color);
                   style.lineBreak = platform::LineBreakMode::Clip;
                   style.numberOfLines = 1;
                   const Rect frame = text.frame.standardized();
                   const Rect box(frame.x(), frame.y() + DYLiteView::kTextDrop, frame.width(),
                                  std::max(frame.height(), style.font.lineHeight()));
                   context.save();
                   context.clipToRect(box);
                   (void)platform::drawText(context, text.text, box, style);
                   context.restore();
                 },
                 [&](const PlacedWord& placed) {
                   if (!items || !placed.word) return;
                   const DYPathModel& word = *placed.word;
                   if (!(word.pathScale > 0) || word.pathRef->isEmpty()) return;
                   const Rect box = word.pathRef->boundingBox();
                   context.save();
                   context.setLineWidth(word.pathWidth);
                   if (clampColorIndex(word.pathColorInt) == kRubberColor) {
                     context.setBlendMode(platform::BlendMode::Clear);
                   } else {
                     context.setBlendMode(platform::BlendMode::Normal);
                     context.setStrokeColor(word.pathColor());
                   }
                   context.scaleBy(word.pathScale, word.pathScale);
                   context.translateBy(word.pathRect.x() / word.pathScale - box.x(),
                                       word.pathRect.y() / word.pathScale - box.y());
                   context.beginPath();
                   context.addPath(*word.pathRef);
                   context.strokePath();
                   context.restore();
                 },
             },
             entry.item);
}

bool leavesInk(const StrokeData& data, StrokeFamily family, platform::Size area) {
  const bool anyPen = std::any_of(data.entries.begin(), data.entries.end(),
                                  [](const StrokeEntry& e) { return clampColorIndex(e.color) != kRubberColor; });
  if (!anyPen || area.width < 1 || area.height < 1) return false;
  // At a quarter of the size: a stroke is 3 points wide at least, so one
  // that shows leaves a pixel there too.
  constexpr double kScale = 0.25;
  auto context = Context::bitmap(platform::Size(std::ceil(area.width * kScale), std::ceil(area.height * kScale)), 1.0);
  context->scaleBy(kScale, kScale);
  paintStrokes(*context, data, family);
  cairo_surface_t* surface = cairo_get_target(context->cairo());
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  bool ink = false;
  for (int y = 0; y < h && !ink; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    ink = std::any_of(row, row + w, [](uint32_t argb) { return argb != 0; });
  }
  return ink;
}

void paintStrokes(Context& context, const StrokeData& data, StrokeFamily family) {
  context.save();
  context.setLineCap(platform::LineCap::Round);
  context.setLineJoin(platform::LineJoin::Round);
  for (const StrokeEntry& entry : data.entries) paintEntry(context, entry, family);
  context.restore();
}

}  // namespace nimbra::handwriting
