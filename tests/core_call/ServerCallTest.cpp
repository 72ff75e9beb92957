// The server road against the demo server: every request ends exactly once,
// with the parsed reply or the reason it failed, and expired sessions are
// renewed once for any number of requests.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/FailureWords.h"
#include "core/ReplyLimits.h"
#include "platform/base/Files.h"
#include "tests/core_call/CallFixture.h"

namespace calltest {
namespace {

using platform::Error;

// Sends requests through ServerCall to a local test server whose handlers the tests swap, and
// checks how often and with what each request ends. A test usually installs a handler, sends with
// a callback that appends to a vector, waits for the first reply, then calls settle() before
// counting, so that an extra ending would show. The expiry tests close the session behind oldKey
// first, so that a try with that key is refused and a re-login starts; they then compare the
// replies, the new key and the server's log. The certificate test stands apart: it starts its own
// TLS servers and sends through a small screen class.
class ServerCallTest : public CallFixture {};

// One row of the tables of how a request ends: what the server answers,
// and the failure (with a part of its reason) or error number it must end
// with.
struct Case {
  // Goes into SCOPED_TRACE, so a failed expectation names its row.
  const char* name;
  // A function, not a ready reply: the handler builds a fresh one per request, and the bytes test
  // calls it once more to learn which body to expect.
  std::function<Reply()> reply;
  double timeout;  // of the request; 0 keeps the usual one
  // Empty means the request must succeed; reasonHas is then not looked at.
  std::optional<Error::Code> failure;
  std::string reasonHas;
  // Compared for successes and failures alike, so "" is itself an expectation: a time-out or an
  // HTTP 500 must end without an error number.
  std::string errorNo;
};

// All rows go through the same "getlist" method and the same checks; they differ in what the
// handler answers and, for one row, in the request's time-out.
TEST_F(ServerCallTest, EveryRequestEndsExactlyOnceWithItsReplyOrItsReason) {
  const Case cases[] = {
      {"success", [] { return Reply::json(Value{{"list", Value::array({1, 2})}}); }, 0,
       std::nullopt, "", ""},
      {"HTTP 500", [] { return Reply::text("<h1>oops</h1>", "text/html", 500); }, 0,
       Error::Code::ServerError, "500", ""},
      {"not JSON", [] { return Reply::text("<html>maintenance</html>", "text/html"); }, 0,
       Error::Code::BadReply, "not JSON", ""},
      {"empty body", [] { return Reply::text(""); }, 0, Error::Code::BadReply, "empty", ""},
      {"error envelope", [] { return Reply::error("没有权限", "201"); }, 0,
       Error::Code::ServerError, "没有权限", "201"},
      {"time-out",
       [] {
         // The reply itself would be a good one; it comes after 3.0 while the row allows the
         // request 0.5, so the delay alone makes it fail.
         Reply r = Reply::json(Value::object());
         r.delay = 3.0;
         return r;
       },
       0.5, Error::Code::TimedOut, "time-out", ""},
      {"reply cut short",
       [] {
         Reply r = Reply::json(Value::object());
         r.failure = Reply::Failure::CloseConnection;
         return r;
       },
       0, Error::Code::BadReply, "bad reply", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied so that the handler owns the function it calls and does not refer to the row.
    auto make = c.reply;
    server.onMethod("getlist", [make](const RecordedRequest&) { return make(); });
    ServerRequest request = listRequest();
    if (c.timeout > 0) request.http.timeout = c.timeout;
    // New for each row, so the count below covers this request alone.
    std::vector<ServerReply> replies;
    sendRecorded(std::move(request), replies);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
    // The wait above is over at the first reply. Counting straight away would pass even if a
    // second one were on its way.
    settle();
    ASSERT_EQ(replies.size(), 1u);
    const ServerReply& reply = replies[0];
    EXPECT_EQ(reply.errorNo, c.errorNo);
    EXPECT_FALSE(reply.replayed);
    // The only success row answers {"list":[1,2]}, and that body is written out here; another
    // success row with a different body would fail this comparison.
    if (!c.failure) {
      ASSERT_TRUE(reply.ok()) << reply.reason();
      EXPECT_EQ(reply.result.value(), (Value{{"list", Value::array({1, 2})}}));
      EXPECT_EQ(reply.reason(), "");
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.result.error().code(), *c.failure) << reply.reason();
      EXPECT_NE(reply.reason().find(c.reasonHas), std::string::npos) << reply.reason();
    }
    // A request that has called back must also have left the list of pending ones, or it would
    // count as unfinished for good.
    EXPECT_EQ(calls().pending(), 0u);
  }
  // No row may start a re-login, not even the error envelope: its number is 201, not the "005" of
  // an expired session.
  EXPECT_TRUE(relogins().empty());
}

// A JSON body of about `bytes` bytes: a list of long texts.
std::string bigListBody(size_t bytes) {
  // Starts with 9 bytes and grows by 1003 a turn: 1000 letters, two quotes and a comma. The result
  // lies between one byte under `bytes` and 1001 over it; a request for less than about a kilobyte
  // still gives one item, 1013 bytes.
  std::string body = R"({"list":[)";
  const std::string item = "\"" + std::string(1000, 'x') + "\"";
  while (body.size() + item.size() + 3 < bytes) body += item + ",";
  // The last item is added outside the loop because it takes no comma after it; the text stays
  // valid JSON, which the size test relies on when it parses it.
  body += item + "]}";
  return body;
}

// Each kind of reply has a bound that fits it: JSON and pages a few MB,
// refused while they arrive (with or without a length) and told in words;
// bytes keep their request's own limit. Large JSON within the bound
// arrives whole.
TEST_F(ServerCallTest, EachKindOfReplyHasASizeBoundThatFitsIt) {
  struct SizeCase {
    const char* name;
    size_t bytes;
    // Copied to the reply's own flag. When false, no length is announced, so the excess can be
    // noticed only while the body arrives.
    bool sized;
    nimbra::ServerReplyKind kind;
    bool refused;
  };
  using Kind = nimbra::ServerReplyKind;
  // One MiB above the bound, far more than the 1001 bytes by which bigListBody may miss its
  // target, so the rows marked as refused are clearly too large.
  const size_t over = nimbra::kMostJsonReplyBytes + (1u << 20);
  // The first four rows send the same oversized body; only the announced length and the expected
  // kind change, so a different ending comes from these. The last row needs the JSON bound to stay
  // above 3 MiB.
  const SizeCase cases[] = {
      {"JSON over the bound", over, true, Kind::Json, true},
      {"JSON over the bound, no length", over, false, Kind::Json, true},
      {"page over the bound", over, true, Kind::Page, true},
      {"bytes keep their own limit", over, true, Kind::Bytes, false},
      {"large JSON within the bound", 3u << 20, true, Kind::Json, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = bigListBody(c.bytes);
    // Body and row are captured by reference and live for one turn of the loop, so the request has
    // to be over before the turn ends.
    server.onMethod("getlist", [&body, &c](const RecordedRequest&) {
      Reply r = Reply::text(body, "application/json");
      r.sized = c.sized;
      return r;
    });
    std::vector<ServerReply> replies;
    ServerCall::Options options;
    // The expected kind picks the bound. The content type is application/json in each row, so it
    // cannot be what lets the bytes row through.
    options.expect = c.kind;
    sendRecorded(listRequest(), replies, options);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
    settle();
    ASSERT_EQ(replies.size(), 1u);
    const ServerReply& reply = replies[0];
    if (c.refused) {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.result.error().code(), Error::Code::BadReply) << reply.reason();
      EXPECT_NE(reply.reason().find("larger than"), std::string::npos) << reply.reason();
      EXPECT_FALSE(nimbra::failureWords(reply).empty());
      // Refusal happens during arrival, so what was kept of the body must not exceed the bound
      // either.
      EXPECT_LE(reply.response.body.size(), nimbra::kMostJsonReplyBytes);
    } else {
      ASSERT_TRUE(reply.ok()) << reply.reason();
      EXPECT_EQ(reply.bytes().size(), body.size());
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values on a mismatch, here
      // some 3 MB each. The other kinds are checked by size alone.
      if (c.kind == Kind::Json) { EXPECT_TRUE(reply.result.value() == platform::parseJson(body)); }
    }
    EXPECT_EQ(calls().pending(), 0u);
  }
}

// Covers two places a request can be in: on its way to the server, and parked behind a re-login.
TEST_F(ServerCallTest, CancelEndsTheRequestOnceWhereverItIs) {
  // Cancelled in flight.
  server.onMethod("getlist", [](const RecordedRequest&) {
    // The long delay keeps the request in flight while the test cancels it.
    Reply r = Reply::json(Value::object());
    r.delay = 2.0;
    return r;
  });
  std::vector<ServerReply> replies;
  // Taken before sending, so that the wait below can tell when this request has reached the
  // server. Cancelling earlier might catch it before it was sent, which is another case.
  const size_t before = server.requestCount();
  const uint64_t id = sendRecorded(listRequest(), replies);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return server.requestCount() > before; }));
  calls().cancel(id);
  calls().cancel(id);  // a second cancel finds nothing
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
  settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].result.error().is(Error::Code::Cancelled));
  // No session had expired, so there was no recovery whose outcome could be told; the parked
  // request below ends with Cancelled here instead.
  EXPECT_EQ(replies[0].recovery, nimbra::RecoveryOutcome::None);

  // Cancelled while it waits for the re-login: it ends at once, and the
  // re-login's end does not reach it again.
  server.onMethod("getlist", [this](const RecordedRequest& r) {
    // Replaces the slow handler of the first half: a request whose session is closed now gets the
    // expiry reply.
    if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
    return Reply::json(Value{{"key", r.paramOr("sessionkey")}});
  });
  // Fetched before the next call puts a wrapper in its place. The wrapper still performs the real
  // login and merely delays its answer, which leaves time to cancel during the re-login.
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    reply.delay = 0.5;
    return reply;
  });
  server.demo().closeSession(oldKey);
  std::vector<ServerReply> waiting;
  const uint64_t parked = sendRecorded(listRequest(), waiting);
  // From here on the first try has met the expiry and the request is parked; cancelling sooner
  // would repeat the first half.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return calls().recovering(); }));
  calls().cancel(parked);
  // Checked without a wait: for a parked request the callback has to run inside cancel() itself.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(waiting[0].result.error().is(Error::Code::Cancelled));
  EXPECT_EQ(waiting[0].recovery, nimbra::RecoveryOutcome::Cancelled);
  // The re-login goes on without the cancelled request. Its end is awaited because that is the
  // moment when a second callback or a replay could occur.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !calls().recovering(); }));
  settle();
  EXPECT_EQ(waiting.size(), 1u);
  // One request from each half of the test; a replay would make it three.
  EXPECT_EQ(server.requestsTo("client.do", "getlist").size(), 2u);  // never replayed
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ServerCallTest, ARecoveryThatCannotHelpEndsWithItsOutcome) {
  using Outcome = nimbra::RecoveryOutcome;
  // The replay goes out with the new key but its connection is cut.
  server.onMethod("getlist", [this](const RecordedRequest& r) {
    // The closed key is refused and the renewed one accepted, so the first try starts the re-login
    // and the cut connection hits the replay alone.
    if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
    Reply reply = Reply::json(Value::object());
    reply.failure = Reply::Failure::CloseConnection;
    return reply;
  });
  server.demo().closeSession(oldKey);
  std::vector<ServerReply> replies;
  sendRecorded(listRequest(), replies);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
  settle();
  ASSERT_EQ(replies.size(), 1u);
  // The re-login itself worked, as the changed key below shows; the outcome speaks of the request,
  // not of the session.
  EXPECT_EQ(replies[0].recovery, Outcome::ReplayFailed) << describe(replies[0].recovery);
  EXPECT_FALSE(replies[0].ok());
  const std::string newKey = data().login().resultServerSessionKey();
  EXPECT_NE(newKey, oldKey);
  EXPECT_EQ(replies[0].newKey, newKey);
  // The adapter reports "NO" for the failed replay yet still hands over the new key, so a reader
  // must not take a filled "newsession" as success.
  HttpRequest handed = Session::reconnectRequest(replies[0]);
  EXPECT_EQ(handed.userInfo["reconnectSuccess"], "NO");
  EXPECT_EQ(handed.userInfo["newsession"], newKey);

  // A request that names no session is not sent again: a new key cannot help.
  replies.clear();
  // The first half did cause a re-login; without clearing the log, the check that this half causes
  // none would fail.
  server.clearLog();
  // Hands the request straight to the recovery with the expiry number, as if a first try had just
  // been refused. The URL is built without addSessionKey(), which is the point of the case.
  ASSERT_TRUE(
      calls().recover(data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do").add("method", "getlist")),
                      "005", [&](const ServerReply& r) { replies.push_back(r); }));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
  settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].recovery, Outcome::NoKeyInRequest) << describe(replies[0].recovery);
  EXPECT_TRUE(replies[0].result.error().is(Error::Code::RefusedInput));
  // The missing key is noticed before any login is sent, so a hopeless request costs the server
  // nothing.
  EXPECT_TRUE(relogins().empty());
  handed = Session::reconnectRequest(replies[0]);
  EXPECT_EQ(handed.userInfo["reconnectSuccess"], "NO");
  // Empty, unlike in the first half: no new key was fetched for this request.
  EXPECT_EQ(handed.userInfo["newsession"], "");
}

