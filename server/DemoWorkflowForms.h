#pragma once
// The form pages of the demo server's workflow requests: "getpage" for a
// workflow item (modules 1, 7, 8, 9, 10, or no module: a follow-up named by
// its id alone) whose request has a record in server/demo/workflow.json
// answers the form page (pages/form.html) instead of the item page. The
// form carries its answers to the client's script calls in a JSON block
// ("form-answers") that its functions read, a link for each command of the
// form's link reading, and the two public references the client rewrites.
// Each reply has an ETag; a request that names it gets 304. A record with
// "sessionExpired" puts the server's "005" error object into the page's
// body.
//
// "submitwf" takes a submitted form (request id, operation and the
// opinion's texts) and answers the form again, whose submitResult() then
// gives the record's result for that operation ("results", else
// "true:<id>:<operation>"). A successful submission leaves the request out
// of that session's "getwf" lists and makes its opinion the request's
// newest sign-opinion. The form's script gives each submission a token of
// its own ("token"): one sent again under a token already taken (its
// first answer was lost on the way) is answered as the first was, and
// nothing is stored twice.
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <set>
#include <string>
#include <map>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

// What the sessions of one server submitted (thread safe).
class WorkflowSubmissions {
 public:
  void add(const std::string& sessionKey, const std::string& requestId, platform::Value opinion);
  // The result a submission under `token` was answered with, when one was
  // taken; a taken submission's result is noted with take().
  std::optional<std::string> taken(const std::string& sessionKey, const std::string& requestId,
                                   const std::string& token) const;
  void take(const std::string& sessionKey, const std::string& requestId, const std::string& token,
            const std::string& result);
  bool handled(const std::string& sessionKey, const std::string& requestId) const;
  // The opinions written on a request in a session, newest first.
  std::vector<platform::Value> opinions(const std::string& sessionKey, const std::string& requestId) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string>> handled_;
  std::map<std::pair<std::string, std::string>, std::vector<platform::Value>> opinions_;
  std::map<std::tuple<std::string, std::string, std::string>, std::string> taken_;
};

// Wraps "getpage", "getwf" and "getwfpages" as installed before and adds
// "submitwf".
void installWorkflowForms(DemoServer& server);

// The form page of record `detail` of workflow.json's "forms", as getpage
// answers it but without a session (a new-request form is open to anyone);
// 404 when there is no such record.
Reply answerWorkflowForm(DemoServer& server, const Request& request, const std::string& detail);

// The submissions of `server` (installed by installWorkflowForms).
std::shared_ptr<WorkflowSubmissions> workflowSubmissions(const DemoServer& server);

}  // namespace nimbra::server
