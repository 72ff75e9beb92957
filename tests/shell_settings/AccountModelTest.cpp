// The account switch's model against the demo server, without a window:
// what the list and the switch do on each ending of their calls.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "shell/AccountModel.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;


// Stands in for the screen and notes what the model reports. The counts add up over a test, so a
// test that goes through several cases has to clear the failures itself.
class RecordingAccounts : public AccountModel::Observer {
 public:
  void accountsChanged() override { ++changes; }
  void accountListFailed(const std::string& words) override { failures.push_back(words); }
  int changes = 0;
  std::vector<std::string> failures;
};

// Begins with a session logged in as the demo user and a model that has loaded nothing yet. A test
// calls load() before it relies on rows or a tick.
class AccountModelTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal failure inside loginToDemo leaves only that function. The wrapper passes it on, so
    // SetUp stops instead of going on without a session.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // Distinct from the demo password, so a test can tell which of the two became the login
    // password after a switch.
    data().identity().setClientKeyValua("CHAT-KEY");
    model = std::make_unique<AccountModel>();
    model->setObserver(&screen);
  }
  void TearDown() override {
    // A test may have destroyed the model already. The observer is taken off before the base
    // fixture shuts down, so nothing that still ends there reports to the recorder.
    if (model) model->setObserver(nullptr);
    DemoServerFixture::TearDown();
  }
  // Loads the list and waits until the road is quiet.
  void load() {
    model->load();
    ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    settle();
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const Value& row : model->rows()) out.push_back(AccountModel::accountKey(row));
    return out;
  }
  // In the order in which the requests came in, as the tests also check which call went first.
  std::vector<std::string> methodsAsked() const {
    std::vector<std::string> methods;
    for (const auto& r : server.requestsTo("client.do")) methods.push_back(r.paramOr("method"));
    return methods;
  }

  RecordingAccounts screen;
  std::unique_ptr<AccountModel> model;
};

