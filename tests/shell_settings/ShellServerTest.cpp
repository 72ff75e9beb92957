// The shell's server object against the demo server, without a window:
// each call's request as it goes out, and what the caller sees on each
// ending (the answer, the server's refusal, a cut reply, an expired
// session renewed, no answer).
#include <gtest/gtest.h>

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "shell/ShellServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ServerEndings.h"

namespace nimbra::test {
namespace {

using platform::Result;
using platform::Value;


// Checks the requests that the shell's server object builds and the outcome each of its calls
// hands to its caller. The first test renders requests with a made-up session key and parses the
// query string back into parameters. The second wraps each call in a small function that reports
// the result as one line of text, then hands a table of endings and expected lines to a shared
// runner. Both tests start from a session already logged in to the demo server, since the fixture
// logs in before each one.
class ShellServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal assertion inside the login helper would only leave the helper. This wrapper ends the
    // set-up as well, so no test body runs without a session. The base set-up comes first because
    // the login needs its server.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  ShellServer shell;
};

TEST_F(ShellServerTest, RequestsNameTheirMethodAndMarkTheSessionKey) {
  struct Case {
    const char* what;
    ServerRequest request;
    const char* method;
    bool sessionKey;
    // Parameters expected beside the method and the key. The "7&x" used below holds an ampersand
    // on purpose: unescaped, it would break into reluserid=7 and a second parameter x.
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const Case cases[] = {
      {"related accounts", ShellServer::relatedAccountsRequest(), "getrelaccount", true, {}},
      {"change account", ShellServer::changeAccountRequest("7&x"), "chgaccount", true, {{"reluserid", "7&x"}}},
      {"modules", ShellServer::modulesRequest(), "getmodules", true, {}},
      {"login", ShellServer::loginRequest(), "login", false, {{"loginid", "demo"}}},
  };
  // Set after the table was built, so its requests were made under the earlier time-out. The check
  // after the loop therefore builds a fresh request, which turns the text "7" into the number 7.
  data().settings().setServerTimeOut("7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request.carriesSessionKey(), c.sessionKey);
    const platform::HttpRequest sent = c.request.render("K&1");
    EXPECT_EQ(sent.method, "GET");
    // With no '?' in the URL, find returns npos and npos + 1 wraps to 0, so the whole URL is
    // parsed and the method check below fails instead of substr throwing.
    const auto query = sent.url.substr(sent.url.find('?') + 1);
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : server::parseQuery(query)) params[name] = value;
    // Indexing the map with a name that was not sent yields an empty string, so a missing
    // parameter shows up as a failed comparison.
    EXPECT_EQ(params["method"], c.method) << sent.url;
    // The ampersand in the key makes both mistakes visible: unescaped, the value would end at "K";
    // escaped twice, it would come back as "K%261".
    if (c.sessionKey) { EXPECT_EQ(params["sessionkey"], "K&1") << "the key of the moment, escaped once"; }
    for (const auto& [name, value] : c.fields) EXPECT_EQ(params[name], value) << name;
  }
  // The screens' settings: the server's time-out.
  EXPECT_EQ(ShellServer::relatedAccountsRequest().http.timeout, 7);
  EXPECT_FALSE(ShellServer::configurationRequest().carriesSessionKey()) << "the configuration asks for no session";
}

TEST_F(ShellServerTest, EachCallEndsOnceWithWhatTheServerSaidOrWhyNot) {
  // Expected wherever a reply cannot be used: for every cut reply, and also for a related-accounts
  // answer that is a list where an object is needed.
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  const std::string unreachable = "network: " + wordsOf("CheckConnection");
  // Each of these functions starts one call and passes on its ending as text. `record` is copied
  // into the completion, because the answer may come after the function has returned.
  auto accounts = [this](std::function<void(std::string)> record) {
    (void)shell.loadRelatedAccounts([record](Result<ShellServer::RelatedAccounts> r) {
      record(seen<ShellServer::RelatedAccounts>(r, [](const ShellServer::RelatedAccounts& list) {
        std::string keys;
        // Writes every account as userid/id and a blank. Accounts (1,1), (6,6) and one without a
        // userid but with id 7 give "1/1 6/6 /7 ", so an account lacking its userid is still
        // listed.
        for (const Value& a : list.accounts) keys += platform::stringOf(a, "userid") + "/" + platform::stringOf(a, "id") + " ";
        return keys + "refusal '" + list.refusal + "'";
      }));
    });
  };
  // A void result has no content to describe, so success is the bare word "ok" and everything else
  // is the failure's text.
  auto change = [this](std::function<void(std::string)> record) {
    (void)shell.changeAccount("1", [record](Result<void> r) { record(seen(r)); });
  };
  // The error number is part of the success text, because a refusal arrives here as a reply that
  // was read: the refused row expects "ok errorno '201'", not a server error.
  auto modules = [this](std::function<void(std::string)> record) {
    (void)shell.loadModules([record](Result<ServerReply> r) {
      record(seen<ServerReply>(r, [](const ServerReply& reply) { return "errorno '" + reply.errorNo + "'"; }));
    });
  };
  auto configuration = [this](std::function<void(std::string)> record) {
    (void)shell.loadConfiguration([record](Result<ServerReply> r) {
      record(seen<ServerReply>(r, [](const ServerReply& reply) { return "errorno '" + reply.errorNo + "'"; }));
    });
  };
  auto login = [this](std::function<void(std::string)> record) {
    (void)shell.logIn([record](Result<ShellServer::LoginReply> r) {
      record(seen<ShellServer::LoginReply>(r, [](const ShellServer::LoginReply& l) {
        // Notes only whether a key came, which keeps the expected line independent of the key's
        // value.
        return std::string(l.sessionKey.empty() ? "no session" : "a session") + ", challenge '" + l.challenge +
               "', refusal '" + l.refusal + "'";
      }));
    });
  };
  auto challenge = [] { return server::Reply::error("请输入验证码", "112"); };
  // A row with a reply maker at its end gets that reply in place of the usual one. The declined
  // list carries user 9 beside its error, and the expected text names no account: an error drops
  // the accounts sent with it. For the account change, a 500 status with an empty object still
  // fails, with nothing after "server error: ". Configuration and login have no renewed-session
  // row, as their requests carry no session key.
  const std::vector<EndingCase> cases = {
      {"related accounts", "client.do", "getrelaccount", Ending::Success, accounts, "ok 1/1 6/6 /7 refusal ''"},
      {"related accounts", "client.do", "getrelaccount", Ending::Refusal, accounts, "ok refusal '没有权限'"},
      {"related accounts", "client.do", "getrelaccount", Ending::CutReply, accounts, cut},
      {"related accounts", "client.do", "getrelaccount", Ending::SessionRenewed, accounts, "ok 1/1 6/6 /7 refusal ''"},
      {"related accounts", "client.do", "getrelaccount", Ending::NoAnswer, accounts, unreachable},
      {"related accounts, declined in an object", "client.do", "getrelaccount", Ending::Success, accounts,
       "ok refusal '忙'", [] { return server::Reply::json(Value{{"error", "忙"}, {"users", Value::array({Value{{"userid", "9"}}})}}); }},
      {"related accounts, a list", "client.do", "getrelaccount", Ending::Success, accounts, cut,
       [] { return server::Reply::json(Value::array()); }},
      {"change account", "client.do", "chgaccount", Ending::Success, change, "ok"},
      {"change account", "client.do", "chgaccount", Ending::Refusal, change, "server error: 没有权限"},
      {"change account, refused in an object", "client.do", "chgaccount", Ending::Success, change,
       "server error: 不能切换", [] { return server::Reply::json(Value{{"error", "不能切换"}}); }},
      {"change account, an error status without words", "client.do", "chgaccount", Ending::Success, change,
       "server error: ", [] { return server::Reply::json(Value::object(), 500); }},
      {"change account", "client.do", "chgaccount", Ending::CutReply, change, cut},
      {"change account", "client.do", "chgaccount", Ending::SessionRenewed, change, "ok"},
      {"change account", "client.do", "chgaccount", Ending::NoAnswer, change, unreachable},
      {"modules", "client.do", "getmodules", Ending::Success, modules, "ok errorno ''"},
      // Any answer is read as a login reply; only no answer fails.
      {"modules", "client.do", "getmodules", Ending::Refusal, modules, "ok errorno '201'"},
      {"modules", "client.do", "getmodules", Ending::CutReply, modules, cut},
      {"modules", "client.do", "getmodules", Ending::SessionRenewed, modules, "ok errorno ''"},
      {"modules", "client.do", "getmodules", Ending::NoAnswer, modules, unreachable},
      {"configuration", "client.do", "getconfig", Ending::Success, configuration, "ok errorno ''"},
      {"configuration", "client.do", "getconfig", Ending::Refusal, configuration, "ok errorno '201'"},
      {"configuration", "client.do", "getconfig", Ending::CutReply, configuration, cut},
      {"configuration", "client.do", "getconfig", Ending::NoAnswer, configuration, unreachable},
      {"login", "client.do", "login", Ending::Success, login, "ok a session, challenge '', refusal ''"},
      {"login", "client.do", "login", Ending::Refusal, login, "ok no session, challenge '', refusal '没有权限'"},
      {"login, a challenge", "client.do", "login", Ending::Success, login,
       "ok no session, challenge '112', refusal '请输入验证码'", challenge},
      {"login", "client.do", "login", Ending::CutReply, login, cut},
      {"login", "client.do", "login", Ending::NoAnswer, login, unreachable},
  };
  runEndings(server, cases);
}

}  // namespace
}  // namespace nimbra::test
