// The palette's server object against the demo server, without a window:
// what its upload and its delete end with on each ending of a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handwriting/PaletteServer.h"
#include "platform/base/ValueReading.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using handwriting::PaletteRemoval;
using handwriting::PaletteServer;
using handwriting::PaletteUpload;
using platform::Result;
using platform::Value;

// Runs the palette's two calls, upload and delete, through a table of endings and compares what
// their callbacks report as one line of text. Each call is wrapped in a function that takes a
// recorder, so the shared runner can start it without knowing its result type. The fixture logs in
// first, because the calls are made within a session.
class PaletteServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A failed login ends the set-up here, so the endings are not blamed for it.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  PaletteServer palette;
};

TEST_F(PaletteServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // The two texts that upload and delete share: a reply that cannot be read, and a server that
  // cannot be reached.
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // The recorder is captured by value because the callback may run after this function has
  // returned.
  auto upload = [this](std::function<void(std::string)> record) {
    (void)palette.upload(std::string("3"), "P1", "UElD", [record](Result<PaletteUpload> r) {
      record(seen<PaletteUpload>(r, [](const PaletteUpload& kept) {
        // What the opener is handed: the server's answer, whole.
        const Value answer = platform::parseJson(kept.answer);
        // A successful upload gives "1 P1" here, which the table expects as "ok 1 P1".
        return platform::stringOf(answer, "result") + " " + platform::stringOf(answer, "uploadKey");
      }));
    });
  };
  auto remove = [this](std::function<void(std::string)> record) {
    (void)palette.deleteUpload("P1", [record](Result<PaletteRemoval> r) {
      // A server that answers without removing is still a success of the call, told as "kept".
      record(seen<PaletteRemoval>(r, [](const PaletteRemoval& done) { return done.removed ? "removed" : "kept"; }));
    });
  };
  // Gives a function that makes the reply, as the last column of the table takes, not the reply
  // itself.
  auto answer = [](Value v) { return [v] { return server::Reply::json(v); }; };
  auto expired = [] { return server::DemoServer::sessionExpired(); };
  // Neither call is replayed after a silent re-login: "005" is a failure.
  const std::string sessionEnded = "server error: 会话已过期,请重新登录";
  // The columns are the name, the page, its method, the ending, the call, the expected text and,
  // where the usual answer does not serve, a maker of another one. So "delete, result 0" ends in
  // success but with its own body.
  const std::vector<EndingCase> cases = {
      {"upload", "Init.php", "", Ending::Success, upload, "ok 1 P1"},
      {"upload", "Init.php", "", Ending::Refusal, upload, "server error: 没有权限"},
      {"upload", "Init.php", "", Ending::CutReply, upload, cut},
      {"upload, the session expired", "Init.php", "", Ending::Success, upload, sessionEnded, expired},
      {"upload", "Init.php", "", Ending::NoAnswer, upload, unreachable},
      {"delete", "client.do", "delupload", Ending::Success, remove, "ok removed"},
      {"delete, result 0", "client.do", "delupload", Ending::Success, remove, "ok kept",
       answer(Value{{"result", "0"}})},
      {"delete", "client.do", "delupload", Ending::Refusal, remove, "server error: 没有权限"},
      {"delete", "client.do", "delupload", Ending::CutReply, remove, cut},
      {"delete, the session expired", "client.do", "delupload", Ending::Success, remove, sessionEnded, expired},
      {"delete", "client.do", "delupload", Ending::NoAnswer, remove, unreachable},
  };
  runEndings(server, cases);
  EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "no palette call renewed a session";
}

}  // namespace
}  // namespace nimbra::test
