#include "workflow/chart/ChartLoad.h"

namespace nimbra::workflow {

ChartLoad::ChartLoad(std::shared_ptr<WorkflowServer> server) : server_(std::move(server)) {}

bool ChartLoad::request(const std::string& process, Ended ended) {
  // Before the form has loaded there is no path.
  if (process.empty() || requested_) return false;
  if (!server_) server_ = std::make_shared<WorkflowServer>();
  requested_ = true;
  auto weak = weakFactory_.weak();
  (void)server_->chart(process, [weak, ended](platform::Result<platform::Value> chart) {
    ChartLoad* load = weak.get();
    if (!load) return;
    // Only the chart ends the asking: after anything else the next choice
    // of the tab asks again.
    if (!chart.ok()) {
      load->requested_ = false;
      if (ended) ended(chart.error());
      return;
    }
    // Read on the pool; the reply is taken apart there too.
    platform::postTaskAndReply(
        nullptr,
        [reply = std::move(chart.value())]() mutable {
          const platform::Value taken = std::move(reply);
          return std::make_shared<ChartModel>(ChartModel::fromReply(taken));
        },
        [weak, ended](Chart model) {
          if (!weak.get()) {
            platform::dispatchGlobal([model = std::move(model)]() mutable { model.reset(); });
            return;
          }
          if (ended) ended(std::move(model));
        });
  });
  return true;
}

}  // namespace nimbra::workflow
