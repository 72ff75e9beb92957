// The one session recovery against the demo server: its outcomes in one
// table, then the product's entry for screens (errorFixedWithErrorNO).
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/FailureWords.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "server/DemoServer.h"
#include "tests/core_call/CallFixture.h"

namespace calltest {
namespace {

using platform::Error;

// Runs the recovery built into the server call: a list request meets "005", and the completions,
// the server's log and the stored login show what was done about it. A case needs a fixed order:
// scripts cleared, SetUp() for a live login, the re-login scripted, the session closed on the
// server, the log cleared, and the request sent last.
class RecoveryTest : public CallFixture {
 protected:
  // The re-login answers with `make` (the demo login otherwise), after
  // `delay` seconds.
  void scriptRelogin(std::function<Reply()> make, double delay = 0) {
    // Taken from the demo server itself rather than from the scripts, so ordinary logins, and
    // re-logins when `make` is null, still get the real answer.
    auto login = server.demo().methodHandler("login");
    // The condition groups as (relogin is "1" and `make` is set) ? make() : login(...). The delay
    // goes on every login answered here, the ordinary one too, so a fixture login made after this
    // call would be held up as well.
    server.onMethod("login", [this, login, make, delay](const RecordedRequest& r) {
      Reply reply = r.paramOr("relogin") == "1" && make ? make() : login(server.demo(), r);
      reply.delay = delay;
      return reply;
    });
  }
};

// Every row drives the same steps, and the checks below are worked out from its expected fields. A
// new outcome therefore needs a row, and a change to the loop only if it brings a new kind of
// expectation.
TEST_F(RecoveryTest, OutcomesOfTheRecovery) {
  using Outcome = nimbra::RecoveryOutcome;
  // DuringRecovery sends a second list request while the re-login is still unanswered.
  enum class Second { None, DuringRecovery };
  struct Case {
    const char* name;
    Outcome outcome;                 // of every request of the case
    std::function<Reply()> relogin;  // null: the demo server's login
    const char* version;
    Second second;
    bool alwaysExpired;  // the server refuses the list whatever the key
    // Expected:
    size_t relogins;
    // True for a failed re-login as well, where nothing was sent again: the flag says the request
    // went through the recovery, while the number of real replays follows from `renewed`. Only the
    // too-old server leaves it false.
    bool replayed;          // the replies come back as replays
    const char* reconnect;  // "YES" / "NO"
    // nullopt means the request succeeds in the end; otherwise `reasonHas` must also occur in the
    // reply's reason.
    std::optional<Error::Code> failure;
    std::string reasonHas;
    bool logout;
    std::string reason;  // the session was ended with (no words are left pending)
    // Whether the re-login brought a new key, not whether the request succeeded: "005 after the
    // replay" has it true and still fails.
    bool renewed;
    bool unreachable = false;  // the server is gone once the first try is out
  };
  // Takes the number first, while Reply::error takes the text first.
  auto refused = [](const char* no, const char* text) {
    return [no, text] { return Reply::error(text, no); };
  };
  const Case cases[] = {
      {"success", Outcome::Renewed, nullptr, "4.60", Second::None, false, 1, true, "YES",
       std::nullopt, "", false, "", true},
      {"refused 131", Outcome::WrongPassword, refused("131", "密码已修改,请重新登录"), "4.60",
       Second::None, false, 1, true, "NO", Error::Code::ServerError, "131", true,
       "密码已修改,请重新登录", false},
      {"disabled 132", Outcome::AccountDisabled, refused("132", "该账号已停用"), "4.60",
       Second::None, false, 1, true, "NO", Error::Code::ServerError, "132", true, "该账号已停用",
       false},
      {"no key in reply", Outcome::NoKeyInReply, refused("112", "请输入验证码"), "4.60",
       Second::None, false, 1, true, "NO", Error::Code::ServerError, "no session key", false,
       "", false},
      {"re-login not JSON", Outcome::NoKeyInReply,
       [] { return Reply::text("<html>maintenance</html>", "text/html", 502); }, "4.60",
       Second::None, false, 1, true, "NO", Error::Code::ServerError, "no session key", false, "",
       false},
      {"re-login cut short", Outcome::NetworkFailure,
       [] {
         // Shares its outcome with "network failure" below, but the error code keeps them apart:
         // BadReply for an answer that broke off, Network for a server that was never reached.
         Reply r = Reply::json(Value::object());
         r.failure = Reply::Failure::CloseConnection;
         return r;
       },
       "4.60", Second::None, false, 1, true, "NO", Error::Code::BadReply, "re-login failed", false,
       "", false},
      // The server cannot be reached for the re-login (nothing listens on
      // port 1): it never sees one.
      {"network failure", Outcome::NetworkFailure, nullptr, "4.60", Second::None, false, 0, true,
       "NO", Error::Code::Network, "re-login failed", false, "", false, /*unreachable=*/true},
      {"005 during the recovery", Outcome::Renewed, nullptr, "4.60", Second::DuringRecovery, false,
       1, true, "YES", std::nullopt, "", false, "", true},
      {"005 after the replay", Outcome::ExpiredAfterReplay, nullptr, "4.60", Second::None, true, 1,
       true, "YES", Error::Code::ServerError, "005", false, "", true},
      {"version below 4.59", Outcome::ServerTooOld, nullptr, "4.58", Second::None, false, 0, false,
       nullptr, Error::Code::ServerError, "005", false, "", false},
  };

  // Counts over the whole table, as the observer is registered once; each case compares against
  // its own starting value in `logoutsBefore`.
  int logouts = 0;
  const void* logoutSender = nullptr;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, nimbra::services::notification::kLogout,
                     [&](const platform::Notification& n) {
                       ++logouts;
                       logoutSender = n.sender;
                     });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a live login whose session the server has lost.
    server.clearScripts();
    // Must follow clearScripts(), which would otherwise drop the list handler that SetUp()
    // installs. It also logs in anew, so a key refused or a port changed by the case before does
    // not carry over.
    SetUp();
    if (c.alwaysExpired) {
      // Placed after SetUp() because it replaces the fixture's handler, which would accept the
      // renewed key.
      server.onMethod("getlist", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
    }
    // Scripted after SetUp() so that the fixture's login is not delayed. The 0.4 seconds keep the
    // recovery open long enough for the second request to be sent inside it.
    scriptRelogin(c.relogin, c.second == Second::DuringRecovery ? 0.4 : 0);
    ASSERT_TRUE(defaults().setString(c.version, Session::kDefaultsServerVersion));
    const std::string key = data().login().resultServerSessionKey();
    const std::string storedReply = defaults().stringForKey(Session::kDefaultsJsonString).value_or("");
    // Both are emptied so that whatever the checks at the end find there was written by this case.
    data().login().setResultServerMessage("");
    data().login().setSessionEndReason("");
    // Only the server forgets the session; the client keeps the key and learns of the loss from
    // the "005". Clearing the log afterwards makes the request counts below start at zero.
    server.demo().closeSession(key);
    server.clearLog();
    const int logoutsBefore = logouts;

    std::vector<ServerReply> replies;
    sendRecorded(listRequest("1"), replies);
    // The list request already carries its full address with the real port, so the first try still
    // arrives. Only the re-login, which is built from the current settings, goes to port 1.
    if (c.unreachable) data().settings().setServerPort("1");
    size_t expected = 1;
    if (c.second == Second::DuringRecovery) {
      // Waiting for the recovery to begin is what makes the second request a held one; sent
      // earlier, it would go out with the old key and meet "005" itself.
      ASSERT_TRUE(nimbra::test::waitFor([&] { return calls().recovering(); }));
      sendRecorded(listRequest("2"), replies);
      expected = 2;
    }
    // This wait ends at the expected number of completions; settle() then gives a surplus one the
    // time to arrive, so that the exact count below can catch it.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return replies.size() >= expected; }));
    settle();

    // Each request ended once; nothing is left waiting or locked.
    ASSERT_EQ(replies.size(), expected);
    EXPECT_EQ(calls().pending(), 0u);
    EXPECT_FALSE(calls().recovering());
    EXPECT_FALSE(data().isErrorLock());
    EXPECT_EQ(relogins().size(), c.relogins);

    for (const ServerReply& reply : replies) {
      // A request sent while the re-login runs is held and goes out once,
      // as a first try, with the new key.
      const bool held = c.second == Second::DuringRecovery &&
                        reply.request.url.find("pageindex=2") != std::string::npos;
      if (held) {
        EXPECT_FALSE(reply.replayed);
        ASSERT_TRUE(reply.ok()) << reply.reason();
        EXPECT_EQ(reply.result.value()["key"], data().login().resultServerSessionKey());
        continue;
      }
      // From here on the reply belongs to the request that met "005" itself, as held ones have
      // left the loop body above.
      EXPECT_EQ(reply.recovery, c.outcome) << describe(reply.recovery);
      EXPECT_EQ(reply.replayed, c.replayed);
      // A failed re-login reports an empty new key, not the old one repeated.
      const std::string newKey = c.renewed ? data().login().resultServerSessionKey() : "";
      if (c.reconnect) {
        EXPECT_EQ(reply.request.tag, Session::kReplayTag);
        EXPECT_EQ(reply.oldKey, key);
        EXPECT_EQ(reply.newKey, newKey);
        // What the product's reply handlers read of it.
        const HttpRequest handed = Session::reconnectRequest(reply);
        EXPECT_EQ(handed.userInfo["reconnectSuccess"], c.reconnect);
        EXPECT_EQ(handed.userInfo["oldsession"], key);
        EXPECT_EQ(handed.userInfo["newsession"], newKey);
      } else {
        // No recovery was tried, so the request is handed on with its userInfo untouched and
        // without any of the reconnect entries.
        EXPECT_EQ(Session::reconnectRequest(reply).userInfo, reply.request.userInfo);
      }
      if (c.failure) {
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.result.error().code(), *c.failure) << reply.reason();
        EXPECT_NE(reply.reason().find(c.reasonHas), std::string::npos) << reply.reason();
      } else {
        ASSERT_TRUE(reply.ok()) << reply.reason();
        // The fixture's list handler echoes the key it was sent, so this proves which key the
        // replay carried and not merely that it was answered.
        EXPECT_EQ(reply.result.value()["key"], data().login().resultServerSessionKey());
      }
    }
    if (c.second == Second::DuringRecovery) {
      // Compares the two pages with each other and not with fixed numbers, so neither completion
      // has to come first.
      EXPECT_NE(replies[0].result.value()["page"], replies[1].result.value()["page"]);
    }

