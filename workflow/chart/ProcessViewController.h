#pragma once
// The flow-chart tab of the process screen. It asks the server for the
// request's chart once per screen (the path the form named, the session
// key after "="), cycles the loading text meanwhile and shows the failure
// text when the chart cannot be had, builds the zoomable chart from the
// first usable reply and marks the screen's `processIsLoad`, keeps the zoom
// within limits when a pinch ends, and slides up a step's popup when its
// chart announces a tapped step.
//
// A failure (no answer, an error the session recovery did not mend, a body
// that is not a chart object) clears the request flag and leaves the marker
// unset, so choosing the tab again asks again. A request outlives a switch
// to another tab: its reply builds the chart all the same.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Subscription.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "workflow/process/TabLoadingText.h"
#include "workflow/process/ProcessModel.h"
#include "workflow/process/ProcessTab.h"

namespace platform {
class Label;
class Timer;
}  // namespace platform

namespace nimbra::workflow {

class FlowChart;
class HandleStateView;
class ParentViewController;

class ProcessViewController : public platform::ViewController,
                              public ProcessTab,
                              public platform::ScrollViewDelegate {
 public:
  ProcessViewController();
  ~ProcessViewController() override;
  std::string className() const override { return "ProcessViewController"; }

  void setDelegate(std::weak_ptr<ParentViewController> delegate) { delegate_ = std::move(delegate); }

  // ---- ProcessTab ----
  std::shared_ptr<platform::ViewController> tabController() override { return shared_from_this(); }
  std::shared_ptr<platform::Label> loadLab() const override { return loading_.label(); }
  std::shared_ptr<platform::Timer> timer() const override { return loading_.timer(); }
  // The loading text goes; a request under way goes on.
  void stopLoading() override;
  void load() override { loadProcessData(); }

  // A fresh loading text, and the request unless one is out already or the
  // form has not named the chart yet.
  void loadProcessData();

  // ---- ScrollViewDelegate of the chart ----
  platform::View::Ptr viewForZooming(platform::ScrollView& scroll) override;
  void scrollViewDidEndZooming(platform::ScrollView& scroll, platform::View* view, double scale) override;

  // A step was announced: a new popup slides up over the screen.
  void showNodeInfo(const platform::Value& info);

  // ---- State (public for the tests and the render) ----
  // A request is out, or brought the chart.
  bool isLoadFlowChartData = false;
  std::shared_ptr<FlowChart> flowchart;
  // The popup made last.
  std::shared_ptr<HandleStateView> handleStateVC;
  // Top of the popup in the screen's view: below the status bar.
  int reviewY = 0;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<ProcessViewController> self();
  std::shared_ptr<ParentViewController> screen() const { return delegate_.lock(); }
  void requestProcessData();
  void processReplied(const ServerReply& reply);
  void buildChart(const platform::Value& chart);

  std::weak_ptr<ParentViewController> delegate_;
  TabLoadingText loading_;
  uint64_t call_ = 0;
  platform::Subscription nodeInfo_;
};

}  // namespace nimbra::workflow
