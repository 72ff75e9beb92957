// The loaders that run without a screen, against the demo server on
// loopback: the session probe, the current user and the module preload into
// the real "nimbra.db".
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "core/Session.h"
#include "core/MobileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "server/DemoLists.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"

namespace nimbra {
namespace {

using platform::Value;
using test::Reply;

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<test::TestServer>();
    Session& d = data();
    test::pointAt(d, *server);
    d.login().setLoginID("demo");
    d.identity().setClientLanguage("zh");
    d.identity().setClientCountry("CN");
    d.config().setResultServerVersion("4.60");
    const Value& users = server->demo().data("users")["users"];
    d.login().setResultServerSessionKey(server->demo().openSession("demo", users[0]));
    d.login().setResultServerModules(server->demo().data("login")["modules"]);
    d.initDB();
    ASSERT_TRUE(d.createData());
  }
  void TearDown() override { server.reset(); }

  static Session& data() { return Session::current(); }
  // The preload entry of "<module>_<scope>_<detail>" (a failure when none).
  static const PreloadEntry& entry(const std::string& key) {
    static const PreloadEntry none;
    for (const PreloadEntry& e : data().clientLoadModuleData())
      if (e.key() == key) return e;
    ADD_FAILURE() << "no preload entry " << key;
    return none;
  }

  // One preload pass: true when its completion came, once: afterwards
  // everything under way ends, so a second completion would be seen.
  bool runPass() {
    const int before = completions;
    data().loadModuleData([this] { ++completions; });
    const bool done = test::waitFor([&] { return completions > before; }, 10);
    const bool quiet = test::waitUntilQuiet();
    return done && quiet && completions == before + 1;
  }

  static std::vector<std::string> query(const std::string& sql, const platform::SqlValues& values = {}) {
    std::vector<std::string> out;
    data().dbQueue()->inDatabase([&](platform::Db& db) {
      for (const auto& r : db.query(sql, values)) {
        std::string line;
        for (size_t i = 0; i < r.columnCount(); ++i) line += (i ? "|" : "") + r.at(i).toText();
        out.push_back(line);
      }
    });
    return out;
  }
  static int rowsOf(const std::string& module, const std::string& scope) {
    auto counted = data().getCount(module, scope, "", "", "");
    EXPECT_TRUE(counted) << counted.error().describe();
    return counted.valueOr(-1);
  }
  static std::vector<ListData> list(const std::string& module, const std::string& scope, int page, int size) {
    auto read = data().getList(module, scope, "", page, size, "");
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr({});
  }
  static PageData page(const std::string& module, const std::string& scope) {
    auto read = data().getPage(module, scope, "");
    EXPECT_TRUE(read) << read.error().describe();
    return read.valueOr({});
  }
  static std::string stamp() {
    return MobileUtils::getFormatterDate("yyyyMMddHHmmss", platform::Clock::now());
  }

  std::unique_ptr<test::TestServer> server;
  int completions = 0;
};

// ---------------------------------------------------------------------------
// Preload

