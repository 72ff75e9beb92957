/*
 * Drives the shared HttpClient through real sockets on the loopback address and checks both what
 * the server saw and what the caller was handed. Most tests script a route on a TestServer, send a
 * request and compare the HttpResponse with the request the server logged; RawServer instead plays
 * raw bytes, for replies that are cut short or drip in slowly. Completions and progress reports
 * arrive on the main thread, so a test that calls start directly must wait with waitFor before it
 * reads what its callback stored. Client, cookie jar, download cache and stall probe are shared by
 * the whole process, so what one test changes there outlives its local variables. Time limits are
 * picked to lie clearly between the outcome wanted and the one ruled out.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/net/Charset.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"

using namespace platform;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using nettest::run;

namespace {
// Measured on the steady clock, so a change of the system time during a test cannot stretch or
// shrink the result.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

// A slow completion is logged under its method and call, never with the
// query's password or session key (the log goes to standard error).
TEST(HttpClient, ASlowCompletionIsNamedForTheStallProbeWithoutItsQuery) {
  // The probe runs on a clock the test moves by hand. Each completion advances it by 0.05 s, which
  // is 50 ms against a bound of 16 ms, so every one of the three requests is reported as a stall
  // however fast the machine is.
  TestServer server;
  server.on("client.do", [](const auto&) { return Reply::text("ok"); });
  double probeNow = 0;
  std::vector<stallprobe::Stall> stalls;
  // Clock and sink capture locals of this test by reference, so they have to be taken out again
  // before those locals go away.
  stallprobe::setClockForTesting([&] { return probeNow; });
  stallprobe::setSink([&](const stallprobe::Stall& s) { stalls.push_back(s); });
  stallprobe::setBoundMs(16);
  const std::string base = server.url("client.do");
  // One query with a method among secrets, one whose parameter merely ends in "method", and one
  // that is empty. Only the first may add anything to the label, and then just the method.
  for (const std::string query : {"?password=secret&method=login&sessionkey=KEY", "?xmethod=a&token=T", ""}) {
    bool ended = false;
    HttpClient::shared().start(HttpRequest::get(base + query), [&](const HttpRequest&, const HttpResponse&) {
      probeNow += 0.05;  // the completion holds the main thread 50 ms
      ended = true;
    });
    // Waiting for each completion before the next request keeps the stalls in the order of the
    // queries, which the indexed checks below rely on.
    ASSERT_TRUE(nimbra::test::waitFor([&] { return ended; }, 10));
  }
  stallprobe::setBoundMs(0);
  stallprobe::setSink(nullptr);
  stallprobe::setClockForTesting(nullptr);
  // Must stop the test on a mismatch, since the checks after it index the first three entries.
  ASSERT_EQ(stalls.size(), 3u);
  EXPECT_EQ(stalls[0].kind, "request");
  EXPECT_EQ(stalls[0].label, "GET " + base + "?method=login");
  EXPECT_EQ(stalls[1].label, "GET " + base) << "xmethod is not the call's method";
  EXPECT_EQ(stalls[2].label, "GET " + base);
}

TEST(HttpClient, FormFieldsReachTheServerInOrderAndIntact) {
  TestServer server;
  server.on("echo.do", [](const auto&) { return Reply::text("ok"); });

  // The fields are kept as a list and not as a map: the server has to see them in the order they
  // were added, including one with an empty value.
  FormBody form;
  // Deliberately not alphabetical, with characters that would break a
  // hand-made query if they were not escaped.
  form.add("zeta", "1").add("method", "syncData").add("a&b", "x=y&z").add("plus", "1+1 #2")
      .add("名字", "张三").add("empty", "");
  auto r = run(HttpRequest::postForm(server.url("echo.do"), form));
  ASSERT_TRUE(r.ok()) << r.errorMessage;

  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  ASSERT_EQ(seen->form.size(), 6u);
  // Names and values are compared after the server has decoded them, so "a&b" with "x=y&z" must
  // come back as one field. Left unescaped, it would split at each ampersand and the count of six
  // would already be wrong.
  for (size_t i = 0; i < form.fields.size(); ++i) {
    EXPECT_EQ(seen->form[i].first, form.fields[i].first);
    EXPECT_EQ(seen->form[i].second, form.fields[i].second);
  }
}

TEST(HttpClient, FormInGb18030SendsThatCharsetsBytes) {
  TestServer server;
  server.on("echo.do", [](const auto&) { return Reply::text("ok"); });
  FormBody form;
  form.charset = "GB18030";
  form.add("keyword", "请假 流程");
  auto r = run(HttpRequest::postForm(server.url("echo.do"), form));
  ASSERT_TRUE(r.ok());
  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->form.size(), 1u);
  // The expected bytes come from the same conversion table the client has at hand, so this checks
  // that the form was converted before it was escaped; sent as UTF-8, the value would differ.
  EXPECT_EQ(seen->form[0].second, *charset::fromUtf8("请假 流程", "GB18030"));
  // The form names its charset in upper case, while the header is expected to carry it in lower
  // case.
  EXPECT_NE(seen->header("Content-Type")->find("charset=gb18030"), std::string::npos);
}

TEST(HttpClient, MultipartPartsReachTheServerInOrderWithNamesAndBytes) {
  TestServer server;
  server.on("client.do", "upload", [](const auto&) { return Reply::json({{"upload", "ok"}}); });

  // The length is given because the ninth byte is a NUL: built from the literal alone, the string
  // would end after 8 bytes instead of 16. The line breaks and the "--x" after it resemble a
  // multipart boundary and must pass through as plain data.
  const std::string binary("\x89PNG\r\n\x1a\n\0\r\n--x\r\n", 16);
  MultipartBody body;
  body.addField("method", "upload")
      .addField("sessionkey", "K1")
      .addField("uploadKey", "ABC-123")
      .addFile("uploadFile", binary, "ABC-123_picture.png", "image/png")
      .addField("uploadFileName", "图片.png")
      .addFile("raw", "no name here", std::nullopt, "text/plain");
  auto r = run(HttpRequest::postMultipart(server.url("client.do"), body));
  ASSERT_TRUE(r.ok()) << r.errorMessage;

  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->parts.size(), body.parts.size());
  // File names are compared as optionals, so the part named "raw", added without one, must also
  // arrive without one and not with an empty name.
  for (size_t i = 0; i < body.parts.size(); ++i) {
    SCOPED_TRACE(body.parts[i].name);
    EXPECT_EQ(seen->parts[i].name, body.parts[i].name);
    EXPECT_EQ(seen->parts[i].data, body.parts[i].data);
    EXPECT_EQ(seen->parts[i].fileName, body.parts[i].fileName);
  }
  // Index 3 is the picture, the fourth part added.
  EXPECT_EQ(seen->parts[3].contentType, "image/png");
  EXPECT_EQ(seen->paramOr("method"), "upload");
}

TEST(HttpClient, QueryHeadersAndMethodAsSent) {
  TestServer server;
  // No route is registered here: the reply comes from what the test server answers by default for
  // this call.
  HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig&clientver=1.0&language=zh&country=CN"));
  rq.headers.emplace_back("Accept-Language", "zh-CN");
  auto r = run(rq);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.status, 200);
  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  // Guards the indexed checks: index 3 is read below, so exactly four parameters must have arrived
  // first.
  ASSERT_EQ(seen->query.size(), 4u);
  EXPECT_EQ(seen->query[0], (std::pair<std::string, std::string>("method", "getconfig")));
  EXPECT_EQ(seen->query[3], (std::pair<std::string, std::string>("country", "CN")));
  // Looked up in lower case although it was sent as "Accept-Language"; header names do not depend
  // on case in HTTP.
  EXPECT_EQ(seen->header("accept-language"), "zh-CN");
  // The demo configuration came back as JSON.
  auto json = parseJson(r.text());
  ASSERT_TRUE(json.is_object());
  EXPECT_TRUE(json["config"].is_object());
}

TEST(HttpClient, CompletionsRunOnTheMainThread) {
  TestServer server;
  // Atomic, because a completion delivered on the wrong thread is the very thing this test looks
  // for; it should show up as a wrong count and not as a data race.
  std::atomic<int> onMain{0}, total{0};
  for (int i = 0; i < 5; ++i)
    HttpClient::shared().start(HttpRequest::get(server.url("client.do?method=getconfig")),
                               [&](const HttpRequest&, const HttpResponse&) {
                                 ++total;
                                 if (isMainThread()) ++onMain;
                               });
  // A failure too: failures are delivered the same way.
  HttpClient::shared().start(HttpRequest::get("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/"),
                             [&](const HttpRequest&, const HttpResponse&) {
                               ++total;
                               if (isMainThread()) ++onMain;
                             });
  // Five replies and one refused connection make six. The total is raised before the thread is
  // checked, but when both happen on the main thread the wait cannot look in between.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return total == 6; }));
  EXPECT_EQ(onMain.load(), 6);
}

// The closed port the failures below are sent to stays closed while the
// suite's other jobs start servers of their own: none can be given it.
// (It once could, and a refused connection was answered by another test's
// server.)
TEST(HttpClient, TheTestsClosedPortRefusesAndNoServerCanTakeIt) {
  // Two separate facts are checked on one port: bind fails, so some socket still holds the
  // address, and connect is refused, so nothing listens there. A port that was merely free would
  // pass the second check and fail the first.
  const int port = nettest::closedPort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int taken = ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Saved before close, which may overwrite errno.
  const int bindError = errno;
  ::close(server);
  EXPECT_EQ(taken, -1) << "another server was given the closed port";
  EXPECT_EQ(bindError, EADDRINUSE);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Saved before close for the same reason as the bind error above.
  const int connectError = errno;
  ::close(client);
  EXPECT_EQ(connected, -1);
  EXPECT_EQ(connectError, ECONNREFUSED);
}

// Each way a request can fail keeps its numeric code (callers read them)
// and carries a reason a screen can act on, with a message that says what
// happened to which server.
TEST(HttpClient, FailuresCarryTheirCodeReasonAndMessage) {
  // Each route or request below is built to fail in one way: a reply held for 3 s against a
  // time-out of 0.5 s, a connection closed before the body is complete, 65536 bytes against a
  // limit of 1000, and a header value with a line break in it.
  TestServer server;
  server.on("slow.do", [](const auto&) {
    Reply r = Reply::text("late");
    r.delay = 3.0;
    return r;
  });
  server.on("drop.do", [](const auto&) {
    Reply r = Reply::text("never complete");
    r.failure = Reply::Failure::CloseConnection;
    return r;
  });
  server.on("big.do", [](const auto&) { return Reply::bytes(std::string(64 << 10, 'x'), "application/octet-stream"); });
  const int closed = nettest::closedPort();
  const std::string closedHostPort = "127.0.0.1 port " + std::to_string(closed);

  HttpRequest slow = HttpRequest::get(server.url("slow.do"));
  slow.timeout = 0.5;
  HttpRequest capped = HttpRequest::get(server.url("big.do"));
  capped.maxResponseBytes = 1000;
  HttpRequest badHeader = HttpRequest::get(server.url("big.do"));
  badHeader.headers.emplace_back("X-Key", "a\r\nX-Injected: 1");

  using Code = Error::Code;
  // An empty inMessage asks for no particular words, since searching for an empty string finds it
  // at position 0; the message itself must still not be empty.
  struct Case {
    const char* what;
    HttpRequest request;
    int error;
    Code reason;
    std::string inMessage;
  } cases[] = {
      {"time-out", slow, http_error::kTimedOut, Code::TimedOut, "timed out"},
      {"refused connection", HttpRequest::get("http://127.0.0.1:" + std::to_string(closed) + "/client.do"),
       http_error::kCannotConnect, Code::Network, closedHostPort},
      {"host not found", HttpRequest::get("http://no-such-host.invalid/"), http_error::kHostNotFound,
       Code::Network, "no-such-host.invalid"},
      {"body cut after the headers", HttpRequest::get(server.url("drop.do")), http_error::kConnectionLost,
       Code::BadReply, ""},
      {"reply over the limit", capped, http_error::kResponseTooLarge, Code::BadReply, "1000 bytes"},
      {"no URL", HttpRequest::get(""), http_error::kBadUrl, Code::RefusedInput, ""},
      {"line break in a header", badHeader, http_error::kUnknown, Code::RefusedInput, "X-Key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = std::chrono::steady_clock::now();
    auto r = run(c.request);
    if (c.error == http_error::kTimedOut) {
      // Two seconds lie between the time-out of 0.5 s and the reply at 3 s, so passing means the
      // time-out ended the request and not the answer.
      EXPECT_LT(secondsSince(start), 2.0);
    }
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(r.completed());
    auto failure = r.failure();
    // Stops the test here when there is no failure, as the checks below dereference it.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), c.reason) << failure->describe();
    EXPECT_FALSE(failure->message().empty());
    EXPECT_NE(failure->message().find(c.inMessage), std::string::npos) << failure->message();
  }

  auto unsupported = run(HttpRequest::get("ftp://127.0.0.1/x"));
  // Only the reason is pinned for an unsupported scheme; the numeric code may be anything but
  // kNone.
  EXPECT_NE(unsupported.error, http_error::kNone);
  ASSERT_TRUE(unsupported.failure());
  EXPECT_EQ(unsupported.failure()->code(), Code::RefusedInput);

  // A completed exchange has no failure, whatever its status.
  server.on("error.do", [](const auto&) { return Reply::withStatus(500, "boom"); });
  auto answered = run(HttpRequest::get(server.url("error.do")));
  EXPECT_EQ(answered.status, 500);
  EXPECT_FALSE(answered.failure().has_value());
}

TEST(HttpClient, NoTimeOutWaitsForASlowReply) {
  TestServer server;
  server.on("slow.do", [](const auto&) {
    Reply r = Reply::text("worth the wait");
    // Long enough that a zero taken literally as a limit of no seconds would end the request
    // first.
    r.delay = 0.7;
    return r;
  });
  HttpRequest rq = HttpRequest::get(server.url("slow.do"));
  rq.timeout = 0;  // none
  auto r = run(rq);
  ASSERT_TRUE(r.ok()) << r.errorMessage;
  EXPECT_EQ(r.body, "worth the wait");
}

TEST(HttpClient, CancelEndsARequestWithTheCancelledCode) {
  TestServer server;
  nettest::Gate gate;
  // The handler blocks on the gate, so the reply cannot overtake the cancel: the request is
  // certain to be still open when it is cancelled.
  server.on("held.do", [wait = gate.waiter()](const auto&) {
    wait();
    return Reply::text("too late");
  });
  std::optional<HttpResponse> got;
  // Counted apart from the stored response, because a second delivery would simply overwrite that
  // and go unnoticed.
  int calls = 0;
  uint64_t id = HttpClient::shared().start(HttpRequest::get(server.url("held.do")),
                                           [&](const HttpRequest&, const HttpResponse& r) {
                                             got = r;
                                             ++calls;
                                           });
  // The cancel waits until the server has the request, so it hits a transfer that is under way and
  // not one that has yet to start.
  ASSERT_TRUE(server.waitForRequests(1));
  HttpClient::shared().cancel(id);
  HttpClient::shared().cancel(id);  // twice is harmless
  ASSERT_TRUE(nimbra::test::waitFor([&] { return got.has_value(); }));
  EXPECT_EQ(got->error, http_error::kCancelled);
  // Pins the number as well as the name, since callers read the numeric code.
  EXPECT_EQ(got->error, -999);
  ASSERT_TRUE(got->failure());
  EXPECT_EQ(got->failure()->code(), Error::Code::Cancelled);
  // Nothing else arrives for it later, not even once the server answers.
  gate.open();
  // Runs after the gate opens, so that a late completion of the held request has had its chance to
  // arrive before the calls are counted.
  nettest::flushClient(server.url("client.do?method=getconfig"));
  EXPECT_EQ(calls, 1);
}

// Between tests the client drops the completions of the last test. What
// they hold may call the client as it goes (an object cancelling its own
// requests); dropping them must not happen while the client is locked.
TEST(HttpClient, DroppingCompletionsAtATestResetMayCallTheClient) {
  // Stands for an object that cancels its requests as it dies. Its destructor enters the client,
  // so a client that destroyed completions while holding its own lock would wait for itself.
  struct CallsTheClientWhenFreed {
    ~CallsTheClientWhenFreed() { HttpClient::shared().cancelAll(); }
  };
  TestServer server;
  auto holder = std::make_shared<CallsTheClientWhenFreed>();
  HttpClient::shared().start(HttpRequest::get(server.url("client.do?method=getconfig")),
                             [holder](const HttpRequest&, const HttpResponse&) {});
  // Gives up the test's own reference. The copy captured by the completion is then the last one,
  // so the object is destroyed exactly where the completion is dropped.
  holder.reset();
  ASSERT_TRUE(server.waitForRequests(1));
  // The reply arrives and its completion waits in the main queue, which the
  // reset empties without running it. A blocking request sent once the
  // server has answered ends after that reply on the same network thread;
  // the main queue is not pumped meanwhile.
  ASSERT_TRUE(HttpClient::fetchSync(HttpRequest::get(server.url("client.do?method=getconfig"))).ok());

  // A deadlock would hang the run: end it with a clear message instead.
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  // Started before the reset, because a deadlock would hold the main thread and leave nobody else
  // to report it.
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    // The predicate makes the wait immune to spurious wake-ups and to a notify that comes before
    // the wait begins; it returns false only if the time is up and finished is still unset.
    if (!cv.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(5)), [&] { return finished; })) {
      std::fprintf(stderr, "the test reset deadlocked in HttpClient\n");
      // Ends the process at once without running static destructors or exit handlers, which could
      // block on the same locked client.
      std::_Exit(1);
    }
  });
  MainLoop::shared().reset();
  runResetHooks();
  {
    // Set under the mutex, so the change cannot slip in between the watchdog's check of the
    // predicate and its going to sleep, which would lose the wake-up.
    std::lock_guard lock(m);
    finished = true;
  }
  cv.notify_all();
  // The watchdog uses the mutex, the condition variable and the flag by reference, so it must have
  // ended before they leave scope; destroying a thread that is still joinable would also terminate
  // the process.
  watchdog.join();
  EXPECT_EQ(HttpClient::shared().activeCount(), 0u);
}

TEST(HttpClient, FetchSyncServesBackgroundCallers) {
  TestServer server;
  HttpResponse r;
  // The main thread sits in join meanwhile and runs nothing from its queue, so fetchSync has to
  // finish without any help from the main loop. The join also makes it sound to read r afterwards.
  std::thread worker([&] { r = HttpClient::fetchSync(HttpRequest::get(server.url("client.do?method=getconfig"))); });
  worker.join();
  EXPECT_TRUE(r.ok()) << r.errorMessage;
  EXPECT_TRUE(parseJson(r.body).is_object());

  // A request without time-out still ends within the caller's limit.
  server.setDelay(3.0);
  HttpRequest rq = HttpRequest::get(server.url("client.do?method=getconfig"));
  rq.timeout = 0;
  auto start = std::chrono::steady_clock::now();
  // The second argument is the caller's limit: 0.4 s against a reply delayed by 3 s. The bound of
  // 2 s below tells the two apart.
  auto late = HttpClient::fetchSync(rq, 0.4);
  EXPECT_EQ(late.error, http_error::kTimedOut);
  EXPECT_LT(secondsSince(start), 2.0);
}

TEST(HttpClient, RepliesAreDecodedByTheirCharset) {
  TestServer server;
  const std::string chinese = "审批流程";
  // Labelled GBK but encoded with GB18030, which extends GBK and gives the same bytes for these
  // characters.
  server.on("gbk.do", [&](const auto&) {
    return Reply::text(*charset::fromUtf8(chinese, "GB18030"), "text/html; charset=GBK");
  });
  server.on("latin.do", [](const auto&) {
    // In ISO-8859-1 the byte E9 is é, which takes two bytes in UTF-8; handed over undecoded it
    // would not even be valid UTF-8.
    return Reply::text(std::string("caf\xe9"), "text/plain; charset=ISO-8859-1");
  });
  server.on("plain.do", [&](const auto&) { return Reply::text(chinese, "text/plain"); });
  // The bytes FF and FE occur nowhere in valid UTF-8, so decoding this reply has to replace them.
  server.on("broken.do", [](const auto&) { return Reply::text("ok\xff\xfe", "text/plain"); });

  EXPECT_EQ(run(HttpRequest::get(server.url("gbk.do"))).text(), chinese);
  EXPECT_EQ(run(HttpRequest::get(server.url("latin.do"))).text(), "café");
  EXPECT_EQ(run(HttpRequest::get(server.url("plain.do"))).text(), chinese);
  auto broken = run(HttpRequest::get(server.url("broken.do"))).text();
  // Searching backwards from position 0 can match only at the very start, so this tests for the
  // prefix.
  EXPECT_EQ(broken.rfind("ok", 0), 0u);
  EXPECT_NE(broken, "ok\xff\xfe");  // replaced, still valid UTF-8
}

TEST(HttpClient, CookiesLiveForTheProcessUntilCleared) {
  TestServer server;
  server.on("set.do", [](const auto&) {
    Reply r = Reply::text("set");
    r.headers.emplace_back("Set-Cookie", "JSESSIONID=abc123; Path=/");
    return r;
  });
  server.on("echo.do", [](const auto&) { return Reply::text("echo"); });

  ASSERT_TRUE(run(HttpRequest::get(server.url("set.do"))).ok());
  ASSERT_TRUE(run(HttpRequest::get(server.url("echo.do"))).ok());
  // Only the name and value go back to the server; the Path attribute stays in the jar.
  EXPECT_EQ(server.lastRequest()->header("Cookie").value_or(""), "JSESSIONID=abc123");
  auto jar = HttpClient::shared().cookiesForUrl(server.url("echo.do"));
  ASSERT_EQ(jar.size(), 1u);
  EXPECT_EQ(jar[0].name, "JSESSIONID");
  EXPECT_EQ(jar[0].value, "abc123");

  HttpClient::shared().clearCookies();
  EXPECT_TRUE(HttpClient::shared().cookies().empty());
  ASSERT_TRUE(run(HttpRequest::get(server.url("echo.do"))).ok());
  // Asks for the header to be absent, not merely empty.
  EXPECT_FALSE(server.lastRequest()->header("Cookie").has_value());

  // Cookies set by hand go out too.
  HttpClient::shared().setCookie({"127.0.0.1", "/", "lang", "zh", false, false, 0});
  ASSERT_TRUE(run(HttpRequest::get(server.url("echo.do"))).ok());
  EXPECT_EQ(server.lastRequest()->header("Cookie").value_or(""), "lang=zh");
}

TEST(HttpClient, RedirectsAreFollowed) {
  TestServer server;
  server.on("old.do", [&](const auto&) {
    Reply r = Reply::withStatus(302);
    // The target is a path without a host, so the client must resolve it against the URL of the
    // first request. The response then carries the final URL, not the one asked for.
    r.headers.emplace_back("Location", "/new.do");
    return r;
  });
  server.on("new.do", [](const auto&) { return Reply::text("moved here"); });
  auto r = run(HttpRequest::get(server.url("old.do")));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.body, "moved here");
  EXPECT_NE(r.url.find("/new.do"), std::string::npos);
}

// ---------------------------------------------------------------- bad input

TEST(HttpClientBadInput, OddRepliesEndCleanly) {
  TestServer server;
  server.on("notjson.do", [](const auto&) { return Reply::text("<html>oops</html>", "text/html"); });
  server.on("empty.do", [](const auto&) { return Reply::text(""); });
  // 6 MB, which must pass under the limit a request has by default, while the same body fails
  // below once the limit is 1 MB.
  const std::string big(6u << 20, 'x');
  server.on("big.do", [&](const auto&) { return Reply::bytes(big, "application/octet-stream"); });
  server.on("error.do", [](const auto&) { return Reply::withStatus(500, "boom"); });

  auto notJson = run(HttpRequest::get(server.url("notjson.do")));
  EXPECT_TRUE(notJson.ok());
  // A body that is not JSON gives a discarded value to test for, not an exception.
  EXPECT_TRUE(parseJson(notJson.text()).is_discarded());

  auto empty = run(HttpRequest::get(server.url("empty.do")));
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.body.empty());

  auto large = run(HttpRequest::get(server.url("big.do")));
  ASSERT_TRUE(large.ok()) << large.errorMessage;
  EXPECT_EQ(large.body.size(), big.size());

  HttpRequest capped = HttpRequest::get(server.url("big.do"));
  capped.maxResponseBytes = 1u << 20;
  auto tooLarge = run(capped);
  EXPECT_EQ(tooLarge.error, http_error::kResponseTooLarge);
  // No partial data is handed over with the error, so a caller cannot take the first megabyte for
  // the whole body.
  EXPECT_TRUE(tooLarge.body.empty());

  // An HTTP error status is a completed exchange, reported with its status.
  auto failed = run(HttpRequest::get(server.url("error.do")));
  EXPECT_TRUE(failed.completed());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status, 500);
}

// Header values often carry text from elsewhere (session keys, names, a
// server's own reply). A line break in one must not add header lines or a
// second request on the wire: such a request fails and is never sent.
TEST(HttpClientBadInput, LineBreaksInHeadersOrMethodAreRefusedNotSent) {
  TestServer server;
  server.on("echo.do", [](const auto&) { return Reply::text("ok"); });
  // The three ways to break a line are tried in a value, then a break in the header's name, and
  // last a method that spells out a complete request of its own ahead of the real one.
  struct Case {
    const char* what;
    std::string name, value, method;
  } cases[] = {
      {"CR LF in a value", "X-Key", "abc\r\nX-Injected: 1", "GET"},
      {"bare LF in a value", "X-Key", "abc\nX-Injected: 1", "GET"},
      {"bare CR in a value", "X-Key", "abc\rX-Injected: 1", "GET"},
      {"line break in a name", "X-Injected: 1\r\nX-Key", "abc", "GET"},
      {"line break in the method", "X-Key", "abc", "GET /other.do HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the server's log so that the count of zero below speaks for this case alone.
    server.clearLog();
    HttpRequest rq = HttpRequest::get(server.url("echo.do"));
    rq.method = c.method;
    rq.headers.emplace_back(c.name, c.value);
    auto r = run(rq);
    EXPECT_FALSE(r.completed());
    EXPECT_NE(r.error, http_error::kNone);
    EXPECT_FALSE(r.errorMessage.empty());
    // With nothing sent this loop has nothing to visit; should a request get through, it names the
    // target that carried the injected header, which the bare count would not.
    for (const auto& seen : server.requests()) EXPECT_FALSE(seen.header("X-Injected")) << seen.target;
    EXPECT_EQ(server.requestCount(), 0u);
  }
  // Ordinary values still go through.
  HttpRequest plain = HttpRequest::get(server.url("echo.do"));
  // A colon, a tab and a semicolon are legal inside a header value, so the refusal must not extend
  // to them.
  plain.headers.emplace_back("X-Key", "abc: def\t;ghi");
  ASSERT_TRUE(run(plain).ok());
  EXPECT_EQ(server.lastRequest()->header("X-Key"), "abc: def\t;ghi");
}

TEST(HttpClient, ProgressIsReportedOnTheMainThreadBeforeTheCompletion) {
  TestServer server;
  const std::string file(3u << 20, 'd');
  server.on("file.do", [&](const auto&) { return Reply::bytes(file, "application/pdf"); });
  server.on("upload.do", [](const auto&) { return Reply::json({{"upload", "ok"}}); });

  std::vector<std::pair<int64_t, int64_t>> down, up;
  // The flags are set inside the callbacks and judged only at the end, after a further request has
  // given late reports time to arrive.
  bool completed = false, progressAfterCompletion = false, offMain = false;
  HttpRequest rq = HttpRequest::get(server.url("file.do"));
  rq.downloadProgress = [&](int64_t received, int64_t total) {
    if (!isMainThread()) offMain = true;
    if (completed) progressAfterCompletion = true;
    down.emplace_back(received, total);
  };
  HttpClient::shared().start(rq, [&](const HttpRequest&, const HttpResponse& r) {
    EXPECT_TRUE(r.ok());
    completed = true;
  });
  ASSERT_TRUE(nimbra::test::waitFor([&] { return completed; }));
  nettest::flushClient(server.url("client.do?method=getconfig"));
  ASSERT_FALSE(down.empty());
  // The last report must reach the full size with the total known: 3145728 of 3145728.
  EXPECT_EQ(down.back(), (std::pair<int64_t, int64_t>(file.size(), file.size())));
  // Equal neighbours are allowed: a repeated report is fine, a count that goes back is not.
  for (size_t i = 1; i < down.size(); ++i) EXPECT_GE(down[i].first, down[i - 1].first);
  EXPECT_FALSE(progressAfterCompletion);
  EXPECT_FALSE(offMain);

  MultipartBody body;
  body.addField("method", "upload").addFile("uploadFile", std::string(1u << 20, 'u'), "a.bin");
  HttpRequest post = HttpRequest::postMultipart(server.url("upload.do"), body);
  post.uploadProgress = [&](int64_t sent, int64_t total) { up.emplace_back(sent, total); };
  auto r = run(post);
  EXPECT_TRUE(r.ok());
  nettest::flushClient(server.url("client.do?method=getconfig"));
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.back().first, up.back().second);
  // The total covers the whole multipart body, so with the boundaries, part headers and the extra
  // field it must exceed the file's own 1048576 bytes.
  EXPECT_GT(up.back().first, 1 << 20);
}

// ---------------------------------------------------------------- cut and slow replies

// A server that dies in the middle of its reply must never read as a
// success: a header block cut short used to end as status 200 with an empty
// body, which an upload took for "done".
TEST(HttpClientBadInput, RepliesCutShortAreBadRepliesNeverAnEmptySuccess) {
  using Piece = nettest::RawServer::Piece;
  // The first three end before the blank line that closes the headers. The other two have whole
  // headers, but 3 of 10 promised bytes in one and no closing zero-length chunk in the other.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut after the status line", "HTTP/1.1 200 OK\r\n"},
      {"cut inside the header block", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"},
      {"cut inside a header line", "HTTP/1.1 200 OK\r\nContent-Type: text/pl"},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
      {"chunked body without its last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nettest::RawServer server({Piece{c.bytes}});
    // Both methods go to the same server, and each must get the same cut reply; POST matters
    // because uploads use it.
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(method);
      HttpRequest rq = HttpRequest::get(server.url());
      rq.method = method;
      auto r = run(rq);
      EXPECT_FALSE(r.completed());
      EXPECT_FALSE(r.ok());
      // The three bytes that did arrive in the last two cases must not be handed over.
      EXPECT_TRUE(r.body.empty());
      ASSERT_TRUE(r.failure());
      EXPECT_EQ(r.failure()->code(), Error::Code::BadReply) << r.failure()->describe();
      EXPECT_NE(r.failure()->message().find("127.0.0.1"), std::string::npos)
          << r.failure()->message();
    }
  }
  // A whole reply without a body is still a success.
  nettest::RawServer whole({Piece{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  auto r = run(HttpRequest::get(whole.url()));
  EXPECT_TRUE(r.ok()) << r.errorMessage;
}

TEST(HttpClientBadInput, ACutReplyNeverReplacesAGoodCachedCopy) {
  using Piece = nettest::RawServer::Piece;
  // The reply stops inside its headers, yet already carries status 200, so a cache that went by
  // the status alone would store an empty body over the good copy.
  nettest::RawServer server({Piece{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"}});
  const std::string url = server.url("list.do");
  HttpResponse good;
  good.status = 200;
  good.body = "good copy";
  // Stored stale, so that the request goes to the server.
  ASSERT_TRUE(DownloadCache::shared().store(url, good, 0, CacheStorage::Lasting));

  HttpRequest rq = HttpRequest::get(url);
  rq.cachePolicy = kCacheUseFresh;
  auto cut = run(rq);
  EXPECT_FALSE(cut.completed());
  // Shows that the stale copy was not served and that the failure really came from the server.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(DownloadCache::shared().cachedResponse(url)->body, "good copy");

  // The same cut reply now ends as a success, because the second flag lets the stored copy stand
  // in for it; fromCache tells the caller where the body came from.
  rq.cachePolicy = kCacheUseFresh | kCacheFallbackOnFailure;
  auto fallback = run(rq);
  EXPECT_TRUE(fallback.ok());
  EXPECT_TRUE(fallback.fromCache);
  EXPECT_EQ(fallback.body, "good copy");
}

// Bytes that keep coming, too slowly to ever finish, end the request at its
// whole-transfer bound; the idle time-out alone never fires on them.
TEST(HttpClient, AServerDrippingBytesCannotHoldARequestForever) {
  using Piece = nettest::RawServer::Piece;
  std::vector<Piece> drip{{"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n"}};
  // 200 bytes at 0.05 s apart take about 10 s, far beyond the bound, while each gap stays well
  // under the idle time-out of 0.2 s.
  for (int i = 0; i < 200; ++i) drip.push_back({"x", 0.05});
  nettest::RawServer server(drip);

  HttpRequest rq = HttpRequest::get(server.url());
  rq.timeout = 0.2;  // never reached between two bytes
  // With no bound set on the request, the limit is derived from the idle time-out; the message
  // checked below shows it comes to 2 s here.
  EXPECT_DOUBLE_EQ(rq.wholeTransferLimit(), 0.2 * HttpRequest::kWholeTransferFactor);
  auto start = std::chrono::steady_clock::now();
  auto r = run(rq, 10.0);
  const double took = secondsSince(start);
  EXPECT_EQ(r.error, http_error::kTimedOut);
  ASSERT_TRUE(r.failure());
  EXPECT_EQ(r.failure()->code(), Error::Code::TimedOut);
  // Ended by the whole-transfer bound, at it (never sooner: a loaded
  // machine can only make it later), not by the end of the bytes.
  EXPECT_NE(r.errorMessage.find("not done after 2 s in all"), std::string::npos) << r.errorMessage;
  EXPECT_GT(took, 1.8);

  // A bound of its own replaces the derived one.
  rq.transferTimeout = 0.6;
  start = std::chrono::steady_clock::now();
  r = run(rq, 10.0);
  EXPECT_EQ(r.error, http_error::kTimedOut);
  EXPECT_NE(r.errorMessage.find("not done after 0.6 s in all"), std::string::npos) << r.errorMessage;
  // Slightly below the bound of 0.6 s to allow for rounding in timers; an idle time-out at 0.2 s
  // would fail it.
  EXPECT_GT(secondsSince(start), 0.5);
}

// Replies are asked compressed and handed over decoded; a request that
// names its own Accept-Encoding still gets plain bytes.
TEST(HttpClient, CompressedRepliesAreDecodedTransparently) {
  TestServer server;
  std::string list = "[";
  for (int i = 0; i < 2000; ++i) list += "{\"name\":\"person " + std::to_string(i) + "\"},";
  // Turns the comma after the last entry into the closing bracket, which makes the list valid
  // JSON.
  list.back() = ']';
  server.on("list.do", [&](const auto&) { return Reply::text(list, "text/plain; charset=utf-8"); });

  auto plain = run(HttpRequest::get(server.url("list.do")));
  ASSERT_TRUE(plain.ok()) << plain.errorMessage;
  EXPECT_EQ(plain.body, list);
  const std::string asked = server.lastRequest()->header("Accept-Encoding").value_or("");
  EXPECT_NE(asked.find("gzip"), std::string::npos) << asked;
  // Without this the test would prove nothing: a body sent uncompressed also equals the list.
  EXPECT_TRUE(plain.header("Content-Encoding").has_value()) << "the test server sent it uncompressed";

  for (const char* own : {"gzip", "deflate, gzip;q=0.5"}) {
    SCOPED_TRACE(own);
    HttpRequest rq = HttpRequest::get(server.url("list.do"));
    rq.headers.emplace_back("Accept-Encoding", own);
    std::vector<std::pair<int64_t, int64_t>> progress;
    rq.downloadProgress = [&](int64_t got, int64_t total) { progress.emplace_back(got, total); };
    auto r = run(rq);
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    // The caller's own value goes out unchanged, not merged with the client's default.
    EXPECT_EQ(server.lastRequest()->header("Accept-Encoding"), own);
    // The header still says gzip although the body has been decoded, so a caller must not
    // decompress it again.
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_EQ(r.body, list);
    nettest::flushClient(server.url("client.do?method=getconfig"));
    ASSERT_FALSE(progress.empty());
    // The last report counts the decoded bytes, not those on the wire.
    EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>(list.size(), list.size())));
  }
}
