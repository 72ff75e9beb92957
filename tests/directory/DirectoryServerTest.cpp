// The directory sync's server object against the demo server, without a
// window: the change question on each ending of a call, and the requests
// as they go out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "directory/DirectoryServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;
using ChangeAnswer = directory_sync::ChangeAnswer;

class DirectoryServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal assertion inside a helper returns only from that helper; the macro makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  DirectoryServer directory;
};

// Puts a space after each name, the last one included, which is why the expected text `all` below
// ends in a space.
std::string tables(const ChangeAnswer& answer) {
  std::string out;
  for (const auto& table : answer.downloads) out += table + " ";
  return out;
}

TEST_F(DirectoryServerTest, TheChangeQuestionEndsOnceOnEachEndingOfTheTable) {
  // Makes a starter for the ending cases: each call of it asks the question once and passes the
  // outcome to `record` as text. The stamps are captured by value, since the starter runs after
  // this lambda has returned.
  auto changes = [this](const std::map<std::string, std::string>& stamps) {
    return [this, stamps](std::function<void(std::string)> record) {
      (void)directory.changes(stamps, [record](Result<ChangeAnswer> r) { record(seen<ChangeAnswer>(r, tables)); });
    };
  };
  auto answer = [](Value v) { return [v] { return server::Reply::json(v); }; };
  // Without stamps the server has nothing to compare with, so a successful answer names all eight
  // tables.
  const auto fresh = changes({});
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string all = "ok HrmResource HrmDepartment HrmSubCompany HrmGroup HrmGroupMember HrmCompany WorkPlanType WorkFlowType ";
  // The last case brings its own reply, valid JSON without a "data" list, which must count as a
  // bad reply and not as "nothing changed".
  const std::vector<EndingCase> cases = {
      {"first run", "client.do", "syncData", Ending::Success, fresh, all},
      {"first run", "client.do", "syncData", Ending::Refusal, fresh, "server error: 没有权限"},
      {"first run", "client.do", "syncData", Ending::CutReply, fresh, cut},
      {"first run", "client.do", "syncData", Ending::SessionRenewed, fresh, all},
      {"first run", "client.do", "syncData", Ending::NoAnswer, fresh, "network: " + wordsOf("CheckConnection")},
      {"an answer without its list", "client.do", "syncData", Ending::Success, fresh, "bad reply: the change answer has no \"data\" list",
       answer(Value{{"result", "1"}})},
  };
  runEndings(server, cases);
  EXPECT_EQ(directory.pending(), 0u);
}

TEST_F(DirectoryServerTest, ACallLeftBehindIsCancelledAndEndsWithoutAnAnswer) {
  // The delay keeps the call open until `leaving` has been destroyed.
  server.on("client.do", "syncData", [](const RecordedRequest&) {
    server::Reply late = server::Reply::json(Value{{"data", Value::array()}});
    late.delay = 0.5;
    return late;
  });
  // Declared outside the block because the callback may still write to it while `leaving` is being
  // destroyed or after.
  std::vector<std::string> endings;
  {
    DirectoryServer leaving;
    (void)leaving.changes({}, [&](Result<ChangeAnswer> r) { endings.push_back(seen<ChangeAnswer>(r, tables)); });
    EXPECT_EQ(leaving.pending(), 1u);
  }
  // Waiting for the shared calls to run out gives a second, late ending the time to show up in the
  // count below.
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  ASSERT_EQ(endings.size(), 1u);
  // rfind() from position 0 tests the beginning only, so the words after "cancelled" are left
  // open.
  EXPECT_EQ(endings[0].rfind("cancelled", 0), 0u) << endings[0];
}

}  // namespace
}  // namespace nimbra::test
