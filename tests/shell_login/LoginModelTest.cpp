// The login road's model against the demo server, without a window: what
// the session and the stored login reply hold after each ending of the
// configuration and login calls, and that a model that is gone changes no
// session.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/base/UserDefaults.h"
#include "shell/LoginModel.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;

class LoginModelTest : public DemoServerFixture {
 protected:
  // Reads the default under Session's key afresh on each call, so a test can compare before and
  // after a login; an empty optional means no reply was kept.
  std::optional<std::string> storedReply() const {
    return platform::UserDefaults::standardUserDefaults().stringForKey(Session::kDefaultsJsonString);
  }
};

TEST_F(LoginModelTest, ALoginThatOpenedASessionIsReadAndKeptAndOnlyThat) {
  LoginModel road;
  // Turns the typed result into the text that the table's last column expects. A refusal still
  // counts as an answered call: it arrives as "ok" with an empty sessionKey, hence "ok no
  // session", while no answer gives the "network: " text.
  auto logIn = [&road](std::function<void(std::string)> record) {
    road.logIn([record](Result<ShellServer::LoginReply> r) {
      record(seen<ShellServer::LoginReply>(r, [](const ShellServer::LoginReply& l) {
        return l.sessionKey.empty() ? "no session" : "a session";
      }));
    });
  };
  const std::vector<EndingCase> refused = {
      {"login", "client.do", "login", Ending::Refusal, logIn, "ok no session"},
      {"login", "client.do", "login", Ending::NoAnswer, logIn, "network: " + wordsOf("CheckConnection")},
  };
  // The refused endings run before the successful one, because a success leaves a session key and
  // a stored reply behind, and the two emptiness checks below would then fail.
  runEndings(server, refused);
  EXPECT_FALSE(storedReply()) << "no session, nothing kept for the next start";
  EXPECT_TRUE(data().login().resultServerSessionKey().empty());

  runEndings(server, {{"login", "client.do", "login", Ending::Success, logIn, "ok a session"}});
  EXPECT_FALSE(data().login().resultServerSessionKey().empty());
  ASSERT_TRUE(storedReply());
  EXPECT_NE(storedReply()->find(data().login().resultServerSessionKey()), std::string::npos)
      << "the reply as received";
}

TEST_F(LoginModelTest, AnAnsweredConfigurationIsReadAndNoAnswerSaysWhy) {
  LoginModel road;
  auto load = [&road](std::function<void(std::string)> record) {
    road.loadConfiguration([record](Result<void> r) { record(seen(r)); });
  };
  // Emptied first, so that a version found after the Success run can only have come from that run,
  // and the NoAnswer run can be seen to leave it untouched.
  data().config().setResultServerVersion("");
  runEndings(server, {{"configuration", "client.do", "getconfig", Ending::NoAnswer, load,
                       "network: " + wordsOf("CheckConnection")}});
  EXPECT_EQ(data().config().resultServerVersion(), "");
  runEndings(server, {{"configuration", "client.do", "getconfig", Ending::Success, load, "ok"}});
  EXPECT_FALSE(data().config().resultServerVersion().empty()) << "the demo server's version was read";
}

TEST_F(LoginModelTest, ALoginScreenThatIsGoneChangesNoSession) {
  // The demo server's own answer, held back 0.3 seconds: it leaves the server only after the block
  // below has destroyed the model.
  server.onMethod("login", [this](const RecordedRequest& r) {
    server::Reply reply = server.demo().handle(r);
    reply.delay = 0.3;
    return reply;
  });
  // Declared outside the block because the callback holds it by reference and must not outlive it.
  bool heard = false;
  {
    LoginModel road;
    road.logIn([&](Result<ShellServer::LoginReply>) { heard = true; });
  }
  settle();
  EXPECT_FALSE(heard);
  EXPECT_TRUE(data().login().resultServerSessionKey().empty());
  EXPECT_FALSE(storedReply());
}

}  // namespace
}  // namespace nimbra::test
