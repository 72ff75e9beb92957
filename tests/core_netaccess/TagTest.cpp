// Tagged requests over loopback: what goes on the wire, and which screen
// slot hears of the reply or the failure.
#include <algorithm>
#include <memory>

#include "platform/base/Files.h"

#include "platform/base/Strings.h"
#include "tests/core_netaccess/NetAccessFixture.h"

namespace netaccesstest {
namespace {

// Drives the network helper against a scripted loopback server and records what each screen slot
// hears. Scripted pages echo their parameters, sendEveryTag() starts the full set of requests, and
// the recorders collect the calls that the replies or failures cause. Requests run side by side,
// so tests wait for a number of calls, let things settle, and then compare without relying on
// arrival order. The other tests narrow this to single tags: bad replies, an old server, empty
// input, closed screens and cancelling. The slots hold weak references, so the fixture itself has
// to own the recorders.
class TagTest : public NetAccessFixture {
 protected:
  // The slots are filled after the reset, so they hold this test's recorders whatever the reset
  // leaves behind.
  void SetUp() override {
    NetAccessFixture::SetUp();
    net().reset();
    net().setLeftViewController(left);
    net().setRightViewController(right);
    net().setWorkFlowSettingViewController(workflow);
    net().setWorkViewController(work);
    net().setUserDetailViewController(card);
    net().setCreateWorkFlowViewController(picker);
    net().setAddressbookViewController(book);
  }

  // Every page answers with what it was asked, so each reply shows where
  // it came from.
  void scriptEchoes() {
    server.onMethod("getcount", [](const RecordedRequest& r) {
      return Reply::json(Value{{"unread", "3"}, {"module", r.paramOr("module")}});
    });
    // Echoing the session key lets a test see which key the request carried from the screen's side
    // alone.
    server.onMethod("getuser", [](const RecordedRequest& r) {
      return Reply::json(Value{{"id", "7"}, {"key", r.paramOr("sessionkey")}});
    });
    // Serves both the GET that reads the setting and the form post that writes it. The echoed type
    // tells them apart, and the GET sends no workflow, so its echo is "".
    server.onMethod("syncData", [](const RecordedRequest& r) {
      return Reply::json(Value{{"type", r.paramOr("type")}, {"workflow", r.paramOr("workflow")}});
    });
    server.onMethod("getworkcenter", [](const RecordedRequest& r) {
      return Reply::json(Value{{"count", 5}, {"userid", r.paramOr("userid")}});
    });
    server.onMethod("getwf", [](const RecordedRequest& r) {
      return Reply::json(Value{{"detail", r.paramOr("detailid")}});
    });
    // The sign status and the sign-in share this page and differ in "m". The echoed address shows
    // what the server decoded, not the escaped text.
    server.on("Init.php", [](const RecordedRequest& r) {
      return Reply::json(Value{{"m", r.paramOr("m")}, {"addr", r.paramOr("addr")}});
    });
    server.on("BlogOperation.jsp", [](const RecordedRequest&) {
      return Reply::json(Value{{"count", 9}});
    });
    server.on("createwfdata.jsp", [](const RecordedRequest&) {
      return Reply::json(Value{{"flows", Value::array()}});
    });
    server.on("worklist.do", [](const RecordedRequest&) { return Reply::json(Value{{"list", 1}}); });
  }

  // One request of every tag; 13 requests in all.
  void sendEveryTag() {
    // loadBadge() asks once per module, so these two modules turn the twelve calls below into 13
    // requests. Changing the list changes the number that the tests wait for.
    data().login().setResultServerModules(Value::parse(
        R"([{"module":"1","scope":"2","component":"1"},{"module":"7","scope":"0","component":"7"}])"));
    net().loadBadge();                                                  // 1 (twice)
    net().loadUserInfo();                                               // 2
    net().loadBlackWorkFlow();                                          // 3
    net().setWorkFlowWithString("11,12");                               // 4
    net().getSignStatus();                                              // 5
    // The address holds "&", a space and "#" on purpose: unescaped, they would cut the query short
    // or add a parameter.
    net().signInOrSignOutWithType(1, "31.2", "121.5", "A&B #1");        // 6
    net().getWorkCenterListWithURL(server.url("worklist.do?page=1"));   // 7
    // With an empty user id the count goes out under tag 8 to the personal centre. The same method
    // with a user id, as further down, uses tag 10 and answers the user card.
    net().getCategoryNumberWithCateid("3", "");                         // 8
    net().getWeiBoNumberWithUserid("u9");                               // 8
    net().getSingalListItemWithDict(Value{{"module", "1"}, {"scope", "2"}, {"detail", "44"}});  // 9
    net().getCategoryNumberWithCateid("4", "u9");                       // 10
    net().getCreateNewFlowWithKeyWord("请假");                           // 11
  }