// The requests leave one after another without waiting, so they expire together. One login must
// serve them all, while each still gets its own replay and its own reply.
TEST_F(ServerCallTest, ThreeParallelExpiriesShareOneReloginAndAreEachReplayedOnce) {
  // The re-login takes a moment, so all three meet "005" while it runs.
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    reply.delay = 0.3;
    return reply;
  });
  server.demo().closeSession(oldKey);
  server.clearLog();
  std::vector<ServerReply> replies;
  for (const char* page : {"1", "2", "3"}) sendRecorded(listRequest(page), replies);
  // At least three, not exactly three: a surplus reply then fails the exact count below instead of
  // letting the wait run out.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return replies.size() >= 3; }));
  settle();

  EXPECT_EQ(relogins().size(), 1u);
  const std::string newKey = data().login().resultServerSessionKey();
  ASSERT_NE(newKey, oldKey);
  ASSERT_EQ(replies.size(), 3u);
  // Replies may come in any order, so the pages are collected and sorted. Getting 1, 2 and 3 also
  // shows that no caller received another one's page.
  std::vector<std::string> pages;
  for (const ServerReply& reply : replies) {
    ASSERT_TRUE(reply.ok()) << reply.reason();
    EXPECT_TRUE(reply.replayed);
    EXPECT_EQ(reply.result.value()["key"], newKey);
    EXPECT_EQ(reply.request.tag, Session::kReplayTag);
    EXPECT_EQ(reply.recovery, nimbra::RecoveryOutcome::Renewed) << describe(reply.recovery);
    EXPECT_EQ(reply.oldKey, oldKey);
    EXPECT_EQ(reply.newKey, newKey);
    // The product's reply handlers read the same through the adapter.
    const HttpRequest handed = Session::reconnectRequest(reply);
    EXPECT_EQ(handed.userInfo["oldsession"], oldKey);
    EXPECT_EQ(handed.userInfo["newsession"], newKey);
    EXPECT_EQ(handed.userInfo["reconnectSuccess"], "YES");
    pages.push_back(reply.result.value()["page"]);
  }
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3"}));
  // Three first tries, three replays with the new key.
  const auto lists = server.requestsTo("client.do", "getlist");
  ASSERT_EQ(lists.size(), 6u);
  int withNewKey = 0;
  // The comparison binds tighter than +=, so each request adds 1 or 0.
  for (const auto& r : lists) withNewKey += r.paramOr("sessionkey") == newKey;
  EXPECT_EQ(withNewKey, 3);
  EXPECT_EQ(calls().pending(), 0u);
  EXPECT_FALSE(data().isErrorLock());
}