    // The re-login: the login request of the current settings plus
    // "&relogin=1", without the old session's cookies.
    if (c.relogins > 0) {
      // The suffix compared below is ten characters long, the length of "&relogin=1", so the
      // parameter has to be the last one in the address.
      const auto login = relogins()[0];
      EXPECT_EQ(login.target.substr(login.target.size() - 10), "&relogin=1");
      EXPECT_EQ(login.paramOr("loginid"), "demo");
      EXPECT_EQ(login.paramOr("password"), "demo");
    }
    // What the list server saw: the first tries, and one replay each with
    // the new key when there was one; a request held during the re-login
    // went out once, with the new key only.
    const size_t held = c.second == Second::DuringRecovery ? 1 : 0;
    // With a second request during the recovery, expected is 2 and held is 1, which gives 1 replay
    // and 3 list requests: page 1 refused, page 1 replayed, page 2 sent once. A plain renewal
    // gives 1 + 1 = 2, a refused re-login 1 + 0 = 1.
    const size_t replays = c.renewed ? expected - held : 0;
    const auto lists = server.requestsTo("client.do", "getlist");
    EXPECT_EQ(lists.size(), expected + replays);
    for (const auto& r : lists)
      if (held && r.paramOr("pageindex") == "2") { EXPECT_NE(r.paramOr("sessionkey"), key); }