TEST_F(LoaderTest, OnePassFillsTheListAndPageCacheFromTheDemoServer) {
  ASSERT_TRUE(runPass());
  // Eight of the demo login's modules: four lists, four pages (the address
  // book and the chat take no part).
  EXPECT_EQ(data().clientLoadModuleData().size(), 8u);
  EXPECT_EQ(server->requestCount(), 8u);
  EXPECT_EQ(rowsOf("1", "1"), 35);
  EXPECT_EQ(rowsOf("7", "2"), 35);
  EXPECT_EQ(rowsOf("2", "3"), 25);
  EXPECT_EQ(rowsOf("3", "4"), 23);
  const std::vector<ListData> newest = list("1", "1", 1, 1);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].detail, "5035");
  EXPECT_EQ(newest[0].time, "2026-02-11 05:00");

  // Every list fits in one page of 100, so each entry is ready for a new walk.
  const PreloadEntry& list = entry("1_1_");
  EXPECT_EQ(list.type, PreloadEntry::Type::List);
  EXPECT_EQ(list.page, 0);
  EXPECT_EQ(list.pagecount, 1);
  EXPECT_EQ(list.updateflag, "");
  EXPECT_TRUE(list.done);
  EXPECT_EQ(std::count_if(data().clientLoadModuleData().begin(), data().clientLoadModuleData().end(),
                          [](const PreloadEntry& e) { return e.type == PreloadEntry::Type::Page; }),
            4);

  for (const char* module : {"4", "5", "11", "13"}) {
    auto rows = query("SELECT scope, detail, content, contenturl, syncflag FROM PAGEDATA WHERE module = ?",
                      {module});
    ASSERT_EQ(rows.size(), 1u) << module;
    EXPECT_NE(rows[0].find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_NE(rows[0].find("method=getpage"), std::string::npos);
    EXPECT_NE(rows[0].find(stamp()), std::string::npos);
  }

  // The requests: 100 rows a page, no Accept-Language, the serverTimeOut.
  for (const auto& request : server->requestsTo("client.do", "getwfpages")) {
    EXPECT_EQ(request.paramOr("pageindex"), "1");
    EXPECT_EQ(request.paramOr("pagesize"), "100");
    EXPECT_FALSE(request.header("Accept-Language"));
  }
  for (const auto& request : server->requestsTo("client.do", "getpage")) {
    EXPECT_FALSE(request.header("Accept-Language"));
    if (request.paramOr("module") == "13") {
      // Another module asks for its quick-new page instead.
      EXPECT_FALSE(request.param("detailid"));
      EXPECT_EQ(request.paramOr("quicknew"), "110");
      continue;
    }
    EXPECT_TRUE(request.param("detailid"));  // modules 4, 5 and 11 ask with an empty detail
    EXPECT_EQ(request.paramOr("detailid"), "");
  }
}

// A list server whose rows the test changes between passes, three rows a
// page whatever the client asks for.
struct ScriptedList {
  std::mutex mutex;
  std::vector<int> ids;
  std::vector<std::string> pagesAsked;

  Reply reply(const test::RecordedRequest& request) {
    std::lock_guard lock(mutex);
    const int page = std::stoi(request.paramOr("pageindex", "1"));
    pagesAsked.push_back(request.paramOr("pageindex"));
    Value list = Value::array();
    for (size_t i = (page - 1) * 3; i < ids.size() && i < static_cast<size_t>(page) * 3; ++i) {
      const int id = ids[i];
      list.push_back(Value{{"image", ""},
                           {"id", std::to_string(id)},
                           {"subject", "item " + std::to_string(id)},
                           {"isnew", "0"},
                           {"description", ""},
                           {"time", "2026-02-" + std::to_string(10 + id) + " 08:00"}});
    }
    return Reply::json(Value{{"list", list}, {"pagecount", std::to_string((ids.size() + 2) / 3)}});
  }
};

