#pragma once
// What the demo server answers for the personal centre: the server pages
// under "Nimbra/App/Init.php" that the right panel asks for (dispatched on
// `m`, each wrapping the Init.php page installed before it) and the item
// counts of the work-centre categories.
//
//   showSign_Sign          {"isEnableCheckin", "signName"}: the sign button's
//                          state for the session (sign in until the session
//                          signed in, then sign out)
//   signIn_Sign,           with `latlng` ("latitude,longitude"), `addr` and
//   signOut_Sign           the session key: {"result": "success", "msg",
//                          "signName"} and the session's new state, or
//                          {"result": "fail", "error"} for a position that
//                          is no coordinate or a repeated sign
//   rightNewMenus_Create   the quick-create entries of centre.json (no
//                          session needed: the panel asks without a key)
//   userCenter_Home_System the user-centre page (HTML with getMenus())
//   client.do?method=getworkcenter&func=getCount&categoryid=<id>
//                          {"count"} of centre.json's "counts" ("0" for an
//                          unknown category); other getworkcenter calls go
//                          to the handler installed before, if any
//
// The sign texts follow the request's Accept-Language: "签到"/"签退" for
// Chinese, "Sign in"/"Sign out" otherwise, the client's own texts for the
// two actions.
#include <string>
#include <vector>

#include "server/DemoServer.h"

namespace nimbra::server {

void installCentrePages(DemoServer& server);

// One sign made on `server`, in order (tests read what arrived).
struct SignRecord {
  std::string sessionKey;
  bool signIn = true;
  std::string latlng;
  std::string addr;
};
std::vector<SignRecord> signRecords(const DemoServer& server);

// Drops the records of a server that is going away.
void forgetCentre(const DemoServer& server);

}  // namespace nimbra::server
