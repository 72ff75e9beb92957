// The login request on the wire and the analysis of its reply.
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/Url.h"
#include "tests/core_login/LoginFixture.h"
#include "tests/support/WaitScale.h"

namespace logintest {
namespace {

using Items = platform::url::QueryItems;

// Splits a URL into its query items, in order and already decoded. A URL that does not parse is
// recorded as a failure without ending the test, and the empty list returned then trips the
// caller's size assertion before any item is indexed.
Items queryOf(const std::string& url) {
  auto parsed = platform::url::parse(url);
  EXPECT_TRUE(parsed) << url;
  return parsed ? parsed->queryItems() : Items{};
}

// Starts each test with remember-me on and auto-login off, as set by the base SetUp. The server
// type is not set there, so a test whose outcome hangs on it writes kDefaultsServerType itself
// before the analysis.
class LoginTest : public LoginFixture {};

// Checks the login URL three times over: as raw text for the escaping, through the client's own
// parser for names and order, and through the server's record of the request for what arrives.
TEST_F(LoginTest, UrlCarriesFifteenParametersInOrderAndAHostilePasswordSurvives) {
  // Holds characters that would cut the query short or split it ("&", "=", "#", "?"), a "+" that a
  // form decoder reads as a space, a literal "%20" that must not turn into a space, and letters of
  // several UTF-8 bytes.
  const std::string password = "p&a=s+s%20 w#o?r/d\"'!*();:@$,[]é中";
  const std::string loginId = "张 三&x=1";
  data().login().setLoginID(loginId);
  data().login().setLoginPassword(password);
  data().identity().setClientToken("0a1b2c");
  data().login().setLoginAuthcode("");
  data().login().setLoginDynapass("");
  data().login().setLoginTokenpass("");

  const std::string url = data().textOf(data().getLoginRequestURL());
  // Escaped exactly once: "%" of the password appears as %25, never %2525.
  EXPECT_NE(url.find("password=p%26a%3Ds%2Bs%2520%20w%23o%3Fr%2Fd%22%27%21%2A%28%29%3B%3A%40%24%2C%5B%5D"),
            std::string::npos)
      << url;
  // The literal "%20" shows double escaping best: escaped once it is "%2520", escaped twice it
  // would be "%252520", which contains the "%2525" searched for here.
  EXPECT_EQ(url.find("%2525"), std::string::npos);

  const Items items = queryOf(url);
  const char* names[] = {"method",    "loginid",    "password", "udid",        "token",
                         "language",  "country",    "isneedmoulds", "clienttype", "clientver",
                         "clientos",  "clientosver", "authcode", "dynapass",    "tokenpass"};
  // Fatal, because the loop and the indexed checks below read up to position 14 and would run past
  // the end of a shorter list.
  ASSERT_EQ(items.size(), 15u) << url;
  // Compares by position, so a parameter that is present but moved fails too; the index is printed
  // to tell which one.
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(items[i].first, names[i]) << i;
  EXPECT_EQ(items[0].second, "login");
  EXPECT_EQ(items[1].second, loginId);
  EXPECT_EQ(items[2].second, password);
  EXPECT_EQ(items[4].second, "0a1b2c");
  // Positions follow the names table above: 7 is "isneedmoulds" and 8 is "clienttype".
  EXPECT_EQ(items[7].second, "1");
  EXPECT_EQ(items[8].second, "iPhone");
  // Empty challenge answers are still sent.
  EXPECT_EQ(items[12].second, "");
  EXPECT_EQ(items[13].second, "");
  EXPECT_EQ(items[14].second, "");

  // And the server reads the same texts.
  server.onMethod("login", [](const auto&) { return Reply::error("no", "101"); });
  get(url);
  // The error reply merely completes the exchange. It is not analysed, so the session stays as it
  // was and the recorded request is all that counts.
  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->paramOr("loginid"), loginId);
  EXPECT_EQ(seen->paramOr("password"), password);
  // A count above fifteen on this side would mean that an "&" inside the login ID or the password
  // had split a parameter in two.
  EXPECT_EQ(seen->query.size(), 15u);
}

TEST_F(LoginTest, UrlWithoutPortOrContextFollowsTheHostDirectly) {
  data().settings().setServerIP("10.1.2.3");
  data().settings().setServerPort("");
  data().settings().setServerContext("");
  data().login().setLoginID("user1");
  // Searching backwards from position 0 can match at the very start and nowhere else, so a result
  // of 0 means "begins with". The parameters after the login ID are left to the test above.
  EXPECT_EQ(data().textOf(data().getLoginRequestURL()).rfind("http://10.1.2.3/client.do?method=login&loginid=user1&", 0),
            0u)
      << data().textOf(data().getLoginRequestURL());
  // With all parts filled the separators come back: "8443" gives ":8443" and "mobile", stored
  // without a slash, gives "/mobile" before "/client.do".
  data().settings().setServerPort("8443");
  data().settings().setServerProtocol("https");
  data().settings().setServerContext("mobile");
  EXPECT_EQ(
      data().textOf(data().getLoginRequestURL()).rfind("https://10.1.2.3:8443/mobile/client.do?method=login&", 0),
      0u);
}

// Runs a whole login against the demo server and checks what the analysis derives from the reply:
// groups, quick-new items and the avatar address are computed on the client, and the account is
// saved as a side effect.
TEST_F(LoginTest, DemoLoginGivesSessionModulesGroupsAvatarAndSavesTheAccount) {
  loginToDemo();
  // Rests on the demo server's own data, as do the group order and the quick-new items below: a
  // module added there changes these expectations.
  EXPECT_EQ(data().login().resultServerModules().size(), 11u);
  // No server groups: built from the modules in the order of their first
  // modules (the address book, then the chat and the server page share the
  // group of other modules).
  std::vector<std::string> groupIds;
  // Collected into one vector so that a single comparison covers the ids, their order and their
  // number.
  for (const auto& g : data().login().resultServerGroups()) groupIds.push_back(g["id"]);
  EXPECT_EQ(groupIds, (std::vector<std::string>{"1", "2", "3", "4", "6", "5", "7"}));
  EXPECT_EQ(data().login().resultServerModules()[1]["group"], "1");  // module 7
  // The reply's avatar path is wrapped into a download address on the configured server. No
  // context is set, so "/downloadpic.do" follows the port directly.
  EXPECT_EQ(
      data().login().resultServerHeaderUrl(),
      "http://127.0.0.1:" + data().settings().serverPort() + "/downloadpic.do?url=/avatars/1.png");
  // A 4.x server without quick-new items: one workflow item, one for 11
  // and one for the chat.
  ASSERT_EQ(data().login().resultServerCanNews().size(), 3u);
  // The workflow item is recognised by its label, the other two by their module numbers; the size
  // assertion above guards the three indexes.
  EXPECT_EQ(data().login().resultServerCanNews()[0]["label"], "新建待办事宜");
  EXPECT_EQ(data().login().resultServerCanNews()[1]["module"], "11");
  EXPECT_EQ(data().login().resultServerCanNews()[2]["module"], "12");

  // The avatar is served at that address.
  auto picture = send(HttpRequest::get(data().login().resultServerHeaderUrl()));
  // Fetching the picture proves that the derived address works on the server, which the comparison
  // of texts alone would not.
  EXPECT_EQ(picture.status, 200);

  // The account is saved with its password (remember-me is on).
  auto servers = Session::savedServers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].loginID, "demo");
  EXPECT_EQ(servers[0].loginPassword, "demo");
  EXPECT_EQ(servers[0].used, "1");
}

