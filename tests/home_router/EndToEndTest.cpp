// A person after login, with a finger: a list module from the menu opens
// in the main screen under the title bar and the search strip; a keyword
// and the search key narrow it on the server; a row opens the item's
// server page; the page's back returns to the list as it was.
#include "content/ListView.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "home/SearchView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

class RouterEndToEndTest : public HomeFixture {
 protected:
  static bool idle() {
    const bool done = waitFor([] { return ServerCall::shared().pending() == 0; });
    platform::MainLoop::shared().drainMain();
    return done;
  }
  void settle() {
    advance();
    EXPECT_TRUE(idle());
    advance();
  }
  // The news list from the menu, as a finger opens it.
  void openNews() {
    ASSERT_TRUE(tapBarButton(1));
    advance();
    driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 3));
    settle();
  }
  // The news list so opened, with its first page of ten rows (null, the
  // failure recorded, otherwise).
  std::shared_ptr<ListView> openedNewsList() {
    openNews();
    auto hub = centre<MainView>();
    auto list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    EXPECT_TRUE(list && list->data().size() == 10u) << "the news list with its first page";
    return list && list->data().size() == 10u ? list : nullptr;
  }
  std::vector<RecordedRequest> listRequests() const { return server.requestsTo("client.do", "getdocpages"); }
};

TEST_F(RouterEndToEndTest, AListFromTheMenuSearchedOpenedAndLeft) {
  ASSERT_TRUE(idle());
  server.clearLog();

  // The news module, fourth in the menu.
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 3));
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub) << "the main screen is the centre now";
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  EXPECT_EQ(hub->titleLabel()->text(), "新闻公告");
  EXPECT_FALSE(hub->titleView()->isHidden());
  EXPECT_FALSE(hub->searchView()->view()->isHidden());
  ASSERT_EQ(listRequests().size(), 1u);
  EXPECT_EQ(listRequests()[0].paramOr("module"), "3");
  ASSERT_EQ(list->data().size(), 10u);

  // A keyword, then the search key.
  window->layoutIfNeeded();
  driver.tap(hub->mySearchBar()->textField());
  ASSERT_TRUE(driver.typeText("通知"));
  ASSERT_TRUE(driver.pressReturn());
  settle();
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(listRequests()[1].paramOr("keyword"), "通知");
  ASSERT_FALSE(list->data().empty());
  const std::string first = platform::stringOf(list->data()[0], "id");
  ASSERT_EQ(first, "8022") << list->data()[0].dump();
  EXPECT_NE(list->data()[0].dump().find("通知"), std::string::npos) << list->data()[0].dump();

  // The search key ended the editing: the first tap on the first row
  // opens its item page.
  EXPECT_FALSE(hub->view()->viewWithTag(MainView::kTapCatcherTag));
  EXPECT_FALSE(hub->mySearchBar()->isEditing());
  auto cell = list->theTable()->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  settle();
  EXPECT_EQ(hub->currType(), "2");
  EXPECT_EQ(hub->currDetail(), first);
  auto pages = server.requestsTo("client.do", "getpage");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().paramOr("detailid"), first);
  auto item = hub->detailView();
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->viewController()->view()->isHidden());
  EXPECT_TRUE(list->view()->isHidden());

  // The page's own back: the list again, with its keyword.
  ASSERT_FALSE(hub->leftButton()->isHidden());
  driver.tap(hub->leftButton());
  settle();
  EXPECT_EQ(hub->currType(), "1");
  EXPECT_EQ(hub->listView(), list);
  EXPECT_FALSE(list->view()->isHidden());
  EXPECT_EQ(hub->mySearchBar()->text(), "通知");
  EXPECT_EQ(list->keyword(), "通知");
}

// The server stops answering while a list is shown: a pull keeps the rows
// the list had; once the server is back, coming to the list again from the
// menu asks for it again (no pull needed) and brings its rows.
TEST_F(RouterEndToEndTest, AListWhoseLoadFailedLoadsAgainWhenEnteredAgain) {
  ASSERT_TRUE(idle());
  auto list = openedNewsList();
  ASSERT_TRUE(list);

  server.onMethod("getdocpages", [](const server::Request&) { return server::Reply::withStatus(503); });
  list->loadData("1", "0");  // the pull
  settle();
  EXPECT_EQ(list->data().size(), 10u) << "the rows the list had stay";
  EXPECT_TRUE(list->lastLoadFailed());

  server.clearScripts();
  server.clearLog();
  openNews();
  ASSERT_EQ(centre<MainView>()->listView(), list);
  EXPECT_EQ(listRequests().size(), 1u) << "coming back to the list did not ask for it again";
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_FALSE(list->lastLoadFailed());
}

// The server itself stops (not a scripted error): the pull says why, the
// rows the list had stay; once a server answers on that address again,
// coming back to the list loads it.
TEST_F(RouterEndToEndTest, AListWhoseServerStopsKeepsItsRowsSaysWhyAndLoadsOnceItIsBack) {
  ASSERT_TRUE(idle());
  auto list = openedNewsList();
  ASSERT_TRUE(list);

  const int port = server.port();
  server.stop();
  list->loadData("1", "0");  // the pull
  settle();
  EXPECT_EQ(list->data().size(), 10u) << "the rows the list had stay";
  EXPECT_TRUE(list->lastLoadFailed());
  auto hud = list->errorHUD();
  ASSERT_TRUE(hud) << "the failed pull says nothing";
  EXPECT_NE(hud->detailsLabelText.find("server address"), std::string::npos) << hud->detailsLabelText;

  TestServerOptions options;
  options.port = port;
  TestServer back(options);
  openNews();
  ASSERT_EQ(centre<MainView>()->listView(), list);
  // (The new server knows no session: the first ask is answered by a
  // renewed login and asked again.)
  EXPECT_GE(back.requestsTo("client.do", "getdocpages").size(), 1u) << "coming back to the list did not ask for it again";
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_FALSE(list->lastLoadFailed());
}

}  // namespace
}  // namespace nimbra::test
