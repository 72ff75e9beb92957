// The router keeps one container per address, one list per module with its
// last keyword and one page of each kind, and shows each route with the
// title bar and the search strip as its type and module ask.
#include "content/MessageChatViewController.h"
#include "tests/home_router/RouterFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

// Sends the hub from address to address and reads back which container, list and page it shows,
// what the title bar holds and what the server was asked. Routes within a test build on each
// other, since the hub keeps lists, containers and button tags between them, so their order
// matters. Most go through route(), which waits for loads and animations; a test that must see the
// state before a page has loaded calls showView itself. Requests are counted because a reused list
// is known by the request it does not make.
class RouterTest : public RouterFixture {};

TEST_F(RouterTest, AListLoadsOnlyWhenItsAddressOrKeywordChanged) {
  route("1", "1", "1", "0", "1");
  auto pending = list();
  ASSERT_TRUE(pending);
  // Stops the test if the count is wrong, as the next line reads the first request.
  ASSERT_EQ(listRequests().size(), 1u);
  EXPECT_EQ(listRequests()[0].paramOr("scope"), "1");
  EXPECT_EQ(hub->titleLabel()->text(), "Pending");
  EXPECT_TRUE(shown(hub->titleView()));
  EXPECT_TRUE(shown(hub->searchView()->view()));
  EXPECT_TRUE(shown(pending->view()));
  EXPECT_FALSE(shown(hub->leftButton()));
  EXPECT_FALSE(shown(hub->rightButton()));
  // The strip slid in under the bar, the list below it.
  EXPECT_EQ(hub->searchView()->view()->frame(), Rect(0, 0, 320, 40));
  // The list starts at 104: 64, where a page below the bar begins, plus the strip's height of 40.
  // It takes the rest of the 568.
  EXPECT_EQ(pending->view()->frame(), Rect(0, 104, 320, 568 - 104));

  // The same address again: shown as it is.
  route("1", "1", "1", "0", "1");
  EXPECT_EQ(list(), pending);
  EXPECT_EQ(listRequests().size(), 1u);

  // A search: the keyword goes to the list and with the list's request.
  hub->mySearchBar()->setText("budget");
  hub->mySearchBar()->pressSearch();
  // The search does not pass through route(), so its load has to be awaited here before requests
  // are counted.
  settle();
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(listRequests()[1].paramOr("keyword"), "budget");
  EXPECT_EQ(pending->keyword(), "budget");
  // The keyword is kept under group, module and scope without the type, matching the one list per
  // module.
  EXPECT_EQ(hub->cachedKeyword("MIDDLE_VIEW_LIST_VIEW_KEYWORD_1_1_1"), "budget");

  // Another module's list: a list of its own, the bar empty.
  route("3", "3", "4", "0", "1");
  auto news = list();
  ASSERT_NE(news, pending);
  // The bar is shared by all lists, so "budget" must not stay in it or reach the request of the
  // second list.
  EXPECT_EQ(hub->mySearchBar()->text(), "");
  EXPECT_EQ(hub->titleLabel()->text(), "News");
  ASSERT_EQ(listRequests().size(), 3u);
  EXPECT_EQ(listRequests()[2].paramOr("keyword"), "");

  // Back to the first: its list and keyword return, nothing is fetched.
  route("1", "1", "1", "0", "1");
  EXPECT_EQ(list(), pending);
  EXPECT_EQ(hub->mySearchBar()->text(), "budget");
  // The restored keyword equals the one this list was last loaded with, so nothing has changed and
  // the count stays at 3.
  EXPECT_EQ(listRequests().size(), 3u);
  EXPECT_TRUE(shown(pending->view()));
  EXPECT_FALSE(shown(news->view()));
  EXPECT_EQ(hub->titleLabel()->text(), "Pending");
}

TEST_F(RouterTest, EachAddressKeepsItsContainer) {
  route("1", "1", "1", "0", "1");
  auto listContainer = hub->mainView();
  // The four parts are group, module, scope and type; the detail "0" is not among them.
  EXPECT_EQ(hub->cachedContainer("VIEW_1_1_1_1"), listContainer);
  route("1", "1", "1", "44", "2", "Budget");
  auto pageContainer = hub->mainView();
  EXPECT_NE(pageContainer, listContainer);
  // Taken off the screen but still held by the cache, which is how the same object can come back
  // below.
  EXPECT_FALSE(listContainer->superview());
  // The bar moved along into the shown container.
  EXPECT_EQ(hub->titleView()->superview(), pageContainer);
  route("1", "1", "1", "0", "1");
  EXPECT_EQ(hub->mainView(), listContainer);
  // There is one title bar and one search mask, and a view has one superview, so both must be
  // moved with each change of container. Otherwise the list would come back without them.
  EXPECT_EQ(hub->titleView()->superview(), listContainer);
  EXPECT_EQ(hub->searchMask()->superview(), listContainer);
}

