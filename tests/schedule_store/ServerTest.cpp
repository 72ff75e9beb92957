// The schedule's server requests against the in-process demo server: the
// list URL, what a list reply writes, the time-out, and the entry form's
// combining operation with its server and device steps.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/device/Keychain.h"
#include "schedule/ScheduleServer.h"
#include "server/ServerTypes.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Value;

// The tests hand this address to the calls that take one explicitly. The server's loadScheduleData
// takes no address and depends on the modules of the login instead, so it does not pass through
// here.
ModuleAddress schedules(const std::string& scope = "5") {
  ModuleAddress address;
  address.module = "4";
  address.scope = scope;
  return address;
}

// The body goes out exactly as written, so a test can send JSON with fields missing, a page of
// HTML, or a content type that names no charset, none of which a reply built from a Value would
// give.
Reply jsonText(const std::string& body, const std::string& type = "application/json; charset=utf-8") {
  return Reply::text(body, type);
}

// Keychain accounts, in the order they were added.
std::vector<std::string> keychainAccounts() {
  // The order matters to the callers: the operation cases compare the whole list, so {"E1", "88"}
  // means that the account of the device's event was added before that of the server id.
  std::vector<std::string> out;
  for (const auto& item : platform::Keychain::items()) out.push_back(item.account);
  return out;
}

class ScheduleServerTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    // A fatal assertion inside loginToDemo returns only from loginToDemo. The macro makes SetUp
    // return as well, and GoogleTest then skips the test body, so no test runs without a session.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }

  // Loads the list and waits for its one completion.
  platform::Result<void> load(const std::string& start = "2025-03-02", const std::string& end = "2027-03-02") {
    int calls = 0;
    // The outcome starts as a failure, so a load whose completion does not come cannot pass for a
    // successful one.
    platform::Result<void> outcome = platform::Error(platform::Error::Code::Cancelled, "not ended");
    server_.loadScheduleData(start, end, [&](platform::Result<void> r) {
      ++calls;
      outcome = r;
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // The wait above ends at the first completion. Settling before the count is checked gives a
    // second, surplus completion the time to arrive and be counted.
    settle();
    EXPECT_EQ(calls, 1);
    return outcome;
  }
  // The reply is captured by value because the handler runs after this method has returned. It
  // answers each getjson request until the next call scripts another reply, which lets one test go
  // through several replies in a loop.
  void scriptList(Reply reply) {
    server.onMethod("getjson", [reply](const RecordedRequest&) { return reply; });
  }

  // The client object under test. Without the underscore, `server` is the in-process demo server
  // that answers it.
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
  // The key k&y+1#2 escaped once is k%26y%2B1%232. Escaped twice it would start k%2526, and left
  // raw its & would end the value after the k, while the # would start a fragment and cut the URL
  // there.
  const std::string query = "method=getjson&module=4&scope=5&func=list&fromdate=2026-01-01&enddate=2026-12-31"
                            "&sessionkey=k%26y%2B1%232";
  const std::vector<Case> cases = {
      {"http", "oa.example.com", "", "", "5", "http://oa.example.com/client.do?"},
      {"https", "oa.example.com", "8443", "", "5", "https://oa.example.com:8443/client.do?"},
      {"http", "10.0.0.2", "8080", "oa", "5", "http://10.0.0.2:8080/oa/client.do?"},
      {"https", "h.example.com", "", "ctx", "5", "https://h.example.com/ctx/client.do?"},
  };
  // getScheduleURL has no parameter for the key or the host. It reads both from the login and the
  // settings at the time of the call, so they must be set before the URL is asked for.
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
    // Comparing the text alone would not show how a receiver splits it. The query is parsed again
    // as the server does it, and the count catches a key that was left out or sent twice.
    for (const auto& [name, value] : server::parseQuery(url.substr(url.find('?') + 1)))
      if (name == "sessionkey") {
        ++keys;
        EXPECT_EQ(value, "k&y+1#2");
      }
    EXPECT_EQ(keys, 1) << url;
  }
  // A scope that holds a delimiter stays one value.
  const std::string url = ScheduleServer::getScheduleURL(schedules("a&b=c#d"), "2026-01-01", "2026-12-31");
  // The match includes the neighbouring &scope= and &func=list, so it proves where the value
  // begins and ends as well as how it is escaped.
  EXPECT_NE(url.find("&scope=a%26b%3Dc%23d&func=list"), std::string::npos) << url;
}

