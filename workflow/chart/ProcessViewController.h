#pragma once
// The flow-chart tab of the process screen: a thin controller over
// ChartLoad, which asks the screen's server for the request's chart once
// per screen (the path the form named, the session key after "="). It
// cycles the loading text meanwhile and shows the failure text when the
// chart cannot be had, builds the zoomable chart from the first usable
// reply and marks the screen's `processIsLoad`, keeps the zoom within
// limits when a pinch ends, and slides up a step's popup when its chart
// announces a tapped step.
//
// A failure (no answer, an error the session recovery did not mend, a body
// that is not a chart object) leaves the marker unset, so choosing the tab
// again asks again. A request outlives a switch to another tab: its reply
// builds the chart all the same. The tab's frame, its loading text and the
// order of a load are those of every tab showing a page the form names
// (FormPageTab).
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Subscription.h"
#include "platform/ui/ScrollView.h"
#include "workflow/chart/ChartLoad.h"
#include "workflow/parts/FormPageTab.h"

namespace nimbra::workflow {

class FlowChart;
class HandleStateView;

class ProcessViewController : public FormPageTab, public platform::ScrollViewDelegate {
 public:
  ProcessViewController();
  ~ProcessViewController() override;
  std::string className() const override { return "ProcessViewController"; }

  // ---- ProcessTab ----
  void load() override { loadProcessData(); }

  // A fresh loading text, and the request unless one is out already or the
  // form has not named the chart yet.
  void loadProcessData() { loadPage(); }

  // ---- ScrollViewDelegate of the chart ----
  platform::View::Ptr viewForZooming(platform::ScrollView& scroll) override;
  void scrollViewDidEndZooming(platform::ScrollView& scroll, platform::View* view, double scale) override;

  // A step was announced: a new popup slides up over the screen.
  void showNodeInfo(const platform::Value& info);

  // ---- State (public for the tests and the render) ----
  // The chart's request: out, or brought the chart (isLoadFlowChartData()).
  ChartLoad chartLoad;
  std::shared_ptr<FlowChart> flowchart;
  // The popup made last.
  std::shared_ptr<HandleStateView> handleStateVC;
  // Top of the popup in the screen's view: below the status bar.
  int reviewY = 0;

 protected:
  void serveFrom(const ProcessModel& model) override { chartLoad.setServer(model.server()); }
  void request(const std::string& path) override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<ProcessViewController> self();
  void chartEnded(const platform::Result<ChartLoad::Chart>& chart);
  void buildChart(const ChartLoad::Chart& chart);

  platform::Subscription nodeInfo_;
};

}  // namespace nimbra::workflow
