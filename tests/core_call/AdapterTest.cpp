// What a screen's completion hears through the product's adapter
// (Session::addOperation), one table of outcomes against the demo
// server; and the words a user reads for each reason.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FailureWords.h"
#include "platform/base/Localization.h"
#include "platform/net/CertificatePins.h"
#include "tests/core_call/CallFixture.h"

namespace calltest {
namespace {

using nimbra::RecoveryOutcome;
using nimbra::ServerFailure;
using nimbra::ServerReplyKind;
using nimbra::test::TestServerOptions;

class AdapterTest : public CallFixture {
 protected:
  // The re-login answers with `make` (the demo login otherwise).
  void scriptRelogin(std::function<Reply()> make) {
    auto login = server.demo().methodHandler("login");
    server.onMethod("login", [this, login, make](const RecordedRequest& r) {
      return r.paramOr("relogin") == "1" && make ? make() : login(server.demo(), r);
    });
  }

  // Sends `request` through the adapter and waits until it has ended and
  // the road is idle; every completion is recorded.
  std::vector<ServerReply> sendThroughAdapter(ServerRequest request, bool cancelAtOnce = false) {
    std::vector<ServerReply> out;
    const uint64_t id = data().addOperation(std::move(request), [&out](const ServerReply& r) { out.push_back(r); });
    if (cancelAtOnce) calls().cancel(id);
    nimbra::test::waitFor([&] { return !out.empty(); });
    settle();
    return out;
  }
};

TEST_F(AdapterTest, EveryOutcomeReachesTheCompletionOnceWithItsReason) {
  struct Case {
    const char* name;
    std::function<ServerRequest()> prepare;  // scripts the server, makes the request
    ServerFailure failure;
    RecoveryOutcome recovery;
    std::string errorNo;
    bool cancelAtOnce = false;
  };
  auto list = [] { return listRequest(); };
  auto expired = [this] {
    EXPECT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    server.demo().closeSession(data().login().resultServerSessionKey());
    return listRequest();
  };
  const Case cases[] = {
      {"success", list, ServerFailure::None, RecoveryOutcome::None, ""},
      {"error envelope",
       [this] {
         server.onMethod("getlist", [](const RecordedRequest&) { return Reply::error("没有权限", "201"); });
         return listRequest();
       },
       ServerFailure::ServerText, RecoveryOutcome::None, "201"},
      {"005 renewed", expired, ServerFailure::None, RecoveryOutcome::Renewed, ""},
      {"renewal refused",
       [this, expired] {
         scriptRelogin([] { return Reply::error("密码已修改,请重新登录", "131"); });
         return expired();
       },
       ServerFailure::WrongPassword, RecoveryOutcome::WrongPassword, ""},
      {"account disabled",
       [this, expired] {
         scriptRelogin([] { return Reply::error("该账号已停用", "132"); });
         return expired();
       },
       ServerFailure::AccountDisabled, RecoveryOutcome::AccountDisabled, ""},
      {"transfer failure",
       [] {
         // Nothing listens on port 1.
         return data().requestWith(ServerUrl("http://127.0.0.1:1/client.do").add("method", "getlist").addSessionKey());
       },
       ServerFailure::Unreachable, RecoveryOutcome::None, ""},
      {"time-out",
       [this] {
         server.onMethod("getlist", [](const RecordedRequest&) {
           Reply r = Reply::json(Value::object());
           r.delay = 3.0;
           return r;
         });
         ServerRequest request = listRequest();
         request.http.timeout = 0.5;
         return request;
       },
       ServerFailure::TimedOut, RecoveryOutcome::None, ""},
      {"cancelled", list, ServerFailure::Cancelled, RecoveryOutcome::None, "", /*cancelAtOnce=*/true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    SetUp();
    ServerRequest request = c.prepare();
    const std::vector<ServerReply> replies = sendThroughAdapter(std::move(request), c.cancelAtOnce);
    ASSERT_EQ(replies.size(), 1u);
    const ServerReply& reply = replies[0];
    EXPECT_EQ(reply.failure(), c.failure) << reply.reason();
    EXPECT_EQ(reply.recovery, c.recovery) << describe(reply.recovery);
    EXPECT_EQ(reply.errorNo, c.errorNo);
    EXPECT_EQ(reply.ok(), c.failure == ServerFailure::None) << reply.reason();
    if (c.recovery == RecoveryOutcome::Renewed) {
      // The replay's own result, with the new key.
      ASSERT_TRUE(reply.ok());
      EXPECT_EQ(reply.result.value()["key"], data().login().resultServerSessionKey());
      EXPECT_NE(reply.result.value()["key"], oldKey);
    }
    if (c.failure == ServerFailure::ServerText) { EXPECT_EQ(reply.serverMessage, "没有权限"); }
    EXPECT_EQ(calls().pending(), 0u);
    EXPECT_FALSE(data().isErrorLock());
  }
}

TEST_F(AdapterTest, AChangedCertificateIsToldApartAndNamesItsHost) {
  TestServerOptions tls;
  tls.tls = true;
  // The server is the configured one: only it is trusted at first contact.
  auto request = [](const nimbra::test::TestServer& s) {
    data().settings().setServerProtocol("https");
    data().settings().setServerIP("127.0.0.1");
    data().settings().setServerPort(std::to_string(s.port()));
    data().settings().setServerContext("");
    return data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do").add("method", "getconfig"));
  };
  {
    // The first contact pins the certificate.
    nimbra::test::TestServer first(tls);
    const auto replies = sendThroughAdapter(request(first));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok()) << replies[0].reason();
    tls.port = first.port();  // pins are kept per host and port
  }
  nimbra::test::TestServer second(tls);  // the same host and port, another certificate
  const auto replies = sendThroughAdapter(request(second));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].failure(), ServerFailure::CertificateChanged) << replies[0].reason();
  const std::string words = nimbra::failureWords(replies[0]);
  EXPECT_NE(words.find("127.0.0.1"), std::string::npos) << words;
  (void)platform::cert_pins::forget("127.0.0.1", second.port());  // the next test starts unpinned
}