TEST_F(ScheduleServerTest, RequestsTimeOutAfterTheServersTimeOut) {
  // The setting is text. "7" gives seven seconds, while "0" and an empty setting both fall back to
  // 60, so neither means an immediate time-out nor a request without one. The list, save and
  // operation requests are built separately and must agree.
  for (const auto& [setting, seconds] : std::vector<std::pair<std::string, double>>{{"7", 7}, {"0", 60}, {"", 60}}) {
    data().settings().setServerTimeOut(setting);
    EXPECT_EQ(ScheduleServer::listRequest(schedules(), "a", "b").http.timeout, seconds) << setting;
    EXPECT_EQ(ScheduleServer::saveRequest(schedules(), ScheduleData{}).http.timeout, seconds) << setting;
    EXPECT_EQ(ScheduleServer::operationRequest(schedules(), "del", ScheduleData{}).http.timeout, seconds);
  }
  // A server that does not answer within it ends the load with that reason.
  data().settings().setServerTimeOut("1");
  // The answer is held back for 2.5 seconds against a limit of one second, so the client gives up
  // first. The reason must be TimedOut, distinct from the Network code of a server that cannot be
  // reached.
  server.setDelay(2.5);
  auto outcome = load();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code(), platform::Error::Code::TimedOut);
}

TEST_F(ScheduleServerTest, AListRowReplacesTheRowOfItsServerIdKeepingTheLocalAndDeviceIds) {
  (void)stored(entry("local A", "2026-03-01 09:00:00", "2026-03-01 10:00:00", "1"));
  (void)stored(entry("local B", "2026-03-02 09:00:00", "2026-03-02 10:00:00", "1"));
  // The row carries both a server id, by which the reply's row finds it, and a device id that the
  // reply does not mention. EV9 can therefore still be there afterwards only if the load carries
  // it over from the old row.
  ScheduleData known = entry("known", "2026-03-03 09:00:00", "2026-03-03 10:00:00", "1");
  known.EID = "5001";
  known.MID = "EV9";
  known = stored(known);
  // The reply's names differ from the entry's fields: id fills EID, alarmtype fills alarmway, and
  // canEdit and canFinish fill canedit and canfinish. A renamed field on either side shows up in
  // the checks below.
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
  // The two local rows lie inside the loaded range and are absent from the reply. They stay
  // because they have no server id. The renamed row must come last, since the next line takes it
  // from the back.
  EXPECT_EQ(titles(all), (std::vector<std::string>{"local A", "local B", "known, renamed"}));
  const ScheduleData& renamed = all.back();
  EXPECT_EQ(renamed.EID, "5001");
  EXPECT_EQ(renamed.MID, "EV9");
  EXPECT_EQ(renamed.alarmway, "2");
  EXPECT_EQ(renamed.canedit, "0");
  EXPECT_EQ(renamed.canfinish, "1");
  EXPECT_EQ(renamed.isdeleted, ScheduleData::kLive);
}

// A start on 2023-05-06 with an empty end is stored as ending 2023-12-31 12:00:00: the year comes
// from the entry's own start and not from today. The start also lies before the requested range of
// 2025 to 2027, and the row is written all the same.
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

