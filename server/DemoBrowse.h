#pragma once
// The browse pages of the demo server: "/mobile/plugin/1/browser.jsp"
// (under any context path), the server list a form's browse link names.
// No session is asked for. Rows come from server/demo/browse.json by the
// `type` parameter, `pageSize` (20 when absent) at a time from `pageno` (1
// when absent):
//   {"result": [rows], "hasNext": "1" or "0", "nextPage": the next page number}
// `keyword` arrives escaped in GB 18030; a row is found when its "show1"
// holds it (a keyword that is no GB 18030 text finds nothing). A type
// recorded as {"reply": "html"} answers an HTML error page, one with
// "errorno" that error envelope; an unknown type answers the envelope "404".
#include "server/DemoServer.h"

namespace nimbra::server {

void installBrowsePages(DemoServer& server);

}  // namespace nimbra::server
