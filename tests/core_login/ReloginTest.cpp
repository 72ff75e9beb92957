// Silent re-login and replay against the demo server: an expired session is
// renewed once, the failed request goes out again whole with the new key,
// and every caller hears exactly once.
#include <memory>
#include <vector>

#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "tests/core_login/LoginFixture.h"

namespace logintest {
namespace {

using nimbra::server::DemoServer;
using nimbra::test::RecordedRequest;

// Copies of what one callback received, so that a test can look at them after the callback has
// returned.
struct Call {
  HttpRequest request;
  HttpResponse response;
};

// Drives a recovery from end to end: a request meets "005", errorFixedWithErrorNO sends a login
// with relogin=1, takes over the new key, sends the request again and calls the handler.
// isErrorLock is set while this runs and must be free afterwards. The server's log shows what was
// sent, the collected calls what the caller heard.
class ReloginTest : public LoginFixture {
 protected:
  void SetUp() override {
    // Has to come first: the login below depends on the settings and the wired services that the
    // base prepares.
    LoginFixture::SetUp();
    // A list method that needs a live session, like the server's own.
    server.onMethod("getlist", [this](const RecordedRequest& r) {
      // The session is looked up by the key in the request, so closing it on the server is enough
      // to make the next call fail with "005".
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      // The key is echoed so that a test can tell from the reply which key the server accepted.
      return Reply::json(Value{{"list", Value::array()}, {"key", r.paramOr("sessionkey")}});
    });
    server.onMethod("savedata", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"result", "1"}});
    });
    loginToDemo();
    // Tests close this session on the server alone; the client goes on using the key and finds out
    // from the reply.
    oldKey = data().resultServerSessionKey;
  }

  // Reads the key in force at the moment of the call, so a request built before a re-login still
  // carries the old one.
  std::string listURL() const {
    return data().getBaseServerURL() + "client.do?method=getlist&sessionkey=" +
           data().resultServerSessionKey + "&module=1&scope=2";
  }

  // Sends `request`; when the reply carries an error number, hands it to the
  // recovery the way a screen's reply handler does. Returns the error number.
  std::string sendAndRecover(const HttpRequest& request, std::vector<Call>& calls,
                             std::shared_ptr<void> owner = nullptr) {
    // The request really goes out first, so the server's log holds the failed attempt as well as
    // any replay.
    const HttpResponse first = send(request);
    const Value reply = platform::parseJson(first.text());
    const std::string errorNo = platform::stringOf(reply, "errorno");
    // A reply without an error number starts nothing and leaves `calls` empty.
    if (!errorNo.empty()) {
      // Without an owner of its own a test uses the fixture's, which lives as long as the test
      // does.
      if (!owner) owner = target;
      // The callback writes to `calls` by reference after this method has returned, so the
      // caller's vector must live until the recovery has ended.
      data().errorFixedWithErrorNO(errorNo, platform::stringOf(reply, "error"), request, owner,
                                   [&calls](const HttpRequest& r, const HttpResponse& resp) {
                                     calls.push_back({r, resp});
                                   });
    }
    return errorNo;
  }

  // Pumps the loop a little longer so that a stray second call would show.
  static void settle() { nimbra::test::waitFor([] { return false; }, 0.3); }

  // Filters by the relogin parameter, so the ordinary login made in SetUp is not counted even when
  // the log was not cleared.
  std::vector<RecordedRequest> relogins() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "login"))
      if (r.paramOr("relogin") == "1") out.push_back(r);
    return out;
  }

  // Its lifetime is what counts, since a recovery calls back only while the owner exists; the
  // number in it is not read.
  std::shared_ptr<int> target = std::make_shared<int>(0);
  std::string oldKey;
};