// The body is UTF-8 but its content type says nothing of it. Read in a single-byte encoding, each
// Chinese character would turn into several wrong ones, so the client has to take UTF-8 when no
// charset is given.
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
  // The replies fail at different depths: a body that is not JSON, JSON without data, data that is
  // not an array, an HTTP error status, and the server's own error envelope. If one of them were
  // taken for an empty list, the load would report success.
  for (const Reply& reply : {jsonText("<html>maintenance</html>", "text/html"), jsonText(R"({"result": "1"})"),
                             jsonText(R"({"data": "none"})"), Reply::withStatus(500, "oops"),
                             Reply::error("没有权限", "201")}) {
    scriptList(reply);
    EXPECT_FALSE(load()) << reply.body;
    EXPECT_EQ(titles(rows()), std::vector<std::string>{"mine"}) << reply.body;
  }
}

// Both loads go through the same object before either has ended. A completion kept in a single
// member would be overwritten by the second call, leaving one count at 0 and the other perhaps at
// 2. The two requests must also both go out, neither merged nor cancelled.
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
  // The login now lists module 1 only, so loadScheduleData finds no address to send to. The log is
  // cleared afterwards because the login in SetUp has already put requests into it.
  server.clearLog();
  int calls = 0;
  std::string reason;
  server_.loadScheduleData("2025-03-02", "2027-03-02", [&](platform::Result<void> r) {
    ++calls;
    reason = r ? "" : r.error().message();
  });
  // Checked before anything is waited for: the completion runs inside the call itself. A caller
  // must therefore have its state ready before it starts a load.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reason, "the login lists no schedule module");
  settle();
  EXPECT_EQ(server.requestCount(), 0u);
}

// ---------------------------------------------------------------------------
// The combining operation

struct OperationCase {
  const char* name;
  // The word decides the starting state too: "create" gets an entry that is not stored yet, the
  // other words get a row that is.
  const char* word;
  // Empty when the entry has no event on the device; no device call is expected then.
  const char* mid;
  const char* eid;
  // The server's reply to the save or operation ("" when none is sent).
  const char* reply;
  // Refuses both saving and removing an event, so one flag serves edits as well as deletes.
  bool deviceRefuses;
  // Server requests ("postjson <operation> <detailid>") and device calls,
  // in the order they happened.
  std::vector<std::string> log;
  // The row afterwards: -1 gone, else its isdeleted, with its server id.
  int row;
  // Compared only when a row is expected to remain, so it is left empty in the cases where the row
  // is gone.
  const char* rowEid;
  // The accounts expected afterwards, in the order they were added.
  std::vector<std::string> keychain;
  bool result;
  // What the user reads of a failure.
  std::string reason = "";
};

