#pragma once
// What the item page (DetailView) decides from its address and from what
// its page says, without views; the page acts on it.
//
// A list item is an address of type "2" in a module whose list and title
// buttons the main screen manages: not the modules -3, -2, 4, 5 and 11,
// nor the address book's new contact (module 6, detail -1). Its back goes
// to the module's list. The modules 4, 5, 6, 11, -2 and -3 show no list an
// item page could change, so none is refreshed for them.
#include <string>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"

namespace nimbra::page {

bool isListItem(const ModuleAddress& address);
// Whether the module list behind the page is refreshed when the page loads
// or goes back.
bool refreshesList(const ModuleAddress& address);
// The module list an item goes back to: its address as a list (type "1",
// no detail, no subject).
ModuleAddress listOf(ModuleAddress item);
// The left button the main screen shows for the page ("flag,title" as the
// page gives it): the address book's new-contact page (module 6, no
// detail) always offers the contacts.
std::string leftButtonInfo(const ModuleAddress& address, const std::string& fromPage);
// The title of a module-5 page: what the page says, else the module's
// label in the login's module list (`modules`); "" when neither has one.
std::string requestTitle(const std::string& fromPage, const platform::Value& modules);
// A page whose body carries the server's error object ({"error": "...",
// ... "}) instead of content.
bool holdsError(const std::string& body);

}  // namespace nimbra::page
