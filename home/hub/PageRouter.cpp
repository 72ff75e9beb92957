#include "home/hub/PageRouter.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/base/Strings.h"

namespace nimbra::hub {

using platform::Value;
using Text = std::optional<std::string>;

namespace {

// Which item ids a row takes: an id of 1 or more is one item, 0 a new one,
// -1 (or none) no item.
enum class Items { Any, OneOrMore, BelowOne };
enum class Title { Label, Subject, NewItemOrSubject };

struct Row {
  const char* family;
  std::vector<int> modules;  // empty: any module
  Items items;
  PageKind kind;
  Title title;
  bool minusOneIsNewItem = false;  // "-1" is read as a new item, "0"
  bool hidesLeftButton = false;
};

// Item pages (type "2"), first match wins.
const std::vector<Row>& itemRows() {
  static const std::vector<Row> rows = {
      {"person card", {6}, Items::OneOrMore, PageKind::PersonCard, Title::Label},
      {"address book without a person", {6}, Items::BelowOne, PageKind::ItemPage, Title::Label, false, true},
      {"conversation", {12}, Items::OneOrMore, PageKind::Conversation, Title::Subject},
      {"full-size picture", {1000}, Items::OneOrMore, PageKind::Picture, Title::Subject},
      {"location map", {1001}, Items::Any, PageKind::LocationMap, Title::Subject},
      {"workflow", {1, 7, 8, 9, 10}, Items::Any, PageKind::ItemPage, Title::NewItemOrSubject, true},
      {"modules titled by their label", {4, 5, 11, -2, -3}, Items::Any, PageKind::ItemPage, Title::Label},
      {"any other module", {}, Items::Any, PageKind::ItemPage, Title::Subject},
  };
  return rows;
}

int number(const Text& text) { return text ? platform::intValue(*text) : 0; }

bool takes(const Row& row, int module, int item) {
  if (!row.modules.empty() && std::find(row.modules.begin(), row.modules.end(), module) == row.modules.end())
    return false;
  switch (row.items) {
    case Items::Any:
      return true;
    case Items::OneOrMore:
      return item >= 1;
    case Items::BelowOne:
      return item < 1;
  }
  return false;
}

const Row& itemRow(int module, int item) {
  for (const Row& row : itemRows())
    if (takes(row, module, item)) return row;
  return itemRows().back();
}

std::string textOfMember(const Value& dict, const char* key) {
  if (!dict.is_object()) return "";
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return "";
  return platform::textOf(*it);
}

// A part of an address in a key.
std::string part(const Text& text) { return text ? *text : "(null)"; }

bool equals(const std::string& entryPart, const Text& part) { return part && entryPart == *part; }

// Whether a module-12 address belongs to the chat itself. A login may list
// module 12 more than once: the chat's own entry (component 12) and entries
// of another component whose items are conversations the OA server keeps
// (the demo's 事项交流). Only the chat's own pages stay out of the main
// screen; the others are ordinary lists, and holding them at the container
// left the centre empty under a menu that no longer took a touch. The entry
// is found by module and scope (and group where both name one); an address
// no entry names is taken to be the chat's.
bool belongsToTheChat(const Value* modules, const ModuleAddress& a) {
  if (!modules || !modules->is_array()) return true;
  for (const Value& entry : *modules) {
    if (!entry.is_object() || !equals(textOfMember(entry, "module"), a.module) ||
        !equals(textOfMember(entry, "scope"), a.scope))
      continue;
    const std::string group = textOfMember(entry, "group");
    if (!group.empty() && a.group && !a.group->empty() && group != *a.group) continue;
    const std::string component = textOfMember(entry, "component");
    return component.empty() || component == "12";
  }
  return true;
}

void planItem(PagePlan& plan, const Value& data, const PageRouter::Login& login, const std::string& label) {
  const int module = number(plan.address.module);
  const Row& row = itemRow(module, number(plan.address.detail));
  if (row.minusOneIsNewItem && plan.address.detail == Text("-1")) plan.address.detail = "0";
  const int item = number(plan.address.detail);
  const std::string from = textOfMember(data, "from");

  plan.kind = row.kind;
  switch (row.title) {
    case Title::Label:
      plan.title = label;
      break;
    case Title::Subject:
      plan.title = plan.address.subject.value_or("");
      break;
    case Title::NewItemOrSubject:
      plan.title = item == 0 ? login.newProcessTitle : plan.address.subject.value_or("");
      break;
  }
  if (row.kind == PageKind::LocationMap) {
    plan.leftButtonTag = PageRouter::kLeaveMapTag;
  } else if (from == "map") {
    plan.leftButtonTag = PageRouter::kBackToPageTag;
  }
  if (row.hidesLeftButton) plan.leftButtonTag.reset();
  if (row.kind == PageKind::PersonCard && from == "weixin") plan.drawerButtonTag = PageRouter::kBackToPageTag;
  if (row.kind == PageKind::Conversation) {
    plan.drawerButtonTag = PageRouter::kLeaveMapTag;
    // The conversation has no bar of its own and its swipe only reaches
    // the drawer: without the bar's Back it is left only through the menu.
    plan.leftButtonTag = PageRouter::kBackToListTag;
  }
  plan.fullHeight = row.kind == PageKind::Conversation || row.kind == PageKind::Picture;
  plan.followsPosition = module == 11;
  plan.keepsItem = row.kind == PageKind::ItemPage && from == "map";
  plan.cardFetchesPerson = row.kind == PageKind::PersonCard && from == "weixin";
}

}  // namespace

const char* toString(PageKind kind) {
  switch (kind) {
    case PageKind::Home:
      return "home";
    case PageKind::Other:
      return "other";
    case PageKind::List:
      return "list";
    case PageKind::PersonCard:
      return "person card";
    case PageKind::Conversation:
      return "conversation";
    case PageKind::Picture:
      return "picture";
    case PageKind::LocationMap:
      return "location map";
    case PageKind::ItemPage:
      return "item page";
  }
  return "?";
}

PagePlan PageRouter::plan(const ModuleAddress& address, const Value& data, const Login& login) {
  PagePlan plan;
  plan.address = address;
  // Chat items open in the chat when the chat runs on a server of its own.
  plan.stopsAtContainer = address.module == Text("12") && login.chatServer.find("|true") != std::string::npos &&
                          belongsToTheChat(login.modules, address);
  const std::string label = login.modules ? PageRouter::label(*login.modules, address) : std::string();
  if (address.type == Text("1")) {
    plan.kind = PageKind::List;
    plan.title = label;
  } else if (address.type == Text("2")) {
    planItem(plan, data, login, label);
  } else if (address.type && *address.type != "0") {
    plan.kind = PageKind::Other;
  }
  return plan;
}

std::string PageRouter::label(const Value& modules, const ModuleAddress& address) {
  if (!modules.is_array()) return "";
  for (const Value& entry : modules) {
    if (!entry.is_object()) continue;
    if (equals(textOfMember(entry, "group"), address.group) && equals(textOfMember(entry, "module"), address.module) &&
        equals(textOfMember(entry, "scope"), address.scope))
      return textOfMember(entry, "label");
  }
  return "";
}

std::string PageRouter::containerKey(const ModuleAddress& a) {
  return "VIEW_" + part(a.group) + "_" + part(a.module) + "_" + part(a.scope) + "_" + part(a.type);
}

std::string PageRouter::listKey(const ModuleAddress& a) {
  return "MIDDLE_VIEW_LIST_VIEW_" + part(a.group) + "_" + part(a.module) + "_" + part(a.scope);
}

std::string PageRouter::keywordKey(const ModuleAddress& a) {
  return "MIDDLE_VIEW_LIST_VIEW_KEYWORD_" + part(a.group) + "_" + part(a.module) + "_" + part(a.scope);
}

void PageRouter::shown(const PagePlan& plan, const Value& data) {
  current_ = plan.address;
  currentData_ = data;
}

bool PageRouter::showsItem(const ModuleAddress& address, const Value& data) const {
  return address.samePage(current_) && current_.type == Text("2") && !data.is_null() && data == currentData_;
}

}  // namespace nimbra::hub