TEST_F(ReloginTest, ExpiredSessionIsRenewedOnceReplayedOnceAndCalledBackOnce) {
  server.demo().closeSession(oldKey);
  // Cleared after the login of SetUp, so the counts below cover just the failed request and its
  // recovery.
  server.clearLog();
  std::vector<Call> calls;
  ASSERT_EQ(sendAndRecover(data().requestWithURL(listURL()), calls), "005");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
  settle();

  // One re-login: the login request of the current settings plus "&relogin=1".
  auto logins = relogins();
  ASSERT_EQ(logins.size(), 1u);
  // Together with the filtered count this shows that no plain login was sent beside the re-login.
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  const std::string target = logins[0].target;
  // "&relogin=1" is ten characters long, so the comparison also proves that it comes last, behind
  // the unchanged login parameters.
  EXPECT_EQ(target.substr(target.size() - 10), "&relogin=1");
  EXPECT_EQ(logins[0].paramOr("loginid"), "demo");
  EXPECT_EQ(logins[0].paramOr("password"), "demo");

  // The new key is in force and stored with the reply.
  const std::string newKey = data().resultServerSessionKey;
  EXPECT_NE(newKey, oldKey);
  // A different key is not enough: the server has to know it as an open session.
  EXPECT_TRUE(server.demo().session(newKey));
  auto json = defaults().stringForKey(MobileData::kDefaultsJsonString);
  ASSERT_TRUE(json);
  // The stored reply is replaced along with the key in memory, so the two do not disagree.
  EXPECT_EQ(platform::parseJson(*json)["sessionkey"], newKey);

  // One replay with the new key; the old key appears nowhere in it.
  auto lists = server.requestsTo("client.do", "getlist");
  // The first entry is the request that failed, the second its replay.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1].paramOr("sessionkey"), newKey);
  EXPECT_EQ(lists[1].target.find(oldKey), std::string::npos);
  EXPECT_EQ(lists[1].paramOr("module"), "1");

  // One call with the replayed request and its reply.
  ASSERT_EQ(calls.size(), 1u);
  // The request handed back is the replayed one, marked by its tag and carrying both keys, so a
  // handler can tell it from a first attempt.
  EXPECT_EQ(calls[0].request.tag, MobileData::kReplayTag);
  EXPECT_EQ(calls[0].request.userInfo["oldsession"], oldKey);
  EXPECT_EQ(calls[0].request.userInfo["newsession"], newKey);
  EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "YES");
  // The list handler echoes the key it accepted, so this is the reply to the replay and not the
  // earlier error.
  EXPECT_EQ(platform::parseJson(calls[0].response.text())["key"], newKey);
  EXPECT_FALSE(data().isErrorLock);
}

// Two conditions must both hold: the number is "005" and the stored version is at least 4.59. In
// the other cases the handler is not called at all, not even with a failure.
TEST_F(ReloginTest, OnlyExpiredSessionsOnRecentServersStartARecovery) {
  struct Case {
    std::optional<std::string> version;
    std::string errorNo;
    bool recovers;
  };
  // "4.5.9" reads as 4.5 and is too old, a missing version counts as old too, and a recent version
  // does not help an error other than "005".
  const Case cases[] = {
      {"4.58", "005", false}, {std::nullopt, "005", false}, {"4.5.9", "005", false},
      {"4.60", "006", false}, {"4.60", "", false},          {"4.59", "005", true},
      {"10.0", "005", true},  // a newer major version is newer, not older
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or("(none)") + " / " + c.errorNo);
    if (c.version) {
      ASSERT_TRUE(defaults().setString(*c.version, MobileData::kDefaultsServerVersion));
    } else {
      // Removes the key instead of storing an empty text, so the row really tests a version that
      // was never saved.
      ASSERT_TRUE(defaults().removeObjectForKey(MobileData::kDefaultsServerVersion));
    }
    // Uses the current key, not oldKey: the "4.59" row renews the session, and the "10.0" row has
    // to close the renewed one.
    server.demo().closeSession(data().resultServerSessionKey);
    server.clearLog();
    std::vector<Call> calls;
    // Called directly with the row's number, without sending the request first, so the server's
    // answer plays no part in the decision.
    data().errorFixedWithErrorNO(c.errorNo, "", data().requestWithURL(listURL()), target,
                                 [&calls](const HttpRequest& r, const HttpResponse& resp) {
                                   calls.push_back({r, resp});
                                 });
    if (c.recovers) {
      ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
    }
    // For the rows without a recovery this pause is the whole observation time: a login or call
    // started by mistake would show up in it.
    settle();
    EXPECT_EQ(relogins().size(), c.recovers ? 1u : 0u);
    EXPECT_EQ(calls.size(), c.recovers ? 1u : 0u);
    EXPECT_FALSE(data().isErrorLock);
  }
}