// The replay must differ from the first try in the session key and in nothing else: same fields,
// file bytes, file name, header and caller's info.
TEST_F(ServerCallTest, MultipartPostIsReplayedWhole) {
  server.demo().closeSession(oldKey);
  server.clearLog();
  // The length is given because the data holds a NUL as its seventh byte; built from the bare
  // literal, the string would stop after six.
  const std::string file("\x89PNG\r\n\0\1\2\xff", 10);
  ServerRequest upload =
      ServerRequest::postMultipart(data().getUploadServerURL().addSessionKey());
  // The key now stands in two places, the URL's query and a form field, and the replay has to
  // renew both.
  upload.field("method", "upload").sessionKeyField().field("uploadKey", "U1");
  // Ampersand, equals sign, Chinese letters and a space in the file name are there to catch any
  // re-encoding or splitting when the body is sent again.
  upload.field("note", "a&b=c 中文").file("uploadFile", file, "a b.png", "image/png");
  platform::setHeader(upload.http.headers, "X-Screen", "form");
  upload.http.userInfo = Value{{"screen", "form"}};
  std::vector<ServerReply> replies;
  sendRecorded(std::move(upload), replies);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
  settle();

  const std::string newKey = data().login().resultServerSessionKey();
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].ok()) << replies[0].reason();
  EXPECT_EQ(replies[0].result.value()["key"], newKey);
  EXPECT_EQ(replies[0].request.userInfo["screen"], "form");  // the caller's own info stays

  const auto uploads = server.requestsTo("client.do", "upload");
  ASSERT_EQ(uploads.size(), 2u);
  // Index 0 is the first try with the old key, index 1 the replay with the new one; the other
  // expectations are the same for both.
  for (size_t i = 0; i < 2; ++i) {
    const auto& sent = uploads[i];
    const std::string key = i == 0 ? oldKey : newKey;
    SCOPED_TRACE(i);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("X-Screen").value_or(""), "form");
    // Exactly one query parameter: the new key must take the old one's place, not be appended
    // beside it.
    ASSERT_EQ(sent.query.size(), 1u);
    EXPECT_EQ(sent.query[0].second, key);
    EXPECT_EQ(sent.paramOr("uploadKey"), "U1");
    EXPECT_EQ(sent.paramOr("note"), "a&b=c 中文");
    // Read as a form part, separately from the query checked above, since renewing one place and
    // forgetting the other would leave a request with two different keys.
    const auto* part = sent.part("sessionkey");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->data, key);
    const auto* sentFile = sent.part("uploadFile");
    ASSERT_TRUE(sentFile);
    EXPECT_EQ(sentFile->data, file);
    EXPECT_EQ(sentFile->fileName, "a b.png");
  }
}