// Each account goes through three logins: without an answer, with a wrong one and with the right
// one. Only the last may give a session key.
TEST_F(LoginTest, EachChallengeIsAnsweredByOneLoginCarryingTheAnswer) {
  // One kind of challenge: `ask` is the error number for a missing answer, `retry` the one for a
  // wrong answer, and `param` the URL parameter in which the answer travels.
  struct Case {
    const char* loginId;
    const char* ask;
    const char* retry;
    // A pointer to the setter lets one loop body fill three different fields; it is called as
    // (login.*answerField)(text).
    void (nimbra::LoginState::*answerField)(std::string);
    const char* param;
    const char* answer;
  };
  const Case cases[] = {
      {"captcha", "112", "113", &nimbra::LoginState::setLoginAuthcode, "authcode", "4739"},
      {"dynamic", "100", "106", &nimbra::LoginState::setLoginDynapass, "dynapass", "123456"},
      {"token", "108", "109", &nimbra::LoginState::setLoginTokenpass, "tokenpass", "654321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loginId);
    data().login().setLoginID(c.loginId);
    // The cases share one session. A key left by the previous case would defeat the check that a
    // challenge gives none, and an old answer would travel along with the next login.
    data().login().setResultServerSessionKey("");
    data().login().setLoginAuthcode("");
    data().login().setLoginDynapass("");
    data().login().setLoginTokenpass("");

    // The server asks.
    Value reply = platform::parseJson(get(data().textOf(data().getLoginRequestURL())));
    // Parsed once and dumped again, so that the error number checked below and the text analysed
    // come from the same reply.
    data().analysisWithLoginJsonString(reply.dump());
    EXPECT_EQ(reply["errorno"], c.ask);
    EXPECT_TRUE(data().login().resultServerSessionKey().empty());
    EXPECT_FALSE(data().login().resultServerMessage().empty());

    // A wrong answer is refused with the second number.
    (data().login().*c.answerField)("0000000");
    // This reply is parsed but not analysed, so the session still stands as the first question
    // left it when the right answer goes out.
    reply = platform::parseJson(get(data().textOf(data().getLoginRequestURL())));
    EXPECT_EQ(reply["errorno"], c.retry);

    // The right answer, sent once.
    server.clearLog();
    (data().login().*c.answerField)(c.answer);
    data().analysisWithLoginJsonString(get(data().textOf(data().getLoginRequestURL())));
    EXPECT_FALSE(data().login().resultServerSessionKey().empty());
    // The log was cleared just before the right answer, so one entry means that analysing a good
    // reply did not send another login of its own.
    auto logins = server.requestsTo("client.do", "login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].paramOr(c.param), c.answer);
  }
}

// A refusal that no answer can lift: it brings a message for the user but no key.
TEST_F(LoginTest, DemoRefusesADisabledAccountWithItsOwnNumber) {
  data().login().setLoginID("disabled");
  const std::string text = get(data().textOf(data().getLoginRequestURL()));
  data().analysisWithLoginJsonString(text);
  EXPECT_EQ(platform::parseJson(text)["errorno"], "132");
  EXPECT_TRUE(data().login().resultServerSessionKey().empty());
  EXPECT_FALSE(data().login().resultServerMessage().empty());
  // Remember-me is on, so an empty list shows that the account is saved on success and not when
  // the login is sent.
  EXPECT_TRUE(Session::savedServers().empty());
}

// The module of component 6 must go before the groups are built, or its built-in group, "5" by the
// table in the next test, would appear with nothing in it.
TEST_F(LoginTest, ModulesOfComponentSixAreDroppedAndBuiltInGroupsFollowTheRest) {
  // Server type 3 builds no quick-new items, which leaves modules and groups as the subject here.
  ASSERT_TRUE(defaults().setString("3", Session::kDefaultsServerType));
  // The component arrives as a string, as a bare number (2 for "B") or not at all (for "C"), and a
  // module is kept in all three forms.
  data().analysisWithLoginJsonString(R"({"sessionkey": "K1", "modules": [
      {"module": "7", "scope": "1", "id": "71", "label": "A", "iconname": "a", "component": "7"},
      {"module": "6", "scope": "9", "id": "61", "label": "Hidden", "iconname": "h", "component": "6"},
      {"module": "2", "scope": "2", "id": "21", "label": "B", "iconname": "b", "component": 2},
      {"module": "1", "scope": "3", "id": "11", "label": "C", "iconname": "c"},
      {"module": "4", "scope": "4", "id": "41", "label": "D", "iconname": "d", "component": "4"}]})");
  const Value& modules = data().login().resultServerModules();
  ASSERT_EQ(modules.size(), 4u);
  std::vector<std::string> labels, groups;
  for (const auto& m : modules) labels.push_back(m["label"]), groups.push_back(m["group"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
  // The module number picks the group: 7 gives "1", 2 gives "2", 1 gives "1" again and 4 gives
  // "3".
  EXPECT_EQ(groups, (std::vector<std::string>{"1", "2", "1", "3"}));
  // Four modules but three groups, since "A" and "C" share group "1" and a group is listed once,
  // at the place of its first module.
  ASSERT_EQ(data().login().resultServerGroups().size(), 3u);
  // Compared as a whole value, so an extra or a missing field fails; "showorder" has to be there
  // although it is empty.
  EXPECT_EQ(data().login().resultServerGroups()[0], (Value{{"id", "1"},
                                                           {"name", "流程"},
                                                           {"description", "工作流程"},
                                                           {"showorder", ""},
                                                           {"iconname", "left_nav_btn_group_1"}}));
  EXPECT_EQ(data().login().resultServerGroups()[2]["id"], "3");
  EXPECT_EQ(data().login().resultServerSessionKey(), "K1");
}

// Fixes the table used when the server sends no groups. Several codes may share a group: 1 and 10
// both give "1", while 12 and -2 both give "7".
TEST_F(LoginTest, TheSevenBuiltInGroups) {
  struct Row {
    int code;
    const char *id, *name, *description, *icon;
  };
  // The icon cannot be worked out from the group id: group "7" uses the icon ending in 9.
  const Row rows[] = {
      {1, "1", "流程", "工作流程", "left_nav_btn_group_1"},
      {10, "1", "流程", "工作流程", "left_nav_btn_group_1"},
      {3, "2", "文档", "知识文档,新闻,公告", "left_nav_btn_group_2"},
      {4, "3", "日程", "日常行程", "left_nav_btn_group_3"},
      {5, "4", "会议", "工作会议", "left_nav_btn_group_4"},
      {6, "5", "通讯录", "企业通讯录", "left_nav_btn_group_5"},
      {11, "6", "工作微博", "工作微博", "left_nav_btn_group_6"},
      {12, "7", "其它", "其它模块", "left_nav_btn_group_9"},
      {-2, "7", "其它", "其它模块", "left_nav_btn_group_9"},
  };
  for (const Row& r : rows) {
    const Value g = Session::defaultGroupForModule(r.code);
    EXPECT_EQ(g["id"], r.id) << r.code;
    EXPECT_EQ(g["name"], r.name) << r.code;
    EXPECT_EQ(g["description"], r.description) << r.code;
    EXPECT_EQ(g["iconname"], r.icon) << r.code;
    EXPECT_EQ(g["showorder"], "") << r.code;
  }
}

// Groups in the reply switch off the built-in ones completely: module 7 would get group "1" by
// itself, but stays in "88" here.
TEST_F(LoginTest, ServerGroupsAreKeptAsDeliveredAndModulesKeepTheirGroup) {
  data().analysisWithLoginJsonString(R"({"sessionkey": "K",
      "modules": [{"module": "7", "group": "88", "component": "7"}],
      "groups": [{"id": "88", "name": "Mine"}]})");
  // The delivered group has no description or icon, and equality with the bare object shows that
  // none is filled in.
  EXPECT_EQ(data().login().resultServerGroups(), Value::parse(R"([{"id": "88", "name": "Mine"}])"));
  EXPECT_EQ(data().login().resultServerModules()[0]["group"], "88");
}

// Follows one list through three analyses: built from the modules, replaced by the server's own
// items, then left alone by a reply handled as type 3.
TEST_F(LoginTest, QuickNewItemsOnFourServersOnly) {
  const char* reply = R"({"sessionkey": "K", "modules": [
      {"module": "7", "scope": "1", "id": "71", "label": "审批", "iconname": "i7", "component": "7"},
      {"module": "1", "scope": "2", "id": "11", "label": "待办", "iconname": "i1"},
      {"module": "12", "scope": "3", "id": "", "label": "聊天", "iconname": "i12"},
      {"module": "12", "scope": "4", "id": "124", "label": "群聊", "iconname": "i12b"}]})";
  // The replies here name no version, so the stored server type decides whether quick-new items
  // are handled.
  ASSERT_TRUE(defaults().setString("4", Session::kDefaultsServerType));
  data().analysisWithLoginJsonString(reply);
  // Four modules give two items: module 7 and the first module 12. Module 1 gives none, and the
  // second module 12 adds no further chat entry.
  ASSERT_EQ(data().login().resultServerCanNews().size(), 2u);
  // The label gets the prefix "新建", so "审批" becomes "新建审批". The other four fields are copied, and
  // the module's component is left out.
  EXPECT_EQ(data().login().resultServerCanNews()[0], (Value{{"module", "7"},
                                                            {"scope", "1"},
                                                            {"id", "71"},
                                                            {"label", "新建审批"},
                                                            {"iconname", "i7"}}));
  // An empty id is replaced by the scope.
  EXPECT_EQ(data().login().resultServerCanNews()[1]["id"], "3");
  EXPECT_EQ(data().login().resultServerCanNews()[1]["label"], "新建聊天");

  // Items the server sends win.
  data().analysisWithLoginJsonString(
      R"({"sessionkey": "K", "modules": [{"module": "7"}], "quicknews": [{"label": "S"}]})");
  // The sent list replaces the two earlier items instead of joining them, and module 7 adds
  // nothing to it.
  EXPECT_EQ(data().login().resultServerCanNews(), Value::parse(R"([{"label": "S"}])"));

  // A 3.x server ignores them and keeps the earlier list.
  ASSERT_TRUE(defaults().setString("3", Session::kDefaultsServerType));
  // The same reply gave two items under type 4, so the stored type alone makes the difference.
  data().analysisWithLoginJsonString(reply);
  EXPECT_EQ(data().login().resultServerCanNews(), Value::parse(R"([{"label": "S"}])"));
}

