// The demo's update service: the newest client with a change-log address on
// the host that was asked, and the change log as GB 18030 bytes.
#include <gtest/gtest.h>

#include "platform/base/Strings.h"
#include "platform/net/HttpClient.h"
#include "tests/platform_net/NetTestUtil.h"
#include "tests/support/TestServer.h"

namespace {

using namespace platform;
using nettest::run;
using nimbra::test::TestServer;

TEST(DemoUpdates, NewestClientWithItsChangeLogOnTheSameHost) {
  TestServer server;
  auto reply = run(HttpRequest::get(
      server.url("clientupgrade.do?clientid=iphone&serverVersion=4.60&clientOSVersion=8.0")));
  ASSERT_TRUE(reply.ok()) << reply.errorMessage;
  const Value update = parseJson(reply.text());
  ASSERT_TRUE(update.is_object());
  for (const char* key : {"name", "version", "description", "url"}) EXPECT_FALSE(stringOf(update, key).empty()) << key;
  const std::string log = stringOf(update, "log");
  EXPECT_EQ(log, server.url("updates/changelog.txt"));

  auto notes = run(HttpRequest::get(log));
  ASSERT_TRUE(notes.ok()) << notes.errorMessage;
  EXPECT_FALSE(isValidUtf8(notes.body)) << "the maker's notes are GB 18030, not UTF-8";
  auto text = decodeText(notes.body, TextEncoding::Gb18030);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("手写签名"), std::string::npos) << *text;

  // The request is logged with what the client sent.
  auto asked = server.requestsTo("clientupgrade.do");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].paramOr("clientid"), "iphone");
  EXPECT_EQ(asked[0].paramOr("serverVersion"), "4.60");
}

}  // namespace
