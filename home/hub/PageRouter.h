#pragma once
// Which page a module address shows, decided once, without a window.
//
// The main screen shows every module page through one route (showView):
// type "0" or none is the bare home (another type changes nothing but the
// page container), "1" the module's list under the search
// strip, "2" one item page whose kind follows from the module code and the
// item id, by the table in PageRouter.cpp (first row that matches wins):
//
//   person card        module 6, item id 1 or more
//   conversation       module 12, item id 1 or more
//   full-size picture  module 1000, item id 1 or more
//   location map       module 1001, any item
//   server page        workflow modules 1, 7, 8, 9, 10 (item "-1" is a new
//                      item, "0"), the modules titled by their menu label
//                      (4, 5, 6, 11, -2, -3), and any other module
//
// A row also says how the page is titled and what the title bar's buttons
// do; plan() puts it all into a PagePlan, which the main screen carries out
// with its views. The router keeps the address of the page shown now: the
// hooks compare with it, and the search and back buttons route it again.
//
// Main thread only (plan() is a pure function).
#include <optional>
#include <string>

#include "core/ModuleAddress.h"
#include "platform/base/Value.h"

namespace nimbra::hub {

enum class PageKind {
  Home,          // no content: type "0" or none
  Other,         // a type the router does not know: nothing shows or hides
  List,          // type "1": the module's list with the search strip
  PersonCard,    // the person card of an address-book item
  Conversation,  // the conversation of a module item
  Picture,       // a full-size picture
  LocationMap,   // where a micro-blog entry was written
  ItemPage,      // the server's page of the item
};

const char* toString(PageKind kind);

// Everything a route decides before any view is touched.
struct PagePlan {
  PageKind kind = PageKind::Home;
  // The address as it is recorded once shown: the route's, with a new
  // workflow item's "-1" read as "0".
  ModuleAddress address;
  // Pages of the chat's own module entry (module 12, component 12) of a
  // server whose chat runs on a server of its own stay out: only the page
  // container changes, and the address is not kept. A module-12 entry of
  // another component is routed like any list.
  bool stopsAtContainer = false;
  // The title shown; unset leaves the title as it is.
  std::optional<std::string> title;
  // The title bar's left button: unset hides it, else shown with this tag
  // (kLeaveMapTag on the map, kBackToPageTag on the page the map returns
  // to, kBackToListTag on an item's conversation).
  std::optional<int> leftButtonTag;
  // A new tag for the drawer button (kBackToPageTag after a person card
  // opened from a conversation, kLeaveMapTag after a conversation); unset
  // keeps its tag.
  std::optional<int> drawerButtonTag;
  // The page covers the whole height (the bar below goes).
  bool fullHeight = false;
  // The device position is followed while this page is shown (micro-blog
  // items).
  bool followsPosition = false;
  // Back from the map: the item page keeps the item it showed.
  bool keepsItem = false;
  // The person card asks the server for the person (opened from a
  // conversation) rather than taking the route's data.
  bool cardFetchesPerson = false;
};

class PageRouter {
 public:
  static constexpr int kBackToPageTag = 1000;
  static constexpr int kLeaveMapTag = 1001;
  // Back from an item's conversation to the module's list.
  static constexpr int kBackToListTag = 1002;

  // What a route needs besides its address: the login's module entries
  // (for the menu label) and the chat-server setting of the configuration.
  struct Login {
    const platform::Value* modules = nullptr;
    std::string chatServer;
    // The title of a new workflow item.
    std::string newProcessTitle;
  };

  // The plan for `address` with the route's `data` (its "from": "map" back
  // from a map, "weixin" a card opened from a conversation).
  static PagePlan plan(const ModuleAddress& address, const platform::Value& data, const Login& login);

  // The menu label of the module entry whose group, module and scope are
  // the address's (all set and equal); "" without one.
  static std::string label(const platform::Value& modules, const ModuleAddress& address);

  // The keys the main screen keeps its pages under: one container per
  // group, module, scope and type; one list, and its last keyword, per
  // group, module and scope. An unset part reads "(null)", so it never
  // meets an empty one.
  static std::string containerKey(const ModuleAddress& address);
  static std::string listKey(const ModuleAddress& address);
  static std::string keywordKey(const ModuleAddress& address);

  // The page shown now (parts unset before the first route) and its data.
  const ModuleAddress& current() const { return current_; }
  const platform::Value& currentData() const { return currentData_; }
  // A route has shown `plan`'s page.
  void shown(const PagePlan& plan, const platform::Value& data);

  // Whether an item row asks for the item page shown now: the same page
  // (every compared part set and equal), as an item (type "2"), with equal
  // data that is not null.
  bool showsItem(const ModuleAddress& address, const platform::Value& data) const;

 private:
  ModuleAddress current_;
  platform::Value currentData_;
};

}  // namespace nimbra::hub