    // A renewed key is in force and stored with its reply; a failed
    // re-login keeps both as they were.
    if (c.renewed) {
      EXPECT_NE(data().login().resultServerSessionKey(), key);
      // The server has to know the key as a live session; differing from the old one would not be
      // enough.
      EXPECT_TRUE(server.demo().session(data().login().resultServerSessionKey()));
      const auto json = defaults().stringForKey(Session::kDefaultsJsonString);
      ASSERT_TRUE(json);
      EXPECT_EQ(platform::parseJson(*json)["sessionkey"], data().login().resultServerSessionKey());
    } else {
      EXPECT_EQ(data().login().resultServerSessionKey(), key);
      EXPECT_EQ(defaults().stringForKey(Session::kDefaultsJsonString).value_or(""), storedReply);
    }
    // Only a definite refusal (131 or 132) ends the session. A missing key or a network failure
    // leaves the user logged in, so a later request can try again.
    EXPECT_EQ(logouts - logoutsBefore, c.logout ? 1 : 0);
    if (c.logout) {
      EXPECT_EQ(logoutSender, &data());
    }
    EXPECT_EQ(data().login().sessionEndReason(), c.reason);
    EXPECT_EQ(data().login().resultServerMessage(), "");
  }
  center.removeObserver(this);
}