// The server refuses the re-login because the password no longer fits. That ends the session for
// the user, ends the recovery for the caller, and must not block later recoveries.
TEST_F(ReloginTest, RefusedReloginPostsLogoutOnceAndEndsTheRecovery) {
  int logouts = 0;
  const void* sender = nullptr;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observer refers to local variables, so it has to be removed before the test returns.
  center.addObserver(this, nimbra::services::notification::kLogout,
                     [&](const platform::Notification& n) {
                       ++logouts;
                       sender = n.sender;
                     });
  // The password was changed since the session began.
  data().loginPassword = "changed";
  server.demo().closeSession(oldKey);
  std::vector<Call> calls;
  sendAndRecover(data().requestWithURL(listURL()), calls);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
  settle();

  EXPECT_EQ(logouts, 1);
  // The notification names the session object itself as its sender.
  EXPECT_EQ(sender, &data());
  EXPECT_EQ(data().resultServerMessage, "密码已修改,请重新登录");
  // A refused re-login does not erase the key, although the server no longer accepts it.
  EXPECT_EQ(data().resultServerSessionKey, oldKey);
  // Mended: the waiting caller hears that nothing was replayed.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "NO");
  // Just the original request: without a new key there is nothing to send again.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 1u);
  // The lock is free: a later expiry starts a new recovery.
  EXPECT_FALSE(data().isErrorLock);
  // With the right password back, the same closed session can be renewed, which shows that the
  // first failure left nothing behind.
  data().loginPassword = "demo";
  std::vector<Call> later;
  sendAndRecover(data().requestWithURL(listURL()), later);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !later.empty(); }));
  EXPECT_EQ(later[0].request.userInfo["reconnectSuccess"], "YES");
  // Still one: the successful recovery did not post another logout.
  EXPECT_EQ(logouts, 1);
  center.removeObserver(this);
}

// Mended: every end of a failed re-login frees the lock and calls the caller.
TEST_F(ReloginTest, EveryFailedReloginEndsWithOneFailureCall) {
  // One way for the re-login to fail: `loginReply` makes the server's answer, and `logout` tells
  // whether the user is logged out over it.
  struct Case {
    const char* name;
    std::function<Reply()> loginReply;
    bool logout;
  };
  const std::string previousJson = *defaults().stringForKey(MobileData::kDefaultsJsonString);
  // Only the disabled account logs the user out. A challenge, a maintenance page with status 502
  // and a dropped connection end the recovery but keep the user in the app.
  const Case cases[] = {
      {"disabled account", [] { return Reply::error("该账号已停用", "132"); }, true},
      {"challenge instead of a key", [] { return Reply::error("请输入验证码", "112"); }, false},
      {"not JSON", [] { return Reply::text("<html>maintenance</html>", "text/html", 502); }, false},
      {"network failure",
       [] {
         // The body is never used, since the connection closes before a reply arrives.
         Reply r = Reply::json(Value::object());
         r.failure = Reply::Failure::CloseConnection;
         return r;
       },
       false},
  };
  int logouts = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, "logout", [&](const platform::Notification&) { ++logouts; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied so that the handler installed on the server holds its own function and not a
    // reference to the row.
    auto make = c.loginReply;
    server.onMethod("login", [make](const RecordedRequest&) { return make(); });
    server.demo().closeSession(data().resultServerSessionKey);
    // One observer counts across all rows, so each row is judged by the difference.
    const int logoutsBefore = logouts;
    std::vector<Call> calls;
    ASSERT_EQ(sendAndRecover(data().requestWithURL(listURL()), calls), "005");
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "NO");
    // The failure call brings a response that was never completed; a handler has to look at
    // "reconnectSuccess" before it reads the text.
    EXPECT_FALSE(calls[0].response.completed());
    EXPECT_FALSE(data().isErrorLock);
    EXPECT_EQ(logouts - logoutsBefore, c.logout ? 1 : 0);
    // Nothing of the failed re-login was kept.
    EXPECT_EQ(data().resultServerSessionKey, oldKey);
    // The login reply is stored on success alone, so the text saved by the login in SetUp is still
    // there.
    EXPECT_EQ(defaults().stringForKey(MobileData::kDefaultsJsonString), previousJson);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Mended: a second "005" during the recovery waits and is replayed too.
TEST_F(ReloginTest, CallersMeetingExpiryDuringARecoveryAreReplayedWithTheNewKey) {
  server.demo().closeSession(oldKey);
  // The re-login takes a moment, so the second caller arrives while it runs.
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    // Has to outlast the second caller's own request; a shorter delay could let the recovery
    // finish before that caller reports its "005".
    reply.delay = 0.3;
    return reply;
  });
  const std::string first = listURL();
  const std::string second = listURL() + "&pageindex=2";
  std::vector<Call> callsA, callsB;
  auto ownerA = std::make_shared<int>(1), ownerB = std::make_shared<int>(2);
  sendAndRecover(data().requestWithURL(first), callsA, ownerA);
  // Makes sure the first recovery is still running; otherwise the second caller would start one of
  // its own and the waiting would go untested.
  ASSERT_TRUE(data().isErrorLock);
  sendAndRecover(data().requestWithURL(second), callsB, ownerB);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !callsA.empty() && !callsB.empty(); }));
  settle();

  // Two callers, one re-login: the second one joined the recovery in progress.
  EXPECT_EQ(relogins().size(), 1u);
  const std::string newKey = data().resultServerSessionKey;
  ASSERT_EQ(callsA.size(), 1u);
  ASSERT_EQ(callsB.size(), 1u);
  for (const auto* calls : {&callsA, &callsB}) {
    EXPECT_EQ((*calls)[0].request.userInfo["reconnectSuccess"], "YES");
    EXPECT_EQ(platform::parseJson((*calls)[0].response.text())["key"], newKey);
  }
  // Each waiting caller gets its own request back, told apart here by the page number.
  EXPECT_NE(callsB[0].request.url.find("pageindex=2"), std::string::npos);
  // Two failed requests and two replays.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 4u);
  EXPECT_FALSE(data().isErrorLock);
}