// The walk's pages and the removal of an earlier walk's rows are stored on
// the background writer: the main thread never waits for the disk.
TEST_F(LoaderTest, PassesWalkThePagesAndDropRowsTheServerNoLongerLists) {
  const test::MainThreadFsyncs fsyncs;
  data().login().setResultServerModules(
      Value::array({Value{{"module", "1"}, {"scope", "1"}, {"id", "101"}}}));
  auto list = std::make_shared<ScriptedList>();
  list->ids = {8, 7, 6, 5, 4, 3, 2, 1};  // three pages
  server->onMethod("getwfpages", [list](const auto& r) { return list->reply(r); });
  auto stored = [] {
    return query("SELECT detail, syncflag FROM LISTDATA WHERE module='1' and scope='1' ORDER BY detail");
  };

  const std::string firstWalk = stamp();
  ASSERT_TRUE(runPass());
  EXPECT_EQ(stored(), (std::vector<std::string>{"6|" + firstWalk, "7|" + firstWalk, "8|" + firstWalk}));
  platform::Clock::advance(60);
  ASSERT_TRUE(runPass());
  platform::Clock::advance(60);
  ASSERT_TRUE(runPass());
  EXPECT_EQ(list->pagesAsked, (std::vector<std::string>{"1", "2", "3"}));
  // One walk, one stamp for all its pages.
  EXPECT_EQ(rowsOf("1", "1"), 8);
  EXPECT_EQ(query("SELECT DISTINCT syncflag FROM LISTDATA"), (std::vector<std::string>{firstWalk}));
  EXPECT_EQ(entry("1_1_").page, 0);

  // The server drops items 1 and 2; the next walk starts at page 1 with a
  // new stamp and removes them once it is past its first page.
  {
    std::lock_guard lock(list->mutex);
    list->ids = {8, 7, 6, 5, 4, 3};
  }
  platform::Clock::advance(60);
  const std::string secondWalk = stamp();
  ASSERT_NE(secondWalk, firstWalk);
  ASSERT_TRUE(runPass());
  EXPECT_EQ(rowsOf("1", "1"), 8);  // page 1 alone deletes nothing
  platform::Clock::advance(60);
  ASSERT_TRUE(runPass());
  EXPECT_EQ(list->pagesAsked, (std::vector<std::string>{"1", "2", "3", "1", "2"}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"3|" + secondWalk, "4|" + secondWalk, "5|" + secondWalk,
                                                "6|" + secondWalk, "7|" + secondWalk, "8|" + secondWalk}));
  EXPECT_EQ(entry("1_1_").page, 0);  // finished again
  EXPECT_EQ(fsyncs.count(), 0) << fsyncs.where();
}

TEST_F(LoaderTest, AFailedOrListlessReplyFetchesTheSamePageAgain) {
  data().login().setResultServerModules(Value::array({Value{{"module", "7"}, {"scope", "2"}}}));
  auto list = std::make_shared<ScriptedList>();
  list->ids = {6, 5, 4, 3, 2, 1};
  std::atomic<int> calls{0};
  server->onMethod("getwfpages", [list, &calls](const auto& r) {
    const int call = ++calls;
    if (call == 2) return server::DemoServer::sessionExpired();
    if (call == 3) {
      Reply broken = Reply::json(Value{{"list", Value::array()}});
      broken.failure = Reply::Failure::CloseConnection;
      return broken;
    }
    return list->reply(r);
  });
  ASSERT_TRUE(runPass());  // page 1
  ASSERT_TRUE(runPass());  // page 2: the error envelope
  EXPECT_FALSE(entry("7_2_").done);
  EXPECT_EQ(entry("7_2_").page, 2);
  ASSERT_TRUE(runPass());  // page 2: the connection drops
  EXPECT_FALSE(entry("7_2_").done);
  ASSERT_TRUE(runPass());  // page 2 at last
  EXPECT_EQ(list->pagesAsked, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(calls.load(), 4);
  EXPECT_EQ(rowsOf("7", "2"), 6);
  EXPECT_EQ(entry("7_2_").page, 0);
}

TEST_F(LoaderTest, ThePassCompletesOnceEvenWhenPassesOverlap) {
  server->setDelay(0.3);
  int first = 0;
  int second = 0;
  data().loadModuleData([&] { ++first; });
  data().loadModuleData([&] { ++second; });
  // Both passes' requests are answered; only the later pass counts and
  // calls its completion, once.
  ASSERT_TRUE(test::waitFor([&] { return server->requestCount() >= 16 && second > 0; }));
  ASSERT_TRUE(test::waitFor([&] { return server->inFlight() == 0; }));
  ASSERT_TRUE(test::waitUntilQuiet());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(data().loadModuleDataCount(), 8);
}

TEST_F(LoaderTest, PageModulesAskForTheirPageAndErrorEnvelopesAreNotCached) {
  data().login().setResultServerModules(Value::array({
      Value{{"module", "13"}, {"scope", "8"}, {"id", "113"}},
      Value{{"module", "4"}, {"scope", "5"}, {"id", "105"}},
      Value{{"module", "5"}, {"scope", "6"}, {"id", "106"}},
      Value{{"module", "-2"}, {"scope", "9"}, {"id", "109"}},
      Value{{"module", "6"}, {"scope", "10"}, {"id", "110"}},  // takes no part
  }));
  server->on("client.do", "getpage", [this](const test::RecordedRequest& r) {
    if (r.paramOr("module") == "5") return server::DemoServer::sessionExpired();
    return server->demo().handle(r);
  });
  // A page stored before: the error must not replace it.
  ASSERT_TRUE(data().updatePageData("5", "6", "", "old-url", "old", "<p>kept</p>"));

  ASSERT_TRUE(runPass());
  EXPECT_EQ(data().clientLoadModuleData().size(), 4u);
  std::map<std::string, test::RecordedRequest> asked;
  for (const auto& r : server->requestsTo("client.do", "getpage")) asked[r.paramOr("module")] = r;
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked["13"].paramOr("quicknew"), "113");
  EXPECT_FALSE(asked["13"].param("detailid"));
  for (const char* module : {"4", "5", "-2"}) {
    EXPECT_TRUE(asked[module].param("detailid")) << module;
    EXPECT_EQ(asked[module].paramOr("detailid"), "") << module;
  }
  EXPECT_NE(page("13", "8").content.find("113"), std::string::npos);
  EXPECT_NE(page("-2", "9").content.find("<html>"), std::string::npos);
  EXPECT_EQ(page("5", "6").content, "<p>kept</p>");
  EXPECT_TRUE(entry("4_5_").finish);

  // Stored under the page's URL without the session key, so the next
  // session finds it by its own URL.
  const std::string key = data().login().resultServerSessionKey();
  const auto stored = query("SELECT contenturl FROM PAGEDATA WHERE module = ? and scope = ?", {"4", "5"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].find(key), std::string::npos) << stored[0];
  EXPECT_NE(stored[0].find("method=getpage"), std::string::npos) << stored[0];
  const std::string content = page("4", "5").content;
  data().login().setResultServerSessionKey("NEXT");
  EXPECT_EQ(data().getPageWithURL(data().textOf(data().getPageURL("4", "5", ""))).valueOr({}).content, content);
}