// A re-login answered with something that is no login reply renews
// nothing: the waiting request fails with its reason, the key and the
// stored login reply stay, and the lock is freed.
TEST_F(RecoveryTest, AReloginReplyThatIsNoLoginRenewsNothing) {
  using Outcome = nimbra::RecoveryOutcome;
  // The body holds a well-formed key, yet the connection breaks, so the key must not be used. "cut
  // body" is the opposite: the transfer completes but the JSON stops halfway, which counts as a
  // reply without a key.
  Reply closed = Reply::json(Value{{"sessionkey", "NEW"}});
  closed.failure = Reply::Failure::CloseConnection;
  struct BadCase {
    const char* name;
    Reply reply;
    Outcome outcome;
  };
  // NoKeyInReply covers replies that arrived whole but hold no usable key: it has to be a
  // non-empty string directly in an object, under a status that is no error. The "huge" reply has
  // such a key but more than 9 << 20 = 9,437,184 bytes of padding, and ends as a network failure.
  const BadCase cases[] = {
      {"cut body", Reply::text(R"({"sessionkey": "NE)", "application/json"), Outcome::NoKeyInReply},
      {"connection closed", closed, Outcome::NetworkFailure},
      {"HTML with 200", Reply::text("<html><body>Single sign-on</body></html>", "text/html"),
       Outcome::NoKeyInReply},
      {"empty body", Reply::text(""), Outcome::NoKeyInReply},
      {"null", Reply::text("null", "application/json"), Outcome::NoKeyInReply},
      {"a list", Reply::json(Value::array({Value{{"sessionkey", "NEW"}}})), Outcome::NoKeyInReply},
      {"key null", Reply::json(Value{{"sessionkey", nullptr}}), Outcome::NoKeyInReply},
      {"key a number", Reply::json(Value{{"sessionkey", 12345}}), Outcome::NoKeyInReply},
      {"key an object", Reply::json(Value{{"sessionkey", Value{{"v", "NEW"}}}}), Outcome::NoKeyInReply},
      {"key empty", Reply::json(Value{{"sessionkey", ""}}), Outcome::NoKeyInReply},
      {"an error status with a key", Reply::json(Value{{"sessionkey", "NEW"}}, 500), Outcome::NoKeyInReply},
      {"huge", Reply::text(R"({"sessionkey": "NEW", "pad": ")" + std::string(9u << 20, 'x') + "\"}",
                           "application/json"),
       Outcome::NetworkFailure},
  };
  ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    SetUp();
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    scriptRelogin([r = c.reply] { return r; });
    const std::string key = data().login().resultServerSessionKey();
    // Kept from before the recovery, to show afterwards that the bad reply overwrote neither the
    // key nor the stored login reply.
    const std::string stored = defaults().stringForKey(Session::kDefaultsJsonString).value_or("");
    server.demo().closeSession(key);
    server.clearLog();

    std::vector<ServerReply> replies;
    sendRecorded(listRequest(), replies);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
    settle();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok());
    EXPECT_EQ(replies[0].recovery, c.outcome) << nimbra::describe(replies[0].recovery);
    // Whatever went wrong with the re-login, the user must have something to read.
    EXPECT_FALSE(nimbra::failureWords(replies[0]).empty());
    EXPECT_EQ(data().login().resultServerSessionKey(), key);
    EXPECT_EQ(defaults().stringForKey(Session::kDefaultsJsonString).value_or(""), stored);
    EXPECT_FALSE(data().isErrorLock());
    EXPECT_FALSE(calls().recovering());
    // One attempt for each case: a bad answer is not asked for again.
    EXPECT_EQ(relogins().size(), 1u);
  }
}