TEST_F(ServerCallTest, BytesRepliesEndExactlyOnceWithTheBodyOrTheReason) {
  static const char kPicture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR{\xff}";
  // sizeof also counts the literal's closing NUL, hence the minus one.
  const std::string picture(kPicture, sizeof kPicture - 1);  // NUL bytes included
  const Case cases[] = {
      {"picture", [picture] { return Reply::bytes(picture, "image/png"); }, 0, std::nullopt, "", ""},
      // Whatever the bytes are: their reader judges them, not the road.
      {"page", [] { return Reply::text("<html>maintenance</html>", "text/html"); }, 0,
       std::nullopt, "", ""},
      {"HTTP 404", [] { return Reply::text("<h1>not here</h1>", "text/html", 404); }, 0,
       Error::Code::ServerError, "404", ""},
      {"empty body", [] { return Reply::bytes("", "image/png"); }, 0, Error::Code::BadReply,
       "empty", ""},
      {"error envelope", [] { return Reply::error("会话已过期", "005"); }, 0,
       Error::Code::ServerError, "会话已过期", "005"},
      // A large document (a whole directory, read row by row by its caller)
      // is no envelope, whatever it holds: it is not parsed on the way.
      {"large document",
       [] {
         // Carries an "errorno" at its top like an envelope, with 3000 rows behind it to make it
         // large. It must still come back as plain bytes with a null result.
         platform::Value rows = platform::Value::array();
         for (int i = 0; i < 3000; ++i) rows.push_back({{"ID", i}, {"Name", "Person " + std::to_string(i)}});
         return Reply::json(platform::Value{{"errorno", "0"}, {"data", rows}});
       },
       0, std::nullopt, "", ""},
      {"time-out",
       [picture] {
         Reply r = Reply::bytes(picture, "image/png");
         r.delay = 3.0;
         return r;
       },
       0.5, Error::Code::TimedOut, "time-out", ""},
      {"reply cut short",
       [picture] {
         Reply r = Reply::bytes(picture, "image/png");
         r.failure = Reply::Failure::CloseConnection;
         return r;
       },
       0, Error::Code::BadReply, "bad reply", ""},
  };
  // The checks after the loop read the whole log of this path, so it must hold these requests
  // alone.
  server.clearLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = c.reply;
    // Answers by path, not by method name, because this URL has no "method" parameter.
    server.on("downloadpic.do", [make](const RecordedRequest&) { return make(); });
    ServerRequest request = data().requestWith(
        ServerUrl(data().getBaseServerURL() + "downloadpic.do").add("fileid", "7").addSessionKey());
    if (c.timeout > 0) request.http.timeout = c.timeout;
    std::vector<ServerReply> replies;
    // Recovery is switched off, so the row with "005" ends with the server's error; with it on,
    // that number would set off a re-login.
    calls().fetchBytes(std::move(request), [&](const ServerReply& r) { replies.push_back(r); },
                       {data().requestQueue().get(), /*recover=*/false});
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
    settle();
    ASSERT_EQ(replies.size(), 1u);
    const ServerReply& reply = replies[0];
    EXPECT_EQ(reply.errorNo, c.errorNo);
    if (!c.failure) {
      ASSERT_TRUE(reply.ok()) << reply.reason();
      // The reply is built a second time for comparison, so a success row must give the same body
      // on each call.
      EXPECT_EQ(reply.bytes(), make().body);
      // A bytes request that succeeds leaves the parsed result null; callers have to read bytes().
      EXPECT_TRUE(reply.result.value().is_null());
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.result.error().code(), *c.failure) << reply.reason();
      EXPECT_NE(reply.reason().find(c.reasonHas), std::string::npos) << reply.reason();
    }
    EXPECT_EQ(calls().pending(), 0u);
  }
  // The key went along as a marked parameter; nothing started a re-login.
  for (const auto& r : server.requestsTo("downloadpic.do")) EXPECT_EQ(r.paramOr("sessionkey"), oldKey);
  // This includes the row whose envelope carries "005", the number that otherwise means an expired
  // session.
  EXPECT_TRUE(relogins().empty());
}

