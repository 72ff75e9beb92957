#pragma once
// Module lists, module pages, the current user and the session probe of the
// demo server, from the demo data's lists.json (workflow, documents, news and
// the address book, with enough rows to page).
#include "server/DemoServer.h"

namespace nimbra::server {

// The shape in which lists are answered: servers of version 4 and later send
// every list as "list" rows with "image", "id", "subject", "isnew",
// "description" and "time"; older (3.x) servers send workflow rows under
// "wfs", documents under "docs" and the address book under "userKvList", with
// their own field names.
enum class ListShape { Unified, Version3 };

// Installs getlist, getwf, getwfpages, getdoc, getdocpages, getadrpages,
// getpage, getuser and verifysession. Installing again replaces them (a test
// switches the server to the 3.x shape this way).
void installListMethods(DemoServer& server, ListShape shape = ListShape::Unified);

}  // namespace nimbra::server