TEST_F(LoaderTest, APageThatCannotBeStoredIsNotFinished) {
  data().login().setResultServerModules(Value::array({
      Value{{"module", "4"}, {"scope", "5"}, {"id", "105"}},
  }));
  // The page table gone, the reply arrives but cannot be written.
  bool dropped = false;
  data().dbQueue()->inDatabase([&](platform::Db& db) { dropped = db.execute("DROP TABLE PAGEDATA"); });
  ASSERT_TRUE(dropped);

  ASSERT_TRUE(runPass());
  ASSERT_EQ(server->requestsTo("client.do", "getpage").size(), 1u);
  EXPECT_FALSE(entry("4_5_").finish);
}

TEST_F(LoaderTest, PagesThatCannotBeAskedForStillEndThePass) {
  // A version that is no number: pages are not asked for, lists still are.
  data().config().setResultServerVersion("");
  data().login().setResultServerModules(Value::array(
      {Value{{"module", "4"}, {"scope", "5"}}, Value{{"module", "2"}, {"scope", "3"}}}));
  server::installListMethods(server->demo(), server::ListShape::Version3);
  ASSERT_TRUE(runPass());
  EXPECT_TRUE(server->requestsTo("client.do", "getpage").empty());
  EXPECT_EQ(rowsOf("2", "3"), 25);
}