  // Counts calls heard by the screens, not requests sent. A request in the server's log may still
  // have its reply on the way, so tests that look at deliveries wait on this sum.
  size_t totalCalls() const {
    size_t n = 0;
    for (auto* r : {left.get(), right.get(), workflow.get(), work.get(), card.get(), picker.get(), book.get()})
      n += r->count();
    return n;
  }

  // Looks for one call with exactly this name and both arguments, wherever it stands in the
  // record. The default for the second argument is JSON null, so a call that unexpectedly brings a
  // second value does not match.
  static bool has(const Recorder& r, const std::string& name, const Value& arg,
                  const Value& arg2 = nullptr) {
    for (const auto& c : r.calls())
      if (c.name == name && c.arg == arg && c.arg2 == arg2) return true;
    return false;
  }

  // These are the owning references. Dropping one closes that screen for the helper, which the
  // slot test below uses.
  std::shared_ptr<Recorder> left = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> right = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> workflow = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> work = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> card = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> picker = std::make_shared<Recorder>();
  std::shared_ptr<Recorder> book = std::make_shared<Recorder>();
};

TEST_F(TagTest, RepliesReachTheScreenOfTheirTag) {
  scriptEchoes();
  sendEveryTag();
  // The wait ends at the thirteenth call, and a failed wait prints how many came. The exact totals
  // further down, taken after settle(), would show a surplus delivery.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return totalCalls() >= 13; })) << totalCalls();
  settle();

  const Value badge1 = Value::parse(R"({"module":"1","scope":"2","component":"1"})");
  const Value badge7 = Value::parse(R"({"module":"7","scope":"0","component":"7"})");
  struct Expect {
    // A plain pointer is enough here, because the fixture owns the recorders for longer than this
    // table lives.
    Recorder* who;
    std::string name;
    Value arg;
    Value arg2 = nullptr;
  };
  // A badge brings its module as first argument and the bare count as second. Counts, single items
  // and searches instead wrap the reply as "requestdict" beside what was asked, so the screen can
  // tell which category, item or keyword the answer belongs to.
  const Expect expected[] = {
      {left.get(), "updateBadge", badge1, "3"},
      {left.get(), "updateBadge", badge7, "3"},
      {right.get(), "deliverUserinfoParam", Value{{"id", "7"}, {"key", "KEY1"}}},
      {workflow.get(), "getBlackWorkFlow", Value{{"type", "getBlackWorkFlow"}, {"workflow", ""}}},
      {workflow.get(), "setBlackWorkFlow", Value{{"type", "setBlackWorkFlow"}, {"workflow", "11,12"}}},
      {right.get(), "checkSignStatus", Value{{"m", "showSign_Sign"}, {"addr", ""}}},
      {right.get(), "signInOrSignOut", Value{{"m", "signIn_Sign"}, {"addr", "A&B #1"}}},
      {work.get(), "getWorkCenterList", Value{{"list", 1}}},
      {right.get(), "getWorkCenterCount",
       Value{{"cateiddict", {{"cateid", "3"}}}, {"requestdict", {{"count", 5}, {"userid", ""}}}}},
      {right.get(), "getWorkCenterCount",
       Value{{"cateiddict", {{"cateid", "weibo"}}}, {"requestdict", {{"count", 9}}}}},
      {work.get(), "getSingalListItem",
       Value{{"orginDict", {{"module", "1"}, {"scope", "2"}, {"detail", "44"}}},
             {"requestdict", {{"detail", "44"}}}}},
      {card.get(), "getUserCount",
       Value{{"cateiddict", {{"cateid", "4"}}}, {"requestdict", {{"count", 5}, {"userid", "u9"}}}}},
      {picker.get(), "getNewWorkFlowSource",
       Value{{"keyWord", {{"keyWord", "请假"}}}, {"requestdict", {{"flows", Value::array()}}}}},
  };
  for (const Expect& e : expected)
    EXPECT_TRUE(has(*e.who, e.name, e.arg, e.arg2)) << e.name << " " << e.arg.dump();
  // 2 + 5 + 2 + 2 + 1 + 1 makes 13, one call for each request. Together with the matches above,
  // this rules out a reply that is delivered twice or to a second screen.
  EXPECT_EQ(left->count(), 2u);
  EXPECT_EQ(right->count(), 5u);
  EXPECT_EQ(workflow->count(), 2u);
  EXPECT_EQ(work->count(), 2u);
  EXPECT_EQ(card->count(), 1u);
  EXPECT_EQ(picker->count(), 1u);
  EXPECT_EQ(book->count(), 0u);
  EXPECT_TRUE(net().failureRequestArray().empty());
}

TEST_F(TagTest, RequestsCarryTheirFieldsOnTheWire) {
  scriptEchoes();
  sendEveryTag();
  ASSERT_TRUE(server.waitForRequests(13));
  // The log already holds the requests at this point; this second wait lets their replies be
  // delivered as well, so none is still running while the log is examined.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return totalCalls() >= 13; }));

  for (const auto& r : server.requests()) {
    // The helper's requests go without a language header.
    EXPECT_FALSE(r.header("Accept-Language")) << r.target;
  }
  auto badges = server.requestsTo("client.do", "getcount");
  ASSERT_EQ(badges.size(), 2u);
  // Requests run side by side, so they may arrive in any order.
  std::vector<std::string> targets{badges[0].target, badges[1].target};
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/client.do?method=getcount&sessionkey=KEY1&module=1&scope=2",
                         "/client.do?method=getcount&sessionkey=KEY1&module=7&scope=0"}));

  // The form post names its fields in order, the key included.
  auto posts = server.requestsTo("client.do", "syncData");
  // Points into the local list above, which therefore has to stay in scope. The list also holds
  // the GET of the same method, so the post is picked by its HTTP method.
  const RecordedRequest* set = nullptr;
  for (const auto& r : posts)
    if (r.method == "POST") set = &r;
  ASSERT_TRUE(set);
  const nimbra::server::Pairs form{{"method", "syncData"},
                                   {"type", "setBlackWorkFlow"},
                                   {"workflow", "11,12"},
                                   {"sessionkey", "KEY1"}};
  EXPECT_EQ(set->form, form);
  // The path is the bare page: the method name and session key travel in the body, unlike in the
  // GET requests.
  EXPECT_EQ(set->path, "/client.do");

  // The address of a sign-in stays one value: "&" and "#" cannot split it.
  std::optional<RecordedRequest> sign;
  // The status request reaches the same page, so the sign-in is picked by its "m". It is copied
  // out and does not depend on the list walked here.
  for (const auto& r : server.requestsTo("Init.php"))
    if (r.paramOr("m") == "signIn_Sign") sign = r;
  ASSERT_TRUE(sign);
  // The two coordinates passed separately arrive joined by a comma in one parameter.
  EXPECT_EQ(sign->paramOr("latlng"), "31.2,121.5");
  EXPECT_EQ(sign->paramOr("addr"), "A&B #1");
  EXPECT_EQ(sign->paramOr("sessionkey"), "KEY1");
  EXPECT_EQ(sign->path, "/Nimbra/App/Init.php");

  // The new-process search goes out as GB 18030 bytes.
  auto search = server.requestsTo("createwfdata.jsp");
  ASSERT_EQ(search.size(), 1u);
  // The server side has undone the percent escapes, so raw bytes are compared. For this keyword
  // they are C7 EB BC D9, the same bytes that stand escaped in the address test below.
  EXPECT_EQ(search[0].paramOr("keyword"),
            platform::encodeText("请假", platform::TextEncoding::Gb18030).value());
  EXPECT_EQ(search[0].path, "/mobile/plugin/1/createwfdata.jsp");

  // Tags 8 and 10 both use this method. The blog count also has tag 8 but goes to a page of its
  // own, so two requests are left here.
  auto counts = server.requestsTo("client.do", "getworkcenter");
  ASSERT_EQ(counts.size(), 2u);
  for (const auto& r : counts) {
    EXPECT_EQ(r.paramOr("func"), "getCount");
    EXPECT_EQ(r.paramOr("sessionkey"), "KEY1");
  }
  auto blog = server.requestsTo("BlogOperation.jsp");
  ASSERT_EQ(blog.size(), 1u);
  EXPECT_EQ(blog[0].paramOr("userid"), "u9");
  EXPECT_EQ(blog[0].paramOr("operation"), "getBlogCount");
}

