// Loading rows: first pages, next pages merged, single rows refreshed or
// dropped, loads that overlap, failures, expired sessions and the download
// cache of preloaded modules, against the demo server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Controls.h"
#include "tests/content_list/ListFixture.h"
#include "tests/support/WaitScale.h"

namespace listtest {
namespace {

using nimbra::Session;
using platform::Clock;

// Ten rows, newest id first, all of one time.
Value tenRows(int newest) {
  Value rows = Value::array();
  for (int id = newest; id > newest - 10; --id) rows.push_back(row(std::to_string(id), "t"));
  return rows;
}

class ListLoadingTest : public ListFixture {};

// ---------------------------------------------------------------------------
// Merging a next page

TEST_F(ListLoadingTest, ANextPageMergesByIdAndSortsByTimeThenIdExceptInReplyOrderModules) {
  struct Case {
    const char* name;
    const char* module;
    std::vector<Value> page1, page2;
    std::vector<std::string> ids;
    std::map<std::string, std::string> subjects;  // id -> subject after the merge
  };
  const std::vector<Case> cases = {
      {"a repeated id replaces its row in place, then time orders",
       "1",
       {row("a", "2026-02-05"), row("b", "2026-02-03")},
       {row("b", "2026-02-03", "b again"), row("c", "2026-02-04")},
       {"a", "c", "b"},
       {{"b", "b again"}}},
      {"equal times fall back to the id, compared as text",
       "3",
       {row("10", "2026-02-01"), row("8", "2026-02-01")},
       {row("9", "2026-02-01")},
       {"9", "8", "10"},
       {}},
      {"the address book keeps the server's order",
       "6",
       {row("x", "2026-01-01"), row("y", "2026-01-02")},
       {row("y", "2026-01-09", "y again"), row("z", "2026-01-05")},
       {"x", "y", "z"},
       {{"y", "y again"}}},
      {"the chat module keeps the server's order",
       "12",
       {row("p", "2026-01-01"), row("q", "2026-01-09")},
       {row("r", "2026-01-05")},
       {"p", "q", "r"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Value> page1 = c.page1, page2 = c.page2;
    scriptLists([page1, page2](const RecordedRequest& r) {
      const bool first = r.paramOr("pageindex") == "1";
      return Value{{"list", first ? Value(page1) : Value(page2)}, {"ishavenext", first ? "1" : "0"}};
    });
    server.clearLog();
    // The short first page leaves the last row in view: the next page
    // follows by itself.
    auto list = makeList(c.module, "7");
    ASSERT_TRUE(showList(list));
    ASSERT_EQ(listRequests().size(), 2u);
    EXPECT_EQ(listRequests()[1].paramOr("pageindex"), "2");
    EXPECT_EQ(idsOf(list->data()), c.ids);
    EXPECT_EQ(*list->pageIndex(), "2");
    EXPECT_FALSE(list->isHasNext());
    for (const auto& [id, subject] : c.subjects) {
      for (const Value& r : list->data()) {
        if (r["id"] == id) {
          EXPECT_EQ(r["subject"], subject);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// One row

TEST_F(ListLoadingTest, ASingleRowLoadRefreshesOrDropsOnlyThatRow) {
  struct Case {
    const char* name;
    Value reply;  // the reply to the one-row request
    std::vector<std::string> ids;
    const char* subjectOf5033;
  };
  const std::vector<std::string> all = idsOf(tenRows(5035));
  std::vector<std::string> without5033 = all;
  std::erase(without5033, "5033");
  const std::vector<Case> cases = {
      {"the server's copy replaces the shown row", Value{{"list", {row("5033", "t", "changed")}}}, all,
       "changed"},
      {"an empty list means the row is gone", Value{{"list", Value::array()}}, without5033, ""},
      {"a list without that id changes nothing", Value{{"list", {row("5999", "t", "other")}}}, all,
       "row 5033"},
      {"a reply without a list changes nothing", Value{{"count", "0"}}, all, "row 5033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value single = c.reply;
    scriptLists([single](const RecordedRequest& r) {
      if (!r.paramOr("detailid").empty()) return single;
      // The single row's reply never says whether a next page exists.
      return Value{{"list", tenRows(5035)}, {"ishavenext", "1"}};
    });
    auto list = makeList("1", "1");
    ASSERT_TRUE(showList(list));
    server.clearLog();

    ASSERT_TRUE(load(list, "3", "5033"));
    EXPECT_EQ(idsOf(list->data()), c.ids);
    for (const Value& r : list->data()) {
      if (r["id"] == "5033") {
        EXPECT_EQ(r["subject"], c.subjectOf5033);
      }
    }
    EXPECT_TRUE(list->isHasNext());
    EXPECT_EQ(*list->pageIndex(), "1");
    const auto asked = listRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].paramOr("method"), "getwf");
    EXPECT_EQ(asked[0].paramOr("pageindex"), "1");
    EXPECT_EQ(asked[0].paramOr("detailid"), "5033");
  }
}

TEST_F(ListLoadingTest, TheDemoServerAnswersASingleRowWithThatRowOnly) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  ASSERT_EQ(list->data().size(), 10u);
  ASSERT_TRUE(load(list, "3", "5030"));
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_EQ(list->data()[5]["id"], "5030");
  // A row the server no longer lists leaves the list.
  server.onMethod("getwf", [](const RecordedRequest&) { return Reply::json(Value{{"list", Value::array()}}); });
  ASSERT_TRUE(load(list, "3", "5030"));
  EXPECT_EQ(list->data().size(), 9u);
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(ListLoadingTest, ANextPageBeforeAnyFirstPageAsksForPageTwo) {
  auto list = makeList("1", "1");
  list->showView(false);
  ASSERT_TRUE(load(list, "2", "0"));
  const auto asked = listRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("pageindex"), "2");
  EXPECT_EQ(asked[0].paramOr("method"), "getwfpages");
  EXPECT_EQ(idsOf(list->data()).front(), "5025");
}

TEST_F(ListLoadingTest, TheLastRowStartsTheNextPageOnlyWhenIdleAndTheServerHasOne) {
  std::atomic<bool> more{true};
  std::atomic<double> delay{0};
  scriptListReplies([&more, &delay](const RecordedRequest& r) {
    const int page = std::stoi(r.paramOr("pageindex"));
    Value rows = Value::array();
    for (int i = 0; i < 10; ++i) rows.push_back(row(std::to_string(1000 - page * 10 - i), "2026-01-01"));
    Reply reply = Reply::json(Value{{"list", rows}, {"ishavenext", more.load() ? "1" : "0"}});
    reply.delay = page > 1 ? delay.load() : 0;
    return reply;
  });
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  auto table = list->theTable();
  ASSERT_EQ(listRequests().size(), 1u);
  EXPECT_EQ(list->moreCell()->textLabel()->text(), "Load more");

  // Ten rows fill more than the view: nothing more until the last row shows.
  table->setContentOffset(platform::Point(0, 200));
  EXPECT_FALSE(list->isLoading());
  EXPECT_EQ(listRequests().size(), 1u);

  // While the next page is out, showing the last row again asks nothing more.
  delay = 0.5;
  table->setContentOffset(platform::Point(0, 11 * 70 - kListFrame.height()));
  EXPECT_TRUE(list->isLoading());
  table->setContentOffset(platform::Point(0, 0));
  table->setContentOffset(platform::Point(0, 11 * 70 - kListFrame.height()));
  ASSERT_TRUE(settleList(list));
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(listRequests()[1].paramOr("pageindex"), "2");
  EXPECT_EQ(list->data().size(), 20u);

  // The server has nothing more: the end of the list asks nothing.
  delay = 0;
  more = false;
  table->setContentOffset(platform::Point(0, 21 * 70 - kListFrame.height()));
  ASSERT_TRUE(settleList(list));
  ASSERT_EQ(listRequests().size(), 3u);
  table->setContentOffset(platform::Point(0, 0));
  table->setContentOffset(platform::Point(0, 31 * 70 - kListFrame.height()));
  EXPECT_FALSE(list->isLoading());
  EXPECT_EQ(listRequests().size(), 3u);
  EXPECT_EQ(list->moreCell()->textLabel()->text(), "Total 30 items");
}

TEST_F(ListLoadingTest, AShortPageWithMoreBehindItFetchesTheNextOneAtOnce) {
  scriptLists([](const RecordedRequest& r) {
    const std::string page = r.paramOr("pageindex");
    return Value{{"list", {row("r" + page, "2026-01-0" + page)}}, {"ishavenext", page == "1" ? "1" : "0"}};
  });
  auto list = makeList("1", "1");
  list->showView(true);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return list->data().size() == 2 && !list->isLoading(); }));
  EXPECT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(idsOf(list->data()), (std::vector<std::string>{"r2", "r1"}));
}

TEST_F(ListLoadingTest, AnEmptyFirstPageShowsOnlyTheTotalForNoRows) {
  scriptLists([](const RecordedRequest&) { return Value{{"list", Value::array()}, {"ishavenext", "0"}}; });
  auto list = makeList("2", "3");
  ASSERT_TRUE(showList(list));
  EXPECT_TRUE(list->data().empty());
  EXPECT_EQ(list->theTable()->numberOfRows(0), 1);
  ASSERT_TRUE(list->moreCell());
  EXPECT_EQ(list->moreCell()->textLabel()->text(), "Total 0 items");
}

// One row is one item, not "1 items".
TEST_F(ListLoadingTest, ASingleRowIsCountedInTheSingular) {
  scriptLists([](const RecordedRequest&) { return Value{{"list", {row("r1", "2026-01-01")}}, {"ishavenext", "0"}}; });
  auto list = makeList("2", "3");
  ASSERT_TRUE(showList(list));
  ASSERT_EQ(list->data().size(), 1u);
  ASSERT_TRUE(list->moreCell());
  EXPECT_EQ(list->moreCell()->textLabel()->text(), "Total 1 item");
}

// ---------------------------------------------------------------------------
// Overlapping loads and failures

TEST_F(ListLoadingTest, ALateNextPageNeverReplacesAFirstPageStartedAfterIt) {
  scriptListReplies([](const RecordedRequest& r) {
    const int page = std::stoi(r.paramOr("pageindex"));
    Reply reply = Reply::json(Value{{"list", tenRows(1000 - page * 100)}, {"ishavenext", "1"}});
    if (page == 2) reply.delay = 0.8;  // still out when the reload starts
    return reply;
  });
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  server.clearLog();
  // The last row came into view: the next page goes out.
  list->loadData("2", "0");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return listRequests().size() == 1; }));

