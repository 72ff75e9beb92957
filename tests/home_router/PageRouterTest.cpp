// Which page an address shows, without a window: one row per module-code
// family and detail rule of the router's table, and what each row decides
// about the title and the title bar's buttons.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "home/hub/PageRouter.h"

namespace nimbra::test {
namespace {

using hub::PageKind;
using hub::PagePlan;
using hub::PageRouter;
using platform::Value;
using Text = std::optional<std::string>;

// Hands addresses to PageRouter's static functions and compares the plan, label or key that comes
// back; no page is made. This module list is the menu that titles are looked up in, login() wraps
// it with a chat server setting, and item() builds addresses of type 2. The list is static because
// a Login keeps only a pointer to it. The last test alone makes router objects, since remembering
// the page shown needs state between calls.
const Value& loginModules() {
  static const Value modules = Value::parse(R"([
    {"group": "1", "module": "1", "scope": "1", "label": "Pending"},
    {"group": "4", "module": "4", "scope": "5", "label": "Schedule"},
    {"group": "5", "module": "6", "scope": "8", "label": "Contacts"},
    {"group": "7", "module": "11", "scope": "2", "label": "Blog"},
    {"group": "9", "module": "3", "scope": "3", "label": "News"}
  ])");
  return modules;
}

// An empty chat server means the chat has no server of its own, so chat items are planned like
// other pages. The last field is the title that a new workflow item gets.
PageRouter::Login login(const std::string& chatServer = "") {
  return PageRouter::Login{&loginModules(), chatServer, "New process"};
}

// The type is fixed at "2", an item. The detail is optional so that a row can tell an unset detail
// from "0" or "-1".
ModuleAddress item(const char* group, const char* module, const char* scope, Text detail) {
  return ModuleAddress{group, module, scope, "2", std::move(detail), "Subject"};
}

// Neighbouring rows often differ in one value, which shows what decides. Address book detail "12"
// gives the person card, while "0" gives an item page. Data from the map gives a workflow item a
// left button, but gives none to the address book without a person.
TEST(PageRouter, EachModuleFamilyAndDetailRuleShowsItsPage) {
  const Value none;
  const Value fromMap{{"from", "map"}};
  const Value fromChat{{"from", "weixin"}};
  struct Case {
    const char* row;
    ModuleAddress address;
    Value data;
    PageKind kind;
    // Unset means the plan says nothing about the title; an empty string is a title that is blank,
    // as for a list with no menu entry.
    Text title;
    // The tag tells what a press of the left button does; unset means the row asks for no such
    // button.
    std::optional<int> leftButton;
    // Unset means the plan leaves the drawer button's tag alone, which is why a tag from an
    // earlier page can outlive its route.
    std::optional<int> drawerButton;
    bool fullHeight;
  };
  const int back = PageRouter::kBackToPageTag, leave = PageRouter::kLeaveMapTag;
  const int toList = PageRouter::kBackToListTag;
  const Case cases[] = {
      {"no type: the bare home", ModuleAddress{}, none, PageKind::Home, std::nullopt, {}, {}, false},
      {"type 0: the bare home", ModuleAddress{"1", "1", "1", "0", {}, {}}, none, PageKind::Home, {}, {}, {}, false},
      {"an unknown type", ModuleAddress{"1", "1", "1", "7", {}, {}}, none, PageKind::Other, {}, {}, {}, false},
      {"type 1: the list, titled by its menu label", ModuleAddress{"1", "1", "1", "1", {}, {}}, none,
       PageKind::List, "Pending", {}, {}, false},
      {"a list without a menu entry", ModuleAddress{"1", "1", "2", "1", {}, {}}, none, PageKind::List, "", {}, {},
       false},
      {"address book, a person", item("5", "6", "8", "12"), none, PageKind::PersonCard, "Contacts", {}, {}, false},
      {"address book, a person from a conversation", item("5", "6", "8", "12"), fromChat, PageKind::PersonCard,
       "Contacts", {}, back, false},
      {"address book without a person hides the back button", item("5", "6", "8", "0"), fromMap,
       PageKind::ItemPage, "Contacts", {}, {}, false},
      {"conversation", item("6", "12", "9", "3"), none, PageKind::Conversation, "Subject", toList, leave, true},
      {"module 12 without an item is its server page", item("6", "12", "9", "0"), none, PageKind::ItemPage,
       "Subject", {}, {}, false},
      {"full-size picture", item("1", "1000", "1", "2"), none, PageKind::Picture, "Subject", {}, {}, true},
      {"module 1000 without an item is its server page", item("1", "1000", "1", "0"), none, PageKind::ItemPage,
       "Subject", {}, {}, false},
      {"location map, with or without an item", item("7", "1001", "2", std::nullopt), none, PageKind::LocationMap,
       "Subject", leave, {}, false},
      {"workflow, a new item", item("1", "1", "1", "-1"), none, PageKind::ItemPage, "New process", {}, {}, false},
      {"workflow, an item", item("1", "7", "2", "44"), none, PageKind::ItemPage, "Subject", {}, {}, false},
      {"workflow, back from the map", item("1", "10", "2", "44"), fromMap, PageKind::ItemPage, "Subject", back, {},
       false},
      {"a module titled by its menu label", item("4", "4", "5", "9"), none, PageKind::ItemPage, "Schedule", {}, {},
       false},
      {"micro-blog, titled by its menu label", item("7", "11", "2", "9"), none, PageKind::ItemPage, "Blog", {}, {},
       false},
      {"any other module, titled by its subject", item("9", "3", "3", "9"), none, PageKind::ItemPage, "Subject", {},
       {}, false},
  };
  for (const Case& c : cases) {
    // Names the row in any failure below, as all rows share the same checks.
    SCOPED_TRACE(c.row);
    const PagePlan plan = PageRouter::plan(c.address, c.data, login());
    // Compared as text, so a failure prints the names of the kinds.
    EXPECT_EQ(toString(plan.kind), std::string(toString(c.kind)));
    EXPECT_EQ(plan.title, c.title);
    EXPECT_EQ(plan.leftButtonTag, c.leftButton);
    EXPECT_EQ(plan.drawerButtonTag, c.drawerButton);
    EXPECT_EQ(plan.fullHeight, c.fullHeight);
    // Holds even for the chat row, because login() is called without a chat server here.
    EXPECT_FALSE(plan.stopsAtContainer);
  }
}

// What a row decides beyond the page kind: the address recorded, the
// position followed, the item kept or the person fetched.
TEST(PageRouter, RowsDecideTheAddressKeptAndWhatThePageDoes) {
  // Module 8 stands beside modules 1, 7 and 10 of the table as workflow. The address goes in with
  // detail "-1" and the plan carries "0", which is what later calls must compare with.
  const PagePlan newItem = PageRouter::plan(item("1", "8", "1", "-1"), Value(), login());
  EXPECT_EQ(newItem.address.detail, Text("0")) << "a new workflow item is recorded as item 0";
  const PagePlan other = PageRouter::plan(item("9", "3", "3", "-1"), Value(), login());
  EXPECT_EQ(other.address.detail, Text("-1")) << "only workflow reads -1 as a new item";

  // Module and type decide together: module 11 follows the position as an item (type 2), but
  // neither its list (type 1) nor an item of module 3 does.
  EXPECT_TRUE(PageRouter::plan(item("7", "11", "2", "9"), Value(), login()).followsPosition);
  EXPECT_FALSE(PageRouter::plan(item("9", "3", "3", "9"), Value(), login()).followsPosition);
  EXPECT_FALSE(PageRouter::plan(ModuleAddress{"7", "11", "2", "1", {}, {}}, Value(), login()).followsPosition)
      << "the micro-blog list does not follow the position";

  // The same address both times; only the data's "from" differs. Coming back from the map must
  // leave the open item in place instead of loading it again.
  EXPECT_TRUE(PageRouter::plan(item("9", "3", "3", "9"), Value{{"from", "map"}}, login()).keepsItem);
  EXPECT_FALSE(PageRouter::plan(item("9", "3", "3", "9"), Value(), login()).keepsItem);
  // From a conversation the data holds no person row, so the card has to fetch the person;
  // otherwise it is given the row it was opened with.
  EXPECT_TRUE(PageRouter::plan(item("5", "6", "8", "12"), Value{{"from", "weixin"}}, login()).cardFetchesPerson);
  EXPECT_FALSE(PageRouter::plan(item("5", "6", "8", "12"), Value(), login()).cardFetchesPerson);
}

TEST(PageRouter, ChatItemsStayOutWhenTheChatRunsOnItsOwnServer) {
  // The setting reads as server, bar, flag. Only "true" turns a chat item away, and the last line
  // shows that the same setting leaves module 3 alone.
  EXPECT_TRUE(PageRouter::plan(item("6", "12", "9", "3"), Value(), login("chat.example|true")).stopsAtContainer);
  EXPECT_FALSE(PageRouter::plan(item("6", "12", "9", "3"), Value(), login("chat.example|false")).stopsAtContainer);
  EXPECT_FALSE(PageRouter::plan(item("9", "3", "3", "3"), Value(), login("chat.example|true")).stopsAtContainer);
}

// A login may list the chat's module twice: the chat itself and the item
// conversations the OA server keeps (another component). Only the chat's
// own pages stay out; the other entry's list and items show, else the
// centre stayed empty under the menu.
TEST(PageRouter, OnlyTheChatsOwnEntryStaysOutOfTheMainScreen) {
  const Value modules = Value::parse(R"([
    {"module": "12", "scope": "9", "label": "Chat", "component": "12"},
    {"module": "12", "scope": "11", "label": "Item talk", "component": "3"}
  ])");
  // Holds a pointer to the local list above, which therefore has to outlive every plan made with
  // this login.
  const PageRouter::Login chatOn{&modules, "chat.example|true", "New process"};
  // Scope 11 names the second entry, whose component is 3, so its list is shown although the
  // module is 12 and the chat has its own server.
  const ModuleAddress talkList{{}, "12", "11", "1", "0", {}};
  const PagePlan list = PageRouter::plan(talkList, Value(), chatOn);
  EXPECT_FALSE(list.stopsAtContainer);
  EXPECT_EQ(toString(list.kind), std::string("list"));
  // The same entry with type 2 and item 3: an item conversation, again kept in the main screen.
  const PagePlan talk = PageRouter::plan(ModuleAddress{{}, "12", "11", "2", "3", "Subject"}, Value(), chatOn);
  EXPECT_FALSE(talk.stopsAtContainer);
  EXPECT_EQ(toString(talk.kind), std::string("conversation"));