// The address of every tag, exactly as it goes out.
TEST_F(TagTest, EveryTagsAddressIsExactlyAsBefore) {
  scriptEchoes();
  sendEveryTag();
  ASSERT_TRUE(server.waitForRequests(13));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return totalCalls() >= 13; }));
  std::vector<std::string> targets;
  // Method and target together leave out the body, so the form post appears as a bare "POST
  // /client.do"; its fields are checked in the test above.
  for (const auto& r : server.requests()) targets.push_back(r.method + " " + r.target);
  std::sort(targets.begin(), targets.end());
  std::vector<std::string> expected{
      "GET /client.do?method=getcount&sessionkey=KEY1&module=1&scope=2",
      "GET /client.do?method=getcount&sessionkey=KEY1&module=7&scope=0",
      "GET /client.do?method=getuser&sessionkey=KEY1",
      "GET /client.do?method=syncData&type=getBlackWorkFlow&sessionkey=KEY1",
      "POST /client.do",
      "GET /Nimbra/App/Init.php?m=showSign_Sign",
      "GET /Nimbra/App/Init.php?m=signIn_Sign&latlng=31.2,121.5&addr=A%26B%20%231&sessionkey=KEY1",
      "GET /worklist.do?page=1",
      "GET /client.do?method=getworkcenter&func=getCount&categoryid=3&sessionkey=KEY1",
      "GET //mobile/plugin/11/BlogOperation.jsp?userid=u9&method=getpage&operation=getBlogCount"
      "&sessionkey=KEY1",
      "GET /client.do?method=getwf&sessionkey=KEY1&module=1&scope=2&detailid=44",
      "GET /client.do?method=getworkcenter&func=getCount&categoryid=4&userid=u9&sessionkey=KEY1",
      "GET /mobile/plugin/1/createwfdata.jsp?keyword=%C7%EB%BC%D9",
  };
  // Both lists are sorted because arrival order is open. Comparing them whole also catches an
  // extra request or a missing one.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(targets, expected);
  // Builds the address without sending it. A scope of "a&b" has to become "a%26b", or the server
  // would read "b" as a parameter of its own.
  EXPECT_EQ(net().getBadgeRequestURLWithModule("1", "a&b"),
            server.baseUrl() + "client.do?method=getcount&sessionkey=KEY1&module=1&scope=a%26b");
}