// An address the client cannot send to is the user's to check, like one
// where nothing answers; the client's own failures are a system error.
TEST_F(AdapterTest, AnAddressThatCannotBeSentToAsksToCheckIt) {
  for (const char* address : {"ftp://127.0.0.1/client.do", "http://127.0.0.1:99999999/client.do"}) {
    SCOPED_TRACE(address);
    const auto replies = sendThroughAdapter(data().requestWith(ServerUrl(address).add("method", "getconfig")));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(nimbra::failureWords(replies[0]), platform::localizedString("CheckConnection")) << replies[0].reason();
  }
}

// A page reply is whatever the server sent, an error page too, unless it
// is the server's error envelope.
TEST_F(AdapterTest, APageIsAnyBodyButAnErrorEnvelope) {
  struct Case {
    const char* name;
    Reply reply;
    bool ok;
  };
  const Case cases[] = {
      {"page", Reply::text("<html>page</html>", "text/html"), true},
      {"error page", Reply::text("<html>busy</html>", "text/html", 500), true},
      {"envelope", Reply::error("refused", "201"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply scripted = c.reply;
    server.onMethod("getlist", [scripted](const RecordedRequest&) { return scripted; });
    std::vector<ServerReply> out;
    data().addOperation(listRequest(), [&out](const ServerReply& r) { out.push_back(r); }, ServerReplyKind::Page);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));
    settle();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ok(), c.ok) << out[0].reason();
    if (c.ok) EXPECT_EQ(out[0].text(), scripted.body);
    else EXPECT_EQ(out[0].serverMessage, "refused");
  }
}

TEST(FailureWords, EachReasonHasItsOwnWords) {
  using F = ServerFailure;
  auto tr = [](const char* key) { return platform::localizedString(key); };
  struct Case {
    F failure;
    std::string serverText;
    std::string words;
  };
  const Case cases[] = {
      {F::None, "", ""},
      {F::Cancelled, "ignored", ""},
      {F::Unreachable, "", tr("CheckConnection")},
      {F::TimedOut, "", tr("FailureTimedOut")},
      {F::ServerText, "没有权限", "没有权限"},
      {F::ServerText, "", tr("FailureServerStatus")},
      {F::ServerStatus, "", tr("FailureServerStatus")},
      {F::BadReply, "", tr("FailureBadReply")},
      {F::WrongPassword, "密码已修改", tr("FailureWrongPassword")},
      {F::AccountDisabled, "", tr("FailureAccountDisabled")},
      {F::SessionLost, "", tr("FailureSessionLost")},
      {F::Other, "", tr("System error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    EXPECT_EQ(nimbra::failureWords(c.failure, "oa.example.com", c.serverText), c.words);
  }
  // The certificate's words name the host in both languages.
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    platform::setPreferredLanguage(language);
    for (F failure : {F::CertificateChanged, F::CertificateRefused}) {
      const std::string words = nimbra::failureWords(failure, "oa.example.com", "");
      EXPECT_NE(words.find("oa.example.com"), std::string::npos) << words;
      EXPECT_EQ(words.find("%@"), std::string::npos) << words;
    }
  }
  platform::setPreferredLanguage("");
  // Every reason a user can meet reads differently.
  std::vector<std::string> seen;
  for (F failure : {F::Unreachable, F::TimedOut, F::CertificateChanged, F::CertificateRefused, F::ServerStatus,
                    F::BadReply, F::WrongPassword, F::AccountDisabled, F::SessionLost}) {
    const std::string words = nimbra::failureWords(failure, "h", "");
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), words), 0) << words;
    seen.push_back(words);
  }
}

}  // namespace
}  // namespace calltest
