#pragma once
// What the demo server answers for starting a new request and for the
// workflow alert settings.
//
//   mobile/plugin/1/createwfdata.jsp?keyword=<GB 18030, escaped>
//       the workflows that may be started, one list per type, from
//       newprocess.json's "types"; with a keyword only the workflows whose
//       name or type name holds it (types left empty are left out). No
//       session needed.
//   mobile/plugin/1/createwf.jsp?workflowid=<id>
//       the new-request form (workflow.json's form "new-<id>", else "new"),
//       open without a session; its submission answers "true:...".
//   client.do?method=syncData&type=getBlackWorkFlow
//       {"data": the ids of the session's user without alerts} (from
//       newprocess.json's "blackWorkFlow" until the user saves)
//   client.do?method=syncData&type=setBlackWorkFlow  (form field "workflow")
//       stores the ids ("a,b,c"; "" for none) for the user: {"result": "1"}
//   Other syncData types go to the handler installed before.
//
// Tests ask for failures of the two syncData types on demand.
#include <string>
#include <vector>

#include "server/DemoServer.h"

namespace nimbra::server {

void installNewProcess(DemoServer& server);

enum class BlackWorkFlowAnswer {
  Normal,
  Expired,      // {"errorno": "005"}, once, then normal again
  Error,        // {"errorno": "999"}
  NotStored,    // {"result": "0"}
  NoResult,     // {}
  Unreadable,   // a body that is no JSON
};
// How the next getBlackWorkFlow / setBlackWorkFlow requests are answered.
void setBlackWorkFlowAnswer(const DemoServer& server, BlackWorkFlowAnswer answer);
// The "workflow" texts stored, in order; the ids a user saved (none before
// the first request of the two types).
std::vector<std::string> savedBlackWorkFlows(const DemoServer& server);
std::vector<std::string> blackWorkFlowOf(const DemoServer& server, const std::string& loginId);

void forgetNewProcess(const DemoServer& server);

}  // namespace nimbra::server