// Mended: the replay repeats the whole request, not a body-less GET.
TEST_F(ReloginTest, PostIsReplayedWithItsBodyAndTheNewKey) {
  // The key travels twice in this request, in the address and in the form body, and both places
  // must be renewed, or the server could still read the old one.
  server.demo().closeSession(oldKey);
  platform::FormBody form;
  // The content holds "&", "=", a space and Chinese text, which would come apart if the body were
  // decoded or escaped once too often on its way into the replay.
  form.add("method", "savedata").add("sessionkey", oldKey).add("content", "a&b=c 中文");
  HttpRequest post = HttpRequest::postForm(
      data().getBaseServerURL() + "client.do?sessionkey=" + oldKey, form);
  data().applyRequestSettings(post);
  post.userInfo = Value{{"screen", "form"}};
  std::vector<Call> calls;
  ASSERT_EQ(sendAndRecover(post, calls), "005");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));

  const std::string newKey = data().resultServerSessionKey;
  auto saves = server.requestsTo("client.do", "savedata");
  ASSERT_EQ(saves.size(), 2u);
  const auto& replay = saves[1];
  EXPECT_EQ(replay.method, "POST");
  // The form is compared field by field, in order: only the key's value may differ from the first
  // attempt.
  ASSERT_EQ(replay.form.size(), 3u);
  EXPECT_EQ(replay.form[0], (std::pair<std::string, std::string>{"method", "savedata"}));
  EXPECT_EQ(replay.form[1], (std::pair<std::string, std::string>{"sessionkey", newKey}));
  EXPECT_EQ(replay.form[2], (std::pair<std::string, std::string>{"content", "a&b=c 中文"}));
  // The address keeps its single parameter, with the new key in it; the form fields have not moved
  // into the query.
  ASSERT_EQ(replay.query.size(), 1u);
  EXPECT_EQ(replay.query[0].second, newKey);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "YES");
  EXPECT_EQ(calls[0].request.userInfo["screen"], "form");  // the caller's own info stays
  EXPECT_EQ(platform::parseJson(calls[0].response.text())["result"], "1");
}