  // Meanwhile the list is reloaded from its first page (the main screen's
  // reload after an item changed, or the router's).
  list->loadData("1", "");
  settle();  // the page-2 reply has come back
  Clock::advance(0.5);
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(listRequests()[0].paramOr("pageindex"), "2");
  EXPECT_EQ(listRequests()[1].paramOr("pageindex"), "1");
  EXPECT_EQ(idsOf(list->data()), idsOf(tenRows(900)));
  EXPECT_EQ(*list->pageIndex(), "1");
  EXPECT_FALSE(list->isLoading());

  // The next page asked for after it is page 2 again.
  ASSERT_TRUE(load(list, "2", "0"));
  EXPECT_EQ(listRequests().back().paramOr("pageindex"), "2");
  EXPECT_EQ(list->data().size(), 20u);
}

// A reply the server keeps back until the test lets it go (instead of a
// delay in real time that would have to be long enough).
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // On the server's thread; a gate never opened lets go after a while so a
  // failed test cannot hold the server for ever.
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(20)), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A next page still out when the list reloads from its first page: only
// the reload's reply counts, whichever of the two replies comes first. The
// older load is ended at once (its request no longer runs) and its end,
// like its reply, changes nothing of the newer load.
TEST_F(ListLoadingTest, OverlappingLoadsCountOnlyTheNewestWhicheverReplyComesFirst) {
  for (const bool olderFirst : {false, true}) {
    SCOPED_TRACE(olderFirst ? "the older reply comes first" : "the newer reply comes first");
    auto pageTwo = std::make_shared<Gate>(), reload = std::make_shared<Gate>();
    auto firstPages = std::make_shared<std::atomic<int>>(0);
    scriptListReplies([=](const RecordedRequest& r) {
      const int page = std::stoi(r.paramOr("pageindex"));
      if (page == 2) {
        pageTwo->pass();
        return Reply::json(Value{{"list", tenRows(100)}, {"ishavenext", "1"}});
      }
      // The first page changed between the showing and the reload.
      if (++*firstPages == 2) reload->pass();
      return Reply::json(Value{{"list", tenRows(*firstPages == 1 ? 1000 : 2000)}, {"ishavenext", "1"}});
    });
    auto list = makeList("1", "1");
    ASSERT_TRUE(showList(list));
    ASSERT_EQ(idsOf(list->data()), idsOf(tenRows(1000)));
    server.clearLog();
    list->loadData("2", "0");
    ASSERT_TRUE(server.waitForRequests(1));
    list->loadData("1", "");
    ASSERT_TRUE(server.waitForRequests(2));
    // The older load's request is ended (not left to run), and its end
    // changes nothing of the newer load.
    EXPECT_TRUE(nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 1; }))
        << "the older load's request still runs";
    EXPECT_TRUE(list->isLoading()) << "the older load's end ended the newer one";

    (olderFirst ? pageTwo : reload)->open();
    if (olderFirst) {
      // The older reply (or the end of its request) has been handled: the
      // newer load is still waiting and nothing changed.
      ASSERT_TRUE(nimbra::test::waitFor([&] { return server.inFlight() == 1; }));
      ASSERT_TRUE(nimbra::test::waitFor([] { return platform::HttpClient::shared().activeCount() <= 1; }));
      platform::MainLoop::shared().drainMain();
      EXPECT_TRUE(list->isLoading()) << "the older load ended the newer one";
      EXPECT_EQ(idsOf(list->data()), idsOf(tenRows(1000)));
      reload->open();
    } else {
      pageTwo->open();
    }
    settle();
    Clock::advance(0.5);
    EXPECT_EQ(idsOf(list->data()), idsOf(tenRows(2000))) << "the reload's rows alone";
    EXPECT_EQ(*list->pageIndex(), "1");
    EXPECT_FALSE(list->isLoading());
    list->view()->removeFromSuperview();
    server.clearScripts();
  }
}

