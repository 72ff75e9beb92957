#pragma once
// The views of a request's flow chart: FlowChart, the zoomable scroll view
// the chart tab shows, and Chart, the drawing inside it (tag 1), which
// draws the lanes, steps and lines of its ChartModel, puts the captions on
// as labels (lane i tag 1001 + i, step i tag 2001 + i, made once) and
// announces a step a tap ends on with "showNodeInfo".
//
// Drawing has no side effects: the announcement comes from the end of the
// touch, once per tap, so a redraw (a later touch, a zoom, a render) never
// opens another popup.
//
// Main thread only.
#include <memory>

#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "workflow/chart/ChartModel.h"

namespace nimbra::workflow {

namespace notification {
// Chart → chart tab: the tapped step's object plus "rect", its hit
// rectangle ({"x", "y", "width", "height"}).
inline constexpr const char* kShowNodeInfo = "showNodeInfo";
}  // namespace notification

class Chart : public platform::View {
 public:
  Chart();
  std::string className() const override { return "Chart"; }

  // Each list replaces the model's and puts on the captions it lacks.
  void setGroups(const platform::Value& groups);
  void setNodes(const platform::Value& nodes);
  void setLines(const platform::Value& lines);
  const ChartModel& model() const { return model_; }

  // Lanes, then steps, then lines (over the steps).
  void draw(platform::Context& context, const platform::Rect& rect) override;

  void touchesBegan(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;

  // The user info "showNodeInfo" carries for `node`.
  static platform::Value announcement(const ChartNode& node);

 private:
  void makeCaptions();
  ChartModel model_;
};

class FlowChart : public platform::ScrollView {
 public:
  FlowChart();
  std::string className() const override { return "FlowChart"; }

  std::shared_ptr<Chart> chart() const { return chart_; }

  // Hand the list to the chart, then lay it out again (draw()).
  void setGroups(const platform::Value& groups);
  void setNodes(const platform::Value& nodes);
  void setLines(const platform::Value& lines);
  // The chart covers the content area (unzoomed) and is drawn again.
  void draw();

 private:
  std::shared_ptr<Chart> chart_;
};

}  // namespace nimbra::workflow
