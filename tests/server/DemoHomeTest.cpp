// The demo server's home pages: unread counts per module, the server pages
// under Init.php by `m`, the page of a server-page module and the menu
// icons the login reply names.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/HttpClient.h"
#include "server/DemoHome.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestServer.h"

using namespace platform;
using nimbra::test::TestServer;
using nettest::run;

namespace {

// Logs in as the demo user with a short query and returns the session key. The tests that need a
// session call this first and put the key into their own requests.
std::string sessionOf(const TestServer& server) {
  auto r = run(HttpRequest::get(server.url("client.do?method=login&loginid=demo&password=demo")));
  return stringOf(parseJson(r.text()), "sessionkey");
}

// Returns the whole response, not parsed JSON, because the tests below also look at the status,
// HTML text and raw picture bytes.
HttpResponse get(const TestServer& server, const std::string& pathAndQuery) {
  return run(HttpRequest::get(server.url(pathAndQuery)));
}

}  // namespace

TEST(DemoHome, CountsPerModuleForASession) {
  TestServer server;
  const std::string key = sessionOf(server);
  ASSERT_FALSE(key.empty());
  struct Case {
    const char* module;
    const char* unread;
  };
  // The count is text and may be empty: module 4 answers "" while the unknown module 99 answers
  // "0". 120 shows that large counts are not cut to two digits.
  for (const Case& c : {Case{"1", "3"}, Case{"2", "120"}, Case{"7", "0"}, Case{"4", ""}, Case{"99", "0"}}) {
    SCOPED_TRACE(c.module);
    auto r = get(server, "client.do?method=getcount&sessionkey=" + key + "&module=" + c.module + "&scope=1");
    // Compares the whole object, so an extra field would fail too. The outer parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(parseJson(r.text()), (Value{{"unread", c.unread}}));
  }
  auto expired = parseJson(get(server, "client.do?method=getcount&sessionkey=nope&module=1&scope=1").text());
  EXPECT_EQ(stringOf(expired, "errorno"), "005");
}

TEST(DemoHome, InitPagesAreDispatchedByTheirName) {
  TestServer server;
  auto home = get(server, "Nimbra/App/Init.php?m=init_Home_System");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.text().find("function getMenus()"), std::string::npos);
  EXPECT_NE(home.text().find("我的工作中心"), std::string::npos);
  // An unknown page name is an HTTP 404, unlike an expired session, which is reported by errorno
  // inside a normal reply.
  EXPECT_EQ(get(server, "Nimbra/App/Init.php?m=nothing").status, 404);

  // A later feature adds its page; the earlier ones still answer.
  nimbra::server::addInitPage(server.demo(), "showSign_Sign", [](nimbra::server::DemoServer&, const auto&) {
    return nimbra::server::Reply::json(Value{{"isEnableCheckin", "1"}});
  });
  EXPECT_EQ(stringOf(parseJson(get(server, "Nimbra/App/Init.php?m=showSign_Sign").text()), "isEnableCheckin"), "1");
  EXPECT_EQ(get(server, "Nimbra/App/Init.php?m=init_Home_System").status, 200);
}

TEST(DemoHome, AServerPageModuleGetsItsOwnPageAndOthersTheirs) {
  TestServer server;
  const std::string key = sessionOf(server);
  // A detailid of 0 names no item, so this asks for the page of module 13 itself. The texts looked
  // for are its heading, its menu function and a download link.
  auto portal = get(server, "client.do?method=getpage&sessionkey=" + key + "&module=13&scope=10&detailid=0");
  EXPECT_NE(portal.text().find("企业门户"), std::string::npos);
  EXPECT_NE(portal.text().find("getMenus"), std::string::npos);
  EXPECT_NE(portal.text().find("download.do"), std::string::npos);
  // An item of the module and other modules' pages are the list pages' own.
  auto item = get(server, "client.do?method=getpage&sessionkey=" + key + "&module=13&scope=10&detailid=5");
  EXPECT_EQ(item.text().find("getMenus"), std::string::npos);
  auto other = get(server, "client.do?method=getpage&sessionkey=" + key + "&module=4&scope=5&detailid=0");
  EXPECT_EQ(other.text().find("getMenus"), std::string::npos);
  auto expired = get(server, "client.do?method=getpage&sessionkey=nope&module=13&scope=10&detailid=0");
  EXPECT_EQ(stringOf(parseJson(expired.text()), "errorno"), "005");
}

TEST(DemoHome, TheMenuIconsOfTheLoginAreServed) {
  TestServer server;
  // One path has a leading slash and one has not; both must reach the picture.
  for (const char* path : {"images/module_1.png", "/images/module_13.png"}) {
    SCOPED_TRACE(path);
    auto r = get(server, path);
    EXPECT_EQ(r.status, 200);
    // Finding the eight signature bytes at position 0 means the body begins with them.
    EXPECT_EQ(r.body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    // 40 x 40 pixels with an alpha channel (IHDR width, height, colour type).
    ASSERT_GT(r.body.size(), 26u);
    // The signature takes 8 bytes and the chunk's length and type 8 more, so the width fills bytes
    // 16 to 19 and the height 20 to 23, high byte first. Bytes 19 and 23 are therefore the low
    // bytes, and 25 follows the bit depth at 24.
    EXPECT_EQ(static_cast<unsigned char>(r.body[19]), 40);
    EXPECT_EQ(static_cast<unsigned char>(r.body[23]), 40);
    EXPECT_EQ(static_cast<unsigned char>(r.body[25]), 6);
  }
}
