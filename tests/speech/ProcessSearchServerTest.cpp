// The process search's server object against the demo server, without a
// window: what a search ends with on each ending of a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/ProcessSearchServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using speech::ProcessSearchReply;
using speech::ProcessSearchServer;

class ProcessSearchServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
};

std::string shown(const ProcessSearchReply& reply) {
  switch (reply.kind) {
    case ProcessSearchReply::Kind::Types: {
      std::string names;
      for (const auto& type : reply.types) names += type.name.value_or("?") + " ";
      return "types " + names;
    }
    case ProcessSearchReply::Kind::Refused: return "refused: " + reply.reason;
    case ProcessSearchReply::Kind::Unreachable: return "unreachable: " + reply.reason;
  }
  return "?";
}

// The search names no session, so an expired one is a refusal and is not
// renewed for it.
TEST_F(ProcessSearchServerTest, TheSearchEndsOnceOnEachEndingOfTheTable) {
  auto search = [](const std::string& keyword) {
    return [keyword](std::function<void(std::string)> record) {
      (void)ProcessSearchServer::search(keyword, [record](ProcessSearchReply r) { record(shown(r)); });
    };
  };
  auto answer = [](platform::Value v) { return [v] { return server::Reply::json(v); }; };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  const char* page = "createwfdata.jsp";
  const std::vector<EndingCase> cases = {
      {"leave", page, "", Ending::Success, search("请假"), "types 请假申请 "},
      {"leave", page, "", Ending::Refusal, search("请假"), "refused: 没有权限"},
      {"leave", page, "", Ending::CutReply, search("请假"), "refused: " + wordsOf("FailureBadReply")},
      {"leave, the session expired", page, "", Ending::Success, search("请假"),
       "refused: 会话已过期,请重新登录", expired},
      {"leave", page, "", Ending::NoAnswer, search("请假"), "unreachable: " + wordsOf("CheckConnection")},
      {"an answer with an error", page, "", Ending::Success, search("请假"),
       "refused: the server answered with an error", answer(platform::Value{{"error", "x"}})},
      {"an answer that is no object", page, "", Ending::Success, search("请假"),
       "refused: the reply is not an object", answer(platform::Value::array())},
  };
  runEndings(server, cases);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "no search renewed a session";
}

}  // namespace
}  // namespace nimbra::test