// An edit goes to the device first and then to the server, and a refusing device does not hold
// back the server request. Finishing goes the other way round: the event is removed only once the
// server has accepted, so a refused "over" with E1 logs no "remove E1". A delete without a server
// id sends no request, and without either id it simply drops the row.
TEST_F(ScheduleServerTest, TheFormsOperationWritesTheRowThenAsksServerAndDeviceAndEndsOnce) {
  const std::string calendarRefused = platform::localizedString("ScheduleNotInCalendar");
  const char* saved88 = R"({"result": "1", "data": {"id": "88"}})";
  // A refusal comes in two shapes. This one has a result of 0 beside the words, the envelope below
  // has an errorno and no result at all. In both the user must get to read the server's words.
  const char* refused = R"({"result": "0", "error": "没有权限"})";
  const char* envelope = R"({"error": "没有权限", "errorno": "201"})";
  // A failed del leaves the row with isdeleted 1 and a failed over leaves it with 2, so the row
  // records what was asked even though the server or the device did not do it. An answer of "2"
  // counts as success: the del without an event keeps its row at 1, while the over with event E1
  // loses its row. A refused edit keeps the row live at 0 with its server id.
  const std::vector<OperationCase> cases = {
      {"create", "create", "", "", saved88, false, {"postjson create "}, 0, "88", {}, true},
      {"create with event", "create", "E1", "", saved88, false, {"postjson create "}, 0, "88", {"E1", "88"}, true},
      {"create, no id", "create", "", "", R"({"result": "1"})", false, {"postjson create "}, 0, "", {}, true},
      // A refused create leaves no row behind (a retry would add another).
      {"create refused", "create", "", "", refused, false, {"postjson create "}, -1, "", {}, false, "没有权限"},
      {"edit both", "edit", "E1", "88", saved88, false, {"save E1", "postjson edit 88"}, 0, "88", {"E1", "88"}, true},
      {"edit, device refuses", "edit", "E1", "88", saved88, true, {"save E1", "postjson edit 88"}, 0, "88",
       {"E1", "88"}, false, calendarRefused},
      {"edit, server refuses", "edit", "E1", "88", refused, false, {"save E1", "postjson edit 88"}, 0, "88",
       {"E1", "88"}, false, "没有权限"},
      {"del 1", "del", "", "88", R"({"result": "1"})", false, {"postjson del 88"}, -1, "", {}, true},
      {"del 2", "del", "", "88", R"({"result": "2"})", false, {"postjson del 88"}, 1, "88", {}, true},
      {"del, error", "del", "", "88", envelope, false, {"postjson del 88"}, 1, "88", {}, false, "没有权限"},
      {"over both", "over", "E1", "88", R"({"result": "1"})", false, {"postjson over 88", "remove E1"}, -1, "", {},
       true},
      {"over both, 2", "over", "E1", "88", R"({"result": "2"})", false, {"postjson over 88", "remove E1"}, -1, "",
       {}, true},
      {"over both, refused", "over", "E1", "88", refused, false, {"postjson over 88"}, 2, "88", {}, false,
       "没有权限"},
      {"over, server fails", "over", "", "88", "500", false, {"postjson over 88"}, 2, "88", {}, false,
       platform::localizedString("FailureServerStatus")},
      {"del, no ids", "del", "", "", "", false, {}, -1, "", {}, true},
      {"del, device only", "del", "E1", "", "", false, {"remove E1"}, -1, "", {}, true},
      {"del, device refuses", "del", "E1", "", "", true, {"remove E1"}, 1, "", {}, false, calendarRefused},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table, keychain, calendar and server log for each case.
    ASSERT_TRUE(store.deleteAllScheduleData());
    for (const auto& item : platform::Keychain::items()) platform::Keychain::remove(item.service, item.account);
    calendar->log.clear();
    calendar->refuseSave = calendar->refuseRemove = c.deviceRefuses;
    // Requests are logged by the server's handler and device calls by the calendar's, which need
    // not run on the same thread. Both write to one list under this lock, because the cases check
    // the order between the two kinds.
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
      // "500" is a marker in the table for a reply with that HTTP status; other texts are sent as
      // the body.
      return reply == "500" ? Reply::withStatus(500) : jsonText(reply);
    });

    ScheduleData e = entry("会议", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1");
    e.MID = c.mid;
    e.EID = c.eid;
    // A create has to write its own row, so storing the entry beforehand would leave two. The
    // other words act on a row that exists already.
    if (std::string(c.word) != "create") e = stored(e);
    int calls = 0;
    // Result and reason both start at values the case does not expect, so a completion that does
    // not come fails these checks as well as the count.
    bool result = !c.result;
    std::string reason = "<none>";
    server_.operateSchedule(schedules(), e, c.word, [&](platform::Result<void> done) {
      ++calls;
      result = done.ok();
      reason = done ? "" : done.error().message();
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(reason, c.reason);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(log, c.log);
    }
    const auto all = rows();
    if (c.row < 0) {
      EXPECT_TRUE(all.empty());
    } else {
      EXPECT_EQ(all.size(), 1u);
      // The expectation above does not stop the test, so the size is tested again before the first
      // row is read.
      if (all.size() == 1) {
        EXPECT_EQ(all[0].isdeleted, c.row);
        EXPECT_EQ(all[0].EID, c.rowEid);
      }
    }
    EXPECT_EQ(keychainAccounts(), c.keychain);
    // The callback refers to this round's mutex and log, which end with the loop body. The
    // calendar outlives them and must not keep it.
    calendar->onCall = nullptr;
  }
}