// Mended: a failed login keeps the menus of the running session.
TEST_F(LoginTest, ReplyWithoutSessionKeyKeepsModulesGroupsAndKey) {
  loginToDemo();
  // Copies are taken because a reference into the session would change along with it and then
  // compare equal to itself.
  const Value modules = data().login().resultServerModules();
  const Value groups = data().login().resultServerGroups();
  const std::string key = data().login().resultServerSessionKey();
  const std::string avatar = data().login().resultServerHeaderUrl();
  // The login's own save lands in the background: the file as it stands
  // once it has, then whatever a reply would write, is what is compared.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  const std::string settings = *platform::fs::readFile(Session::settingsFilePath());

  // Six ways of having no usable key: absent, null, empty, a number instead of a string, a body
  // that is not JSON, and no reply at all.
  const std::optional<std::string> replies[] = {
      std::string(R"({"error": "登录名或密码错误", "errorno": "101"})"),
      std::string(R"({"sessionkey": null, "error": "x"})"), std::string(R"({"sessionkey": ""})"),
      std::string(R"({"sessionkey": 12345})"), std::string("<html>"), std::nullopt};
  data().login().setLoginPassword("changed");  // a save would show in the file
  for (const auto& reply : replies) {
    data().analysisWithLoginJsonString(reply);
    EXPECT_EQ(data().login().resultServerModules(), modules) << reply.value_or("(none)");
    EXPECT_EQ(data().login().resultServerGroups(), groups);
    EXPECT_EQ(data().login().resultServerSessionKey(), key);
    EXPECT_EQ(data().login().resultServerHeaderUrl(), avatar);
    // A write still waiting in the background would be missed by the read below, and the
    // comparison would pass for the wrong reason.
    ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
    EXPECT_EQ(*platform::fs::readFile(Session::settingsFilePath()), settings);
  }
  // The second reply brought this text. The four after it carry no error text, and analysing them
  // does not clear the message.
  EXPECT_EQ(data().login().resultServerMessage(), "x");
}