// A file downloaded to disk that turns out to be the server's error
// envelope is heard as the envelope, whatever type it was sent with, and
// leaves no file in its name; a small JSON document that is no envelope is
// the file it is.
TEST_F(ServerCallTest, ADownloadThatIsTheServersEnvelopeIsHeardAsSuchAndLeavesNoFile) {
  const struct {
    const char* name;
    Reply reply;
    const char* errorNo;  // "" : a file
  } cases[] = {
      {"an envelope sent as JSON", Reply::error("没有权限", "201"), "201"},
      {"an envelope sent as text", Reply::text(R"({"errorno": "201", "error": "没有权限"})"), "201"},
      {"a JSON document", Reply::json(Value{{"title", "minutes"}}), ""},
      {"a PDF", Reply::bytes("%PDF-1.4 minutes", "application/pdf"), ""},
  };
  // The rows share one path, so a file left behind by one would be found by the next; the success
  // branch therefore removes it.
  const std::string path = platform::fs::join(nimbra::test::sandboxRoot(), "minutes.bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures a copy of the row's reply, so the handler keeps nothing that belongs to the loop.
    server.on("file.do", [reply = c.reply](const RecordedRequest&) { return reply; });
    ServerRequest request =
        data().requestWith(ServerUrl(data().getBaseServerURL() + "file.do").add("fileid", "7").addSessionKey());
    // Sends the body to disk, so the envelope has to be recognised although the caller asked for a
    // file.
    request.http.saveBodyTo = path;
    std::vector<ServerReply> replies;
    calls().fetchBytes(std::move(request), [&](const ServerReply& r) { replies.push_back(r); },
                       {data().requestQueue().get(), /*recover=*/false});
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !replies.empty(); }));
    settle();
    ASSERT_EQ(replies.size(), 1u);
    const ServerReply& reply = replies[0];
    EXPECT_EQ(reply.errorNo, c.errorNo);
    // Tests the first character: "" begins with the closing NUL and means a file, while "201"
    // begins with '2' and means an envelope.
    if (*c.errorNo) {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.serverMessage, "没有权限");
      EXPECT_TRUE(reply.file().empty());
      EXPECT_FALSE(platform::fs::exists(path)) << "the server's words are no file";
    } else {
      ASSERT_TRUE(reply.ok()) << reply.reason();
      EXPECT_EQ(reply.file(), path);
      // Read back from disk and compared byte for byte, so looking for an envelope must not alter
      // or shorten an ordinary document.
      EXPECT_EQ(platform::fs::readFile(path).value_or(""), c.reply.body);
      (void)platform::fs::remove(path);
    }
  }
}