  // Scope 9 finds the entry with component 12, the chat itself, so the plan stops.
  EXPECT_TRUE(PageRouter::plan(ModuleAddress{{}, "12", "9", "2", "3", "Subject"}, Value(), chatOn).stopsAtContainer)
      << "the chat's own items open in the chat";
  // Scope 4 matches neither entry. Such an address falls on the chat's side, so a missing entry
  // must not be read as another component.
  EXPECT_TRUE(PageRouter::plan(ModuleAddress{{}, "12", "4", "2", "3", "Subject"}, Value(), chatOn).stopsAtContainer)
      << "an address no entry names is the chat's";
}

// The menu label needs group, module and scope all set and equal; a key
// never confuses an unset part with an empty one.
TEST(PageRouter, LabelsAndKeysReadEveryPartOfTheAddress) {
  EXPECT_EQ(PageRouter::label(loginModules(), ModuleAddress{"4", "4", "5", "1", {}, {}}), "Schedule");
  // An unset scope matches nothing, even though group 4 and module 4 are in the list.
  EXPECT_EQ(PageRouter::label(loginModules(), ModuleAddress{"4", "4", std::nullopt, "1", {}, {}}), "");
  EXPECT_EQ(PageRouter::label(loginModules(), ModuleAddress{"4", "4", "6", "1", {}, {}}), "");
  // A null module list gives an empty label, so a label can be asked for before any modules are
  // there.
  EXPECT_EQ(PageRouter::label(Value(), ModuleAddress{"4", "4", "5", "1", {}, {}}), "");

  const ModuleAddress unset{"1", "2", std::nullopt, "1", {}, {}};
  const ModuleAddress empty{"1", "2", "", "1", {}, {}};
  // The key joins group, module, scope and type, with "(null)" for an unset part. The detail is
  // left out, so items of one module share a container.
  EXPECT_EQ(PageRouter::containerKey(unset), "VIEW_1_2_(null)_1");
  // If both gave the same key, two different addresses would share one container, and below, one
  // list.
  EXPECT_NE(PageRouter::containerKey(unset), PageRouter::containerKey(empty));
  EXPECT_NE(PageRouter::listKey(unset), PageRouter::listKey(empty));
  // Type 1 without a detail and type 2 with detail "9" give the same key, so opening an item does
  // not lose the module's list.
  EXPECT_EQ(PageRouter::listKey(ModuleAddress{"1", "2", "3", "1", {}, {}}),
            PageRouter::listKey(ModuleAddress{"1", "2", "3", "2", "9", {}}))
      << "one list per module, whatever the type";
}