// A logout marks the session for the login screens that follow it (no
// auto-login, no password offered); only a reply that begins a session, one
// with a key, ends those marks, and with them a reason no logout carried out.
TEST_F(LoginTest, OnlyAReplyWithASessionKeyEndsWhatTheLastLogoutLeft) {
  struct Case {
    const char* reply;
    bool sessionBegins;
  };
  // The second row matters most: it carries modules, yet its key is empty, so modules alone do not
  // count as the start of a session.
  const Case cases[] = {
      {R"({"error": "登录名或密码错误", "errorno": "101"})", false},
      {R"({"sessionkey": "", "modules": [{"module": "1", "name": "公文"}]})", false},
      {R"({"errorno": "112", "error": "请输入验证码"})", false},
      {R"({"sessionkey": "K2"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Both marks are set afresh in each round, so that a row does not depend on what the one
    // before it cleared.
    data().flow().setIsLogOut(true);
    data().login().setSessionEndReason("密码已修改,请重新登录");
    data().analysisWithLoginJsonString(std::string(c.reply));
    // The flag and the reason go together: with "K2" both are gone, with the three other replies
    // both stay.
    EXPECT_EQ(data().flow().isLogOut(), !c.sessionBegins);
    EXPECT_EQ(data().login().sessionEndReason().empty(), c.sessionBegins);
  }
}

// The account switch's "getmodules" reply has the login reply's form but no
// session key: its modules and groups replace those of the session, which
// keeps its key.
TEST_F(LoginTest, ModuleReplyWithoutSessionKeyReplacesModulesAndGroups) {
  loginToDemo();
  const std::string key = data().login().resultServerSessionKey();
  // The login's own save has landed.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  const std::string settings = *platform::fs::readFile(Session::settingsFilePath());
  // The next reply brings exactly one module, so a session that already had one could not show
  // that the list was replaced.
  ASSERT_NE(data().login().resultServerModules().size(), 1u);

  // Component "2" and module "4" point to different built-in groups; the expected "3" shows that
  // the module number decides.
  data().analysisWithLoginJsonString(
      R"({"modules": [{"module": "4", "scope": "9", "id": "49", "label": "日程", "component": "2"}]})");
  ASSERT_EQ(data().login().resultServerModules().size(), 1u);
  EXPECT_EQ(data().login().resultServerModules()[0]["scope"], "9");
  EXPECT_EQ(data().login().resultServerModules()[0]["group"], "3");  // no server groups: the built-in one
  ASSERT_EQ(data().login().resultServerGroups().size(), 1u);
  EXPECT_EQ(data().login().resultServerGroups()[0]["id"], "3");
  EXPECT_EQ(data().login().resultServerSessionKey(), key);
  // Nothing of the account changed, so nothing is saved.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(*platform::fs::readFile(Session::settingsFilePath()), settings);

  // Built once and used both in the reply and in the comparison below, so the two cannot drift
  // apart.
  const Value groups = Value::array({Value{{"id", "20"}, {"name", "Mine"}}});
  data().analysisWithLoginJsonString(
      Value{{"modules", Value::array({Value{{"module", "1"}, {"scope", "2"}, {"group", "20"}}})},
            {"groups", groups}}
          .dump());
  ASSERT_EQ(data().login().resultServerModules().size(), 1u);
  EXPECT_EQ(data().login().resultServerModules()[0]["group"], "20");
  EXPECT_EQ(data().login().resultServerGroups(), groups);
  // Two replies have replaced the menus by now, and the key of the login is still in force.
  EXPECT_EQ(data().login().resultServerSessionKey(), key);
}

TEST_F(LoginTest, VersionAndCreateSwitchAndAvatarRules) {
  // Starting values chosen to show both outcomes: the version has to survive the next reply, while
  // the switch has to change from "0" to "1".
  data().config().setResultServerVersion("4.60");
  data().config().setResultServerShowCreate("0");
  // The text "null" counts as no version, and an avatar address that is already absolute is taken
  // as it is.
  data().analysisWithLoginJsonString(
      R"({"sessionkey": "K", "version": "null", "createworkflow": "1", "headpic": "http://x/y.png"})");
  EXPECT_EQ(data().config().resultServerVersion(), "4.60");
  EXPECT_EQ(data().config().resultServerShowCreate(), "1");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), "http://x/y.png");

  data().settings().setServerContext("oa");
  data().analysisWithLoginJsonString(
      R"({"sessionkey": "K", "version": "4.61", "headpic": "/pics/a b&c.png"})");
  EXPECT_EQ(data().config().resultServerVersion(), "4.61");
  // The context goes before "downloadpic.do" and the path is escaped except for its slashes: "a
  // b&c" becomes "a%20b%26c". A bare "&" would end the url parameter after "b".
  EXPECT_EQ(data().login().resultServerHeaderUrl(),
            "http://127.0.0.1:" + data().settings().serverPort() +
                "/oa/downloadpic.do?url=/pics/a%20b%26c.png");
  // A reply without "headpic" empties the avatar, so a picture from an earlier login does not
  // linger.
  data().analysisWithLoginJsonString(R"({"sessionkey": "K"})");
  EXPECT_EQ(data().login().resultServerHeaderUrl(), "");
}

