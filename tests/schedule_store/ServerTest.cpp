// The schedule's server requests against the in-process demo server: the
// list URL, what a list reply writes, the time-out, and the entry form's
// combining operation with its server and device steps.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/device/Keychain.h"
#include "schedule/ScheduleServer.h"
#include "server/ServerTypes.h"
#include "tests/schedule_store/ScheduleFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

ModuleAddress schedules(const std::string& scope = "5") {
  ModuleAddress address;
  address.module = "4";
  address.scope = scope;
  return address;
}

Reply jsonText(const std::string& body, const std::string& type = "application/json; charset=utf-8") {
  return Reply::text(body, type);
}

// Keychain accounts, in the order they were added.
std::vector<std::string> keychainAccounts() {
  std::vector<std::string> out;
  for (const auto& item : platform::Keychain::items()) out.push_back(item.account);
  return out;
}

class ScheduleServerTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }

  // Loads the list and waits for its one completion.
  platform::Result<void> load(const std::string& start = "2025-03-02", const std::string& end = "2027-03-02") {
    int calls = 0;
    platform::Result<void> outcome = platform::Error(platform::Error::Code::Cancelled, "not ended");
    server_.loadScheduleData(start, end, [&](platform::Result<void> r) {
      ++calls;
      outcome = r;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    return outcome;
  }
  void scriptList(Reply reply) {
    server.onMethod("getjson", [reply](const RecordedRequest&) { return reply; });
  }

  ScheduleServer server_;
};

TEST_F(ScheduleServerTest, TheListUrlEscapesEachValueOnce) {
  struct Case {
    const char* protocol;
    const char* host;
    const char* port;
    const char* context;
    const char* scope;
    const char* url;
  };
  const std::string query = "method=getjson&module=4&scope=5&func=list&fromdate=2026-01-01&enddate=2026-12-31"
                            "&sessionkey=k%26y%2B1%232";
  const std::vector<Case> cases = {
      {"http", "oa.example.com", "", "", "5", "http://oa.example.com/client.do?"},
      {"https", "oa.example.com", "8443", "", "5", "https://oa.example.com:8443/client.do?"},
      {"http", "10.0.0.2", "8080", "oa", "5", "http://10.0.0.2:8080/oa/client.do?"},
      {"https", "h.example.com", "", "ctx", "5", "https://h.example.com/ctx/client.do?"},
  };
  data().login().setResultServerSessionKey("k&y+1#2");
  for (const Case& c : cases) {
    data().settings().setServerProtocol(c.protocol);
    data().settings().setServerIP(c.host);
    data().settings().setServerPort(c.port);
    data().settings().setServerContext(c.context);
    const std::string url = ScheduleServer::getScheduleURL(schedules(c.scope), "2026-01-01", "2026-12-31");
    EXPECT_EQ(url, c.url + query);
    // The server reads one key, whole.
    int keys = 0;
    for (const auto& [name, value] : server::parseQuery(url.substr(url.find('?') + 1)))
      if (name == "sessionkey") {
        ++keys;
        EXPECT_EQ(value, "k&y+1#2");
      }
    EXPECT_EQ(keys, 1) << url;
  }
  // A scope that holds a delimiter stays one value.
  const std::string url = ScheduleServer::getScheduleURL(schedules("a&b=c#d"), "2026-01-01", "2026-12-31");
  EXPECT_NE(url.find("&scope=a%26b%3Dc%23d&func=list"), std::string::npos) << url;
}

TEST_F(ScheduleServerTest, RequestsTimeOutAfterTheServersTimeOut) {
  for (const auto& [setting, seconds] : std::vector<std::pair<std::string, double>>{{"7", 7}, {"0", 60}, {"", 60}}) {
    data().settings().setServerTimeOut(setting);
    EXPECT_EQ(ScheduleServer::listRequest(schedules(), "a", "b").http.timeout, seconds) << setting;
    EXPECT_EQ(ScheduleServer::saveRequest(schedules(), ScheduleData{}).http.timeout, seconds) << setting;
    EXPECT_EQ(ScheduleServer::operationRequest(schedules(), "del", ScheduleData{}).http.timeout, seconds);
  }
  // A server that does not answer within it ends the load with that reason.
  data().settings().setServerTimeOut("1");
  server.setDelay(2.5);
  auto outcome = load();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code(), platform::Error::Code::TimedOut);
}

