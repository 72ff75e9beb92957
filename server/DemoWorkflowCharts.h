#pragma once
// The flow charts of the demo server's workflow requests:
// "client.do?method=getwfchart&requestid=<id>&sessionkey=<key>", the path
// the form page's getWfPicUrl() names. Each request's chart is its record
// under "charts" in server/demo/workflow.json (lanes, steps and lines as
// the client draws them). A record {"reply": "html"} answers an HTML error
// page instead, a record with "errorno" that error; a request without a
// valid session is answered "005".
#include "server/DemoServer.h"

namespace nimbra::server {

void installWorkflowCharts(DemoServer& server);

// A chart of `steps` steps as a long request's would come: lanes of 100
// steps side by side, the steps down each lane, one line from each step to
// the next (a corner where it crosses into the next lane), every fiftieth
// step's people filled in. The demo server answers it for the request id
// "generated-<steps>" (at most kMostGeneratedSteps), so a test or a bench
// can ask for a chart far larger than the demo data's.
inline constexpr size_t kMostGeneratedSteps = 200000;
platform::Value generatedChart(size_t steps);

// The status of the requests: "client.do?method=getwfstatus&requestid=<id>"
// (the path of getWfStatusUrl(); no session needed), each request's record
// under "statuses" in workflow.json: one member per node of the flow, its
// operators' rows. "reply": "html" and "errorno" records as for the charts.
void installWorkflowStatus(DemoServer& server);

}  // namespace nimbra::server
