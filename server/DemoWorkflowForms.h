#pragma once
// The form pages of the demo server's workflow requests: "getpage" for a
// workflow item (modules 1, 7, 8, 9, 10) whose request has a record in
// server/demo/workflow.json answers the form page (pages/form.html) instead
// of the item page. The form carries its answers to the client's script
// calls in a JSON block ("form-answers") that its functions read, a link
// for each command of the form's link reading, and the two public
// references the client rewrites. Each reply has an ETag; a request that
// names it gets 304. A record with "sessionExpired" puts the server's
// "005" error object into the page's body.
#include "server/DemoServer.h"

namespace nimbra::server {

// Wraps "getpage" as installed before.
void installWorkflowForms(DemoServer& server);

}  // namespace nimbra::server
