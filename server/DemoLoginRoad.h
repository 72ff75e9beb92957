#pragma once
// The login road of the demo server beyond the first login: the re-login
// that renews an expired session ("relogin=1", refused with "131" when the
// password changed since the session began and "132" for a disabled
// account) and the push badge ("clearPush", "005" without a valid session).
#include "server/DemoServer.h"

namespace nimbra::server {

// Wraps the installed "login" method and adds "clearPush".
void installLoginRoad(DemoServer& server);

}  // namespace nimbra::server
