#pragma once
// The flow-chart tab's request, without views: the chart is asked for once
// per process screen at the path the form named (the screen's
// WorkflowServer sends it), and what the tab shows follows from how the
// request ended. ProcessViewController lays the chart out over it; tests
// drive it against the demo server.
//
//   no path yet          nothing asked; the loading text keeps cycling
//   asked, not answered  no second request (a switch away and back asks nothing)
//   the chart            read into a ChartModel on the pool by the server (a chart
//                        of tens of thousands of steps takes a while, and the
//                        screen keeps drawing meanwhile); the tab shows it (once)
//                        and marks the screen's tab loaded
//   a failure            the tab says so; the next choice of the tab asks again
//   cancelled            nothing shown; the next choice asks again
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "workflow/WorkflowServer.h"
#include "workflow/chart/ChartModel.h"

namespace nimbra::workflow {

class ChartLoad {
 public:
  using Chart = std::shared_ptr<ChartModel>;
  using Ended = std::function<void(const platform::Result<Chart>& chart)>;

  explicit ChartLoad(std::shared_ptr<WorkflowServer> server = nullptr);
  ChartLoad(const ChartLoad&) = delete;
  ChartLoad& operator=(const ChartLoad&) = delete;

  void setServer(std::shared_ptr<WorkflowServer> server) { server_ = std::move(server); }

  // Asks for the chart at `process` unless the path is empty, a request is
  // out, or one brought the chart: false then, and `ended` never runs.
  // Otherwise `ended` runs once: the chart read, or the failure with its
  // reason (Error::Code::Cancelled when the request was ended). A load
  // that goes while the chart is read never hears of it.
  bool request(const std::string& process, Ended ended);

  // A request is out, or brought the chart ("isLoadFlowChartData").
  bool isLoadFlowChartData() const { return requested_; }

 private:
  std::shared_ptr<WorkflowServer> server_;
  bool requested_ = false;
  platform::WeakPtrFactory<ChartLoad> weakFactory_{this};
};

}  // namespace nimbra::workflow