TEST_F(LoaderTest, ThreeXServersArePreloadedInTheUnifiedShape) {
  server::installListMethods(server->demo(), server::ListShape::Version3);
  data().config().setResultServerVersion("3.5");
  data().login().setResultServerModules(Value::array(
      {Value{{"module", "1"}, {"scope", "1"}}, Value{{"module", "3"}, {"scope", "4"}}}));
  ASSERT_TRUE(runPass());
  EXPECT_EQ(rowsOf("1", "1"), 35);
  EXPECT_EQ(rowsOf("3", "4"), 23);
  const std::vector<ListData> workflows = list("1", "1", 1, 1);
  ASSERT_EQ(workflows.size(), 1u);
  const ListData& workflow = workflows[0];
  EXPECT_EQ(workflow.detail, "5035");
  EXPECT_EQ(workflow.subject, "请假申请 - 张三 第35号");
  EXPECT_EQ(workflow.time, "2026-02-11 05:00");
  EXPECT_NE(workflow.description.find("[请假申请]"), std::string::npos);
  const std::vector<ListData> newsRows = list("3", "4", 1, 1);
  ASSERT_EQ(newsRows.size(), 1u);
  const ListData& news = newsRows[0];
  EXPECT_EQ(news.detail, "8023");
  // Rows outlive the session: their pictures are stored without its key.
  EXPECT_NE(news.imageURL.find("downloadpic.do?fileid=1001&thumbnail=0"), std::string::npos);
  EXPECT_EQ(news.imageURL.find("sessionkey"), std::string::npos);
}

TEST_F(LoaderTest, ListLoaderResultsCarryTheModuleAddress) {
  std::optional<Value> result;
  bool called = false;
  data().loadListData("6", "10", "", 2, 5, [&](const std::optional<Value>& r) {
    result = r;
    called = true;
  });
  ASSERT_TRUE(test::waitFor([&] { return called; }));
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["module"], "6");
  EXPECT_EQ((*result)["scope"], "10");
  EXPECT_EQ((*result)["detail"], "");
  EXPECT_EQ((*result)["pagecount"], "3");
  ASSERT_EQ((*result)["list"].size(), 5u);
  EXPECT_EQ((*result)["list"][0]["subject"], "周八");

  // A failed request gives nothing.
  server->onMethod("getadrpages", [](const auto&) { return Reply::withStatus(500, "down"); });
  called = false;
  data().loadListData("6", "10", "", 1, 5, [&](const std::optional<Value>& r) {
    result = r;
    called = true;
  });
  ASSERT_TRUE(test::waitFor([&] { return called; }));
  EXPECT_FALSE(result);
}

// ---------------------------------------------------------------------------
// Session probe

TEST_F(LoaderTest, ProbesKeepElevenRecordsWithTheirTimes) {
  int calls = 0;
  for (int i = 1; i <= 12; ++i) {
    data().loadSpeedData([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return calls == i; }));
    platform::Clock::advance(1);
  }
  const Value& records = data().clientSpeedData();
  ASSERT_EQ(records.size(), 11u);
  // The first probe was dropped: the oldest left started one second later.
  EXPECT_EQ(records[0]["s"], MobileUtils::getFormatterDate("", test::kTestEpoch + 1));
  for (const Value& record : records) {
    EXPECT_EQ(record["r"], "1");
    EXPECT_EQ(record["e"], record["s"]);  // the clock stands still while the reply travels
  }
  auto probe = server->requestsTo("client.do", "verifysession").back();
  EXPECT_EQ(probe.paramOr("verifyid"), data().login().resultServerSessionKey());
  EXPECT_FALSE(probe.header("Accept-Language"));
}

TEST_F(LoaderTest, EachProbeReplyUpdatesItsOwnRecord) {
  std::atomic<int> count{0};
  // The first probe answers last: its reply is held until the test lets it
  // go (or the test ends and the promise with it).
  std::promise<void> releaseFirst;
  server->onMethod("verifysession", [&count, held = releaseFirst.get_future().share()](const auto&) {
    if (++count == 1) held.wait_for(std::chrono::duration<double>(nimbra::test::scaledWait(10)));
    return Reply::json(Value{{"result", "1"}});
  });
  // Each caller hears of its own probe: the second caller first.
  int first = 0;
  int second = 0;
  data().loadSpeedData([&] { ++first; });
  // The first probe's handler has taken its turn before the second is
  // asked: a request is logged before its handler runs, and a second
  // request reaching its handler first would be the one held.
  ASSERT_TRUE(test::waitFor([&] { return count.load() == 1; }));
  platform::Clock::advance(1);
  data().loadSpeedData([&] { ++second; });
  ASSERT_TRUE(test::waitFor([&] { return second == 1; }));
  EXPECT_EQ(first, 0);
  const std::string secondEnd = MobileUtils::getFormatterDate("", platform::Clock::now());
  platform::Clock::advance(5);
  releaseFirst.set_value();
  ASSERT_TRUE(test::waitFor([&] { return first == 1; }));
  EXPECT_EQ(second, 1);
  const std::string firstEnd = MobileUtils::getFormatterDate("", platform::Clock::now());

  const Value& records = data().clientSpeedData();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["e"], firstEnd);
  EXPECT_EQ(records[0]["r"], "1");
  EXPECT_EQ(records[1]["e"], secondEnd);
  EXPECT_EQ(records[1]["r"], "1");
}