TEST_F(ScheduleServerTest, TheDemoServerDeletesFinishesAndRefusesUnknownEntries) {
  // The entries operated on below are the demo server's own, so they have to be loaded before the
  // store can find them by server id.
  ASSERT_TRUE(load());
  auto operate = [&](const std::string& eid, const std::string& word) {
    ScheduleQuery query;
    query.EID = eid;
    query.includeDeleted = true;
    auto found = store.getSchedules(query);
    EXPECT_EQ(found.size(), 1u) << eid;
    ScheduleData e = found.empty() ? ScheduleData{} : found[0];
    // Set again for the case that no row was found: the request then still names the entry, and
    // the failure shows at the size check above.
    e.EID = eid;
    int calls = 0;
    bool result = false;
    server_.operateSchedule(schedules(), e, word, [&](platform::Result<void> done) {
      ++calls;
      result = done.ok();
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
  // count is used since indexing the map with 5001 would add the entry that should be absent.
  EXPECT_EQ(states.count("5001"), 0u);
  EXPECT_EQ(states["5002"], ScheduleData::kFinished);
  // The server no longer lists either; an edit of the deleted one is refused.
  ASSERT_TRUE(load());
  // The empty query leaves out deleted and finished rows. The demo server starts with five entries
  // in this range; one was deleted and one finished, which leaves three.
  EXPECT_EQ(store.getSchedules({}).size(), 3u);
  (void)stored(entry("ghost", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1"));
  ScheduleQuery ghost;
  ghost.user = "1";
  ScheduleData lost;
  for (const ScheduleData& e : store.getSchedules(ghost)) if (e.title == "ghost") lost = e;
  // A local row is given the id that the server has just deleted. The edit then finds exactly one
  // row here, since the original 5001 is gone from the store, and asks the server for an entry it
  // no longer has.
  lost.EID = "5001";
  ASSERT_TRUE(store.updateScheduleData({lost}));
  EXPECT_FALSE(operate("5001", "edit"));
}

TEST_F(ScheduleServerTest, AnUnknownOperationWordReportsFailureAtOnce) {
  int calls = 0;
  bool result = true;
  std::string reason;
  server_.operateSchedule(schedules(), entry("x", "2026-03-05 09:00:00", "2026-03-05 10:00:00"), "archive",
                          [&](platform::Result<void> done) {
                            ++calls;
                            result = done.ok();
                            if (!done) reason = done.error().message();
                          });
  // As with a missing module, the failure arrives before the call returns. Settling afterwards
  // lets a late second completion or a stray write show itself in the checks that follow.
  EXPECT_EQ(calls, 1);
  settle();
  EXPECT_FALSE(result);
  EXPECT_FALSE(reason.empty()) << "a failure says why";
  EXPECT_TRUE(rows().empty());
}

// ---------------------------------------------------------------------------
// The server's methods: each ending as the Result its caller sees

TEST_F(ScheduleServerTest, EachMethodEndsOnceWithItsAnswerOrTheReasonInWords) {
  using Code = platform::Error::Code;
  enum class Method { Save, Operation, List };
  struct Case {
    const char* name;
    // Chooses both the call under test and the request to script and count: getjson for a list,
    // postjson for a save or an operation.
    Method method;
    // How the server answers (null: the demo server).
    std::function<Reply(const RecordedRequest&)> reply;
    bool expire = false;       // the session is gone first
    bool unreachable = false;  // nothing listens
    // Expected: the answer's text (the saved id, "Removed"/"Kept"), else the failure.
    std::string answer = "";
    // Without a code the case expects success and checks the answer; with one it checks the code
    // and the words instead.
    std::optional<Code> code = std::nullopt;
    std::string words = "";
    // Requests that reach the demo server. An expired session takes two, the refused one and its
    // repeat after the new login; an unreachable server sees none.
    size_t sent = 1;
    size_t relogins = 0;
  };
  auto with = [](Reply r) { return [r](const RecordedRequest&) { return r; }; };
  Reply cut = Reply::json(Value{{"result", "1"}});
  // The body would be a valid success if it arrived whole. The connection closes during the reply,
  // and this must be reported as a bad reply and not as a missing connection.
  cut.failure = Reply::Failure::CloseConnection;
  // The fallback for a refusal without words of its own, such as a bare result of 0. The expected
  // texts are looked up as the client does, so the cases hold in whichever language is active.
  const std::string serverStatus = platform::localizedString("FailureServerStatus");
  const std::string badReply = platform::localizedString("FailureBadReply");
  const std::string noAnswer = platform::localizedString("CheckConnection");
  const Case cases[] = {
      {"save", Method::Save, with(Reply::json(Value{{"result", "1"}, {"data", {{"id", "88"}}}})), false, false, "88"},
      {"save, refused in words", Method::Save, with(Reply::json(Value{{"result", "0"}, {"error", "标题过长"}})),
       false, false, "", Code::ServerError, "标题过长"},
      {"save, refused without words", Method::Save, with(Reply::json(Value{{"result", "0"}})), false, false, "",
       Code::ServerError, serverStatus},
      {"save, the error envelope", Method::Save, with(Reply::error("没有权限", "201")), false, false, "",
       Code::ServerError, "没有权限"},
      {"save, a cut reply", Method::Save, with(cut), false, false, "", Code::BadReply, badReply},
      {"save, an expired session renewed once", Method::Save, nullptr, true, false, "*", std::nullopt, "", 2, 1},
      {"save, no answer", Method::Save, nullptr, false, true, "", Code::Network, noAnswer, 0},
      {"delete", Method::Operation, with(Reply::json(Value{{"result", "1"}})), false, false, "Removed"},
      {"delete, kept", Method::Operation, with(Reply::json(Value{{"result", "2"}})), false, false, "Kept"},
      {"delete, refused in words", Method::Operation, with(Reply::json(Value{{"result", "0"}, {"error", "已归档"}})),
       false, false, "", Code::ServerError, "已归档"},
      {"delete, a cut reply", Method::Operation, with(cut), false, false, "", Code::BadReply, badReply},
      // The demo server's own entry 5001, which it deletes once the session is renewed.
      {"delete, an expired session renewed once", Method::Operation, nullptr, true, false, "Removed", std::nullopt,
       "", 2, 1},
      {"delete, no answer", Method::Operation, nullptr, false, true, "", Code::Network, noAnswer, 0},
      {"list", Method::List, nullptr, false, false, "ok"},
      {"list, the server's words", Method::List, with(Reply::error("没有权限", "201")), false, false, "",
       Code::ServerError, "没有权限"},
      {"list, a cut reply", Method::List, with(cut), false, false, "", Code::BadReply, badReply},
      {"list, an expired session renewed once", Method::List, nullptr, true, false, "ok", std::nullopt, "", 2, 1},
      {"list, no answer", Method::List, nullptr, false, true, "", Code::Network, noAnswer, 0},
  };
  ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters. Old scripts go first, and pointAt restores the port that an unreachable
    // case has changed, so that the login can succeed. Only then is the session closed or the port
    // broken, since both need the login done. Clearing the log last keeps this login out of the
    // counts below.
    server.clearScripts();
    pointAt(data(), server);
    loginToDemo();
    ASSERT_TRUE(store.deleteAllScheduleData());
    const char* method = c.method == Method::List ? "getjson" : "postjson";
    if (c.reply) server.onMethod(method, c.reply);
    if (c.expire) server.demo().closeSession(data().login().resultServerSessionKey());
    if (c.unreachable) data().settings().setServerPort("1");
    server.clearLog();

    int calls = 0;
    std::string answer;
    std::optional<platform::Error> failure;
    // Shared by the three calls although their results differ in type: each passes its own
    // function to turn a success into text, so the checks after the switch need to know only
    // strings and errors.
    auto ended = [&](auto result, auto show) {
      ++calls;
      if (result) answer = show(result);
      else failure = result.error();
    };
    ScheduleData e = entry("周会", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1");
    // An empty server id makes the save a create. The operation needs an entry the demo server
    // really has, because the case with the renewed session is answered by that server and not by
    // a script.
    e.EID = c.method == Method::Operation ? "5001" : "";
    switch (c.method) {
      case Method::Save:
        server_.saveScheduleToServer(schedules(), e, [&](platform::Result<ScheduleData> r) {
          ended(r, [](const auto& saved) { return saved->EID.empty() ? std::string("*") : saved->EID; });
        });
        break;
      case Method::Operation:
        server_.operateScheduleToServer(schedules(), ScheduleServer::kDelete, e,
                                        [&](platform::Result<ScheduleServer::Operated> r) {
                                          ended(r, [](const auto& o) {
                                            return std::string(*o == ScheduleServer::Operated::Removed ? "Removed"
                                                                                                       : "Kept");
                                          });
                                        });
        break;
      case Method::List:
        server_.loadScheduleDataFromServer(schedules(), "2026-03-01", "2026-03-31", [&](platform::Result<void> r) {
          ended(r, [](const auto&) { return std::string("ok"); });
        });
        break;
    }
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1);
    if (c.code) {
      // Fatal, because the following lines read the failure and must not run without one.
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->code(), *c.code) << failure->describe();
      EXPECT_EQ(failure->message(), c.words);
    } else {
      EXPECT_FALSE(failure) << failure->describe();
      if (c.answer == "*") EXPECT_FALSE(answer.empty());
      else EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(server.requestsTo("client.do", method).size(), c.sent);
    size_t relogins = 0;
    // A renewal is a login request with relogin set to 1. The comparison adds 1 or 0 for each
    // login found.
    for (const auto& r : server.requestsTo("client.do", "login")) relogins += r.paramOr("relogin") == "1";
    EXPECT_EQ(relogins, c.relogins);
  }
}

TEST_F(ScheduleServerTest, SaveAndOperationRequestsCarryTheEntryAndTheKeyMarked) {
  ScheduleData e = entry("周会 & 例会", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1,7");
  e.EID = "88";
  e.notes = "a=b";
  const ServerRequest save = ScheduleServer::saveRequest(schedules("5"), e);
  EXPECT_TRUE(save.carriesSessionKey());
  // The request holds only a marked place for the key, and rendering fills it in. This lets the
  // same request be sent again with another key after a session was renewed.
  const platform::HttpRequest sent = save.render("KEY");
  std::vector<std::string> names;
  ASSERT_TRUE(sent.form);
  // As the server reads the body.
  for (const auto& [name, value] : server::parseQuery(sent.form->encode())) names.push_back(name + "=" + value);
  // The set server id turns the save into an edit with detailid 88. Fields without a value are
  // still sent, as empty ones. The line notes=a=b is the name notes with the value a=b, so the
  // equals sign in the text survived the encoding.
  EXPECT_EQ(names, (std::vector<std::string>{"method=postjson", "sessionkey=KEY", "module=4", "scope=5",
                                             "operation=edit", "detailid=88", "title=周会 & 例会", "notes=a=b",
                                             "startdate=2026-03-05 09:00:00", "enddate=2026-03-05 10:00:00",
                                             "urgentlevel=", "touser=1,7", "scheduletype=", "alarmway=",
                                             "alarmstart=", "alarmend="}));
  const ServerRequest operation = ScheduleServer::operationRequest(schedules("5"), ScheduleServer::kFinish, e);
  EXPECT_TRUE(operation.carriesSessionKey());
  names.clear();
  const platform::HttpRequest operated = operation.render("KEY");
  ASSERT_TRUE(operated.form);
  for (const auto& [name, value] : server::parseQuery(operated.form->encode())) names.push_back(name + "=" + value);
  // An operation names its entry by id alone; the title, times and other fields stay out of the
  // body.
  EXPECT_EQ(names, (std::vector<std::string>{"method=postjson", "sessionkey=KEY", "module=4", "scope=5",
                                             "operation=over", "detailid=88"}));
}


// The table every server object has: the list, a save and a finish on
// each ending.
TEST_F(ScheduleServerTest, EachCallEndsOnceOnEachEndingOfTheTable) {
  using platform::Result;
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // Each call takes a recorder and reports its ending as one line of text, which lets lists, saves
  // and finishes share a table. The recorder is captured by value because the completion runs
  // after this function has returned.
  auto list = [this](std::function<void(std::string)> record) {
    server_.fetchScheduleList(schedules(), "2025-03-02", "2027-03-02", [record](Result<std::vector<ScheduleData>> r) {
      record(seen<std::vector<ScheduleData>>(r, [](const std::vector<ScheduleData>& entries) {
        return std::to_string(entries.size()) + " entries";
      }));
    });
  };
  auto save = [this](std::function<void(std::string)> record) {
    // The entry is stored first but has no server id, so "with a server id" can only come from the
    // server's answer to the save.
    server_.saveScheduleToServer(schedules(), stored(entry("周会", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1")),
                                 [record](Result<ScheduleData> r) {
                                   record(seen<ScheduleData>(r, [](const ScheduleData& e) {
                                     return e.EID.empty() ? std::string("without a server id") : "with a server id";
                                   }));
                                 });
  };
  auto finish = [this](std::function<void(std::string)> record) {
    ScheduleData e = entry("报告", "2026-03-06 09:00:00", "2026-03-06 10:00:00", "1");
    e.EID = "5002";
    server_.operateScheduleToServer(schedules(), ScheduleServer::kFinish, e,
                                    [record](Result<ScheduleServer::Operated> r) {
                                      record(seen<ScheduleServer::Operated>(r, [](ScheduleServer::Operated o) {
                                        return o == ScheduleServer::Operated::Kept ? "kept" : "removed";
                                      }));
                                    });
  };
  // A result of "2" is read as kept, and "1" would be read as removed. The two finish cases that
  // succeed pass this reply along, so they must end in "ok kept".
  auto finished = [] { return server::Reply::json(Value{{"result", "2"}}); };
  const std::vector<EndingCase> cases = {
      {"list", "client.do", "getjson", Ending::Success, list, "ok 5 entries"},
      {"list", "client.do", "getjson", Ending::Refusal, list, "server error: 没有权限"},
      {"list", "client.do", "getjson", Ending::CutReply, list, cut},
      {"list", "client.do", "getjson", Ending::SessionRenewed, list, "ok 5 entries"},
      {"list", "client.do", "getjson", Ending::NoAnswer, list, unreachable},
      {"save", "client.do", "postjson", Ending::Success, save, "ok with a server id"},
      {"save", "client.do", "postjson", Ending::Refusal, save, "server error: 没有权限"},
      {"save", "client.do", "postjson", Ending::CutReply, save, cut},
      {"save", "client.do", "postjson", Ending::SessionRenewed, save, "ok with a server id"},
      {"save", "client.do", "postjson", Ending::NoAnswer, save, unreachable},
      {"finish", "client.do", "postjson", Ending::Success, finish, "ok kept", finished},
      {"finish", "client.do", "postjson", Ending::Refusal, finish, "server error: 没有权限"},
      {"finish", "client.do", "postjson", Ending::CutReply, finish, cut},
      {"finish", "client.do", "postjson", Ending::SessionRenewed, finish, "ok kept", finished},
      {"finish", "client.do", "postjson", Ending::NoAnswer, finish, unreachable},
  };
  runEndings(server, cases);
}

}  // namespace
}  // namespace nimbra::test