// A broken connection, and a server that answers with an error status (its
// error page is no reply: a sign-in or a setting it answered so was not
// made).
TEST_F(TagTest, NetworkFailuresReachOnlyTheFailureOperationsOfTags2To7And11) {
  for (const bool errorStatus : {false, true}) {
    SCOPED_TRACE(errorStatus ? "error status" : "closed connection");
    // The second pass uses the same recorders, so calls left from the first would satisfy the wait
    // too early and spoil the exact lists.
    for (auto* screen : {left.get(), right.get(), workflow.get(), work.get(), card.get(), picker.get()})
      screen->clear();
    server.clearLog();
    for (const char* page : {"client.do", "Init.php", "BlogOperation.jsp", "createwfdata.jsp", "worklist.do"})
      server.on(page, [errorStatus](const RecordedRequest&) {
        // The HTML page arrives complete, so here the status alone marks the request as failed.
        if (errorStatus) return Reply::text("<html>Internal error</html>", "text/html", 500);
        Reply reply = Reply::json(Value::object());
        reply.failure = Reply::Failure::CloseConnection;
        return reply;
      });
    sendEveryTag();
    ASSERT_TRUE(server.waitForRequests(13));
    // Seven of the 13 requests report a failure: tags 2 to 7 and 11. The other six, two badges,
    // two counts under tag 8, the single item and the user's count, end in silence.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return totalCalls() >= 7; }));
    settle();

    EXPECT_EQ(left->count(), 0u);
    std::vector<std::string> rightNames = right->names();
    std::sort(rightNames.begin(), rightNames.end());
    EXPECT_EQ(rightNames, (std::vector<std::string>{"checkSignStatusFailed", "deliverUserinfoParamFailed",
                                                    "signInOrSignOutFailed"}));
    std::vector<std::string> flowNames = workflow->names();
    std::sort(flowNames.begin(), flowNames.end());
    EXPECT_EQ(flowNames, (std::vector<std::string>{"getBlackWorkFlowFailed", "setBlackWorkFlowFailed"}));
    // This screen also asked for a single item under tag 9, whose failure is not reported, so the
    // list's failure stands alone.
    EXPECT_EQ(work->names(), std::vector<std::string>{"getWorkCenterListFailed"});
    EXPECT_EQ(card->count(), 0u);
    // The picker hears of it too, so its indicator does not stay up.
    EXPECT_EQ(picker->names(), std::vector<std::string>{"getNewWorkFlowSourceFailed"});
    // A network failure is not kept for a re-login.
    EXPECT_TRUE(net().failureRequestArray().empty());
  }
}