// Requests with a session key are held while the login runs and leave with the new key as ordinary
// first tries; one without a key passes straight through.
TEST_F(ServerCallTest, RequestsSentDuringAReloginWaitForTheNewKey) {
  // The re-login takes a moment; the first expiry starts it.
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    Reply reply = login(server.demo(), r);
    reply.delay = 0.5;
    return reply;
  });
  // Does not look at the session, so the request without a key can succeed while the old session
  // is closed and the new one is not there yet.
  server.onMethod("getconfig", [](const RecordedRequest& r) {
    return Reply::json(Value{{"config", Value::object()}, {"key", r.paramOr("sessionkey")}});
  });
  server.demo().closeSession(oldKey);
  server.clearLog();
  std::vector<ServerReply> first, later, keyless;
  sendRecorded(listRequest("1"), first);
  // Without this wait the later pages could leave with the old key and become further expiries,
  // not held requests.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return calls().recovering(); }));
  // Sent while the re-login runs: two list pages, and a request that names
  // no session, which has nothing to wait for.
  sendRecorded(listRequest("2"), later);
  sendRecorded(listRequest("3"), later);
  sendRecorded(data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do").add("method", "getconfig")),
               keyless);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !keyless.empty(); }));
  // Together with the next check this fixes the order: the request without a key has ended while
  // the login is still running and both pages are still held.
  EXPECT_TRUE(later.empty());
  EXPECT_TRUE(calls().recovering());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return first.size() + later.size() >= 3; }));
  settle();

  EXPECT_EQ(relogins().size(), 1u);
  const std::string newKey = data().login().resultServerSessionKey();
  ASSERT_NE(newKey, oldKey);
  ASSERT_EQ(first.size(), 1u);
  // Page 1 had already gone out with the old key, so unlike the held pages it comes back as a
  // replay.
  EXPECT_TRUE(first[0].replayed);
  ASSERT_EQ(later.size(), 2u);
  for (const ServerReply& reply : later) {
    ASSERT_TRUE(reply.ok()) << reply.reason();
    EXPECT_EQ(reply.result.value()["key"], newKey);
    // A first try, not a replay: the caller's own tag and no session texts.
    EXPECT_FALSE(reply.replayed);
    EXPECT_NE(reply.request.tag, Session::kReplayTag);
    EXPECT_FALSE(reply.request.userInfo.contains("reconnectSuccess"));
  }
  // The held pages went out once each, never with the dead key.
  int withOldKey = 0;
  std::map<std::string, int> sentPages;
  for (const auto& r : server.requestsTo("client.do", "getlist")) {
    ++sentPages[r.paramOr("pageindex")];
    // Page 1 is left out of the count because its first try rightly carried the old key.
    if (r.paramOr("pageindex") != "1") withOldKey += r.paramOr("sessionkey") == oldKey;
  }
  EXPECT_EQ(withOldKey, 0);
  // Page 1 was sent twice, first try and replay; pages 2 and 3 once each, since they were held
  // back until the key was known.
  EXPECT_EQ(sentPages, (std::map<std::string, int>{{"1", 2}, {"2", 1}, {"3", 1}}));
  ASSERT_EQ(keyless.size(), 1u);
  EXPECT_TRUE(keyless[0].ok()) << keyless[0].reason();
  EXPECT_EQ(calls().pending(), 0u);
  EXPECT_FALSE(data().isErrorLock());
}