TEST_F(RouterTest, ItemRoutesPickThePageByModule) {
  struct Case {
    const char* name;
    Text module, detail;
    Value data;
    const char* page;  // "item", "card", "chat", "map"
    Text currDetail;
    std::string title;
    bool leftButton;
  };
  // The currDetail column is what the hub records, which can differ from what was asked: the new
  // workflow request goes in as "-1" and is kept as "0". The map row has no detail at all.
  const Case cases[] = {
      {"an item of a list module", "3", "12", Value(), "item", "12", "Budget", false},
      {"an address-book route without a person is an item page", "6", "0", Value(), "item", "0", "Contacts",
       false},
      {"a person", "6", "15", Value(), "card", "15", "Contacts", false},
      {"a new workflow request", "1", "-1", Value(), "item", "0", "New Process", false},
      {"a workflow request", "7", "31", Value(), "item", "31", "Budget", false},
      {"a meeting page takes its label", "5", "0", Value(), "item", "0", "Meetings", false},
      {"a conversation has Back to its list", "12", "15", Value(), "chat", "15", "Budget", true},
      {"a map", "1001", Text(), Value{{"showBlogLocation", "77"}}, "map", Text(), "Budget", true},
  };
  // These two tables repeat the fixture's module list, because titles such as "Contacts" and
  // "Meetings" are found only when group, module and scope all match. Module 1001 is in neither,
  // so its group and scope stay unset.
  const std::map<std::string, std::string> groups = {{"1", "1"}, {"7", "1"}, {"3", "3"}, {"5", "4"},
                                                     {"6", "5"}, {"12", "6"}};
  const std::map<std::string, std::string> scopes = {{"1", "1"}, {"7", "2"}, {"3", "4"}, {"5", "6"},
                                                     {"6", "8"}, {"12", "9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = groups.count(*c.module) ? Text(groups.at(*c.module)) : Text();
    const auto s = scopes.count(*c.module) ? Text(scopes.at(*c.module)) : Text();
    // What the route itself shows; the page may announce its own title
    // buttons once it has loaded.
    const size_t pagesBefore = pageRequests().size();
    hub->showView(g, c.module, s, c.detail, "2", "Budget", c.data);
    const std::string page = c.page;
    // Pages of earlier rows still exist, so each of the four checks asks whether a page is on
    // screen, not whether it was made. Together they prove that exactly one kind is visible.
    EXPECT_EQ(shown(hub->detailView() ? hub->detailView()->viewController() : nullptr), page == "item");
    EXPECT_EQ(!cards.empty() && shown(cards.back()->view()), page == "card");
    EXPECT_EQ(!conversations.empty() && shown(conversations.back()->view()), page == "chat");
    EXPECT_EQ(!maps.empty() && shown(maps.back()->view()), page == "map");
    EXPECT_TRUE(shown(hub->titleView()));
    // No list is routed to in this test, so there may be no search view yet; the null test comes
    // first for that reason.
    EXPECT_FALSE(hub->searchView() && shown(hub->searchView()->view()));
    EXPECT_EQ(hub->titleLabel()->text(), c.title);
    EXPECT_EQ(shown(hub->leftButton()), c.leftButton);
    EXPECT_FALSE(shown(hub->rightButton()));
    EXPECT_EQ(hub->currDetail(), c.currDetail);
    settle();
    if (page == "item") {
      // One page request for each item route: none would leave the page stale, two would load it
      // twice.
      ASSERT_EQ(pageRequests().size(), pagesBefore + 1);
      const auto asked = pageRequests().back();
      EXPECT_EQ(asked.paramOr("module"), *c.module);
      // The detail is sent for real items only: "31" is checked, "0" is not. Reading currDetail is
      // sound here because each "item" row sets one; the map row, which has none, never gets this
      // far.
      if (std::stoi(*c.currDetail) >= 1) {
        EXPECT_EQ(asked.paramOr("detailid"), *c.currDetail);
      }
    }
  }
  // One row for each of these pages, so one object each; more would mean that another row had made
  // a page it did not show.
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_EQ(conversations.size(), 1u);
  EXPECT_EQ(maps.size(), 1u);
}

TEST_F(RouterTest, AnOpenMapIsShownAsItIs) {
  route(Text(), "1001", Text(), Text(), "2", Text(), Value{{"showBlogLocation", "77"}});
  route(Text(), "1001", Text(), Text(), "2", Text(), Value{{"showBlogLocation", "78"}});
  ASSERT_EQ(maps.size(), 1u);
  // The second route asked for "78", but the map already open keeps "77" and is not told to show
  // itself again.
  EXPECT_EQ(maps[0]->mapDetail, "77");
  EXPECT_EQ(maps[0]->shows, 1);
  EXPECT_TRUE(shown(maps[0]->view()));
  EXPECT_EQ(hub->leftButton()->tag(), MainView::kLeaveMapTag);
}

TEST_F(RouterTest, AChatServerOfItsOwnKeepsTheAddress) {
  route("1", "1", "1", "0", "1");
  // Set after the first list is up, so only the next route meets the setting and there is an
  // earlier address to keep.
  data().config().setOrginOrlithServer("chat.example|true");
  route("6", "12", "9", "15", "2", "Li");
  // Only the container changed.
  EXPECT_EQ(hub->mainView(), hub->cachedContainer("VIEW_6_12_9_2"));
  // Still module 1 and type 1 from the list, although the container is already the one for module
  // 12.
  EXPECT_EQ(hub->currModule(), "1");
  EXPECT_EQ(hub->currType(), "1");
  EXPECT_TRUE(conversations.empty());
}

TEST_F(RouterTest, NoTypeShowsNoContentAndNoBar) {
  route("1", "1", "1", "0", "1");
  // Both a list and an item page must exist before the empty route, as their views are read below.
  route("1", "1", "1", "44", "2", "Budget");
  route(Text(), Text(), Text(), Text(), Text());
  // Asks the views' own hidden flag, not shown(), which would also be false for a view merely left
  // in a container off screen.
  EXPECT_TRUE(hub->titleView()->isHidden());
  EXPECT_TRUE(hub->searchView()->view()->isHidden());
  EXPECT_TRUE(list()->view()->isHidden());
  EXPECT_TRUE(hub->detailView()->viewController()->view()->isHidden());
  // The title stays as it was.
  EXPECT_EQ(hub->titleLabel()->text(), "Budget");
}

TEST_F(RouterTest, TheDrawerButtonTagFollowsChatPagesAndStays) {
  route("5", "6", "8", "15", "2", "Li", Value{{"from", "weixin"}});
  EXPECT_EQ(hub->backBtn()->tag(), MainView::kBackToPageTag);
  // Opened from a conversation the card fetches the person itself.
  ASSERT_EQ(cards.size(), 1u);
  // The route's data only said where it came from, so it must not be passed on as if it were a
  // person.
  EXPECT_TRUE(cards[0]->userData.is_null());
  route("6", "12", "9", "15", "2", "Li");
  EXPECT_EQ(hub->backBtn()->tag(), MainView::kLeaveMapTag);
  route("1", "1", "1", "0", "1");
  route(Text(), Text(), Text(), Text(), Text());
  // Neither the list nor the empty route names a tag, so the one set by the conversation remains.
  EXPECT_EQ(hub->backBtn()->tag(), MainView::kLeaveMapTag);
}

TEST_F(RouterTest, APersonCardGetsTheRowItWasOpenedWith) {
  const Value person = {{"name", "Li"}, {"mobile", "123"}};
  // The data has no "from", so it is taken as the person's row and handed to the card whole.
  route("5", "6", "8", "15", "2", "Li", person);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->userData, person);
  EXPECT_EQ(cards[0]->detail, "15");
  EXPECT_EQ(cards[0]->module, "6");
  // The card starts at 44 and is 454 high, so it ends at 498.
  EXPECT_EQ(cards[0]->view()->frame(), Rect(0, 44, 320, 568 - 114));
}

