// The list's model without a window: the rows after each kind of load, the
// page each load asks for, what a reply leaves behind, where a tapped row
// leads, the avatars, and the item pages fetched ahead (against the demo
// server on loopback where the model asks it).
#include <gtest/gtest.h>

#include "core/FailureWords.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "content/list/ListModel.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "tests/content_list/ListFixture.h"

namespace listtest {
namespace {

using nimbra::ListModel;
using Road = ListModel::Road;
using Avatar = ListModel::Avatar;
using Source = ListModel::Avatar::Source;

// ---------------------------------------------------------------------------
// Rows after a reply

TEST(ListModelRows, EachKindOfLoadLeavesItsRows) {
  // One call of ListModel::merged. Range "1" is a first page, "2" a next page and "3" a refresh of
  // the single row whose id is in detail. A missing list and an empty one are different input: for
  // range "3" the empty list drops the row, while the missing one leaves the rows alone.
  struct Case {
    const char* name;
    const char* range;
    const char* detail;
    const char* module;
    std::vector<Value> shown;
    std::optional<Value> list;  // the reply's "list" (none: the reply has none)
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::string>> subjects;  // id, subject afterwards
  };
  // By time, newest first, these run a, c, b. In the next-page case b is replaced where it stands
  // and c is appended, giving a, b, c; the ordering then moves c ahead of b.
  const Value a = row("a", "2026-02-05"), b = row("b", "2026-02-03"), c = row("c", "2026-02-04");
  // Where times are equal the ids run downwards as text, so "9" and "8" come before "10", which as
  // a number would be first. Modules 6 and 12 skip the ordering: their repeated rows are replaced
  // in place and new ones go to the end.
  const std::vector<Case> cases = {
      {"a first page replaces every row", "1", "0", "1", {a, b}, Value::array({c}), {"c"}, {}},
      {"a first page without a list leaves none", "1", "0", "1", {a, b}, std::nullopt, {}, {}},
      {"a list that is no array counts as none", "1", "0", "1", {a}, Value("rows"), {}, {}},
      {"a next page replaces repeated ids in place, then the newest time comes first", "2", "0", "1", {a, b},
       Value::array({row("b", "2026-02-03", "b again"), c}), {"a", "c", "b"}, {{"b", "b again"}}},
      {"equal times are ordered by id, as text", "2", "0", "3", {row("10", "t"), row("8", "t")},
       Value::array({row("9", "t")}), {"9", "8", "10"}, {}},
      {"a number id is the same row as its text", "2", "0", "1", {row("7", "t", "old")},
       Value::array({Value{{"id", 7}, {"subject", "new"}, {"time", "t"}}}), {"7"}, {{"7", "new"}}},
      {"a next page without a list adds nothing but orders", "2", "0", "1", {b, a}, std::nullopt, {"a", "b"}, {}},
      {"the address book keeps the server's order", "2", "0", "6", {b, a},
       Value::array({row("a", "2026-02-09", "a again"), c}), {"b", "a", "c"}, {{"a", "a again"}}},
      {"the chat module keeps the server's order", "2", "0", "12", {b, a}, Value::array({c}), {"b", "a", "c"}, {}},
      {"one row takes the server's copy", "3", "b", "1", {a, b, c}, Value::array({row("b", "x", "changed")}),
       {"a", "b", "c"}, {{"b", "changed"}, {"a", "row a"}}},
      {"one row the server no longer lists is dropped", "3", "b", "1", {a, b, c}, Value::array(), {"a", "c"}, {}},
      {"a list without that row changes nothing", "3", "b", "1", {a, b, c}, Value::array({row("z", "x")}),
       {"a", "b", "c"}, {{"b", "row b"}}},
      {"a reply without a list changes nothing", "3", "b", "1", {a, b}, std::nullopt, {"a", "b"}, {}},
      {"a row not shown is not added", "3", "z", "1", {a}, Value::array({row("z", "x")}), {"a"}, {}},
      {"an empty list for a row not shown drops nothing", "3", "z", "1", {a, b}, Value::array(), {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The null pointer stands for a reply without a list. The shown rows are copied into the
    // Value, so the case table stays as written.
    const Value rows = ListModel::merged(Value(c.shown), c.range, c.detail, c.module, c.list ? &*c.list : nullptr);
    EXPECT_EQ(idsOf(rows), c.ids);
    // An id that is not among the rows would pass this loop unnoticed; the comparison of ids above
    // is what proves the row is there.
    for (const auto& [id, subject] : c.subjects) {
      for (const Value& r : rows) {
        if (platform::stringOf(r, "id") == id) {
          EXPECT_EQ(platform::stringOf(r, "subject"), subject) << id;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Loads against the demo server

// Records what the model tells the screen.
class RecordingListScreen : public ListModel::Observer {
 public:
  // One entry for each load that ended, in order: whether a usable reply came, and the words for
  // the person. Tests clear the entries before the load they want to judge.
  void listLoadEnded(bool gotReply, const std::string& notice) override { ends.push_back({gotReply, notice}); }
  void prefetchedPagesChanged() override { ++pageChanges; }
  std::vector<std::pair<bool, std::string>> ends;
  int pageChanges = 0;
};

// Runs one model against the demo server, with a recording screen in place of the real one. A test
// scripts the list replies, starts a load through the helper and then compares the rows, the
// recorded ends and the pages the server was asked for.
class ListModelTest : public nimbra::test::DemoServerFixture {
 protected:
  // Which of these a load uses depends on the module. Scripts are therefore set for the whole set,
  // and pagesAsked() counts the whole set.
  static constexpr const char* kListMethods[] = {"getwfpages", "getwf", "getdocpages",
                                                 "getdoc",     "getadrpages", "getlist"};
  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    // Cleared after the login, so that a test's log begins with its own requests.
    server.clearLog();
    model.setObserver(&screen);
    // The parts are group, module, scope, type and detail, in that order. Detail is the item open
    // now, and "0" means none is.
    model.address = nimbra::ModuleAddress{"1", "3", "4", "1", "0", {}};
  }
  void TearDown() override {
    // The screen is taken off before the base class shuts things down, so a load ending late has
    // no observer to tell.
    model.setObserver(nullptr);
    DemoServerFixture::TearDown();
  }

  // Starts a load and waits until it ended.
  bool load(const std::string& range, const std::string& detail = "0") {
    model.load(range, detail);
    // True means the load ended, not that it succeeded; the outcome is in screen.ends. Pages
    // fetched ahead are not covered by isLoading(), so tests of those use settleCalls().
    return nimbra::test::waitFor([&] { return !model.isLoading(); });
  }
  void scriptListReplies(std::function<Reply(const RecordedRequest&)> reply) {
    for (const char* method : kListMethods) server.onMethod(method, reply);
  }
  std::vector<std::string> pagesAsked() const {
    std::vector<std::string> out;
    // Gives the page numbers of list requests in log order since the last clearLog(). Item pages
    // go to the same address under the method "getpage", which is not in the set, so they do not
    // appear here.
    for (const auto& r : server.requestsTo("client.do"))
      for (const char* m : kListMethods)
        if (r.paramOr("method") == m) out.push_back(r.paramOr("pageindex"));
    return out;
  }
  // Every started call ended and its completion ran.
  static bool settleCalls() {
    // Pending calls reaching zero is not enough by itself, since a completion may still be queued
    // on the main loop. Draining it lets the model take in the result before the test looks.
    const bool ended = nimbra::test::waitFor([] { return nimbra::ServerCall::shared().pending() == 0; });
    platform::MainLoop::shared().drainMain();
    return ended;
  }

  RecordingListScreen screen;
  ListModel model;
};

TEST_F(ListModelTest, EachLoadAsksForThePageTheLoadsBeforeItLeft) {
  struct Step {
    const char* range;
    bool fails;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> pages;
  };
  // The count moves on only when a next page succeeds: after 1 and a failed 2, page 2 is asked for
  // again. A first page resets it even when it fails, so 1, 2, failed 1 is followed by 2. A single
  // row's refresh asks for page 1 but leaves the count, so 1, 2, 1 is followed by 3.
  const std::vector<Case> cases = {
      {"a next page before any first page is page 2", {{"2", false}}, {"2"}},
      {"next pages count up from the first", {{"1", false}, {"2", false}, {"2", false}}, {"1", "2", "3"}},
      {"a first page starts again at 1", {{"1", false}, {"2", false}, {"1", false}, {"2", false}}, {"1", "2", "1", "2"}},
      {"a failed next page is asked for again", {{"1", false}, {"2", true}, {"2", false}}, {"1", "2", "2"}},
      {"a failed first page still starts the count again", {{"1", false}, {"2", false}, {"1", true}, {"2", false}},
       {"1", "2", "1", "2"}},
      {"one row asks for page 1 and leaves the count", {{"1", false}, {"2", false}, {"3", false}, {"2", false}},
       {"1", "2", "1", "3"}},
  };
  // Atomic, because the test sets it while the server's reply script reads it, possibly on another
  // thread.
  std::atomic<bool> fail{false};
  scriptListReplies([&fail](const RecordedRequest& r) {
    if (fail) return Reply::withStatus(503);
    // Each page brings a row with an id of its own and says more follow. A page that added no row
    // would end the paging and spoil the count.
    return Reply::json(Value{{"list", Value::array({row("p" + r.paramOr("pageindex"), "t")})}, {"ishavenext", "1"}});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A model of its own for each case, so the page count of the case before does not carry over.
    ListModel fresh;
    fresh.address = nimbra::ModuleAddress{"1", "3", "4", "1", {}, {}};
    server.clearLog();
    for (const Step& step : c.steps) {
      fail = step.fails;
      // A single row's refresh needs the id of a row already shown; "p1" came with page 1.
      // Wrapping "3" in a string makes this a comparison of text, not of pointers.
      fresh.load(step.range, step.range == std::string("3") ? "p1" : "0");
      ASSERT_TRUE(nimbra::test::waitFor([&] { return !fresh.isLoading(); }));
    }
    EXPECT_EQ(pagesAsked(), c.pages);
  }
}

TEST_F(ListModelTest, ANextPageOvertakenByAFirstPageIsAskedForAgain) {
  scriptListReplies([](const RecordedRequest& r) {
    const std::string page = r.paramOr("pageindex");
    Reply reply = Reply::json(Value{{"list", Value::array({row("p" + page, "t")})}, {"ishavenext", "1"}});
    // Page 2 is slow, so the first page started after it can overtake it.
    if (page == "2") reply.delay = 0.5;
    return reply;
  });
  ASSERT_TRUE(load("1"));
  model.load("2", "0");
  // Page 2 is out once the server has it (a cancel before that would never
  // reach the server, and the pages asked would not show it).
  ASSERT_TRUE(nimbra::test::waitFor([&] { return pagesAsked().size() == 2; }));
  model.load("1", "0");  // while page 2 is out
  // Waits for every call and not just for the newest load, so that a late page 2 would have had
  // its chance to disturb the rows.
  ASSERT_TRUE(settleCalls());
  EXPECT_EQ(idsOf(model.rows()), std::vector<std::string>{"p1"});
  // Only the newest load ended (the one it replaced says nothing).
  EXPECT_EQ(screen.ends.size(), 2u);
  ASSERT_TRUE(load("2"));
  // The overtaken page was not counted, so the last load asks for page 2 again and not for page 3.
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "1", "2"}));
}

TEST_F(ListModelTest, WhatAFirstPageReplyLeavesBehind) {
  struct Case {
    const char* name;
    // The reply to a second first-page load. The load before it left rows a and b with a next
    // page, so a case expecting {"a", "b"} and true expects that the reply changed nothing.
    Reply reply;
    bool gotReply;
    std::vector<std::string> ids;
    bool hasNext;
    std::string notice;  // a part of the words shown; "" for none
  };
  // The body is sound JSON; it is the closed connection that makes this a failure.
  Reply dropped = Reply::json(Value::object());
  dropped.failure = Reply::Failure::CloseConnection;
  // The expected words come from the function that makes them, so a change of wording or language
  // does not break the cases.
  const std::string kStatusWords = nimbra::failureWords(nimbra::ServerFailure::ServerStatus, "", "");
  const std::string kBadReplyWords = nimbra::failureWords(nimbra::ServerFailure::BadReply, "", "");
  // What decides is whether the reply holds a list that is an array. An error number with such a
  // list still replaces the rows, and its words are shown as well; that case names no next page,
  // so hasNext becomes false. An error number without one keeps both the rows and the old flag,
  // even when the envelope says "ishavenext" is "0".
  const std::vector<Case> cases = {
      {"rows", Reply::json(Value{{"list", Value::array({row("n", "t")})}, {"ishavenext", "1"}}), true, {"n"}, true, ""},
      {"no more pages", Reply::json(Value{{"list", Value::array()}, {"ishavenext", "0"}}), true, {}, false, ""},
      // The server's refusal says nothing of the rows: they stay, and its
      // words say why the refresh failed.
      {"an error envelope", Reply::error("没有权限", "002"), false, {"a", "b"}, true, "没有权限"},
      {"an error envelope of another number", Reply::error("数据库忙", "999"), false, {"a", "b"}, true, "数据库忙"},
      {"an envelope that says there are none", Reply::json(Value{{"errorno", "003"}, {"error", "查询失败"}, {"ishavenext", "0"}}),
       false, {"a", "b"}, true, "查询失败"},
      // The server wrote rows with its words: the list holds them.
      {"an envelope that still lists rows",
       Reply::json(Value{{"errorno", "002"}, {"error", "部分数据"}, {"list", Value::array({row("e", "t")})}}), true,
       {"e"}, false, "部分数据"},
      // Nothing the list can read: the rows stay, and the person reads why.
      {"an error status", Reply::withStatus(500, "<html>busy</html>"), false, {"a", "b"}, true, kStatusWords},
      {"a page that is no JSON", Reply::text("<html>maintenance</html>", "text/html"), false, {"a", "b"}, true,
       kBadReplyWords},
      {"a dropped connection", dropped, false, {"a", "b"}, true, kBadReplyWords},
      // A reply of another shape says nothing of the rows: they stay.
      {"a top-level array", Reply::json(Value::array({row("x", "t")})), false, {"a", "b"}, true, kBadReplyWords},
      {"an empty top-level array", Reply::json(Value::array()), false, {"a", "b"}, true, kBadReplyWords},
      {"a top-level text", Reply::json(Value("none")), false, {"a", "b"}, true, kBadReplyWords},
      {"a list that is an object", Reply::json(Value{{"list", Value{{"id", "x"}}}, {"ishavenext", "0"}}), false,
       {"a", "b"}, true, kBadReplyWords},
      {"a list that is a text", Reply::json(Value{{"list", "none"}, {"ishavenext", "0"}}), false, {"a", "b"}, true,
       kBadReplyWords},
      {"a list that is a number", Reply::json(Value{{"list", 0}, {"ishavenext", "0"}}), false, {"a", "b"}, true,
       kBadReplyWords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptListReplies([](const RecordedRequest&) {
      return Reply::json(Value{{"list", Value::array({row("a", "t2"), row("b", "t1")})}, {"ishavenext", "1"}});
    });
    ASSERT_TRUE(load("1"));
    const double stamped = *model.lastUpdateTime();
    // Moves the clock between the two loads, so that a new stamp can be told from the old one: 60
    // seconds later if the reply was taken, unchanged if not.
    platform::Clock::advance(60);
    const Reply reply = c.reply;
    scriptListReplies([reply](const RecordedRequest&) { return reply; });
    screen.ends.clear();
    ASSERT_TRUE(load("1"));

    ASSERT_EQ(screen.ends.size(), 1u);
    EXPECT_EQ(screen.ends[0].first, c.gotReply);
    if (c.notice.empty()) {
      // No notice has to mean an empty text. Otherwise the expected words need only be a part of
      // what is shown.
      EXPECT_EQ(screen.ends[0].second, "");
    } else {
      EXPECT_NE(screen.ends[0].second.find(c.notice), std::string::npos) << screen.ends[0].second;
    }
    EXPECT_EQ(idsOf(model.rows()), c.ids);
    EXPECT_EQ(model.isHasNext(), c.hasNext);
    EXPECT_EQ(*model.lastUpdateTime(), c.gotReply ? stamped + 60 : stamped);
    // The stored time must agree with the one in memory, after a refused reply too.
    EXPECT_EQ(model.storedUpdateTime(), model.lastUpdateTime());
  }
}

// A next page or one row's refresh that the server refused, or that came
// in another shape, leaves every row shown: neither appends nor drops one.
TEST_F(ListModelTest, ARefusedOrMisshapenReplyToAnyLoadKeepsTheRows) {
  const std::string kBadReplyWords = nimbra::failureWords(nimbra::ServerFailure::BadReply, "", "");
  struct Case {
    const char* name;
    Reply reply;
    std::string words;
  };
  // The bare empty array matters most for range "3": inside a "list" it would mean the row is gone
  // and drop it, but at the top level it is only a misshapen reply.
  const Case replies[] = {
      {"an error envelope", Reply::error("没有权限", "002"), "没有权限"},
      {"a top-level array", Reply::json(Value::array({row("x", "t")})), kBadReplyWords},
      {"an empty top-level array", Reply::json(Value::array()), kBadReplyWords},
  };
  for (const char* range : {"1", "2", "3"})
    for (const Case& c : replies) {
      SCOPED_TRACE(std::string(range) + ": " + c.name);
      // Puts a and b back before each of the nine combinations of range and reply.
      scriptListReplies([](const RecordedRequest&) {
        return Reply::json(Value{{"list", Value::array({row("a", "t2"), row("b", "t1")})}, {"ishavenext", "1"}});
      });
      ASSERT_TRUE(load("1"));
      const Reply reply = c.reply;
      scriptListReplies([reply](const RecordedRequest&) { return reply; });
      screen.ends.clear();
      // Range "3" refreshes row "a", which is shown, so dropping it by mistake would be seen in
      // the ids.
      ASSERT_TRUE(load(range, std::string(range) == "3" ? "a" : "0"));
      ASSERT_EQ(screen.ends.size(), 1u);
      EXPECT_FALSE(screen.ends[0].first);
      EXPECT_NE(screen.ends[0].second.find(c.words), std::string::npos) << screen.ends[0].second;
      EXPECT_EQ(idsOf(model.rows()), (std::vector<std::string>{"a", "b"}));
    }
}

TEST_F(ListModelTest, TheNextPageIsDueOnlyWhenIdleAndTheServerHasOne) {
  // Page 2 is the last (decided by the page asked, so the reply cannot race
  // the test).
  scriptListReplies([](const RecordedRequest& r) {
    const std::string page = r.paramOr("pageindex");
    Reply reply =
        Reply::json(Value{{"list", Value::array({row("p" + page, "t")})}, {"ishavenext", page == "1" ? "1" : "0"}});
    // Keeps page 2 out long enough for the second call below to find a load running.
    reply.delay = 0.2;
    return reply;
  });
  EXPECT_FALSE(model.loadNextPageIfDue()) << "nothing known of a next page yet";
  ASSERT_TRUE(load("1"));
  EXPECT_TRUE(model.loadNextPageIfDue());
  EXPECT_FALSE(model.loadNextPageIfDue()) << "one is out";
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !model.isLoading(); }));
  EXPECT_EQ(model.rows().size(), 2u);
  EXPECT_FALSE(model.loadNextPageIfDue());
  // The three calls that answered false sent nothing: the server saw page 1 and page 2 once each.
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ListModelTest, ANextPageThatAddsNoRowEndsThePaging) {
  struct Case {
    const char* name;
    Value nextList;  // what every next page holds, always with "ishavenext" "1"
  };
  const std::vector<Case> cases = {
      {"an empty page", Value::array()},
      {"the rows already shown", Value::array({row("a", "t2"), row("b", "t1")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value nextList = c.nextList;
    scriptListReplies([nextList](const RecordedRequest& r) {
      // Page 1 brings a and b; later pages bring the case's list, and all of them claim that more
      // follow.
      const Value list = r.paramOr("pageindex") == "1" ? Value::array({row("a", "t2"), row("b", "t1")}) : nextList;
      return Reply::json(Value{{"list", list}, {"ishavenext", "1"}});
    });
    server.clearLog();
    ASSERT_TRUE(load("1"));
    ASSERT_TRUE(model.loadNextPageIfDue());
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !model.isLoading(); }));
    // The server still says there is a next page, but the model stops believing it once a page
    // adds no row. Otherwise reaching the end of the list would ask for page after page without
    // end.
    EXPECT_FALSE(model.isHasNext());
    EXPECT_FALSE(model.loadNextPageIfDue()) << "no page after one that added nothing";
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(idsOf(model.rows()), (std::vector<std::string>{"a", "b"}));
  }
}

// ---------------------------------------------------------------------------
// Item pages fetched ahead

TEST_F(ListModelTest, PagesAreFetchedOnlyWhereTheServerPreloadsAndTheModuleHasThem) {
  // A page is fetched when the server's preload setting is "1" and the module has item pages.
  // Modules 6 and 12 have none, so the setting makes no difference there.
  struct Case {
    const char* preload;
    const char* module;
    bool fetched;
  } cases[] = {{"1", "3", true}, {"1", "1", true}, {"0", "3", false}, {"", "3", false},
               {"1", "6", false}, {"1", "12", false}};
  scriptListReplies([](const RecordedRequest&) {
    return Reply::json(Value{{"list", Value::array({row("8023", "t"), row("8022", "t")})}});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preload) + " / " + c.module);
    data().config().setResultServerPreload(c.preload);
    ListModel fresh;
    fresh.address = nimbra::ModuleAddress{"1", c.module, "4", "1", {}, {}};
    fresh.load("1", "0");
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !fresh.isLoading(); }));
    server.clearLog();
    // Three calls, at most one request: the first asks, the second finds the page asked for
    // already, and index 5 lies beyond the two rows.
    fresh.prefetch(0);
    fresh.prefetch(0);  // asked for already
    fresh.prefetch(5);  // no such row
    ASSERT_TRUE(settleCalls());
    const auto pages = server.requestsTo("client.do", "getpage");
    EXPECT_EQ(pages.size(), c.fetched ? 1u : 0u);
    // For module 3 this is page_1_3_4_8023_1, with the module, the scope 4 and the row's id in the
    // middle. The key is the same whether or not a page was fetched.
    const std::string key = std::string("page_1_") + c.module + "_4_8023_1";
    EXPECT_EQ(fresh.cacheKeyForRow(fresh.rows()[0]), key);
    EXPECT_EQ(fresh.hasPrefetchedPage(fresh.rows()[0]), c.fetched);
    // The workflow form finds the page there.
    if (c.fetched) {
      EXPECT_TRUE(nimbra::NetAccess::globalCache()->stringForKey(key));
    }
  }
}

