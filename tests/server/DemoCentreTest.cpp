// The demo server's pages of the personal centre: the sign state per
// session, signing in and out, the quick-create entries, the user-centre
// page and the work-centre counts.
#include <gtest/gtest.h>

#include <string>

#include "server/DemoCentre.h"
#include "server/DemoServer.h"

namespace {

using nimbra::server::DemoServer;
using nimbra::server::Reply;
using nimbra::server::Request;
using platform::Value;

// Calls the demo server's handle() directly, with no socket between. Each test gets a fresh server
// and one open session, so signs made in one test, or a reply swapped in another, do not reach the
// next.
class DemoCentreTest : public ::testing::Test {
 protected:
  // Builds the request by hand. The query goes in as pairs, so values such as Chinese text need no
  // URL escaping. The Cookie header is sent only when one is given, which keeps requests with and
  // without a remembered session apart.
  Reply get(const std::string& page, nimbra::server::Pairs query, const std::string& language = "zh-CN",
            const std::string& cookie = "") {
    Request r;
    r.method = "GET";
    r.path = "/oa/" + page;
    r.query = std::move(query);
    r.headers = {{"Accept-Language", language}};
    if (!cookie.empty()) r.headers.push_back({"Cookie", cookie});
    return demo.handle(r);
  }
  Value json(const Reply& reply) { return platform::parseJson(reply.body); }
  // Signs in or out by choosing the page name from the flag. The session is named by the key in
  // the query and no cookie is sent, so the reply's own cookie is what later status requests rely
  // on.
  Reply sign(bool in, const std::string& key, const std::string& latlng = "39.984100,116.307500",
             const std::string& language = "zh-CN") {
    return get("Init.php", {{"m", in ? "signIn_Sign" : "signOut_Sign"}, {"latlng", latlng}, {"addr", "中关村"},
                            {"sessionkey", key}},
               language);
  }
  // Cuts the first Set-Cookie value at its first semicolon, leaving the name=value part that a
  // client sends back. Without a semicolon the whole value is returned, and without the header an
  // empty string.
  static std::string cookieOf(const Reply& reply) {
    for (const auto& [name, value] : reply.headers)
      if (name == "Set-Cookie") return value.substr(0, value.find(';'));
    return "";
  }

  DemoServer demo;
  // Must stay below the server: members are initialised in the order they are declared, and this
  // one calls openSession on it.
  std::string key = demo.openSession("demo", Value{{"userid", "1"}, {"name", "张三"}});
};

// The sign name in a reply is the label of the next possible action, not of the last one: after
// signing in it reads 签退, after signing out it is the sign-in label again.
TEST_F(DemoCentreTest, SignStateFollowsTheSessionsSigns) {
  EXPECT_EQ(json(get("Init.php", {{"m", "showSign_Sign"}})),
            (Value{{"isEnableCheckin", "1"}, {"signName", "签到"}}));
  const Reply in = sign(true, key);
  EXPECT_EQ(json(in)["result"], "success");
  EXPECT_EQ(json(in)["signName"], "签退");
  EXPECT_NE(json(in)["msg"].get<std::string>().find("中关村"), std::string::npos);
  // The status page carries no key: the cookie of the sign names the session.
  const std::string cookie = cookieOf(in);
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(json(get("Init.php", {{"m", "showSign_Sign"}}, "zh-CN", cookie))["signName"], "签退");
  // The language changes only the label. The state still comes from the session in the cookie.
  EXPECT_EQ(json(get("Init.php", {{"m", "showSign_Sign"}}, "en-US", cookie))["signName"], "Sign out");
  // The session is signed in by now, but a request with neither key nor cookie is shown the state
  // of someone who has not signed.
  EXPECT_EQ(json(get("Init.php", {{"m", "showSign_Sign"}}))["signName"], "签到");
  // Twice in: refused; out: in again next.
  EXPECT_EQ(json(sign(true, key))["result"], "fail");
  const Reply out = sign(false, key, "39.984100,116.307500", "en-US");
  EXPECT_EQ(json(out)["result"], "success");
  EXPECT_EQ(json(out)["signName"], "Sign in");
  EXPECT_EQ(json(sign(false, key))["result"], "fail");

  const auto records = nimbra::server::signRecords(demo);
  // Four sign requests were sent, two accepted and two refused, and four records are expected:
  // refused attempts are recorded too.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[0].signIn);
  EXPECT_EQ(records[0].latlng, "39.984100,116.307500");
  EXPECT_EQ(records[0].addr, "中关村");
  EXPECT_EQ(records[0].sessionKey, key);
}

TEST_F(DemoCentreTest, SignNeedsASessionAndAPosition) {
  // The position is a good one here, so the error can only come from the key.
  EXPECT_EQ(json(sign(true, "nosuchkey"))["errorno"], "005");
  // The position is latitude, then longitude. The cases are an empty text, a single number, no
  // numbers at all, a latitude above 90, a longitude above 180 and a missing longitude. The
  // session has not signed in yet, so a refusal cannot be the one for signing in twice.
  for (const char* latlng : {"", "0", "abc,def", "91,10", "10,181", "39.9,"}) {
    SCOPED_TRACE(latlng);
    const Value reply = json(sign(true, key, latlng));
    EXPECT_EQ(reply["result"], "fail");
    EXPECT_FALSE(reply["error"].get<std::string>().empty());
  }
}

TEST_F(DemoCentreTest, QuickCreateEntriesAndTheirPages) {
  const Value entries = json(get("Init.php", {{"m", "rightNewMenus_Create"}}));
  ASSERT_TRUE(entries.is_array());
  ASSERT_EQ(entries.size(), 6u);
  // Every entry is a working form with a button that sends it, or the
  // schedule module's new entry, which the client opens in its own form.
  int schedules = 0;
  for (const Value& entry : entries) {
    const std::string url = platform::stringOf(entry, "url");
    // The schedule entry is told by its module number without a "detailid", meaning a new item and
    // not an existing one. It has no form page here, so the checks below are skipped for it.
    if (url.find("module=4") != std::string::npos && url.find("detailid") == std::string::npos) {
      ++schedules;
      continue;
    }
    const auto q = url.find("?kind=");
    ASSERT_NE(q, std::string::npos) << url;
    // 6 is the length of "?kind=". Everything after it is taken as the kind, so no other parameter
    // may follow it in the entry's address.
    const std::string kind = url.substr(q + 6);
    const Reply page = get("quickcreate.jsp", {{"kind", kind}});
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(platform::stringOf(entry, "title")), std::string::npos);
    EXPECT_NE(page.body.find("function getMenus()"), std::string::npos);
    EXPECT_NE(page.body.find("type=\"submit\""), std::string::npos) << kind << ": no button";
    const Reply sent = get("quickcreate.jsp", {{"kind", kind}, {"save", "1"}, {"subject", "周会"}});
    EXPECT_NE(sent.body.find("已创建：周会"), std::string::npos) << kind;
    const Reply empty = get("quickcreate.jsp", {{"kind", kind}, {"save", "1"}, {"subject", ""}});
    EXPECT_NE(empty.body.find("请填写标题"), std::string::npos) << kind;
  }
  // Exactly one entry may take the short way out of the loop. Without this count, entries that all
  // looked like schedules would pass unchecked.
  EXPECT_EQ(schedules, 1);
  EXPECT_EQ(get("quickcreate.jsp", {{"kind", "nothing"}}).status, 404);
  const Reply centre = get("Init.php", {{"m", "userCenter_Home_System"}, {"sessionkey", key}});
  // This is the name given to openSession in the fixture.
  EXPECT_NE(centre.body.find("张三"), std::string::npos);
  EXPECT_NE(centre.body.find("function getMenus()"), std::string::npos);
  EXPECT_EQ(get("Init.php", {{"m", "noSuchPage"}}).status, 404);
}

