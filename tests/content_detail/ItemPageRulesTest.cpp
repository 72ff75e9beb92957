// What the item page decides from its address and from what its page says,
// as plain tables: which addresses are list items (and the list they go
// back to), which modules refresh the list behind a page, the address
// book's left button, a module-5 page's title and a body that is the
// server's refusal.
#include <gtest/gtest.h>

#include <string>

#include "content/page/ItemPageRules.h"
#include "platform/base/Value.h"

namespace {

using nimbra::ModuleAddress;
using platform::Value;
namespace page = nimbra::page;

// Group, scope and subject are the same in each address, so a table row varies just what the rules
// look at. The default detail "9" is neither empty nor "-1", which keeps module 6 out of its
// new-contact case unless a test asks for it.
ModuleAddress at(const char* module, const char* type, const char* detail = "9") {
  ModuleAddress a;
  a.group = "g";
  a.module = module;
  a.scope = "s";
  a.type = type;
  a.detail = detail;
  a.subject = "subject";
  return a;
}

TEST(ItemPageRules, ListItemsAndTheListsTheyGoBackTo) {
  struct Case {
    const char* what;
    ModuleAddress address;
    bool listItem;
    bool refreshes;
  };
  const Case cases[] = {
      {"an item of a workflow list", at("1", "2"), true, true},
      {"a list, not an item", at("1", "1"), false, true},
      {"the schedule (no list a page changes)", at("4", "2"), false, false},
      {"the work centre's requests", at("5", "2"), false, false},
      {"the address book's new contact", at("6", "2", "-1"), false, false},
      {"an address book item", at("6", "2", "12"), true, false},
      {"the micro-blog", at("11", "2"), false, false},
      {"the chat home", at("-2", "2"), false, false},
      {"the personal centre", at("-3", "2"), false, false},
      {"a document list's item", at("2", "2"), true, true},
  };
  // The two answers are checked apart because neither follows from the other: a list of module 1
  // is no item yet refreshes, while contact "12" of module 6 is an item and refreshes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(page::isListItem(c.address), c.listItem);
    EXPECT_EQ(page::refreshesList(c.address), c.refreshes);
  }
  // Going back turns type "2" into "1" and empties detail and subject, since both belong to the
  // item. Group, module and scope must survive, or the main screen would land on a different list.
  const ModuleAddress list = page::listOf(at("1", "2"));
  EXPECT_EQ(list.type, "1");
  EXPECT_EQ(list.detail, "");
  EXPECT_EQ(list.subject, "");
  EXPECT_EQ(list.module, "1");
  EXPECT_EQ(list.group, "g");
  EXPECT_EQ(list.scope, "s");
}

TEST(ItemPageRules, TheAddressBookNewContactAlwaysOffersTheContacts) {
  EXPECT_EQ(page::leftButtonInfo(at("6", "2", "-1"), "1,Back"), "Contacts");
  // An empty detail counts as a new contact just as "-1" does, and the page's own text is then
  // ignored. The same "-1" in module 1 changes nothing.
  EXPECT_EQ(page::leftButtonInfo(at("6", "2", ""), ""), "Contacts");
  EXPECT_EQ(page::leftButtonInfo(at("6", "2", "12"), "1,Back"), "1,Back");
  EXPECT_EQ(page::leftButtonInfo(at("1", "2", "-1"), "0,"), "0,");
}

TEST(ItemPageRules, ARequestPageIsTitledByThePageElseByItsModule) {
  const Value modules = Value::array({Value{{"module", "4"}, {"label", "日程"}},
                                      Value{{"module", "5"}, {"label", "工作中心"}}});
  EXPECT_EQ(page::requestTitle("请假申请", modules), "请假申请");
  // With no title from the page, the label is looked up by module "5". A list without that module,
  // or a null value instead of a list, gives an empty title rather than an error.
  EXPECT_EQ(page::requestTitle("", modules), "工作中心");
  EXPECT_EQ(page::requestTitle("", Value::array({Value{{"module", "4"}, {"label", "日程"}}})), "");
  EXPECT_EQ(page::requestTitle("", Value()), "");
}

TEST(ItemPageRules, ABodyHoldingTheServersErrorIsARefusal) {
  EXPECT_TRUE(page::holdsError(R"(<pre>{"error":"会话已过期"}</pre>)"));
  // An error field alone is no refusal: its text must be non-empty and its quote closed, as the
  // last case shows.
  EXPECT_FALSE(page::holdsError(R"(<pre>{"error":""}</pre>)"));
  EXPECT_FALSE(page::holdsError("<p>an item page</p>"));
  EXPECT_FALSE(page::holdsError(R"({"error": "unclosed)"));
}

}  // namespace
