#pragma once
// What the demo server answers for the home after login: the unread counts
// of the module menu (client.do?method=getcount), the server's pages under
// "Nimbra/App/Init.php" (dispatched on `m`; init_Home_System is the work
// centre's home page), the page of a server-page module (getpage of a
// module whose component is 13, below 1 or above 16), and the menu icons
// the login reply names ("iconname").
#include <string>

#include "server/DemoServer.h"

namespace nimbra::server {

// Installs getcount, the Init.php page, the menu icons and the server-page
// modules' pages (wrapping the getpage installed before).
void installHomePages(DemoServer& server);

// Adds a page of "Init.php" for `m` (later features add theirs the same
// way); a request with an `m` nobody handles is answered 404.
void addInitPage(DemoServer& server, const std::string& m, DemoServer::PageHandler handler);

}  // namespace nimbra::server
