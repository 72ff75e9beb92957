#pragma once
// The maker's update service, as the demo answers it: "clientupgrade.do"
// (the client sends `clientid`, `serverVersion` and `clientOSVersion`)
// replies with the newest client of updates/update.json ("name",
// "version", "description", "log", "url"), its "log" made an address on
// the host the request came to; "changelog.txt" serves that change log, a
// GB 18030 text, as the maker's server does. Point the client's update
// host (MobileData::checkVersionHost) at the demo server to use it.
#include "server/DemoServer.h"

namespace nimbra::server {

void installUpdates(DemoServer& server);

}  // namespace nimbra::server
