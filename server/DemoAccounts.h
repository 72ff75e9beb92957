#pragma once
// Related accounts of the demo server: one person with several accounts
// (accounts.json) moves a running session between them without a new login.
//   getrelaccount  the session user's related accounts, the one the session
//                  runs under marked "iscur" "1";
//   chgaccount     moves the session to the account `reluserid` names (its
//                  "userid", or its "id" when it has none); an account that
//                  is not related gets an "error" text;
//   getmodules     the login reply of the session's user now: modules,
//                  groups, quick-new items, avatar, version and the
//                  unchanged session key.
// Without a valid session key each answers "005".
#include "server/DemoServer.h"

namespace nimbra::server {

void installAccountSwitch(DemoServer& server);

}  // namespace nimbra::server