TEST_F(LoginTest, ServerVersionDefaultsFollowTheNumber) {
  struct Case {
    const char* version;
    const char* type;
  };
  // As text "10.0" sorts before "4", so the first row fails if versions are compared as strings.
  // An empty version falls to type "3".
  for (const Case& c : {Case{"10.0", "4"}, Case{"4.5", "4"}, Case{"3.9", "3"}, Case{"", "3"}}) {
    data().config().setResultServerVersion(c.version);
    data().saveServerVersionDefaults();
    EXPECT_EQ(defaults().stringForKey(Session::kDefaultsServerType), c.type) << c.version;
    // The version is stored as given, even when empty: the key then exists with an empty text,
    // which is not the same as a missing key.
    EXPECT_EQ(defaults().stringForKey(Session::kDefaultsServerVersion), c.version);
  }
}

// Mended: versions compare as numbers.
TEST(ServerVersion, ComparesAsDecimalNumbers) {
  struct Case {
    const char* text;
    // What the leading decimal part of the text reads as, or 0 when there is none.
    double number;
    bool reloginCapable;  // 4.59 or later
    const char* type;
  };
  // Reading stops at the first character that does not fit: "4.5.9" gives 4.5 and so falls below
  // 4.59, and "1e9" gives 1 because exponents are not read. Blanks around the number are skipped.
  // The type turns to "4" at 4.0, well before the re-login limit.
  const Case cases[] = {
      {"4.59", 4.59, true, "4"},  {"4.58", 4.58, false, "4"}, {"4.6", 4.6, true, "4"},
      {"4.60", 4.6, true, "4"},   {"10.0", 10.0, true, "4"},  {"10", 10.0, true, "4"},
      {"4.5", 4.5, false, "4"},   {"4.5.9", 4.5, false, "4"}, {"4", 4.0, false, "4"},
      {"3.9", 3.9, false, "3"},   {"3.0", 3.0, false, "3"},   {"", 0, false, "3"},
      {"null", 0, false, "3"},    {" 4.59 ", 4.59, true, "4"}, {"1e9", 1, false, "3"},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Session::serverVersionNumber(c.text), c.number) << c.text;
    // The limit itself is included: "4.59" against 4.59 is true, "4.58" is not.
    EXPECT_EQ(Session::serverVersionAtLeast(c.text, 4.59), c.reloginCapable) << c.text;
    EXPECT_EQ(Session::serverTypeForVersion(c.text), c.type) << c.text;
  }
}

}  // namespace
}  // namespace logintest
