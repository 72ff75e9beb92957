#pragma once
// The views of a request's flow chart: FlowChart, the zoomable scroll view
// the chart tab shows, and Chart, the drawing inside it (tag 1), which
// draws the lanes, steps, lines and captions of its ChartModel and
// announces a step a tap ends on with "showNodeInfo".
//
// A chart may hold tens of thousands of steps. Nothing here is per step:
// the captions are drawn with the shapes, not views of their own, and a
// draw paints only what lies in the clip (the model's index finds it), so a
// redraw, a touch or a zoom costs what is on the screen. The model is read
// off the main thread (ChartLoad) and handed over whole; when the chart
// goes, the model is freed on the pool.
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
  ~Chart() override;
  std::string className() const override { return "Chart"; }

  // The whole chart, read elsewhere.
  void setModel(std::shared_ptr<ChartModel> model);
  // Each list replaces the model's.
  void setGroups(const platform::Value& groups);
  void setNodes(const platform::Value& nodes);
  void setLines(const platform::Value& lines);
  const ChartModel& model() const { return *model_; }

  // Within the clip: lanes, then steps, then lines (over the steps), then
  // the captions of the lanes and the steps.
  void draw(platform::Context& context, const platform::Rect& rect) override;

  void touchesBegan(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;

  // The user info "showNodeInfo" carries for `node`.
  static platform::Value announcement(const ChartNode& node);

 private:
  std::shared_ptr<ChartModel> model_;
};

class FlowChart : public platform::ScrollView {
 public:
  FlowChart();
  std::string className() const override { return "FlowChart"; }

  std::shared_ptr<Chart> chart() const { return chart_; }

  // Hand the chart to the drawing, then lay it out again (draw()).
  void setModel(std::shared_ptr<ChartModel> model);
  void setGroups(const platform::Value& groups);
  void setNodes(const platform::Value& nodes);
  void setLines(const platform::Value& lines);
  // The chart covers the content area (unzoomed) and is drawn again.
  void draw();

 private:
  std::shared_ptr<Chart> chart_;
};

}  // namespace nimbra::workflow