TEST_F(ListModelTest, APageAskedForBeforeItsRowChangedNeverCounts) {
  data().config().setResultServerPreload("1");
  // Numbers the pages as they are served, so their text tells which request a kept page came from.
  std::atomic<int> served{0};
  server.onMethod("getpage", [&served](const RecordedRequest&) {
    const int n = ++served;
    Reply reply = Reply::text("<html>page " + std::to_string(n) + "</html>", "text/html; charset=utf-8");
    if (n == 1) reply.delay = 0.5;  // still out when the row changes
    return reply;
  });
  ASSERT_TRUE(load("1"));
  const Value first = model.rows()[0];
  const std::string key = model.cacheKeyForRow(first);
  // Counted before the fetch starts: it may reach the server at once.
  const size_t before = server.requestCount();
  model.prefetch(0);
  // The fetch must have reached the server before the row is refreshed; otherwise the test would
  // not have a page on its way when the row changes.
  ASSERT_TRUE(server.waitForRequests(before + 1));
  ASSERT_TRUE(load("3", platform::stringOf(first, "id")));
  // Page 1 takes half a second, so this waits until it has come in or been given up. Only then
  // does its absence from both caches prove something.
  ASSERT_TRUE(settleCalls());
  EXPECT_FALSE(model.hasPrefetchedPage(first));
  EXPECT_FALSE(nimbra::NetAccess::globalCache()->stringForKey(key));

  // Fetched again, it counts.
  model.prefetch(0);
  ASSERT_TRUE(settleCalls());
  ASSERT_TRUE(model.cacheDict().count(key));
  // "page 2" shows that the text came from the second request and that the late first one did not
  // slip in.
  EXPECT_EQ(model.cacheDict().at(key), "<html>page 2</html>");
  EXPECT_GT(screen.pageChanges, 0);
}