TEST_F(RouterTest, AbsentPagesLeaveTheirContainerEmpty) {
  auto& classes = platform::ClassRegistry::shared();
  for (const char* name : {services::classname::kUserView, services::classname::kMessageChatViewController,
                           services::classname::kMicroBlogMapView})
    classes.unregister(name);
  struct Case {
    const char* name;
    Text group, module, scope, detail;
    std::string title;
  };
  const Case cases[] = {
      {"card", "5", "6", "8", "15", "Contacts"},
      {"conversation", "6", "12", "9", "15", "Li"},
      {"map", Text(), "1001", Text(), Text(), "Li"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    route(c.group, c.module, c.scope, c.detail, "2", "Li");
    // Only the bar sits in the new container.
    ASSERT_EQ(hub->mainView()->subviews().size(), 1u);
    EXPECT_EQ(hub->mainView()->subviews()[0], hub->titleView());
    EXPECT_TRUE(shown(hub->titleView()));
    EXPECT_EQ(hub->titleLabel()->text(), c.title);
    // The address is recorded even though no page could be made for it.
    EXPECT_EQ(hub->currModule(), c.module);
  }
}

TEST_F(RouterTest, TheItemConversationOpensInTheMainScreen) {
  // Registers the real page under the name the fixture gave to its recorder, so the cast below
  // fails if the recorder still answers.
  platform::ClassRegistry::shared().registerClass<services::ConversationPage, MessageChatViewController>(
      services::classname::kMessageChatViewController);
  route("6", "12", "9", "2", "2", "Li");
  auto page = hub->messageView();
  ASSERT_TRUE(std::dynamic_pointer_cast<MessageChatViewController>(page));
  auto view = page->viewController()->view();
  EXPECT_EQ(view->superview(), hub->mainView());
  // Below the title bar, down to the container's lower edge.
  EXPECT_EQ(view->frame(), Rect(0, 64, 320, 568 - 84));
  EXPECT_GE(view->frame().minY(), hub->titleView()->frame().maxY()) << "the first message lies under the bar";
  EXPECT_LE(view->frame().maxY(), hub->mainView()->bounds().height());
  EXPECT_TRUE(shown(view));
  EXPECT_EQ(hub->titleLabel()->text(), "Li");
  // It asked the server for the item's messages.
  bool asked = false;
  // The message request is one of several to the same address, and is told apart by "func", not by
  // "method" as the list requests are.
  for (const auto& r : server.requestsTo("client.do"))
    asked = asked || r.paramOr("func") == "msglist";
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace nimbra::test