// Replies that are empty, not JSON (cut, an HTML page with 200), no object,
// or carry an error number other than an expired session: each ends once
// as a failure and is not kept.
TEST_F(TagTest, EmptyBadAndErrorRepliesFailOnceAndAreNotKept) {
  // One bad reply and what the personal centre should hear of it. The same reply goes to the user
  // info and to a category count, because the two tags treat a failure differently. A null userArg
  // means that the failure call brings no argument.
  struct Case {
    const char* what;
    Reply reply;
    std::string userCall;  // what the personal centre hears of tag 2
    Value userArg;
    Value countRequestdict;  // "requestdict" of tag 8, when it is delivered
    bool countDelivered;
  };
  // The cases differ in where the reply breaks: no text, text that does not parse, valid JSON of
  // the wrong kind (an array), and a well-formed object whose error number is "006" and not the
  // "005" of an expired session.
  const Case cases[] = {
      // No answer: the screen hears a failure, and counts say nothing.
      {"empty body", Reply::text(""), "deliverUserinfoParamFailed", nullptr, nullptr, false},
      {"not JSON", Reply::text("<html>"), "deliverUserinfoParamFailed", nullptr, nullptr, false},
      {"cut short", Reply::text(R"({"id": "7", "na)", "application/json"), "deliverUserinfoParamFailed",
       nullptr, nullptr, false},
      {"JSON but no object", Reply::json(Value::array({1, 2})), "deliverUserinfoParamFailed", nullptr,
       nullptr, false},
      {"other error number", Reply::error("bad", "006"), "deliverUserinfoParamFailed", nullptr,
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the exact number of calls checked below would grow with each case.
    right->clear();
    server.clearLog();
    // The handlers stay with the server after this pass, so they capture a copy of their own and
    // not a reference into the table.
    const Reply reply = c.reply;
    server.onMethod("getuser", [reply](const RecordedRequest&) { return reply; });
    server.onMethod("getworkcenter", [reply](const RecordedRequest&) { return reply; });
    net().loadUserInfo();
    net().getCategoryNumberWithCateid("3", "");
    // Both requests must have arrived before the calls are counted. The count fails silently, so
    // waiting for calls alone could end before it was even sent.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= (c.countDelivered ? 2u : 1u); }));
    settle();

    const auto calls = right->calls();
    ASSERT_EQ(calls.size(), c.countDelivered ? 2u : 1u);
    bool sawUser = false, sawCount = false;
    for (const auto& call : calls) {
      if (call.name == c.userCall) {
        sawUser = true;
        EXPECT_EQ(call.arg, c.userArg);
      }
      if (call.name == "getWorkCenterCount") {
        sawCount = true;
        EXPECT_EQ(call.arg["requestdict"], c.countRequestdict);
      }
    }
    EXPECT_TRUE(sawUser);
    EXPECT_EQ(sawCount, c.countDelivered);
    // Nothing is kept for a re-login, and no re-login starts.
    EXPECT_TRUE(net().failureRequestArray().empty());
    // The log was cleared at the start of the case, so a login found here could only come from one
    // of these replies.
    EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
  }
}

TEST_F(TagTest, ExpiredSessionOnAnOldServerIsAFailureNotKept) {
  // With this server version the error "005", which otherwise keeps a request for a re-login, ends
  // as an ordinary failure. The version has to be stored before the request is sent.
  ASSERT_TRUE(defaults().setString("4.58", MobileData::kDefaultsServerVersion));
  server.onMethod("getuser", [](const RecordedRequest&) { return Reply::error("expired", "005"); });
  net().loadUserInfo();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle();
  EXPECT_EQ(right->names(), std::vector<std::string>{"deliverUserinfoParamFailed"});
  EXPECT_TRUE(net().failureRequestArray().empty());
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty());
}