TEST_F(ListModelTest, APageThatDidNotComeIsAskedForAgain) {
  data().config().setResultServerPreload("1");
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {{"an error number", Reply::error("no page", "002")},
               {"an error status", Reply::withStatus(500, "<html>busy</html>")},
               {"an empty page", Reply::text("", "text/html")}};
  // Loaded once for all cases: a failed fetch leaves nothing behind, so each case can use the same
  // row again.
  ASSERT_TRUE(load("1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.reply;
    server.onMethod("getpage", [reply](const RecordedRequest&) { return reply; });
    server.clearLog();
    model.prefetch(1);
    // The first fetch has to end before the second call, which would otherwise find the page still
    // being asked for and send nothing.
    ASSERT_TRUE(settleCalls());
    model.prefetch(1);
    ASSERT_TRUE(settleCalls());
    // Two requests mean that a failed fetch does not leave its row marked as asked for. The error
    // page's text must not be kept as the item's page either.
    EXPECT_EQ(server.requestsTo("client.do", "getpage").size(), 2u);
    EXPECT_TRUE(model.cacheDict().empty());
  }
}

// ---------------------------------------------------------------------------
// Opening a row

TEST(ListModelOpening, WhereATappedRowLeads) {
  // One tapped row: its module, its id and the version that roadOf() compares. The version matters
  // for the address book, where 4.51 leads to the person card and 4.5 still to the item page;
  // module 8 reaches the process screen at 3.0. The id "-1" means the link page in modules 1 and
  // 10 but not in module 3. A module of "1x" is taken as 1.
  struct Case {
    const char* module;
    const char* id;
    double version;
    Road road;
  } cases[] = {
      {"1", "5035", 4.6, Road::ProcessScreen}, {"7", "1", 4.6, Road::ProcessScreen},
      {"8", "1", 3.0, Road::ProcessScreen},    {"9", "1", 4.6, Road::ProcessScreen},
      {"10", "1", 4.6, Road::ProcessScreen},   {"1", "-1", 4.6, Road::LinkPage},
      {"10", "-1", 4.6, Road::LinkPage},       {"3", "-1", 4.6, Road::ItemPage},
      {"6", "12", 4.51, Road::PersonCard},     {"6", "12", 4.5, Road::ItemPage},
      {"2", "7", 4.6, Road::ItemPage},         {"12", "3", 4.6, Road::ItemPage},
      {"1x", "5", 4.6, Road::ProcessScreen},   {"", "5", 4.6, Road::ItemPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " / " + c.id + " / " + std::to_string(c.version));
    EXPECT_EQ(ListModel::roadOf(c.module, c.id, c.version), c.road);
  }
}

TEST(ListModelOpening, TheItemOpenNowIsNotOpenedAgain) {
  // Equal ids are not enough to hold a row back. "8023" over an open "8023" is refused, but "0"
  // over "0" and "x" over "x" still open, since neither names a real item.
  struct Case {
    const char* id;
    const char* open;
    bool opens;
  } cases[] = {{"8023", "0", true}, {"8023", "8022", true}, {"8023", "8023", false},
               {"0", "0", true},    {"x", "x", true},       {"8023", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.open);
    EXPECT_EQ(ListModel::opensItem(c.id, c.open), c.opens);
  }
}

TEST(ListModelOpening, TheRowsAddressOnTheBus) {
  ListModel model;
  model.address = nimbra::ModuleAddress{"1", "3", "4", "1", "8023", {}};
  model.subject = "周报";
  // The subject sent is the model's "周报", not the row's own "x"; the row's subject decides only
  // whether one is sent. The row's "old" value travels under the name "data".
  EXPECT_EQ(model.addressOfRow(Value{{"id", "8023"}, {"subject", "x"}, {"old", {{"sex", 1}}}}),
            (Value{{"group", "1"}, {"module", "3"}, {"scope", "4"}, {"type", "1"}, {"detail", "8023"},
                   {"subject", "周报"}, {"data", {{"sex", 1}}}}));
  // A row without a subject names none; an unset part is left out.
  model.address.group.reset();
  // The model still has its subject here, yet none appears, because the row has none. The group
  // was reset, so its key is missing instead of being sent without a value.
  EXPECT_EQ(model.addressOfRow(Value{{"id", "8023"}}),
            (Value{{"module", "3"}, {"scope", "4"}, {"type", "1"}, {"detail", "8023"}}));
}

TEST(ListModelAvatars, EachRowShowsItsOwnPictureOrTheModules) {
  struct Case {
    const char* module;
    Value row;
    Avatar avatar;
  };
  // The row's image is looked at first: http and https addresses are used as they are, and a path
  // such as "/avatars/1.png" is left for the server to deliver. Without one the module decides.
  // Module 6 goes by "sex" and shows no picture for 2, for an array or when nothing is said;
  // module 5 has no picture of its own.
  const std::vector<Case> cases = {
      {"3", Value{{"image", "http://pics.example/a.png"}}, {Source::Address, "http://pics.example/a.png"}},
      {"3", Value{{"image", "https://pics.example/a.png"}}, {Source::Address, "https://pics.example/a.png"}},
      {"3", Value{{"image", "/avatars/1.png"}}, {Source::ServerPath, "/avatars/1.png"}},
      {"1", Value{{"image", ""}}, {Source::Picture, "icon_user.png"}},
      {"10", Value::object(), {Source::Picture, "icon_user.png"}},
      {"2", Value{{"image", ""}}, {Source::Picture, "icon_default.png"}},
      {"3", Value{{"image", ""}}, {Source::Picture, "icon_default.png"}},
      {"12", Value{{"image", ""}}, {Source::Picture, "main_user_avatar.png"}},
      {"6", Value{{"old", {{"sex", 1}}}}, {Source::Picture, "icon_w.jpeg"}},
      {"6", Value{{"old", {{"sex", "0"}}}}, {Source::Picture, "main_user_avatar.png"}},
      {"6", Value{{"old", {{"sex", 2}}}}, {Source::None, ""}},
      {"6", Value{{"old", {{"sex", Value::array()}}}}, {Source::None, ""}},
      {"6", Value::object(), {Source::None, ""}},
      {"5", Value{{"image", ""}}, {Source::None, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.row.dump());
    // Compares source and text together, so the right picture name under the wrong source fails as
    // well.
    EXPECT_EQ(ListModel::avatarOf(c.module, c.row), c.avatar);
  }
}

}  // namespace
}  // namespace listtest