// The key is a field inside a multipart body here, so it has to be replaced there while the file's
// bytes stay untouched.
TEST_F(ReloginTest, MultipartUploadIsReplayedWithItsFile) {
  server.onMethod("upload", [this](const RecordedRequest& r) {
    if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
    return Reply::json(Value{{"result", "1"}});
  });
  server.demo().closeSession(oldKey);
  platform::MultipartBody body;
  body.addField("method", "upload").addField("sessionkey", oldKey).addField("uploadKey", "U1");
  // The length 7 is given because the data contains a zero byte; without it the string would end
  // after "PNG".
  body.addFile("uploadFile", std::string("\x89PNG\0\1\2", 7), "a.png", "image/png");
  HttpRequest upload = HttpRequest::postMultipart(data().getUploadServerURL(), body);
  std::vector<Call> calls;
  ASSERT_EQ(sendAndRecover(upload, calls), "005");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));

  auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 2u);
  const auto& replay = uploads[1];
  EXPECT_EQ(replay.paramOr("sessionkey"), data().resultServerSessionKey);
  EXPECT_EQ(replay.paramOr("uploadKey"), "U1");
  const auto* file = replay.part("uploadFile");
  ASSERT_TRUE(file);
  // Equal to the last byte, so the zero byte did not cut the file short in the replay.
  EXPECT_EQ(file->data, std::string("\x89PNG\0\1\2", 7));
  EXPECT_EQ(file->fileName, "a.png");
  EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "YES");
}

// Guards against an endless round of login, replay and "005" when the server rejects the new key
// as well.
TEST_F(ReloginTest, ExpiryMetInsideTheCallbackIsNotRecoveredAgain) {
  // This server has lost every session for good: the replay fails too.
  server.onMethod("getlist", [](const RecordedRequest&) { return DemoServer::sessionExpired(); });
  int calls = 0;
  // Declared before it is assigned, so that the function can capture itself by reference and pass
  // itself on again.
  std::function<void(const HttpRequest&, const HttpResponse&)> handler;
  handler = [&](const HttpRequest& r, const HttpResponse& response) {
    ++calls;
    // A screen's reply handler passes the error on again.
    const Value reply = platform::parseJson(response.text());
    // Hands on the replayed request, not the original, as a handler that treats all replies alike
    // would do.
    data().errorFixedWithErrorNO(platform::stringOf(reply, "errorno"), "", r, target, handler);
  };
  data().errorFixedWithErrorNO("005", "", data().requestWithURL(listURL()), target, handler);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return calls > 0; }));
  settle();
  // The second report is dropped without another call; a recovery or a failure call here would
  // enter the handler again and raise the count.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(relogins().size(), 1u);
  EXPECT_FALSE(data().isErrorLock);
}

// With no key in the request there is nothing to replace, so it cannot be sent again. The caller
// still has to hear of it, and the lock has to be freed.
TEST_F(ReloginTest, RequestWithoutSessionKeyEndsWithAFailureCall) {
  std::vector<Call> calls;
  data().errorFixedWithErrorNO(
      "005", "", data().requestWithURL(data().getBaseServerURL() + "client.do?method=getlist"),
      target, [&](const HttpRequest& r, const HttpResponse& resp) { calls.push_back({r, resp}); });
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
  settle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request.userInfo["reconnectSuccess"], "NO");
  // The request was given to the recovery without being sent first, so zero means that it was not
  // sent without a key either.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 0u);
  EXPECT_FALSE(data().isErrorLock);
}

// The switch flag is used up by the first successful recovery, which posts "refreshUserInfo" and
// clears it; the second round finds it cleared and posts nothing.
TEST_F(ReloginTest, AccountSwitchRefreshesTheUserOnceAfterTheFirstReplay) {
  int refreshes = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, "refreshUserInfo", [&](const platform::Notification&) { ++refreshes; });
  data().isChangeAccount = true;
  for (int round = 0; round < 2; ++round) {
    // Closes the session now in force, as the first round has already replaced oldKey.
    server.demo().closeSession(data().resultServerSessionKey);
    std::vector<Call> calls;
    sendAndRecover(data().requestWithURL(listURL()), calls);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls.empty(); }));
    // The total over both rounds: 1 after the first, and still 1 after the second.
    EXPECT_EQ(refreshes, 1) << round;
    EXPECT_FALSE(data().isChangeAccount);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The recovery does not keep the owner alive, so a closed screen is neither held in memory nor
// called. The recovery itself runs to its end.
TEST_F(ReloginTest, TargetThatHasGoneIsNotCalledAndTheLockIsFreed) {
  server.demo().closeSession(oldKey);
  auto owner = std::make_shared<int>(7);
  std::vector<Call> calls;
  sendAndRecover(data().requestWithURL(listURL()), calls, owner);
  owner.reset();  // the screen closed while the recovery ran
  // No callback will come, so the freed lock is the sign that the recovery is over.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !data().isErrorLock; }));
  settle();
  EXPECT_TRUE(calls.empty());
  // The replay was sent all the same; just its reply has nobody to go to.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 2u);
}

