#pragma once
// The decisions of the web page screen (content/WebViewController.h) that
// need no views: whether the back / refresh bar lies under the page for a
// request, and what the page's menus are.
#include <string_view>

#include "platform/base/Value.h"

namespace nimbra::page {

// Whether the bar shows for a request to `link`: never for the screen's
// first request (whatever its address) nor for an address holding
// "backType=1", "init_Home_System" or "nimbra:upload" (command links
// included); for every other one it does.
bool showsToolBar(std::string_view link, bool firstRequest);

// The page's menus from its answer to "getMenus()": the JSON array when it
// holds entries; an empty array for anything else (no answer, invalid
// JSON, an object, an empty array).
platform::Value pageMenus(std::string_view answer);

}  // namespace nimbra::page