TEST_F(ServerCallTest, HeldRequestsEndOnceWithTheReasonWhenTheReloginFails) {
  auto login = server.demo().methodHandler("login");
  server.onMethod("login", [this, login](const RecordedRequest& r) {
    // Refuses only logins marked as a re-login; any other login still goes to the real handler.
    // The delay applies to both and gives time to queue and cancel requests.
    Reply reply = r.paramOr("relogin") == "1" ? Reply::error("密码已修改", "131") : login(server.demo(), r);
    reply.delay = 0.5;
    return reply;
  });
  server.demo().closeSession(oldKey);
  server.clearLog();
  std::vector<ServerReply> first, held, cancelled;
  sendRecorded(listRequest("1"), first);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return calls().recovering(); }));
  sendRecorded(listRequest("2"), held);
  const uint64_t dropped = sendRecorded(listRequest("3"), cancelled);
  calls().cancel(dropped);  // ends at once, never sent
  // No wait here either: a held request must call back before cancel() returns.
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_TRUE(cancelled[0].result.error().is(Error::Code::Cancelled));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !first.empty() && !held.empty(); }));
  settle();

  ASSERT_EQ(held.size(), 1u);
  // Still one: the failed re-login ends the requests it was holding, and the cancelled one must no
  // longer be among them.
  EXPECT_EQ(cancelled.size(), 1u);
  ASSERT_FALSE(held[0].ok());
  EXPECT_EQ(held[0].result.error().code(), Error::Code::ServerError);
  // The held request was never sent, so it has no answer of its own; it ends with the login's
  // reason, recognised by its number 131.
  EXPECT_NE(held[0].reason().find("131"), std::string::npos) << held[0].reason();
  EXPECT_FALSE(held[0].replayed);
  // The reply carries the caller's own request, page 2, not the login that failed.
  EXPECT_NE(held[0].request.url.find("pageindex=2"), std::string::npos);
  // Only the first page ever reached the list server.
  const auto lists = server.requestsTo("client.do", "getlist");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].paramOr("pageindex"), "1");
  EXPECT_EQ(calls().pending(), 0u);
  EXPECT_FALSE(data().isErrorLock());
}

