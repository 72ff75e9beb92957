/*
 * Connects the chart's request, its zoomable view and the popup of a tapped step. A usable reply
 * goes from request() through chartEnded() to buildChart(), which runs once because the finished
 * view bars later replies. From then on the scroll view calls back for zooming, and the chart's
 * notification, observed only between appearing and disappearing, leads to showNodeInfo().
 * Callbacks that may come late hold the tab weakly.
 */
#include "workflow/chart/ProcessViewController.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "workflow/chart/FlowChart.h"
#include "workflow/chart/HandleStateView.h"
#include "workflow/models/ProcessModel.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
constexpr double kSlideSeconds = 0.3;
}  // namespace

ProcessViewController::ProcessViewController()
    : FormPageTab(Page{&FormAnswers::process, 296, "NoFlowChart"}) {}

ProcessViewController::~ProcessViewController() = default;

std::shared_ptr<ProcessViewController> ProcessViewController::self() {
  return std::static_pointer_cast<ProcessViewController>(shared_from_this());
}

void ProcessViewController::viewWillAppear(bool) {
  // Becomes the popup's top edge in showNodeInfo(): 20 from system version 7 on, 0 before.
  reviewY = Screen::systemMajorVersion() >= 7 ? 20 : 0;
  std::weak_ptr<ProcessViewController> weak = self();
  // Only this tab's own chart: another process screen's taps are not ours.
  nodeInfo_ = platform::NotificationCenter::defaultCenter().observe(
      notification::kShowNodeInfo, [weak](const platform::Notification& n) {
        auto tab = weak.lock();
        if (tab && tab->flowchart && n.sender == tab->flowchart->chart().get()) tab->showNodeInfo(n.userInfo);
      });
}

// Ends the observing, so a step announced while the tab is hidden opens no popup.
void ProcessViewController::viewWillDisappear(bool) { nodeInfo_ = {}; }

// ---------------------------------------------------------------------------
// Loading

void ProcessViewController::request(const std::string& path) {
  std::weak_ptr<ProcessViewController> weak = self();
  (void)chartLoad.request(path, [weak](const platform::Result<ChartLoad::Chart>& chart) {
    if (auto tab = weak.lock()) tab->chartEnded(chart);
  });
}

void ProcessViewController::chartEnded(const platform::Result<ChartLoad::Chart>& chart) {
  // A body that is no chart (an error page, nothing) fails as well.
  if (failed(chart) || flowchart) return;
  buildChart(chart.value());
}

// The order matters. The content size comes before the model, because handing over the model makes
// FlowChart::draw() size the drawing from it. The delegate comes before the zoom, so
// viewForZooming can name the view to scale.
void ProcessViewController::buildChart(const ChartLoad::Chart& chart) {
  flowchart = std::make_shared<FlowChart>();
  flowchart->setBackgroundColor(Color::clear());
  flowchart->setFrame(Rect(0, 0, Screen::width(), view()->frame().height()));
  flowchart->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(self()));
  flowchart->setContentSize(chart->contentSize());
  flowchart->setModel(chart);
  view()->addSubview(flowchart);
  loading_.drop();
  // If the screen has gone, the chart is still built but nothing is marked.
  if (auto parent = screen()) parent->processModel().markLoaded(ProcessTabIndex::Chart);
  flowchart->setZoomScale(chart::kInitialZoom, true);
  // A rectangle of one point at the origin brings the chart's top left corner into view after the
  // zoom.
  flowchart->scrollRectToVisible(Rect(0, 0, 1, 1), true);
}

// ---------------------------------------------------------------------------
// Zoom

platform::View::Ptr ProcessViewController::viewForZooming(platform::ScrollView& scroll) {
  for (const auto& sub : scroll.subviews())
    if (sub->tag() == 1) return sub;
  return nullptr;
}

void ProcessViewController::scrollViewDidEndZooming(platform::ScrollView& scroll, platform::View*, double) {
  const double resting = chart::restingZoom(scroll.zoomScale());
  // Also ends the correction: should the animated zoom below report its own end, the scale already
  // rests and nothing more is set.
  if (resting == scroll.zoomScale()) return;
  scroll.setZoomScale(resting, true);
}

// ---------------------------------------------------------------------------
// Popup

void ProcessViewController::showNodeInfo(const Value& info) {
  auto parent = screen();
  if (!parent) return;
  // A popup made earlier stays where it is, under the new one.
  handleStateVC = HandleStateView::make();
  // The animation gets a reference of its own, so a next popup may take over handleStateVC in the
  // meantime.
  auto popup = handleStateVC;
  auto host = parent->presenter();
  if (!host) return;
  host->view()->addSubview(popup);
  // The height equals the one the popup was built with, H − 75.5. On a screen 667 high with
  // reviewY 20 it covers 20 to 611.5 and leaves 55.5 free below.
  const Rect shown(0, reviewY, Screen::width(), Screen::height() - 55.5 - 20);
  platform::Animation::animate(kSlideSeconds, [popup, shown] { popup->setFrame(shown); });
  // May follow the start of the slide, as the table is laid out from the screen's size and not
  // from the popup's moving frame.
  popup->loadData(info);
}

}  // namespace nimbra::workflow
