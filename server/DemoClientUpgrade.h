#pragma once
// The maker's update page, served by the demo server so that a demo or a
// test can point the client's update host at it:
//   clientupgrade.do          the newest client (update.json): "name",
//                             "version", "description", "log" and "url",
//                             the last two made absolute on the host the
//                             request came to;
//   update/changes.txt        the change notes, GB 18030 bytes sent as
//                             text/plain without a charset (the client
//                             reads them as GB 18030 itself);
//   update/download.html      the download page the "url" names.
#include "server/DemoServer.h"

namespace nimbra::server {

void installClientUpgrade(DemoServer& server);

}  // namespace nimbra::server