TEST_F(ListLoadingTest, ANetworkFailureKeepsTheRowsAndTheDateAndClosesTheHeader) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  ASSERT_EQ(list->data().size(), 10u);
  const double loadedAt = *list->lastUpdateTime();
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults().doubleForKey("11"), loadedAt);
  Clock::advance(3600);

  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {{"connection dropped", [] {
                  Reply r = Reply::json(Value::object());
                  r.failure = Reply::Failure::CloseConnection;
                  return r;
                }()},
               {"server error page", Reply::withStatus(500, "<html>busy</html>")},
               // A page the client cannot read is no empty list.
               {"not JSON", Reply::text("<html>maintenance</html>", "text/html")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.reply;
    scriptListReplies([reply](const RecordedRequest&) { return reply; });
    ASSERT_TRUE(load(list, "1", "0"));
    EXPECT_EQ(list->data().size(), 10u);
    EXPECT_EQ(*list->lastUpdateTime(), loadedAt);
    EXPECT_EQ(list->theTable()->contentInset().top, 0);
    EXPECT_FALSE(list->refreshSpinner()->isAnimating());
    EXPECT_EQ(list->refreshLabel()->text(), "Pull down to refresh");
    EXPECT_EQ(list->refreshDate()->text(), ListView::lastUpdateText(loadedAt));
  }
}