// A screen built only on the server road: it shows the reason of a failure.
class ListScreen {
 public:
  void load(ServerRequest request) {
    // The callback holds a weak pointer because the request can outlive the screen; a reply that
    // comes after the screen is gone is dropped.
    ServerCall::shared().send(std::move(request), [self = weak_.weak()](const ServerReply& reply) {
      if (!self) return;
      ++self->ends;
      self->message = reply.ok() ? "" : reply.reason();
    });
  }
  // Counts replies, so a test can tell a success with an empty message from no reply at all.
  int ends = 0;
  std::string message;

 private:
  // Declared last and so destroyed first: the weak pointers lose their target before the other
  // members go.
  platform::WeakPtrFactory<ListScreen> weak_{this};
};

TEST(ServerCallTlsTest, AScreenShowsTheReasonOfAChangedCertificate) {
  nimbra::test::TestServerOptions options;
  options.tls = true;
  // Points the current session at a server by filling in its settings directly. The key is simply
  // set, with no login, which is enough to build a request with a key.
  auto point = [](const TestServer& s) {
    Session::current().settings().setServerProtocol("https");
    Session::current().settings().setServerIP("127.0.0.1");
    Session::current().settings().setServerPort(std::to_string(s.port()));
    Session::current().settings().setServerContext("");
    Session::current().login().setResultServerSessionKey("K1");
  };
  // Reads the base URL when called, so point() has to run first.
  auto listOf = [] {
    return Session::current().requestWith(
        ServerUrl(Session::current().getBaseServerURL() + "client.do").add("method", "getconfig").addSessionKey());
  };
  {
    // Lives in an inner block so that it is gone, and its port free, before the second server
    // starts.
    TestServer first(options);
    point(first);
    ListScreen screen;
    screen.load(listOf());
    ASSERT_TRUE(nimbra::test::waitFor([&] { return screen.ends > 0; }));
    EXPECT_EQ(screen.message, "");  // the first contact pins the certificate
    // Read while the first server still exists. Using the same port makes the second server appear
    // as the same host with a different certificate, not as a new contact.
    options.port = first.port();
  }
  TestServer second(options);  // the same host and port, another certificate
  point(second);
  ListScreen screen;
  screen.load(listOf());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return screen.ends > 0; }));
  // One reply has already come; waiting for quiet lets a retry or second ending show up before the
  // exact count.
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_EQ(screen.ends, 1);
  EXPECT_NE(screen.message.find("certificate changed"), std::string::npos) << screen.message;
  EXPECT_NE(screen.message.find("127.0.0.1"), std::string::npos) << screen.message;
  // The connection is given up before any request is sent, so neither the URL nor the session key
  // reaches the server with the changed certificate.
  EXPECT_EQ(second.requestCount(), 0u);
}

}  // namespace
}  // namespace calltest
