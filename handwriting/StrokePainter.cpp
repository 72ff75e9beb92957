/*
 * Draws handwritten layers into a cairo context, either entry by entry or through a bitmap kept
 * between paints. paintStrokes sets the round caps and joins and hands the entries in order to
 * paintEntry, which picks the drawing by item type and family. KeptStrokes::paint uses the same
 * paintEntry for its bitmap, so a rubber stroke there too clears only what was painted before it.
 * The bitmap is reused while place, scale, family and version match, and count_ tells how many
 * leading entries it already covers. leavesInk paints into a small bitmap of its own and looks for
 * a pixel that is not empty.
 */
#include "handwriting/StrokePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cairo.h>

#include "platform/base/Overloaded.h"
#include "platform/graphics/Font.h"

namespace nimbra::handwriting {

using platform::Context;
using platform::Point;
using platform::Rect;

// Fewer than two points draw nothing, so a single point leaves no dot. The rubber needs no colour
// because Clear removes whatever the line covers; save and restore keep that blend mode from
// reaching the next entry.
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

// Items of the other family are skipped without a sign to the caller. The size index is read as a
// pen width for strokes only: texts look it up among the text sizes, and placed words carry their
// own width.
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
                   // The box is at least one line high: a frame at y 20, 10 high, with a line
                   // height of 18 gives a box from 25 to 43.
                   const Rect frame = text.frame.standardized();
                   const Rect box(frame.x(), frame.y() + kTextDrop, frame.width(),
                                  std::max(frame.height(), style.font.lineHeight()));
                   context.save();
                   context.clipToRect(box);
                   (void)platform::drawText(context, text.text, box, style);
                   context.restore();
                 },
                 [&](const PlacedWord& placed) {
                   if (!items || !placed.word) return;
                   const DYPathModel& word = *placed.word;
                   // The negated comparison turns away NaN along with zero and negative scales,
                   // which matters because the translation below divides by the scale.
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
                   // Scaling comes first, so the translation is in unscaled units and the target
                   // origin is divided by the scale. With scale 0.5, target x 100 and box x 40 the
                   // shift is 160, and the box's left edge lands at (40 + 160) * 0.5 = 100.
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

KeptStrokes::~KeptStrokes() { drop(); }

// The key and version may stay as they are, since paint() tests for a missing surface first.
// count_ has to return to 0 with the pixels, or lost items would pass as painted.
void KeptStrokes::drop() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  count_ = 0;
}

void KeptStrokes::paint(Context& context, const StrokeData& data, StrokeFamily family, uint64_t version) {
  cairo_t* cr = context.cairo();
  auto direct = [&] {
    last_ = Paint::Direct;
    drop();
    paintStrokes(context, data, family);
  };
  if (!cr || context.isRecording()) return direct();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Pixels copied one for one: only a context that is not turned or skewed.
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return direct();
  Key key;
  key.a = m.xx, key.b = m.yx, key.c = m.xy, key.d = m.yy, key.tx = m.x0, key.ty = m.y0;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &key.sx, &key.sy);
  key.family = family;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The clip becomes whole pixels, rounded outwards so that partly covered edges are included:
  // 10.3 to 20.2 at device scale 2 is 20.6 to 40.4, giving x 20 and width 21.
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_user_to_device(cr, &x2, &y2);
  Pixels wanted;
  wanted.x = static_cast<int>(std::floor(std::min(x1, x2) * key.sx));
  wanted.y = static_cast<int>(std::floor(std::min(y1, y2) * key.sy));
  wanted.width = static_cast<int>(std::ceil(std::max(x1, x2) * key.sx)) - wanted.x;
  wanted.height = static_cast<int>(std::ceil(std::max(y1, y2) * key.sy)) - wanted.y;
  // Nothing would show through an empty clip, so the kept pixels are left for the next paint.
  if (wanted.width <= 0 || wanted.height <= 0) return;
  // Widened before multiplying, because the product of two ints could overflow. An area of 2048 by
  // 2048 is exactly the limit and is still kept.
  if (static_cast<long long>(wanted.width) * wanted.height > kMaxPixels) return direct();

  // Painted items cannot be taken out of the bitmap, so fewer items than it holds also means
  // starting anew. An item replaced by another at the same count is noticed only through version.
  if (!surface_ || !(key == key_) || !kept_.holds(wanted) || version != version_ || count_ > data.size()) {
    const bool sameSize = surface_ && wanted.width == kept_.width && wanted.height == kept_.height &&
                          key.sx == key_.sx && key.sy == key_.sy;
    if (!sameSize) {
      drop();
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wanted.width, wanted.height);
      // direct() also drops the failed surface, so the next paint tries to create one again.
      if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return direct();
      cairo_surface_set_device_scale(surface_, key.sx, key.sy);
    } else {
      cairo_t* wipe = cairo_create(surface_);
      cairo_set_operator(wipe, CAIRO_OPERATOR_CLEAR);
      cairo_paint(wipe);
      cairo_destroy(wipe);
    }
    key_ = key;
    kept_ = wanted;
    version_ = version;
    // Makes the block below paint every entry instead of only the new ones.
    count_ = 0;
    last_ = Paint::Anew;
  } else {
    last_ = count_ < data.size() ? Paint::Added : Paint::Copied;
  }
  if (count_ < data.size()) {
    // The items added since, painted onto the kept pixels in the context's
    // own coordinates (what paintStrokes would have painted there).
    cairo_t* k = cairo_create(surface_);
    // Points go through m first and are then moved by the bitmap's origin in device units. With
    // kept_.x 20 at scale 2 the shift is -10, so device x 12 falls on 2, which is pixel 4 of the
    // bitmap.
    cairo_translate(k, -kept_.x / key.sx, -kept_.y / key.sy);
    cairo_transform(k, &m);
    auto into = Context::wrap(k, platform::Size(kept_.width / key.sx, kept_.height / key.sy), key.sx);
    // paintEntry is called here without paintStrokes around it, so caps and joins must be set to
    // the same values.
    into->setLineCap(platform::LineCap::Round);
    into->setLineJoin(platform::LineJoin::Round);
    for (size_t i = count_; i < data.size(); ++i) paintEntry(*into, data.entries[i], family);
    into.reset();
    cairo_destroy(k);
    cairo_surface_flush(surface_);
    count_ = data.size();
  }
  // Copied over, pixel for pixel (the context's clip takes the part it
  // redraws).
  cairo_save(cr);
  // Under the identity matrix the source offset counts in device units, hence the division of the
  // pixel origin by the device scale.
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, surface_, kept_.x / key.sx, kept_.y / key.sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Painting is what settles the answer, since a rubber stroke may cover all, part or none of the
// ink before it. The cheap test first spares the bitmap when no entry has a pen colour.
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
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  bool ink = false;
  for (int y = 0; y < h && !ink; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    // A fully transparent pixel is 0 in all four channels, so comparing the whole word is enough.
    // The scan ends at the first row with a mark.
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