// The old session's cookies belong to the session the server lost: the
// re-login goes without them and the replay carries only what the new login
// set.
TEST_F(RecoveryTest, TheReloginStartsANewCookieSession) {
  // The extra cookie is set on the re-login only, so finding "fresh" in the replay shows that it
  // came from there.
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    if (r.paramOr("relogin") == "1") reply.headers.emplace_back("Set-Cookie", "JSESSIONID=fresh; Path=/");
    return reply;
  });
  // Two cookies stand for the old session. The new login sets JSESSIONID again, which would hide a
  // leftover of that name; nothing sets ROUTE again, so it shows whether the other cookies were
  // dropped too.
  platform::HttpClient::shared().setCookie(platform::Cookie{"127.0.0.1", "/", "JSESSIONID", "stale"});
  platform::HttpClient::shared().setCookie(platform::Cookie{"127.0.0.1", "/", "ROUTE", "node7"});
  server.demo().closeSession(oldKey);
  server.clearLog();

  std::vector<ServerReply> replies;
  sendRecorded(listRequest("1"), replies);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
  ASSERT_TRUE(replies[0].ok()) << replies[0].reason();

  const auto lists = server.requestsTo("client.do", "getlist");
  const auto logins = relogins();
  // The first is the refused try, the second its replay; the checks below rely on that order.
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(logins.size(), 1u);
  // The first try went with the session's cookies, as every request does.
  EXPECT_NE(lists[0].header("Cookie").value_or("").find("JSESSIONID=stale"), std::string::npos);
  // None of them with the re-login or the replay.
  for (const auto& sent : {logins[0], lists[1]}) {
    const std::string cookie = sent.header("Cookie").value_or("");
    EXPECT_EQ(cookie.find("stale"), std::string::npos) << sent.paramOr("method") << ": " << cookie;
    EXPECT_EQ(cookie.find("node7"), std::string::npos) << sent.paramOr("method") << ": " << cookie;
  }
  // The replay carries the new session's cookies only: the re-login's and
  // the demo server's own session cookie for the new key.
  std::set<std::string> replayed;
  const std::string header = lists[1].header("Cookie").value_or("");
  // Splits the header at its semicolons. For "A=1; B=2" the first piece is 0 to 3, then `at` is 4
  // and the rest up to 8 is trimmed to "B=2"; `at` becomes 9 and the loop ends. The min() turns
  // "not found" into the end of the header, and an empty header yields one empty entry, which
  // fails the comparison.
  for (size_t at = 0; at <= header.size();) {
    const size_t end = std::min(header.find(';', at), header.size());
    replayed.insert(platform::trimBlanks(std::string_view(header).substr(at, end - at)));
    at = end + 1;
  }
  const std::set<std::string> fresh = {
      "JSESSIONID=fresh",
      std::string(nimbra::server::DemoServer::kSessionCookie) + "=" + data().login().resultServerSessionKey()};
  // Equality of the sets, so an unexpected cookie fails as surely as a missing one, while their
  // order in the header does not matter.
  EXPECT_EQ(replayed, fresh);
}

// ---------------------------------------------------------------------------
// errorFixedWithErrorNO: a screen's reply handler passes an error number on.

struct Call {
  // What the callback was handed, copied because it receives references. The request is the one
  // handed back after the recovery, and its userInfo tells the screen how that went.
  HttpRequest request;
  HttpResponse response;
};