TEST_F(LoaderTest, ProbeFailuresAndNonJsonReplies) {
  std::atomic<int> count{0};
  server->onMethod("verifysession", [&count](const auto&) {
    if (++count == 1) return Reply::text("<html>busy</html>", "text/html");
    Reply broken = Reply::json(Value{{"result", "1"}});
    broken.failure = Reply::Failure::CloseConnection;
    return broken;
  });
  int calls = 0;
  data().loadSpeedData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 1; }));
  // No JSON: the record keeps only its start.
  EXPECT_EQ(data().clientSpeedData()[0], (Value{{"s", MobileUtils::getFormatterDate("", test::kTestEpoch)}}));
  data().loadSpeedData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 2; }));
  EXPECT_EQ(data().clientSpeedData()[1]["r"], "0");
  EXPECT_TRUE(data().clientSpeedData()[1].contains("e"));
}

// An error page is the server's answer, not a failed probe: like any reply
// that is not JSON it leaves the record with its start only.
TEST_F(LoaderTest, AnErrorPageIsAReplyForTheProbe) {
  struct Case {
    const char* name;
    Reply reply;
    Value record;  // the keys the record ends with besides "s"
  };
  const std::string now = MobileUtils::getFormatterDate("", test::kTestEpoch);
  const Case cases[] = {
      {"HTTP 500 page", Reply::text("<html>Internal Server Error</html>", "text/html", 500),
       Value::object()},
      {"HTTP 503 empty", Reply::withStatus(503, ""), Value::object()},
      {"HTTP 500 with JSON", Reply::json(Value{{"result", "0"}}, 500), Value{{"e", now}, {"r", "1"}}},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.reply;
    server->onMethod("verifysession", [reply](const auto&) { return reply; });
    const int before = calls;
    data().loadSpeedData([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return calls == before + 1; }));
    Value expected{{"s", now}};
    for (const auto& [key, value] : c.record.items()) expected[key] = value;
    const Value& records = data().clientSpeedData();
    EXPECT_EQ(records[records.size() - 1], expected);
  }
}

TEST_F(LoaderTest, LoaderRequestsTimeOutAfterServerTimeOut) {
  data().settings().setServerTimeOut("1");
  server->onMethod("verifysession", [](const auto&) {
    Reply late = Reply::json(Value{{"result", "1"}});
    late.delay = 2.5;
    return late;
  });
  int calls = 0;
  data().loadSpeedData([&] { ++calls; });
  data().loadUserData([&] { ++calls; });
  data().loadListData("1", "1", "", 1, 100, [](const auto&) {});
  EXPECT_TRUE(data().loadPageData("4", "5", "", [](const auto&) {}));
  for (const auto& request : data().requestQueue()->requests()) EXPECT_EQ(request.timeout, 1.0) << request.url;
  // The probe fails after about a second, well before the late reply.
  ASSERT_TRUE(test::waitFor([&] { return calls == 2; }));
  EXPECT_EQ(data().clientSpeedData()[0]["r"], "0");
}

// ---------------------------------------------------------------------------
// Current user