// The router keeps the page shown now; an item row asks for that page only
// with the same address, as an item, with equal data that is not null.
TEST(PageRouter, KeepsTheCurrentPageForTheItemHooks) {
  PageRouter router;
  EXPECT_FALSE(router.current().module);
  const Value data{{"id", "44"}};
  const PagePlan plan = PageRouter::plan(item("1", "1", "1", "-1"), data, login());
  // The router takes the address from the plan, not from the caller: "-1" was asked for and
  // current() answers "0".
  router.shown(plan, data);
  EXPECT_EQ(router.current().detail, Text("0"));
  EXPECT_EQ(router.currentData(), data);

  // Has to be asked with the recorded detail "0". The two lines after it change one thing each,
  // first the data's id and then the scope, and either is enough to fail.
  EXPECT_TRUE(router.showsItem(item("1", "1", "1", "0"), data));
  EXPECT_FALSE(router.showsItem(item("1", "1", "1", "0"), Value{{"id", "45"}}));
  EXPECT_FALSE(router.showsItem(item("1", "1", "2", "0"), data));

  PageRouter withoutData;
  // The address matches fully here, so only the null data can be the reason for the answer.
  withoutData.shown(PageRouter::plan(item("1", "1", "1", "5"), Value(), login()), Value());
  EXPECT_FALSE(withoutData.showsItem(item("1", "1", "1", "5"), Value())) << "null data never matches";
}

}  // namespace
}  // namespace nimbra::test
