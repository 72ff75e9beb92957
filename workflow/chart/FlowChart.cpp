#include "workflow/chart/FlowChart.h"

#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Value;

// ---------------------------------------------------------------------------
// Chart

Chart::Chart() {
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

void Chart::setGroups(const Value& groups) {
  model_.setGroups(groups);
  makeCaptions();
  setNeedsDisplay();
}

void Chart::setNodes(const Value& nodes) {
  model_.setNodes(nodes);
  makeCaptions();
  setNeedsDisplay();
}

void Chart::setLines(const Value& lines) {
  model_.setLines(lines);
  setNeedsDisplay();
}

namespace {
std::shared_ptr<platform::Label> caption(const Rect& frame, const std::string& text, const Color& color, bool wraps) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setFont(platform::Font::named("MicrosoftYaHei", 14));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setTextColor(color);
  if (wraps) {
    label->setNumberOfLines(0);
    label->setLineBreakMode(platform::LineBreakMode::CharWrap);
  }
  label->setText(text);
  return label;
}
}  // namespace

void Chart::makeCaptions() {
  // A caption once made keeps its text and frame.
  for (const ChartLane& lane : model_.lanes()) {
    const int64_t tag = chart::kLaneCaptionTag + static_cast<int64_t>(lane.index);
    if (viewWithTag(tag)) continue;
    auto label = caption(lane.captionFrame, lane.text, chart::kLaneColor, lane.captionWraps);
    label->setTag(tag);
    addSubview(label);
  }
  for (const ChartNode& node : model_.nodes()) {
    const int64_t tag = chart::kNodeCaptionTag + static_cast<int64_t>(node.index);
    if (viewWithTag(tag)) continue;
    auto label = caption(node.captionFrame, node.name, chart::kNodeCaptionColor, true);
    label->setTag(tag);
    addSubview(label);
  }
}

void Chart::draw(platform::Context& context, const Rect&) {
  for (const ChartLane& lane : model_.lanes()) context.stroke(lane.outline, chart::kLaneColor);
  for (const ChartNode& node : model_.nodes()) {
    for (const auto& path : node.outline) context.stroke(path, node.color);
    if (node.symbol) context.fill(*node.symbol, node.color);
  }
  for (const ChartLine& line : model_.lines()) {
    if (line.points.empty()) continue;
    context.stroke(line.polyline, line.color);
    if (line.arrow) context.stroke(*line.arrow, line.color);
  }
}

void Chart::touchesBegan(const platform::Touches& touches) {
  View::touchesBegan(touches);
  setNeedsDisplay();
}

void Chart::touchesEnded(const platform::Touches& touches) {
  View::touchesEnded(touches);
  if (touches.empty()) return;
  const ChartNode* hit = model_.touchEnded(touches.front().locationIn(this));
  setNeedsDisplay();
  if (!hit) return;
  platform::NotificationCenter::defaultCenter().post(notification::kShowNodeInfo, this, announcement(*hit));
}

Value Chart::announcement(const ChartNode& node) {
  Value info = node.object;
  const Rect& r = node.hitRect;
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
  chart_->setTag(1);
  addSubview(chart_);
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
  chart_->setNeedsDisplay();
}

}  // namespace nimbra::workflow