TEST_F(TagTest, OperationsWithNothingToAskSendNothing) {
  server.on("createwfdata.jsp", [](const RecordedRequest&) { return Reply::json(Value{{"flows", Value::array()}}); });
  // With no modules there is no badge to ask for. The next calls are stopped by an empty category
  // (the user id does not help), an empty item and a sign type of 3.
  data().login().setResultServerModules(Value::array());
  net().loadBadge();
  net().getCategoryNumberWithCateid("", "u9");
  net().getSingalListItemWithDict(Value::object());
  net().signInOrSignOutWithType(3, "1", "2", "x");
  // An empty keyword is still a question: it asks for the unfiltered list. This is the one request
  // that the test expects.
  net().getCreateNewFlowWithKeyWord("");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return picker->count() >= 1; }));
  settle();
  ASSERT_EQ(server.requestCount(), 1u);
  const auto search = server.lastRequest().value();
  EXPECT_EQ(search.page(), "createwfdata.jsp");
  EXPECT_EQ(search.paramOr("keyword", "<none>"), "");
  // The picker gets "orgin" in place of the empty keyword, although the wire carried an empty one.
  EXPECT_EQ(picker->calls()[0].arg["keyWord"], (Value{{"keyWord", "orgin"}}));
}

TEST_F(TagTest, SlotsDoNotOwnTheirScreensAndCancelAllClearsEight) {
  // The delay keeps the request running while its screen is closed below.
  server.setDelay(0.2);
  server.onMethod("getuser", [](const RecordedRequest&) { return Reply::json(Value{{"id", "7"}}); });
  net().loadUserInfo();
  std::weak_ptr<Recorder> gone = right;
  right.reset();  // the personal centre closes while its request runs
  // The fixture gave up its reference, so an expired pointer proves that neither the slot nor the
  // running request keeps the screen alive.
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(server.waitForRequests(1));
  settle();  // the reply arrives and finds nobody: nothing happens

  net().cancelAllNetWork();
  // The fixture still owns these recorders, so an expired slot means that the helper emptied it,
  // not that the screen has gone.
  EXPECT_TRUE(net().leftViewController().expired());
  EXPECT_TRUE(net().WorkFlowSettingViewController().expired());
  EXPECT_TRUE(net().WorkViewController().expired());
  EXPECT_TRUE(net().UserDetailViewController().expired());
  EXPECT_TRUE(net().AddressbookViewController().expired());
  EXPECT_FALSE(net().myPersonMode());
  // The new-workflow picker keeps its slot.
  EXPECT_EQ(net().CreateWorkFlowViewController().lock(), picker);
}