TEST_F(ScheduleServerTest, AListRowReplacesTheRowOfItsServerIdKeepingTheLocalAndDeviceIds) {
  (void)stored(entry("local A", "2026-03-01 09:00:00", "2026-03-01 10:00:00", "1"));
  (void)stored(entry("local B", "2026-03-02 09:00:00", "2026-03-02 10:00:00", "1"));
  ScheduleData known = entry("known", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "1");
  known.EID = "5001";
  known.MID = "EV9";
  known = stored(known);
  scriptList(Reply::json(Value{{"data", Value::array({Value{{"id", "5001"},
                                                            {"title", "known, renamed"},
                                                            {"startdate", "2026-03-03 09:30:00"},
                                                            {"enddate", "2026-03-03 10:30:00"},
                                                            {"touser", "1"},
                                                            {"alarmtype", "2"},
                                                            {"canEdit", "0"},
                                                            {"canFinish", "1"}}})}}));
  ASSERT_TRUE(load());
  const auto all = rows();
  EXPECT_EQ(titles(all), (std::vector<std::string>{"local A", "local B", "known, renamed"}));
  const ScheduleData& renamed = all.back();
  EXPECT_EQ(renamed.EID, "5001");
  EXPECT_EQ(renamed.MID, "EV9");
  EXPECT_EQ(renamed.alarmway, "2");
  EXPECT_EQ(renamed.canedit, "0");
  EXPECT_EQ(renamed.canfinish, "1");
  EXPECT_EQ(renamed.isdeleted, ScheduleData::kLive);
}

TEST_F(ScheduleServerTest, AnEmptyEndBecomesNoonOfTheLastDayOfTheStartsYear) {
  scriptList(Reply::json(Value{{"data", Value::array({Value{{"id", "7"},
                                                            {"title", "budget"},
                                                            {"startdate", "2023-05-06 09:00:00"},
                                                            {"enddate", ""},
                                                            {"touser", "1"}}})}}));
  ASSERT_TRUE(load());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].enddate, "2023-12-31 12:00:00");
}

TEST_F(ScheduleServerTest, AChineseTitleArrivesWholeWhenTheReplyNamesNoCharset) {
  scriptList(jsonText(R"({"data": [{"id": "8", "title": "年度预算编制", "notes": "三楼会议室",)"
                      R"( "startdate": "2026-03-05 09:00:00", "enddate": "2026-03-05 10:00:00", "touser": "1"}]})",
                      "application/json"));
  ASSERT_TRUE(load());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].title, "年度预算编制");
  EXPECT_EQ(rows()[0].notes, "三楼会议室");
}

TEST_F(ScheduleServerTest, AReplyWithoutAListWritesNothingAndEndsOnce) {
  (void)stored(entry("mine", "2026-03-01 09:00:00", "2026-03-01 10:00:00", "1"));
  for (const Reply& reply : {jsonText("<html>maintenance</html>", "text/html"), jsonText(R"({"result": "1"})"),
                             jsonText(R"({"data": "none"})"), Reply::withStatus(500, "oops"),
                             Reply::error("没有权限", "201")}) {
    scriptList(reply);
    EXPECT_FALSE(load()) << reply.body;
    EXPECT_EQ(titles(rows()), std::vector<std::string>{"mine"}) << reply.body;
  }
}

