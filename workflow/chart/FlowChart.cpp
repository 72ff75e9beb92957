/*
 * Paints a flow chart from a shared ChartModel and turns the end of a tap into a notification. New
 * content enters through the setters of FlowChart, which pass it to the inner Chart and then call
 * FlowChart::draw() to refit and repaint that view. The refit reads the scroll view's content
 * size, so that size must be set before the model is handed over. Chart finds what to paint, and
 * which step was hit, by asking the model.
 */
#include "workflow/chart/FlowChart.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Value;

// ---------------------------------------------------------------------------
// Chart

Chart::Chart() : model_(std::make_shared<ChartModel>()) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

// The moved pointer gives up this view's share only: if another owner remains, the model lives on.
// Steps and lines are counted together, so 600 steps with 400 lines (1000) are still released
// here, and one more line sends the release to the pool.
Chart::~Chart() {
  // A chart of many steps takes a while to take apart: not on the main
  // thread.
  if (model_ && model_->nodes().size() + model_->lines().size() > 1000)
    platform::dispatchGlobal([model = std::move(model_)]() mutable { model.reset(); });
}

void Chart::setModel(std::shared_ptr<ChartModel> model) {
  // A null model becomes an empty one, so model_ can be dereferenced without a check in the
  // setters, draw() and touchesEnded().
  model_ = model ? std::move(model) : std::make_shared<ChartModel>();
  setNeedsDisplay();
}

void Chart::setGroups(const Value& groups) {
  // This changes the model in place, so whoever else holds the same shared model sees the new
  // groups too.
  model_->setGroups(groups);
  setNeedsDisplay();
}

void Chart::setNodes(const Value& nodes) {
  model_->setNodes(nodes);
  setNeedsDisplay();
}

void Chart::setLines(const Value& lines) {
  model_->setLines(lines);
  setNeedsDisplay();
}

namespace {
// A caption as a centred label of MicrosoftYaHei 14 shows it: whole lines
// that fit (at least one), the block centred in its frame; a wrapping
// caption breaks by character, any other stays on one line, cut at the
// edge.
void drawCaption(platform::Context& context, const Rect& frame, const std::string& text, const Color& color,
                 bool wraps) {
  if (text.empty()) return;
  static const platform::Font font = platform::Font::named("MicrosoftYaHei", 14);
  platform::TextStyle style;
  style.font = font;
  style.color = color;
  style.alignment = platform::TextAlignment::Center;
  const double lineHeight = font.lineHeight();
  // The half point forgives a frame slightly too low: with a line height of 20, a frame of 39.6
  // gives floor(40.1 / 20) = 2 lines instead of 1. The lower limit of 1 keeps a caption in a frame
  // lower than one line.
  const int fit = std::max(1, static_cast<int>(std::floor((frame.height() + 0.5) / lineHeight)));
  const int lines = wraps ? fit : 1;
  style.numberOfLines = lines;
  // A wrapping caption with room for one line only is clipped like a plain one.
  style.lineBreak = lines == 1 ? platform::LineBreakMode::Clip : platform::LineBreakMode::CharWrap;
  const platform::Size used = lines == 1 ? platform::Size(platform::measureText(text, font).width, lineHeight)
                                         : platform::boundingSize(text, font, frame.width(),
                                                                  platform::LineBreakMode::CharWrap, lines);
  // The cap keeps the offset below from going negative. A block of 40 in a frame of 60 starts 10
  // under its top; a block taller than its frame starts at the top.
  const double h = std::min(used.height, frame.height());
  platform::drawText(context, text, Rect(frame.minX(), frame.minY() + (frame.height() - h) / 2, frame.width(), h),
                     style);
}
}  // namespace

void Chart::draw(platform::Context& context, const Rect& rect) {
  const Rect shown = rect.intersection(context.clipBounds());
  if (shown.isEmpty()) return;
  // Both index lists serve twice, for the shapes now and for the captions at the end, because
  // captions must be painted after the lines to stay readable over them.
  const auto lanes = model_->lanesIn(shown);
  const auto nodes = model_->nodesIn(shown);
  for (size_t i : lanes) context.stroke(model_->lanes()[i].outline, chart::kLaneColor);
  for (size_t i : nodes) {
    const ChartNode& node = model_->nodes()[i];
    for (const auto& path : node.outline) context.stroke(path, node.color);
    if (node.symbol) context.fill(*node.symbol, node.color);
  }
  for (size_t i : model_->linesIn(shown)) {
    const ChartLine& line = model_->lines()[i];
    if (line.points.empty()) continue;
    context.stroke(line.polyline, line.color);
    if (line.arrow) context.stroke(*line.arrow, line.color);
  }
  for (size_t i : lanes) {
    const ChartLane& lane = model_->lanes()[i];
    drawCaption(context, lane.captionFrame, lane.text, chart::kLaneColor, lane.captionWraps);
  }
  for (size_t i : nodes) {
    const ChartNode& node = model_->nodes()[i];
    drawCaption(context, node.captionFrame, node.name, chart::kNodeCaptionColor, true);
  }
}

void Chart::touchesBegan(const platform::Touches& touches) {
  View::touchesBegan(touches);
  setNeedsDisplay();
}

void Chart::touchesEnded(const platform::Touches& touches) {
  View::touchesEnded(touches);
  if (touches.empty()) return;
  // Only the first touch of the set counts, taken in this view's own coordinates. The repaint is
  // asked for before the hit is checked, so a tap beside the steps repaints as well.
  const ChartNode* hit = model_->touchEnded(touches.front().locationIn(this));
  setNeedsDisplay();
  if (!hit) return;
  // The sender is this view, which lets a chart tab tell its own chart's taps from another's.
  platform::NotificationCenter::defaultCenter().post(notification::kShowNodeInfo, this, announcement(*hit));
}

Value Chart::announcement(const ChartNode& node) {
  Value info = node.object;
  const Rect& r = node.hitRect;
  // A "rect" already present in the step's object is replaced.
  info["rect"] = Value{{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
  return info;
}

// ---------------------------------------------------------------------------
// FlowChart

FlowChart::FlowChart() {
  minimumZoomScale = chart::kMinimumZoom;
  maximumZoomScale = chart::kMaximumZoom;
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  setBackgroundColor(Color::rgba(1, 1, 1, 1));
  chart_ = std::make_shared<Chart>();
  chart_->setFrame(bounds());
  // ProcessViewController::viewForZooming finds the view to scale by this tag.
  chart_->setTag(1);
  addSubview(chart_);
}

void FlowChart::setModel(std::shared_ptr<ChartModel> model) {
  chart_->setModel(std::move(model));
  draw();
}

void FlowChart::setGroups(const Value& groups) {
  chart_->setGroups(groups);
  draw();
}

void FlowChart::setNodes(const Value& nodes) {
  chart_->setNodes(nodes);
  draw();
}

void FlowChart::setLines(const Value& lines) {
  chart_->setLines(lines);
  draw();
}

void FlowChart::draw() {
  // A zoomed chart keeps its drawing size; the zoom scales it.
  if (zoomScale() == 1) chart_->setFrame(Rect(contentOffset(), contentSize()));
  // Needed at every zoom: the frame may stay as it was while the model behind it has changed.
  chart_->setNeedsDisplay();
}

}  // namespace nimbra::workflow
