// The demo server's related accounts (list, switch, modules of the session's
// user) and the maker's update page with its GB 18030 change notes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/Charset.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

namespace {

// Fetches one path of the test server and parses the reply as JSON. A failed request is recorded
// with EXPECT and not ASSERT, so the calling test goes on and its own checks see whatever was
// parsed from the body.
Value getJson(const TestServer& server, const std::string& pathAndQuery) {
  auto r = run(HttpRequest::get(server.url(pathAndQuery)));
  EXPECT_TRUE(r.ok()) << pathAndQuery << ": " << r.errorMessage;
  return parseJson(r.text());
}

// Gives an empty string when the reply holds no session key, which is how the tests tell a refused
// login from a good one.
std::string login(const TestServer& server, const std::string& id) {
  return stringOf(getJson(server, "client.do?method=login&loginid=" + id + "&password=demo"), "sessionkey");
}

// The keys of the listed accounts and the one marked current.
std::pair<std::vector<std::string>, std::string> accounts(const TestServer& server, const std::string& key) {
  const Value reply = getJson(server, "client.do?method=getrelaccount&sessionkey=" + key);
  std::vector<std::string> keys;
  std::string current;
  for (const Value& row : reply["users"]) {
    // A row may come without "userid", and then its "id" is the key. The third row of the demo
    // account is such a one: its "7" is read from "id".
    const std::string k = stringOf(row, "userid").empty() ? stringOf(row, "id") : stringOf(row, "userid");
    keys.push_back(k);
    // With no row marked the current key stays empty, which no step of the switching test accepts.
    if (stringOf(row, "iscur") == "1") current = k;
    // A row is only for choosing an account: the login name and the module list must not travel
    // with it.
    EXPECT_FALSE(row.contains("loginid"));
    EXPECT_FALSE(row.contains("modules"));
  }
  return {keys, current};
}

}  // namespace

TEST(DemoAccounts, TheSessionMovesBetweenRelatedAccounts) {
  TestServer server;
  const std::string key = login(server, "demo");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(accounts(server, key), std::make_pair(std::vector<std::string>{"1", "6", "7"}, std::string("1")));
  const Value list = getJson(server, "client.do?method=getrelaccount&sessionkey=" + key);
  EXPECT_FALSE(list["users"][2].contains("userid"));
  // The first account's module list is the demo's whole menu, which grows with the demo; back on it the list
  // must be the one of the login again.
  const size_t ownModules = getJson(server, "client.do?method=getmodules&sessionkey=" + key)["modules"].size();

  // One switch and the state expected after it. The steps share one session, so each starts from
  // where the one before left it.
  struct Step {
    const char* target;
    const char* error;       // "" = switched
    const char* current;     // afterwards
    size_t modules;          // of getmodules afterwards; 0 = as at login
  };
  // The order matters. The two refused targets come after the move to "7", so they must leave "7"
  // current with its 2 modules. The last step returns to "1", where 0 stands for the count taken
  // before the first switch.
  const Step steps[] = {
      {"6", "", "6", 3},
      {"7", "", "7", 2},
      {"99", "unknown", "7", 2},
      {"", "unknown", "7", 2},
      {"1", "", "1", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("to ") + s.target);
    const Value reply = getJson(server, "client.do?method=chgaccount&sessionkey=" + key + "&reluserid=" + s.target);
    // Only whether there is an error is compared. The word "unknown" in the table marks a refusal
    // and is not matched against the server's text.
    EXPECT_EQ(stringOf(reply, "error").empty(), std::string(s.error).empty()) << reply.dump();
    EXPECT_EQ(accounts(server, key).second, s.current);
    const Value modules = getJson(server, "client.do?method=getmodules&sessionkey=" + key);
    // Switching keeps the session key: the modules and the user change behind the same key, so the
    // client needs no new login.
    EXPECT_EQ(stringOf(modules, "sessionkey"), key);
    EXPECT_EQ(modules["modules"].size(), s.modules ? s.modules : ownModules);
    EXPECT_FALSE(stringOf(modules, "version").empty());
    const Value user = getJson(server, "client.do?method=getuser&sessionkey=" + key);
    EXPECT_EQ(stringOf(user, "id"), s.current);
  }
}

TEST(DemoAccounts, AUserWithoutRelationsListsNoneAndCannotSwitch) {
  TestServer server;
  // The password alone yields no key for this account. The same login with "dynapass" added, just
  // below, does.
  const std::string key = login(server, "dynamic");  // asks a second proof
  EXPECT_TRUE(key.empty());
  const std::string plain =
      stringOf(getJson(server, "client.do?method=login&loginid=dynamic&password=demo&dynapass=123456"), "sessionkey");
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(accounts(server, plain).first.empty());
  EXPECT_FALSE(stringOf(getJson(server, "client.do?method=chgaccount&sessionkey=" + plain + "&reluserid=6"), "error")
                   .empty());
}

TEST(DemoAccounts, EveryMethodWantsASession) {
  TestServer server;
  for (const char* method : {"getrelaccount", "chgaccount", "getmodules"}) {
    SCOPED_TRACE(method);
    // The three methods get the same query, with a key that no login gave out, so each must answer
    // with the session error and not with data.
    const Value reply = getJson(server, std::string("client.do?method=") + method + "&sessionkey=nope&reluserid=6");
    EXPECT_EQ(stringOf(reply, "errorno"), "005");
  }
}

TEST(DemoClientUpgrade, TheUpdatePagePointsAtItsOwnHost) {
  TestServer server;
  const Value reply = getJson(server, "clientupgrade.do?clientid=iphone&serverVersion=4.60&clientOSVersion=8.0");
  EXPECT_EQ(stringOf(reply, "version"), "1.1");
  EXPECT_FALSE(stringOf(reply, "name").empty());
  // Both links are compared with addresses built by the test server itself, so a host or port
  // written into the demo data would fail here.
  EXPECT_EQ(stringOf(reply, "log"), server.url("update/changes.txt"));
  EXPECT_EQ(stringOf(reply, "url"), server.url("update/download.html"));

  // The notes are GB 18030 bytes and say nothing of their charset.
  auto notes = run(HttpRequest::get(stringOf(reply, "log")));
  ASSERT_TRUE(notes.ok());
  // An empty charset means the reply declares none, so the reader has to name the encoding itself,
  // as the conversion below does.
  EXPECT_EQ(notes.charset(), "");
  auto text = charset::toUtf8(notes.body, "GB18030");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("账号切换"), std::string::npos);
  // This character lies outside the Basic Multilingual Plane and takes four bytes in GB 18030. A
  // decoder that knows only the two-byte forms of GBK would lose it.
  EXPECT_NE(text->find("𠮷"), std::string::npos);
  EXPECT_EQ(notes.body.find("账号"), std::string::npos);  // not UTF-8

  auto page = run(HttpRequest::get(stringOf(reply, "url")));
  EXPECT_TRUE(page.ok());
  EXPECT_NE(page.text().find("Nimbra"), std::string::npos);
}
