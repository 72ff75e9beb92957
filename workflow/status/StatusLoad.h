#pragma once
// The status tab's request, without views: the status page the form named
// is asked for (through the screen's WorkflowServer), one request at a
// time, and each reply is read into a StatusModel with the node the
// request stands at selected (or the node selected before). StateViewController
// lays out the filter bar and the table over it; tests drive it against
// the demo server.
//
//   no path yet         nothing asked; the loading text keeps cycling
//   a request is out    nothing more asked: its reply builds the bar
//   the status          read; the tab builds a fresh bar and marks the screen's tab loaded
//   a failure           the tab says so; the next choice of the tab asks again
//   cancelled           nothing shown
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "workflow/WorkflowServer.h"
#include "workflow/status/StatusModel.h"

namespace nimbra::workflow {

class StatusLoad {
 public:
  using Ended = std::function<void(const platform::Result<void>& read)>;

  explicit StatusLoad(std::shared_ptr<WorkflowServer> server = nullptr);
  StatusLoad(const StatusLoad&) = delete;
  StatusLoad& operator=(const StatusLoad&) = delete;

  void setServer(std::shared_ptr<WorkflowServer> server) { server_ = std::move(server); }

  // Asks for the status at `state` unless the path is empty or a request
  // is out: false then, and `ended` never runs. Otherwise `ended` runs
  // once, after a status object was read into model() and index(), or
  // with the failure and its reason (Error::Code::Cancelled when ended).
  bool request(const std::string& state, Ended ended);
  bool loading() const { return call_ != 0; }

  // The last status read, and the node its bar selects (0-based; the
  // label after "All").
  const StatusModel& model() const { return model_; }
  int index() const { return index_; }

 private:
  std::shared_ptr<WorkflowServer> server_;
  uint64_t call_ = 0;
  StatusModel model_;
  int index_ = 0;
  platform::WeakPtrFactory<StatusLoad> weakFactory_{this};
};

}  // namespace nimbra::workflow
