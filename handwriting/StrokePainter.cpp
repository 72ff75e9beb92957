#include "handwriting/StrokePainter.h"

#include <algorithm>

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

void paintStrokes(Context& context, const StrokeData& data, StrokeFamily family) {
  context.save();
  context.setLineCap(platform::LineCap::Round);
  context.setLineJoin(platform::LineJoin::Round);
  for (const StrokeEntry& entry : data.entries) paintEntry(context, entry, family);
  context.restore();
}

}  // namespace nimbra::handwriting
