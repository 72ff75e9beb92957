#pragma once
// The item pages of the demo server in the vocabulary of the client's page
// bridge: the page functions the item page calls ("getLeftButton();",
// "reloadData();" ...), the functions that take the client's answers, a link
// for each "nimbra:" command and each special page link, and the two public
// references (web font, script) that the client rewrites, with the script
// copy the rewrite points to ("/js/libs/jquery-1.6.2.min.js"). An item that
// is not in the demo lists gets a page whose body holds the server's JSON
// error object. The page text is server/demo/pages/item.html.
#include "server/DemoServer.h"

namespace nimbra::server {

// Wraps "getpage": item pages (a `detailid` other than "", "0" and "-1")
// come from the template, every other page from the handler installed
// before. Also serves the script copy and the plain follow-up page
// "comments.jsp".
void installItemPages(DemoServer& server);

}  // namespace nimbra::server
