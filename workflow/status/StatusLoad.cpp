/*
 * Runs one status request at a time and keeps the model and node index of the last good reply.
 * Both are updated before the callback runs, so it can read the new state; a failed reply leaves
 * them as they were.
 */
#include "workflow/status/StatusLoad.h"

namespace nimbra::workflow {

StatusLoad::StatusLoad(std::shared_ptr<WorkflowServer> server) : server_(std::move(server)) {}

bool StatusLoad::request(const std::string& state, Ended ended) {
  // No path yet (the form has not loaded); one request at a time.
  if (state.empty() || call_) return false;
  if (!server_) server_ = std::make_shared<WorkflowServer>();
  auto weak = weakFactory_.weak();
  auto id = std::make_shared<uint64_t>(0);
  auto done = std::make_shared<bool>(false);
  *id = server_->status(state, [weak, id, done, ended](platform::Result<ProcessStatus> status) {
    *done = true;
    StatusLoad* load = weak.get();
    if (!load) return;
    if (load->call_ == *id) load->call_ = 0;
    if (!status.ok()) {
      if (ended) ended(status.error());
      return;
    }
    load->model_ = StatusModel::read(std::move(status.value()), load->index_);
    load->index_ = load->model_.index();
    if (ended) ended(platform::Result<void>());
  });
  // The reply may arrive before status() returns. Storing its id then would leave call_ set for
  // good and block every later request.
  if (!*done) call_ = *id;
  return true;
}

}  // namespace nimbra::workflow