// Covers callers that send without the built-in recovery, read the error number from the reply
// themselves and pass it to errorFixedWithErrorNO with an owner and a callback. The callback hears
// the replay's response, or a failure if there could be no replay.
class ErrorFixedTest : public CallFixture {
 protected:
  // The key is written into the address when this is called, so an address made before a renewal
  // keeps the old key and the recovery has to replace it.
  std::string listURL(const std::string& extra = "") const {
    return data().getBaseServerURL() +
           "client.do?method=getlist&sessionkey=" + data().login().resultServerSessionKey() +
           "&module=1&scope=2" + extra;
  }

  // A caller on the product's old names (as the request helper is): sent
  // without the recovery; a reply with an error number goes to
  // errorFixedWithErrorNO.
  std::string sendAndRecover(const HttpRequest& request, std::vector<Call>& out,
                             std::shared_ptr<void> owner = nullptr) {
    std::optional<HttpResponse> first;
    // With recover off the "005" comes back as it is, and the request is not held while another
    // recovery runs.
    calls().send(ServerRequest::fromHttp(request), [&](const ServerReply& r) { first = r.response; },
                 data().requestQueue().get(), /*recover=*/false);
    EXPECT_TRUE(nimbra::test::waitFor([&] { return first.has_value(); }));
    const Value reply = platform::parseJson(first ? first->text() : "");
    const std::string errorNo = platform::stringOf(reply, "errorno");
    if (!errorNo.empty()) {
      // Without an owner of its own the call belongs to `target`, which lives as long as the
      // fixture, so the callback is not dropped.
      if (!owner) owner = target;
      data().errorFixedWithErrorNO(errorNo, platform::stringOf(reply, "error"), request, owner,
                                   [&out](const HttpRequest& r, const HttpResponse& resp) {
                                     out.push_back({r, resp});
                                   });
    }
    // Returned once the recovery has been asked for, not when it is over: the caller waits for
    // `out` itself and must keep it alive until then. Empty means the reply had no error number
    // and no recovery was asked for.
    return errorNo;
  }

  // Stands for the screen. Its value is of no interest, only whether it is still alive.
  std::shared_ptr<int> target = std::make_shared<int>(0);
};

TEST_F(ErrorFixedTest, ExpiredSessionIsRenewedAndTheScreenCalledBackOnce) {
  server.demo().closeSession(oldKey);
  server.clearLog();
  std::vector<Call> out;
  // Passing the number on is the screen's part; the assertion makes sure that the first try really
  // met the expired session.
  ASSERT_EQ(sendAndRecover(data().requestWithURL(listURL()), out), "005");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));
  settle();

  EXPECT_EQ(relogins().size(), 1u);
  const std::string newKey = data().login().resultServerSessionKey();
  EXPECT_NE(newKey, oldKey);
  // One replay with the new key; the old key appears nowhere in it.
  auto lists = server.requestsTo("client.do", "getlist");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].paramOr("sessionkey"), newKey);
  EXPECT_EQ(lists[1].target.find(oldKey), std::string::npos);
  EXPECT_EQ(lists[1].paramOr("module"), "1");
  // The replay has to keep the language header of the first request along with its parameters.
  EXPECT_EQ(lists[1].header("Accept-Language").value_or(""), data().acceptLanguage());

  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].request.tag, Session::kReplayTag);
  EXPECT_EQ(out[0].request.userInfo["oldsession"], oldKey);
  EXPECT_EQ(out[0].request.userInfo["newsession"], newKey);
  EXPECT_EQ(out[0].request.userInfo["reconnectSuccess"], "YES");
  EXPECT_EQ(platform::parseJson(out[0].response.text())["key"], newKey);
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ErrorFixedTest, OnlyExpiredSessionsOnRecentServersStartARecovery) {
  struct Case {
    std::optional<std::string> version;
    std::string errorNo;
    bool recovers;
  };
  // 4.59 itself is recent enough. "4.5.9" is older, as 5 is less than 59, although both read 459
  // without their dots; "10.0" is newer, although as text it sorts before "4.59".
  const Case cases[] = {
      {"4.58", "005", false}, {std::nullopt, "005", false}, {"4.5.9", "005", false},
      {"4.60", "006", false}, {"4.60", "", false},          {"4.59", "005", true},
      {"10.0", "005", true},  // a newer major version is newer, not older
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or("(none)") + " / " + c.errorNo);
    if (c.version) {
      ASSERT_TRUE(defaults().setString(*c.version, Session::kDefaultsServerVersion));
    } else {
      ASSERT_TRUE(defaults().removeObjectForKey(Session::kDefaultsServerVersion));
    }
    // Closes the key now in force rather than `oldKey`, since a case that recovers leaves a new
    // one behind.
    server.demo().closeSession(data().login().resultServerSessionKey());
    server.clearLog();
    std::vector<Call> out;
    data().errorFixedWithErrorNO(c.errorNo, "", data().requestWithURL(listURL()), target,
                                 [&out](const HttpRequest& r, const HttpResponse& resp) {
                                   out.push_back({r, resp});
                                 });
    if (c.recovers) {
      // A case that does not recover has nothing to wait for. After settle() its callback must not
      // have been called at all, not even with a failure.
      ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));
    }
    settle();
    EXPECT_EQ(relogins().size(), c.recovers ? 1u : 0u);
    EXPECT_EQ(out.size(), c.recovers ? 1u : 0u);
    EXPECT_FALSE(data().isErrorLock());
  }
}