TEST_F(ListLoadingTest, AFailedNextPageIsAskedForAgainNotSkipped) {
  std::atomic<bool> fail{false};
  scriptListReplies([&fail](const RecordedRequest& r) {
    if (fail && r.paramOr("pageindex") == "2") return Reply::withStatus(503);
    const std::string page = r.paramOr("pageindex");
    Value rows = Value::array();
    for (int i = 0; i < 10; ++i) rows.push_back(row(page + "-" + std::to_string(i), "t" + page));
    return Reply::json(Value{{"list", rows}, {"ishavenext", "1"}});
  });
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  fail = true;
  ASSERT_TRUE(load(list, "2", "0"));
  EXPECT_EQ(list->data().size(), 10u);
  fail = false;
  ASSERT_TRUE(load(list, "2", "0"));
  EXPECT_EQ(listRequests().back().paramOr("pageindex"), "2");
  EXPECT_EQ(list->data().size(), 20u);
}

TEST_F(ListLoadingTest, AnExpiredSessionIsRenewedAndTheReplayFillsTheList) {
  server.demo().closeSession(data().login().resultServerSessionKey());
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  // Asked twice: with the dead key, then with the new one.
  ASSERT_EQ(listRequests().size(), 2u);
  EXPECT_NE(listRequests()[0].paramOr("sessionkey"), listRequests()[1].paramOr("sessionkey"));
}