TEST_F(TagTest, CancelByTagCancelsOnlyThatTag) {
  // The reply must still be on its way when the cancel comes, or there would be nothing left to
  // cancel.
  server.setDelay(0.3);
  scriptEchoes();
  net().getCategoryNumberWithCateid("4", "u9");  // tag 10
  net().loadUserInfo();                          // tag 2
  net().cancelRequestWithTag(NetAccess::kTagUserCount);
  // The user info was sent after the cancelled count and under the same delay, so its arrival,
  // followed by settle(), gives a reply that slipped through time to show up.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return right->count() >= 1; }));
  settle();
  EXPECT_EQ(card->count(), 0u);  // cancelled, and tag 10 reports no failure
  EXPECT_EQ(right->names(), std::vector<std::string>{"deliverUserinfoParam"});
}

TEST_F(TagTest, ModuleHelpers) {
  EXPECT_FALSE(net().foundModuleWithModule(1));  // before defineModuleDict
  data().login().setResultServerModules(
      Value::parse(R"([{"component":"1"},{"component":"12x"},{"component":7},{"name":"none"}])"));
  // The lookup works on a table built here from the login's modules, not on the login itself, so
  // it has to be built again once the modules change.
  net().defineModuleDict();
  EXPECT_TRUE(net().foundModuleWithModule(1));
  EXPECT_TRUE(net().foundModuleWithModule(12));
  EXPECT_TRUE(net().foundModuleWithModule(7));
  EXPECT_TRUE(net().foundModuleWithModule(0));  // a module without a code counts as 0
  EXPECT_FALSE(net().foundModuleWithModule(2));

  EXPECT_TRUE(net().readMouleArray().is_null());
  ASSERT_TRUE(defaults().setString(R"({"sessionkey":"k","wctmodules":[{"id":"1"}]})", MobileData::kDefaultsJsonString));
  // The list is taken from "wctmodules" inside the stored login text. Until such a text is stored,
  // the result is null and not an empty array.
  EXPECT_EQ(net().readMouleArray(), Value::parse(R"([{"id":"1"}])"));

  ASSERT_TRUE(net().insertModuleArrayWhichNeedShow(Value::parse(R"([{"id":"1"},{"id":"2"}])")));
  // The insert hands the file to a background writer, so its success says nothing yet about the
  // disk.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush());  // written in the background
  EXPECT_TRUE(platform::fs::exists(net().getArrayPathWithFileName(NetAccess::kModulePlist)));
  // A parent reference or a name with a slash gives an empty path, so a file name cannot lead out
  // of its folder.
  EXPECT_EQ(net().getArrayPathWithFileName(".."), "");
  EXPECT_EQ(net().getArrayPathWithFileName("a/b"), "");
}


// Stands in for the chat engine and counts how often it is disconnected; the other operations do
// the least the interface demands.
class CountingChat : public nimbra::services::ChatEngine {
 public:
  void disconnect() override { ++disconnects; }
  void loginMessgeServicer() override {}
  std::string checkAllunreadCount() override { return "0"; }
  int disconnects = 0;
};

TEST_F(TagTest, CancelAllEndsTheChatSessionAndEmptiesTheGlobalCache) {
  auto chat = std::make_shared<CountingChat>();
  nimbra::services::Registry::set<nimbra::services::ChatEngine>(chat);
  // One entry has an explicit timeout and the other uses the default, so the emptying is checked
  // for both kinds.
  ASSERT_TRUE(NetAccess::globalCache()->setString("x", "array", NetAccess::kGlobalTimeout));
  ASSERT_TRUE(NetAccess::globalCache()->setString("y", "schedules"));
  net().cancelAllNetWork();
  // Removes the engine from the shared registry, so later tests do not meet it and the second
  // cancel below runs with none. The counter staying at 1 shows that the helper kept no engine of
  // its own to disconnect again.
  nimbra::services::Registry::set<nimbra::services::ChatEngine>(nullptr);
  EXPECT_EQ(chat->disconnects, 1);
  EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("array"));
  EXPECT_FALSE(NetAccess::globalCache()->hasObjectForKey("schedules"));
  net().cancelAllNetWork();  // without a chat engine: nothing to end
  EXPECT_EQ(chat->disconnects, 1);
}

}  // namespace
}  // namespace netaccesstest
