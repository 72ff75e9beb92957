#include "workflow/chart/ChartLoad.h"

namespace nimbra::workflow {

ChartLoad::ChartLoad(std::shared_ptr<WorkflowServer> server) : server_(std::move(server)) {}

bool ChartLoad::request(const std::string& process, Ended ended) {
  // Before the form has loaded there is no path.
  if (process.empty() || requested_) return false;
  if (!server_) server_ = std::make_shared<WorkflowServer>();
  requested_ = true;
  auto weak = weakFactory_.weak();
  (void)server_->chart(process, [weak, ended](platform::Result<Chart> chart) {
    ChartLoad* load = weak.get();
    if (!load) {
      // A big chart is let go off the main thread too.
      if (chart.ok()) platform::dispatchGlobal([model = std::move(chart.value())]() mutable { model.reset(); });
      return;
    }
    // Only the chart ends the asking: after anything else the next choice
    // of the tab asks again.
    if (!chart.ok()) {
      load->requested_ = false;
      if (ended) ended(chart.error());
      return;
    }
    if (ended) ended(std::move(chart.value()));
  });
  return true;
}

}  // namespace nimbra::workflow