TEST_F(ErrorFixedTest, CallersMeetingExpiryDuringARecoveryAreReplayedWithTheNewKey) {
  server.demo().closeSession(oldKey);
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    // Keeps the first recovery running while the second caller sends its request and meets "005"
    // too.
    reply.delay = 0.3;
    return reply;
  });
  std::vector<Call> outA, outB;
  auto ownerA = std::make_shared<int>(1), ownerB = std::make_shared<int>(2);
  sendAndRecover(data().requestWithURL(listURL()), outA, ownerA);
  ASSERT_TRUE(data().isErrorLock());
  // This request goes out at once with the old key and is refused; its error number then joins the
  // recovery already running instead of starting another.
  sendAndRecover(data().requestWithURL(listURL("&pageindex=2")), outB, ownerB);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !outA.empty() && !outB.empty(); }));
  settle();

  EXPECT_EQ(relogins().size(), 1u);
  const std::string newKey = data().login().resultServerSessionKey();
  ASSERT_EQ(outA.size(), 1u);
  ASSERT_EQ(outB.size(), 1u);
  for (const auto* out : {&outA, &outB}) {
    EXPECT_EQ((*out)[0].request.userInfo["reconnectSuccess"], "YES");
    EXPECT_EQ(platform::parseJson((*out)[0].response.text())["key"], newKey);
  }
  EXPECT_NE(outB[0].request.url.find("pageindex=2"), std::string::npos);
  // Two refused first tries and two replays, 2 + 2 = 4, with a single re-login serving both
  // callers.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 4u);
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ErrorFixedTest, PostIsReplayedWithItsBodyAndTheNewKey) {
  server.onMethod("savedata", [this](const RecordedRequest& r) {
    if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
    return Reply::json(Value{{"result", "1"}});
  });
  server.demo().closeSession(oldKey);
  platform::FormBody form;
  // The key is in the form and in the address, and both have to be replaced. The content holds
  // "&", "=", a space and Chinese characters, so it comes through only if the replayed body is
  // encoded correctly.
  form.add("method", "savedata").add("sessionkey", oldKey).add("content", "a&b=c 中文");
  HttpRequest post = HttpRequest::postForm(
      data().getBaseServerURL() + "client.do?sessionkey=" + oldKey, form);
  data().applyRequestSettings(post);
  post.userInfo = Value{{"screen", "form"}};
  std::vector<Call> out;
  ASSERT_EQ(sendAndRecover(post, out), "005");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));

  const std::string newKey = data().login().resultServerSessionKey();
  auto saves = server.requestsTo("client.do", "savedata");
  ASSERT_EQ(saves.size(), 2u);
  const auto& replay = saves[1];
  EXPECT_EQ(replay.method, "POST");
  // The fields must come back in number and order as they were sent, with only the key's value
  // changed.
  ASSERT_EQ(replay.form.size(), 3u);
  EXPECT_EQ(replay.form[0], (std::pair<std::string, std::string>{"method", "savedata"}));
  EXPECT_EQ(replay.form[1], (std::pair<std::string, std::string>{"sessionkey", newKey}));
  EXPECT_EQ(replay.form[2], (std::pair<std::string, std::string>{"content", "a&b=c 中文"}));
  ASSERT_EQ(replay.query.size(), 1u);
  EXPECT_EQ(replay.query[0].second, newKey);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].request.userInfo["reconnectSuccess"], "YES");
  // The screen's own entry in userInfo survives next to the ones the recovery adds.
  EXPECT_EQ(out[0].request.userInfo["screen"], "form");
  EXPECT_EQ(platform::parseJson(out[0].response.text())["result"], "1");
}