TEST_F(AccountModelTest, TheListIsMergedWithTheCurrentAccountTickedAndFailuresSaidInWords) {
  load();
  // The third account has no userid, so its key is taken from its id.
  EXPECT_EQ(keys(), (std::vector<std::string>{"1", "6", "7"}));
  EXPECT_EQ(model->tickedRow(), 0);
  EXPECT_EQ(model->selectAccount(), "1");
  EXPECT_EQ(screen.changes, 1);
  EXPECT_TRUE(screen.failures.empty());

  struct Case {
    const char* name;
    server::Reply reply;
    const char* words;  // "" : nothing said
  };
  // The body is valid and the failure lies in the connection, so this case shows that a readable
  // beginning is not taken for a full reply.
  server::Reply cut = server::Reply::json(Value{{"users", Value::array()}});
  cut.failure = server::Reply::Failure::CloseConnection;
  // Answers in which the server states an error stay silent, while replies that cannot be read are
  // reported. The second case also carries a user "9", which must not get into the rows because an
  // error stands beside it.
  const Case cases[] = {
      {"the server declines", server::Reply::error("无权限", "201"), ""},
      {"declined in an object", server::Reply::json(Value{{"error", "忙"}, {"users", Value::array({Value{{"userid", "9"}}})}}), ""},
      {"a cut reply", cut, "FailureBadReply"},
      {"an HTML page", server::Reply::text("<html>portal</html>", "text/html"), "FailureBadReply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.failures.clear();
    // The handler keeps its own copy of the reply, as it is called later, when the list is loaded.
    // Setting it again replaces the answer for the next case.
    server.onMethod("getrelaccount", [reply = c.reply](const RecordedRequest&) { return reply; });
    load();
    EXPECT_EQ(keys(), (std::vector<std::string>{"1", "6", "7"})) << "the rows stay";
    EXPECT_EQ(model->tickedRow(), 0);
    if (*c.words)
      EXPECT_EQ(screen.failures, std::vector<std::string>{wordsOf(c.words)});
    else
      EXPECT_TRUE(screen.failures.empty());
  }
}

TEST_F(AccountModelTest, APickMovesTheTickButNotWhileASwitchRuns) {
  load();
  // pick returns whether the tick moved. From row 0 to row 2 it does, but a second pick of row 2
  // gives false.
  EXPECT_TRUE(model->pick(2));
  EXPECT_EQ(model->tickedRow(), 2);
  EXPECT_TRUE(data().flow().isChangeAccount());
  EXPECT_FALSE(model->pick(2)) << "ticked already";
  // beginSwitch alone marks the switch as running, before anything is sent. Since switchAccounts
  // is not called here, the state lasts to the end of the test and blocks further picks.
  ASSERT_TRUE(model->beginSwitch());
  EXPECT_FALSE(model->beginSwitch()) << "one switch at a time";
  EXPECT_FALSE(model->pick(1));
  EXPECT_EQ(model->tickedRow(), 2);
}

TEST_F(AccountModelTest, TheSwitchEndsOnceWithTheWordsTheUserReadsAndReadsTheModulesAgainWhateverItGave) {
  load();
  // Every failed ending starts its message with these words. On a refusal the server's own text
  // follows after a blank.
  const std::string own = wordsOf("Switch account error");
  // Row 0 may be ticked already, in which case pick gives false, so its result is dropped. What
  // matters is that beginSwitch comes before switchAccounts.
  auto switchToCurrent = [this](std::function<void(std::string)> record) {
    (void)model->pick(0);
    ASSERT_TRUE(model->beginSwitch());
    ASSERT_TRUE(model->switchAccounts([record](Result<void> r) { record(seen(r)); }));
  };
  // The same call is run through five endings. A session that had to be renewed on the way still
  // counts as a success, and a cut reply is told apart from no answer at all.
  const std::vector<EndingCase> cases = {
      {"switch", "client.do", "chgaccount", Ending::Success, switchToCurrent, "ok"},
      {"switch", "client.do", "chgaccount", Ending::Refusal, switchToCurrent, "server error: " + own + " 没有权限"},
      {"switch", "client.do", "chgaccount", Ending::CutReply, switchToCurrent, "bad reply: " + own},
      {"switch", "client.do", "chgaccount", Ending::SessionRenewed, switchToCurrent, "ok"},
      {"switch", "client.do", "chgaccount", Ending::NoAnswer, switchToCurrent, "network: " + own},
  };
  runEndings(server, cases);
  EXPECT_FALSE(model->isSwitching());
  EXPECT_EQ(data().login().loginID(), "demo") << "an account with a userid keeps the login typed";

  // Whatever the switch gave, the session's modules were read again.
  server.clearLog();
  // A refusal is the harder case for the check below: the modules must be read again even though
  // the account did not change.
  server.onMethod("chgaccount", [](const RecordedRequest&) { return server::Reply::json(Value{{"error", "不能切换"}}); });
  bool ended = false;
  (void)model->beginSwitch();
  ASSERT_TRUE(model->switchAccounts([&](Result<void>) { ended = true; }));
  ASSERT_TRUE(waitFor([&] { return ended; }));
  settle();
  // The modules come second, because they have to be those of the account that the session has
  // after the switch.
  EXPECT_EQ(methodsAsked(), (std::vector<std::string>{"chgaccount", "getmodules"}));
}

TEST_F(AccountModelTest, OnlyAConfirmedSwitchToAnAccountWithoutUseridTakesItsNameAndTheChatKey) {
  load();
  struct Case {
    const char* name;
    bool refused;
    const char* loginId;
    const char* password;
    const char* current;  // the "iscur" of the account's row afterwards
  };
  // The refused case runs first, so its row shows that login and password are still the old ones.
  // The confirmed case then starts from that untouched state.
  const Case cases[] = {{"refused", true, "demo", "demo", "0"}, {"confirmed", false, "zhangsan.hr", "CHAT-KEY", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused)
      server.onMethod("chgaccount", [](const RecordedRequest&) { return server::Reply::json(Value{{"error", "不能切换"}}); });
    else
      server.clearScripts();
    (void)model->pick(2);
    ASSERT_TRUE(model->beginSwitch());
    // Empty until the callback has run, which keeps "not ended yet" apart from "ended with a
    // failure".
    std::optional<bool> switched;
    ASSERT_TRUE(model->switchAccounts([&](Result<void> r) { switched = r.ok(); }));
    ASSERT_TRUE(waitFor([&] { return switched.has_value(); }));
    settle();
    EXPECT_EQ(*switched, !c.refused);
    EXPECT_EQ(data().login().loginID(), c.loginId);
    EXPECT_EQ(data().login().loginPassword(), c.password);
    // Row 2 is the account with the key "7". Its mark must follow the server's confirmation, not
    // the user's pick.
    EXPECT_EQ(platform::stringOf(model->rows()[2], "iscur"), c.current);
  }
  EXPECT_EQ(model->tickedRow(), 2);
  EXPECT_EQ(model->selectAccount(), "7");
}

TEST_F(AccountModelTest, ASwitchRunsToItsEndWhenTheModelGoesFirst) {
  load();
  (void)model->pick(1);
  ASSERT_TRUE(model->beginSwitch());
  // Counted rather than just noted, so that a callback running twice is found after settle().
  int ended = 0;
  bool ok = false;
  ASSERT_TRUE(model->switchAccounts([&](Result<void> r) {
    ++ended;
    ok = r.ok();
  }));
  // The model goes while the switch is still under way. The call must not depend on the model for
  // its callback or for reading the modules afterwards.
  model.reset();
  ASSERT_TRUE(waitFor([&] { return ended > 0; }));
  settle();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(ok);
  // The server moved the session, and the client read the new account's modules.
  EXPECT_EQ(server.requestsTo("client.do", "getmodules").size(), 1u);
  // Row 1 is the account "6", which has three modules on the demo server.
  EXPECT_EQ(data().login().resultServerModules().size(), 3u);
}

TEST_F(AccountModelTest, WithoutATickedRowNothingIsSent) {
  // Two accounts and no "iscur" on either, so the model has rows but nothing to tick.
  server.onMethod("getrelaccount", [](const RecordedRequest&) {
    return server::Reply::json(Value{{"users", {Value{{"userid", "1"}}, Value{{"id", "7"}}}}});
  });
  load();
  EXPECT_FALSE(model->tickedRow());
  EXPECT_FALSE(model->hasTickedAccount());
  server.clearLog();
  ASSERT_TRUE(model->beginSwitch());
  bool ran = false;
  // Refused on the spot: the return value is false, the running state set by beginSwitch is taken
  // back, and the callback is not called. A caller must therefore handle false itself and not wait
  // for an ending.
  EXPECT_FALSE(model->switchAccounts([&](Result<void>) { ran = true; }));
  EXPECT_FALSE(model->isSwitching());
  settle();
  EXPECT_FALSE(ran);
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace nimbra::test
