// Item pages fetched ahead while rows are shown, when the server asks for
// preloading: where they are kept, the dot that marks them, the modules that
// have none, expired sessions, and a changed row's page fetched again.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "tests/content_list/ListFixture.h"

namespace listtest {
namespace {

using nimbra::NetAccess;

class ListPrefetchTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    data().config().setResultServerPreload("1");
  }
  // Shows the list and waits until the pages it asked for have come back.
  bool showAndPrefetch(const std::shared_ptr<ListView>& list, size_t pages) {
    if (!showList(list)) return false;
    return nimbra::test::waitFor([&] { return list->cacheDict().size() >= pages; }) && (settle(), true);
  }
  static bool dotShown(const std::shared_ptr<ListView>& list, int row) {
    auto cell = list->theTable()->cellForRow(platform::IndexPath(row, 0));
    return cell && !cell->viewWithTag(ListView::kPrefetchDotTag)->isHidden();
  }
};

TEST_F(ListPrefetchTest, EveryShownRowsPageIsKeptAndItsRowMarked) {
  auto list = makeList("1", "1");
  // Every row of the first page has its cell (the table keeps a screen
  // around the view), so all ten pages are fetched.
  ASSERT_TRUE(showAndPrefetch(list, 10));
  const auto pages = pageRequests();
  ASSERT_EQ(pages.size(), 10u);
  std::set<std::string> asked;
  for (const auto& r : pages) {
    EXPECT_EQ(r.paramOr("module"), "1");
    EXPECT_EQ(r.paramOr("scope"), "1");
    asked.insert(r.paramOr("detailid"));
  }
  EXPECT_EQ(asked.size(), 10u);
  EXPECT_TRUE(asked.count("5035"));

  const std::string key = "page_1_1_1_5035_1";
  ASSERT_TRUE(list->cacheDict().count(key));
  EXPECT_NE(list->cacheDict().at(key).find("请假申请 - 张三 第35号"), std::string::npos);
  // The process screen finds the page in the global cache, for a day.
  auto stored = NetAccess::globalCache()->stringForKey(key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, list->cacheDict().at(key));
  EXPECT_TRUE(dotShown(list, 0));
  platform::Clock::advance(86401);
  EXPECT_FALSE(NetAccess::globalCache()->stringForKey(key));

  // Shown again, the rows ask for nothing: their pages are kept.
  server.clearLog();
  list->showView(false);
  settle();
  EXPECT_TRUE(pageRequests().empty());
  EXPECT_TRUE(dotShown(list, 0));
}

TEST_F(ListPrefetchTest, NoPagesWithoutPreloadAndNeverForTheAddressBookOrChat) {
  struct Case {
    const char* name;
    const char* preload;
    const char* module;
    const char* scope;
  } cases[] = {{"preload off", "0", "1", "1"},
               {"preload unset", "", "3", "4"},
               {"address book", "1", "6", "8"},
               {"chat module", "1", "12", "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().config().setResultServerPreload(c.preload);
    server.clearLog();
    auto list = makeList(c.module, c.scope);
    ASSERT_TRUE(showList(list));
    settle();
    EXPECT_FALSE(list->data().empty());
    EXPECT_TRUE(pageRequests().empty());
    EXPECT_TRUE(list->cacheDict().empty());
    EXPECT_FALSE(dotShown(list, 0));
  }
}

TEST_F(ListPrefetchTest, AnExpiredSessionIsRenewedAndThePageKept) {
  // Only pages meet the expired session: the rows were there before.
  data().config().setResultServerPreload("0");
  auto list = makeList("3", "4");
  ASSERT_TRUE(showList(list));
  data().config().setResultServerPreload("1");
  server.demo().closeSession(data().login().resultServerSessionKey());
  server.clearLog();
  list->showView(false);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->cacheDict().size() == 10; }));
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  // Pages sent before the renewal went again with the new key.
  EXPECT_GT(pageRequests().size(), 10u);
  EXPECT_TRUE(listRequests().empty());
  EXPECT_NE(list->cacheDict().at("page_1_3_4_8023_1").find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_TRUE(dotShown(list, 0));
}

TEST_F(ListPrefetchTest, AnErrorNumberKeepsNothing) {
  server.onMethod("getpage", [](const RecordedRequest&) { return Reply::error("no page", "002"); });
  auto list = makeList("2", "3");
  ASSERT_TRUE(showList(list));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return pageRequests().size() == 10; }));
  settle();
  EXPECT_TRUE(list->cacheDict().empty());
  EXPECT_FALSE(NetAccess::globalCache()->stringForKey("page_1_2_3_7025_1"));
  EXPECT_FALSE(dotShown(list, 0));
}

TEST_F(ListPrefetchTest, ARefreshedRowsPageIsFetchedAgain) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showAndPrefetch(list, 10));
  const std::string key = "page_1_1_1_5033_1";
  ASSERT_TRUE(list->cacheDict().count(key));
  server.clearLog();

  // The item changed (the main screen reloads its row): its kept page is
  // out of date from now on.
  list->loadData("3", "5033");
  EXPECT_FALSE(list->cacheDict().count(key));
  EXPECT_FALSE(dotShown(list, 2));
  ASSERT_TRUE(settleList(list));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->cacheDict().count(key) == 1; }));
  const auto pages = pageRequests();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].paramOr("detailid"), "5033");
  EXPECT_TRUE(dotShown(list, 2));
}

TEST_F(ListPrefetchTest, AReloadForgetsThePagesAndFetchesThemAgain) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showAndPrefetch(list, 10));
  server.clearLog();
  list->showView(true);
  EXPECT_TRUE(list->cacheDict().empty());
  EXPECT_FALSE(dotShown(list, 0));
  ASSERT_TRUE(settleList(list));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->cacheDict().size() == 10; }));
  EXPECT_EQ(pageRequests().size(), 10u);
}

}  // namespace
}  // namespace listtest