TEST_F(LoaderTest, CurrentUserOnNewServersOnly) {
  int calls = 0;
  data().config().setResultServerVersion("3.5");
  data().loadUserData([&] { ++calls; });
  EXPECT_EQ(calls, 1);  // at once, without a request
  EXPECT_EQ(server->requestCount(), 0u);

  data().config().setResultServerVersion("4.60");
  data().loadUserData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 2; }));
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
  EXPECT_EQ(
      data().login().resultServerHeaderUrl(),
      "http://127.0.0.1:" + data().settings().serverPort() + "/downloadpic.do?url=/avatars/1.png");
  auto request = server->lastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->paramOr("method"), "getuser");
  EXPECT_EQ(request->header("Accept-Language").value_or(""), "zh-CN");

  // An absolute avatar stays as it is; empty fields change nothing, an
  // empty avatar clears it.
  server->onMethod("getuser", [](const auto&) {
    return Reply::json(Value{{"id", ""}, {"name", "李四"}, {"headerpic", "https://cdn.example/a.png"}});
  });
  data().loadUserData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 3; }));
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentName(), "李四");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), "https://cdn.example/a.png");

  // An id that is none (it names the user's folders) is not taken.
  for (const Value& id : {Value(nullptr), Value{{"v", 9}}, Value("../9"), Value(1e300)}) {
    SCOPED_TRACE(id.dump());
    server->onMethod("getuser", [id](const auto&) {
      return Reply::json(Value{{"id", id}, {"name", "李四"}, {"headerpic", "https://cdn.example/a.png"}});
    });
    const int before = calls;
    data().loadUserData([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return calls == before + 1; }));
    EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  }
  calls = 3;

  // A failure still calls back and leaves the fields alone.
  server->onMethod("getuser", [](const auto&) { return Reply::withStatus(503, ""); });
  data().loadUserData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 4; }));
  EXPECT_EQ(data().login().resultServerCurrentName(), "李四");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), "https://cdn.example/a.png");

  // So does the server's error envelope, though it is a JSON object.
  server->onMethod("getuser", [](const auto&) {
    return Reply::json(Value{{"errorno", "005"}, {"error", "会话已过期"}, {"name", "王五"}, {"headerpic", ""}});
  });
  data().loadUserData([&] { ++calls; });
  ASSERT_TRUE(test::waitFor([&] { return calls == 5; }));
  EXPECT_EQ(data().login().resultServerCurrentId(), "1");
  EXPECT_EQ(data().login().resultServerCurrentName(), "李四");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), "https://cdn.example/a.png");
}

TEST_F(LoaderTest, AUserWithoutAPictureHasAnEmptyAvatar) {
  struct Case {
    const char* name;
    Value reply;
  };
  const Case cases[] = {
      {"headerpic absent", Value{{"id", "1"}, {"name", "张三"}}},
      {"headerpic empty", Value{{"id", "1"}, {"name", "张三"}, {"headerpic", ""}}},
      {"headerpic null", Value{{"id", "1"}, {"name", "张三"}, {"headerpic", nullptr}}},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data().login().setResultServerHeaderUrl("http://127.0.0.1/downloadpic.do?url=/avatars/old.png");
    const Value reply = c.reply;
    server->onMethod("getuser", [reply](const auto&) { return Reply::json(reply); });
    const int before = calls;
    data().loadUserData([&] { ++calls; });
    ASSERT_TRUE(test::waitFor([&] { return calls == before + 1; }));
    EXPECT_EQ(data().login().resultServerHeaderUrl(), "");
    EXPECT_EQ(data().login().resultServerCurrentName(), "张三");
  }
}

// ---------------------------------------------------------------------------
// Passes without work

TEST_F(LoaderTest, APassWithNothingToPreloadCompletesAtOnce) {
  for (const Value& modules : {Value::array(), Value::array({Value{{"module", "6"}, {"scope", "10"}},
                                                            Value{{"module", "12"}, {"scope", "1"}}})}) {
    SCOPED_TRACE(modules.dump());
    data().login().setResultServerModules(modules);
    int done = 0;
    data().loadModuleData([&] { ++done; });
    EXPECT_EQ(done, 1);  // within the call
    ASSERT_TRUE(test::waitUntilQuiet());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(data().clientLoadModuleData().empty());
  }
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace nimbra