// Here the owner is the receiver: without a callback argument the replay goes to its handleReply,
// with the same request and response that a callback would get.
TEST_F(ReloginTest, ReplyHandlerInterfaceReceivesTheReplay) {
  struct Screen : nimbra::services::ReplyHandler {
    std::vector<Call> calls;
    void handleReply(const HttpRequest& r, const HttpResponse& resp) override {
      calls.push_back({r, resp});
    }
  };
  auto screen = std::make_shared<Screen>();
  server.demo().closeSession(oldKey);
  const HttpRequest request = data().requestWithURL(listURL());
  const Value reply = platform::parseJson(send(request).text());
  data().errorFixedWithErrorNO(platform::stringOf(reply, "errorno"), "", request, screen);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !screen->calls.empty(); }));
  EXPECT_EQ(screen->calls[0].request.userInfo["reconnectSuccess"], "YES");
}

// Needs neither server nor login, since replayRequest just builds a request from the one given and
// the two keys. It returns nothing when the old key is not found, which the recovery reports as a
// failure.
TEST(ReplayRequest, ReplacesOnlyTheOldKeyWhereverTheRequestCarriesIt) {
  MobileData& data = MobileData::sharedInstance();
  struct Case {
    std::string url;
    std::string expected;  // "" = not replayable
  };
  // The first row has the key twice and both are replaced. The "#top" in the second row stays
  // behind the new key and is not taken as part of the old one.
  const Case cases[] = {
      {"http://h/client.do?method=a&sessionkey=OLD&x=1&sessionkey=OLD",
       "http://h/client.do?method=a&sessionkey=NEW&x=1&sessionkey=NEW"},
      // Another key, a longer key and a parameter that merely ends in the
      // name are left alone.
      {"http://h/c.do?sessionkey=OTHER&sessionkey=OLDX&xsessionkey=OLD&sessionkey=OLD#top",
       "http://h/c.do?sessionkey=OTHER&sessionkey=OLDX&xsessionkey=OLD&sessionkey=NEW#top"},
      {"http://h/c.do?method=a", ""},
      {"http://h/c.do", ""},
  };
  for (const Case& c : cases) {
    auto replay = data.replayRequest(HttpRequest::get(c.url), "OLD", "NEW");
    if (c.expected.empty()) {
      EXPECT_FALSE(replay) << c.url;
      continue;
    }
    ASSERT_TRUE(replay) << c.url;
    EXPECT_EQ(replay->url, c.expected);
    EXPECT_EQ(replay->method, "GET");
    EXPECT_EQ(replay->tag, MobileData::kReplayTag);
    // Just the two keys at this stage; "reconnectSuccess" is not part of the request until the
    // recovery knows how it ended.
    EXPECT_EQ(replay->userInfo, (Value{{"oldsession", "OLD"}, {"newsession", "NEW"}}));
  }

  // A key that needs escaping is found in its escaped form.
  auto escaped = data.replayRequest(HttpRequest::get("http://h/c.do?sessionkey=a%2Bb%3D"), "a+b=",
                                    "c&d");
  ASSERT_TRUE(escaped);
  // The old key "a+b=" is matched as "a%2Bb%3D", and the new one is escaped on the way in: a bare
  // "c&d" would end the key after "c".
  EXPECT_EQ(escaped->url, "http://h/c.do?sessionkey=c%26d");

  // A hand-made urlencoded body counts too.
  HttpRequest raw = HttpRequest::get("http://h/client.do");
  raw.method = "POST";
  raw.body = "method=save&sessionkey=OLD&text=x";
  // Names the body as form data, which lets the key inside it be found although the address has
  // none.
  platform::setHeader(raw.headers, "Content-Type", "application/x-www-form-urlencoded");
  auto rawReplay = data.replayRequest(raw, "OLD", "NEW");
  ASSERT_TRUE(rawReplay);
  // The fields around the key keep their text and their order.
  EXPECT_EQ(rawReplay->body, "method=save&sessionkey=NEW&text=x");
  EXPECT_EQ(rawReplay->method, "POST");
}

}  // namespace
}  // namespace logintest