TEST_F(ListLoadingTest, ASessionThatCannotBeRenewedClosesTheHeader) {
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  server.demo().closeSession(data().login().resultServerSessionKey());
  data().login().setLoginPassword("changed elsewhere");  // the re-login is refused
  ASSERT_TRUE(load(list, "1", "0"));
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_FALSE(list->refreshSpinner()->isAnimating());
  EXPECT_EQ(list->theTable()->contentInset().top, 0);
}

TEST_F(ListLoadingTest, ExpiredSessionsOnServersWithoutReloginEndTheLoad) {
  ASSERT_TRUE(defaults().setString("4.5", Session::kDefaultsServerVersion));
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  server.demo().closeSession(data().login().resultServerSessionKey());
  ASSERT_TRUE(load(list, "1", "0"));
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
}

// ---------------------------------------------------------------------------
// The download cache of preloaded modules

TEST_F(ListLoadingTest, APreloadedModuleIsAnsweredFromTheDownloadCacheButASingleRowAsksTheServer) {
  setPreloadStamp("module_1_1_1");
  // The preload fetched the first page and kept it.
  auto list = makeList("1", "1");
  const std::string url = data().textOf(data().getListURL("1", "1", "0", "1", "1", ""));
  platform::HttpRequest preload = data().requestWithURL(url);
  preload.cachePolicy = platform::kCacheNeverRead;
  preload.cacheStorage = platform::CacheStorage::Lasting;
  preload.secondsToCache = 30;
  ASSERT_TRUE(send(preload).ok());
  server.clearLog();

  ASSERT_TRUE(showList(list));
  EXPECT_EQ(list->data().size(), 10u);
  EXPECT_TRUE(listRequests().empty());

  ASSERT_TRUE(load(list, "3", "5031"));
  ASSERT_EQ(listRequests().size(), 1u);

  // Past the cache time the server is asked again.
  server.clearLog();
  Clock::advance(31);
  ASSERT_TRUE(load(list, "1", "0"));
  EXPECT_EQ(listRequests().size(), 1u);
}

TEST_F(ListLoadingTest, WithoutAStampEveryFirstPageAsksTheServer) {
  setPreloadStamp("module_1_7_2");  // another module's
  auto list = makeList("1", "1");
  ASSERT_TRUE(showList(list));
  ASSERT_TRUE(load(list, "1", "0"));
  EXPECT_EQ(listRequests().size(), 2u);
}

}  // namespace
}  // namespace listtest