TEST_F(DemoCentreTest, WorkCentreCountsByCategory) {
  auto count = [&](const std::string& id, const std::string& k) {
    return json(get("client.do", {{"method", "getworkcenter"}, {"func", "getCount"}, {"categoryid", id},
                                  {"sessionkey", k}}));
  };
  EXPECT_EQ(count("1", key), (Value{{"count", "12"}}));
  EXPECT_EQ(count("5", key), (Value{{"count", "8"}}));
  // An unknown category is not an error: it counts as zero.
  EXPECT_EQ(count("99", key), (Value{{"count", "0"}}));
  // The session is a parameter of the helper so that this case can send a key that was never
  // opened.
  EXPECT_EQ(count("1", "expired")["errorno"], "005");
  EXPECT_EQ(json(get("client.do", {{"method", "getworkcenter"}, {"func", "getList"}, {"sessionkey", key}}))["errorno"],
            "999");
}

TEST_F(DemoCentreTest, AColleaguesCountsComeAsNumbersTextsOrNotAtAll) {
  auto count = [&](const std::string& user, const std::string& id, const std::string& k) {
    return json(get("client.do", {{"method", "getworkcenter"}, {"func", "getCount"}, {"categoryid", id},
                                  {"userid", user}, {"sessionkey", k}}));
  };
  // The three categories of this colleague give the count as a number, as a text and not at all,
  // so a reader has to cope with each form. JSON values compare by type too: 7 and "7" would not
  // be equal here.
  EXPECT_EQ(count("2", "1", key), (Value{{"count", 7}}));
  EXPECT_EQ(count("2", "2", key), (Value{{"count", "3"}}));
  EXPECT_EQ(count("2", "3", key), Value::object());
  // An unknown person gives the same empty object as a category without a count, not an error.
  EXPECT_EQ(count("99", "1", key), Value::object());
  EXPECT_EQ(count("2", "1", "expired")["errorno"], "005");
}

TEST_F(DemoCentreTest, TheSecondLoginReplyListsTheMicroBlogTwice) {
  // Replaces the stored login reply of this test's server with the named variant, so it has to
  // come before the data is read.
  demo.useData("login", "login-shortcuts");
  std::vector<std::string> components;
  for (const Value& module : demo.data("login")["modules"]) components.push_back(module["component"]);
  // The order is checked as well as the content: "11" stands both third and last.
  EXPECT_EQ(components, (std::vector<std::string>{"13", "1", "11", "4", "12", "5", "11"}));
  EXPECT_EQ(demo.data("login")["wctmodules"].size(), 5u);
}

TEST_F(DemoCentreTest, LoginReplyListsTheFiveCategories) {
  const Value& categories = demo.data("login")["wctmodules"];
  // The loop below uses fixed indexes, so a wrong size has to end the test first.
  ASSERT_EQ(categories.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(categories[i]["categoryid"], std::to_string(i + 1));
}

}  // namespace