TEST_F(ScheduleServerTest, TwoOverlappingLoadsEachEndTheirOwnCompletion) {
  int first = 0;
  int second = 0;
  server_.loadScheduleData("2025-03-02", "2027-03-02", [&](platform::Result<void>) { ++first; });
  server_.loadScheduleData("2026-03-01", "2026-03-31", [&](platform::Result<void>) { ++second; });
  EXPECT_TRUE(waitFor([&] { return first > 0 && second > 0; }));
  settle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(server.requestsTo("client.do", "getjson").size(), 2u);
}

TEST_F(ScheduleServerTest, WithoutAScheduleModuleNothingIsSentAndTheLoadEndsAtOnce) {
  data().login().setResultServerModules(Value::array({Value{{"module", "1"}, {"scope", "1"}}}));
  server.clearLog();
  int calls = 0;
  std::string reason;
  server_.loadScheduleData("2025-03-02", "2027-03-02", [&](platform::Result<void> r) {
    ++calls;
    reason = r ? "" : r.error().message();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reason, "the login lists no schedule module");
  settle();
  EXPECT_EQ(server.requestCount(), 0u);
}

// ---------------------------------------------------------------------------
// The combining operation

struct OperationCase {
  const char* name;
  const char* word;
  const char* mid;
  const char* eid;
  // The server's reply to the save or operation ("" when none is sent).
  const char* reply;
  bool deviceRefuses;
  // Server requests ("postjson <operation> <detailid>") and device calls,
  // in the order they happened.
  std::vector<std::string> log;
  // The row afterwards: -1 gone, else its isdeleted, with its server id.
  int row;
  const char* rowEid;
  std::vector<std::string> keychain;
  bool result;
};

TEST_F(ScheduleServerTest, TheFormsOperationWritesTheRowThenAsksServerAndDeviceAndEndsOnce) {
  const char* saved88 = R"({"result": "1", "data": {"id": "88"}})";
  const char* refused = R"({"result": "0", "error": "没有权限"})";
  const char* envelope = R"({"error": "没有权限", "errorno": "201"})";
  const std::vector<OperationCase> cases = {
      {"create", "create", "", "", saved88, false, {"postjson create "}, 0, "88", {}, true},
      {"create with event", "create", "E1", "", saved88, false, {"postjson create "}, 0, "88", {"E1", "88"}, true},
      {"create, no id", "create", "", "", R"({"result": "1"})", false, {"postjson create "}, 0, "", {}, true},
      {"create refused", "create", "", "", refused, false, {"postjson create "}, 0, "", {}, false},
      {"edit both", "edit", "E1", "88", saved88, false, {"save E1", "postjson edit 88"}, 0, "88", {"E1", "88"}, true},
      {"edit, device refuses", "edit", "E1", "88", saved88, true, {"save E1", "postjson edit 88"}, 0, "88",
       {"E1", "88"}, false},
      {"edit, server refuses", "edit", "E1", "88", refused, false, {"save E1", "postjson edit 88"}, 0, "88",
       {"E1", "88"}, false},
      {"del 1", "del", "", "88", R"({"result": "1"})", false, {"postjson del 88"}, -1, "", {}, true},
      {"del 2", "del", "", "88", R"({"result": "2"})", false, {"postjson del 88"}, 1, "88", {}, true},
      {"del, error", "del", "", "88", envelope, false, {"postjson del 88"}, 1, "88", {}, false},
      {"over both", "over", "E1", "88", R"({"result": "1"})", false, {"postjson over 88", "remove E1"}, -1, "", {},
       true},
      {"over both, 2", "over", "E1", "88", R"({"result": "2"})", false, {"postjson over 88", "remove E1"}, -1, "",
       {}, true},
      {"over both, refused", "over", "E1", "88", refused, false, {"postjson over 88"}, 2, "88", {}, false},
      {"over, server fails", "over", "", "88", "500", false, {"postjson over 88"}, 2, "88", {}, false},
      {"del, no ids", "del", "", "", "", false, {}, -1, "", {}, true},
      {"del, device only", "del", "E1", "", "", false, {"remove E1"}, -1, "", {}, true},
      {"del, device refuses", "del", "E1", "", "", true, {"remove E1"}, 1, "", {}, false},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table, keychain, calendar and server log for each case.
    ASSERT_TRUE(store.deleteAllScheduleData());
    for (const auto& item : platform::Keychain::items()) platform::Keychain::remove(item.service, item.account);
    calendar->log.clear();
    calendar->refuseSave = calendar->refuseRemove = c.deviceRefuses;
    std::mutex mutex;
    std::vector<std::string> log;
    calendar->onCall = [&](const std::string& line) {
      std::lock_guard lock(mutex);
      log.push_back(line);
    };
    const std::string reply = c.reply;
    server.onMethod("postjson", [&, reply](const RecordedRequest& r) {
      {
        std::lock_guard lock(mutex);
        log.push_back("postjson " + r.paramOr("operation") + " " + r.paramOr("detailid"));
      }
      return reply == "500" ? Reply::withStatus(500) : jsonText(reply);
    });

    ScheduleData e = entry("会议", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1");
    e.MID = c.mid;
    e.EID = c.eid;
    if (std::string(c.word) != "create") e = stored(e);
    int calls = 0;
    bool result = !c.result;
    server_.operateSchedule(schedules(), e, c.word, [&](bool ok) {
      ++calls;
      result = ok;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.result);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(log, c.log);
    }
    const auto all = rows();
    if (c.row < 0) {
      EXPECT_TRUE(all.empty());
    } else {
      EXPECT_EQ(all.size(), 1u);
      if (all.size() == 1) {
        EXPECT_EQ(all[0].isdeleted, c.row);
        EXPECT_EQ(all[0].EID, c.rowEid);
      }
    }
    EXPECT_EQ(keychainAccounts(), c.keychain);
    calendar->onCall = nullptr;
  }
}

TEST_F(ScheduleServerTest, TheDemoServerDeletesFinishesAndRefusesUnknownEntries) {
  ASSERT_TRUE(load());
  auto operate = [&](const std::string& eid, const std::string& word) {
    ScheduleQuery query;
    query.EID = eid;
    query.includeDeleted = true;
    auto found = store.getSchedules(query);
    EXPECT_EQ(found.size(), 1u) << eid;
    ScheduleData e = found.empty() ? ScheduleData{} : found[0];
    e.EID = eid;
    int calls = 0;
    bool result = false;
    server_.operateSchedule(schedules(), e, word, [&](bool ok) {
      ++calls;
      result = ok;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    return result;
  };
  EXPECT_TRUE(operate("5001", "del"));
  EXPECT_TRUE(operate("5002", "over"));
  // The deleted entry's row is gone; the finished one stays, hidden.
  ScheduleQuery all;
  all.includeDeleted = true;
  std::map<std::string, int> states;
  for (const ScheduleData& e : store.getSchedules(all)) states[e.EID] = e.isdeleted;
  EXPECT_EQ(states.count("5001"), 0u);
  EXPECT_EQ(states["5002"], ScheduleData::kFinished);
  // The server no longer lists either; an edit of the deleted one is refused.
  ASSERT_TRUE(load());
  EXPECT_EQ(store.getSchedules({}).size(), 3u);
  (void)stored(entry("ghost", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1"));
  ScheduleQuery ghost;
  ghost.user = "1";
  ScheduleData lost;
  for (const ScheduleData& e : store.getSchedules(ghost)) if (e.title == "ghost") lost = e;
  lost.EID = "5001";
  ASSERT_TRUE(store.updateScheduleData({lost}));
  EXPECT_FALSE(operate("5001", "edit"));
}

TEST_F(ScheduleServerTest, AnUnknownOperationWordReportsFailureAtOnce) {
  int calls = 0;
  bool result = true;
  server_.operateSchedule(schedules(), entry("x", "2026-03-05 09:00:00", "2026-03-05 10:00:00"), "archive",
                          [&](bool ok) {
                            ++calls;
                            result = ok;
                          });
  EXPECT_EQ(calls, 1);
  settle();
  EXPECT_FALSE(result);
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace nimbra::test