TEST_F(ErrorFixedTest, ExpiryMetInsideTheCallbackIsNotRecoveredAgain) {
  server.onMethod("getlist", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
  int count = 0;
  // Declared before it is assigned because the handler passes itself on again; it captures this
  // variable by reference.
  std::function<void(const HttpRequest&, const HttpResponse&)> handler;
  handler = [&](const HttpRequest& r, const HttpResponse& response) {
    ++count;
    // A screen's reply handler passes the error on again.
    const Value reply = platform::parseJson(response.text());
    // `r` is the request handed to this callback, not the one first passed in. Were its "005"
    // recovered again, a server that refuses every key would keep the screen logging in without
    // end.
    data().errorFixedWithErrorNO(platform::stringOf(reply, "errorno"), "", r, target, handler);
  };
  data().errorFixedWithErrorNO("005", "", data().requestWithURL(listURL()), target, handler);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return count > 0; }));
  settle();
  // The first replay's answer is the last thing heard: the number passed on inside the callback
  // brings neither a second call nor a second re-login.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(relogins().size(), 1u);
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ErrorFixedTest, RequestWithoutSessionKeyEndsWithAFailureCall) {
  std::vector<Call> out;
  data().errorFixedWithErrorNO(
      "005", "", data().requestWithURL(data().getBaseServerURL() + "client.do?method=getlist"),
      target, [&](const HttpRequest& r, const HttpResponse& resp) { out.push_back({r, resp}); });
  EXPECT_TRUE(out.empty());  // never inside the caller's own call
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));
  settle();
  ASSERT_EQ(out.size(), 1u);
  // There is no key in the address to replace, so nothing is sent again (no list request reaches
  // the server), yet the screen still gets its one call and can stop waiting.
  EXPECT_EQ(out[0].request.userInfo["reconnectSuccess"], "NO");
  EXPECT_FALSE(out[0].response.completed());
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 0u);
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ErrorFixedTest, AccountSwitchRefreshesTheUserOnceAfterTheFirstReplay) {
  int refreshes = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, "refreshUserInfo", [&](const platform::Notification&) { ++refreshes; });
  // Marks an account switch as under way. The first round posts the refresh and clears the mark;
  // the second finds it cleared, so the count stays at 1.
  data().flow().setIsChangeAccount(true);
  for (int round = 0; round < 2; ++round) {
    // The first round renewed the key, so the second must close the new one; closing `oldKey`
    // again would expire nothing.
    server.demo().closeSession(data().login().resultServerSessionKey());
    std::vector<Call> out;
    sendAndRecover(data().requestWithURL(listURL()), out);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !out.empty(); }));
    EXPECT_EQ(refreshes, 1) << round;
    EXPECT_FALSE(data().flow().isChangeAccount());
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ErrorFixedTest, TargetThatHasGoneIsNotCalledAndTheLockIsFreed) {
  server.demo().closeSession(oldKey);
  auto owner = std::make_shared<int>(7);
  std::vector<Call> out;
  sendAndRecover(data().requestWithURL(listURL()), out, owner);
  // Drops the last owner held here. That the callback then stays silent shows that the recovery
  // does not keep the screen alive.
  owner.reset();  // the screen closed while the recovery ran
  // No callback will come, so the freed lock is the only sign that the recovery has ended.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !data().isErrorLock(); }));
  settle();
  EXPECT_TRUE(out.empty());
  // The replay is still sent after its screen has gone; only the call back to it is left out.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 2u);
}

}  // namespace
}  // namespace calltest
