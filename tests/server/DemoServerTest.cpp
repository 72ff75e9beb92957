/*
 * Exercises the demo server over real HTTP, from configuration, login and sessions to lists,
 * pictures and uploads. Most tests start a server inside the test process, send requests to it and
 * compare the replies with the state read directly from its demo data. Others start the server as
 * a separate program and learn its port or its failure from what it prints. The remaining tests
 * cover the test server itself: scripted answers, the request log and the handling of kept-alive
 * connections. A session key comes from a login first and is then passed on in the later requests.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"
#include "server/DemoUploads.h"
#include "server/Png.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"

// Handed to the spawned program, which so runs with the environment of the tests.
extern char** environ;

using namespace platform;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using nettest::run;

namespace {

// A failed request is reported here with its path, but the test goes on with whatever the text
// parses to. EXPECT is used because ASSERT cannot return from a function that yields a value.
Value getJson(const TestServer& server, const std::string& pathAndQuery) {
  auto r = run(HttpRequest::get(server.url(pathAndQuery)));
  EXPECT_TRUE(r.ok()) << pathAndQuery << ": " << r.errorMessage;
  return parseJson(r.text());
}

// The login request as the client builds it: all fifteen parameters, the
// challenge answers empty unless given.
std::string loginQuery(const std::string& id, const std::string& password,
                       const std::string& authcode = "", const std::string& dynapass = "",
                       const std::string& tokenpass = "") {
  // Keep the order of the parameters: the request log test below compares all fifteen names by
  // position.
  return "client.do?method=login&loginid=" + id + "&password=" + password +
         "&udid=UDID&token=&language=zh&country=CN&isneedmoulds=1&clienttype=iPhone"
         "&clientver=1.0&clientos=iOS&clientosver=8.0&authcode=" + authcode +
         "&dynapass=" + dynapass + "&tokenpass=" + tokenpass;
}

// True when the bytes begin with the PNG signature; the rest of the picture is not looked at.
bool isPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

}  // namespace

TEST(DemoServer, ConfigurationAnswersAtAnyContextPath) {
  TestServer server;
  // The same method is asked for at the root, below one folder and below two, so the server has to
  // go by the end of the path.
  for (const char* path : {"client.do?method=getconfig&clientver=1.0&clienttype=iPhone",
                           "oa/client.do?method=getconfig", "mobile/x/client.do?method=getconfig"}) {
    SCOPED_TRACE(path);
    Value config = getJson(server, path);
    ASSERT_TRUE(config["config"].is_object());
    EXPECT_FALSE(stringOf(config["config"], "version").empty());
    EXPECT_EQ(stringOf(config["config"], "cachetime"), "30");
    EXPECT_FALSE(config.contains("errorno"));
  }
}

TEST(DemoServer, LoginAndItsChallenges) {
  TestServer server;
  struct Case {
    const char* what;
    std::string query;
    const char* errorno;  // "" = success
  };
  // The accounts captcha, dynamic and token each want one more answer besides the password. Each
  // is tried without it, with a wrong one and with the right one: captcha gives 112, then 113,
  // then success.
  const Case cases[] = {
      {"plain user", loginQuery("demo", "demo"), ""},
      {"wrong password", loginQuery("demo", "nope"), "101"},
      {"unknown user", loginQuery("nobody", "demo"), "101"},
      {"captcha asked", loginQuery("captcha", "demo"), "112"},
      {"captcha wrong", loginQuery("captcha", "demo", "0000"), "113"},
      {"captcha right", loginQuery("captcha", "demo", "4739"), ""},
      {"dynamic password asked", loginQuery("dynamic", "demo"), "100"},
      {"dynamic password wrong", loginQuery("dynamic", "demo", "", "111111"), "106"},
      {"dynamic password right", loginQuery("dynamic", "demo", "", "123456"), ""},
      {"token asked", loginQuery("token", "demo"), "108"},
      {"token wrong", loginQuery("token", "demo", "", "", "1"), "109"},
      {"token right", loginQuery("token", "demo", "", "", "654321"), ""},
      // An answer in the wrong slot is no answer.
      {"token in the captcha slot", loginQuery("token", "demo", "654321"), "108"},
      {"wrong password beats a right answer", loginQuery("token", "x", "", "", "654321"), "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value reply = getJson(server, c.query);
    ASSERT_TRUE(reply.is_object());
    // A key in the reply is not enough: the server must also know it as an open session.
    if (std::string(c.errorno).empty()) {
      std::string key = stringOf(reply, "sessionkey");
      EXPECT_FALSE(key.empty());
      EXPECT_TRUE(server.demo().session(key).has_value());
      EXPECT_TRUE(reply["modules"].is_array());
      EXPECT_FALSE(reply["modules"].empty());
      EXPECT_FALSE(stringOf(reply, "version").empty());
      EXPECT_FALSE(stringOf(reply, "headpic").empty());
    } else {
      EXPECT_EQ(stringOf(reply, "errorno"), c.errorno);
      EXPECT_FALSE(stringOf(reply, "error").empty());
      // A refused login must not hand out a key, or the client could take it for a success.
      EXPECT_FALSE(reply.contains("sessionkey"));
    }
  }
}

TEST(DemoServer, SessionsOpenAndCloseWithLoginAndLogout) {
  TestServer server;
  // Two logins of one user get separate keys, so that the logout below can end one session and
  // leave the other open.
  std::string a = stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey");
  std::string b = stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey");
  EXPECT_NE(a, b);
  auto session = server.demo().session(a);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->loginId, "demo");
  EXPECT_EQ(stringOf(session->user, "name"), "张三");

  // The reply is not examined; the effect is read from the server's own sessions.
  getJson(server, "client.do?method=logout&sessionkey=" + a);
  EXPECT_FALSE(server.demo().session(a).has_value());
  EXPECT_TRUE(server.demo().session(b).has_value());
}

// A page number from the request is multiplied by the page size; numbers
// near the int range must give an empty page, never rows read from outside
// the list.
TEST(DemoServer, ListPagesFarBeyondTheEndAreEmpty) {
  TestServer server;
  const std::string key = stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey");
  ASSERT_FALSE(key.empty());
  struct Case {
    const char* pageindex;
    const char* pagesize;
  } cases[] = {{"21474837", "200"}, {"2147483647", "10"}, {"1073741825", "2"}, {"5", "10"}};
  // In 32 bits the first row, (pageindex - 1) * pagesize, would wrap: 21474836 x 200 to -96,
  // 2147483646 x 10 to -20 and 1073741824 x 2 to -2147483648. The last case wraps nothing: 4 x 10
  // = 40 is simply past the 35 rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pageindex) + " x " + c.pagesize);
    Value reply = getJson(server, "client.do?method=getwfpages&sessionkey=" + key +
                                      "&pageindex=" + c.pageindex + "&pagesize=" + c.pagesize);
    ASSERT_TRUE(reply["list"].is_array()) << reply.dump();
    EXPECT_TRUE(reply["list"].empty());
    // The count is the length of the whole list, so it stays 35 even when the page is empty.
    EXPECT_EQ(stringOf(reply, "count"), "35");
  }
}

TEST(DemoServer, UnknownMethodsAreLoggedAndAnsweredWithTheErrorEnvelope) {
  TestServer server;
  Value reply = getJson(server, "client.do?method=noSuchThing&sessionkey=x");
  EXPECT_FALSE(stringOf(reply, "error").empty());
  EXPECT_FALSE(stringOf(reply, "errorno").empty());
  EXPECT_FALSE(reply.contains("sessionkey"));
  // The list holds exactly the one unknown name, so the log serves to find methods a client asks
  // for and the demo does not have.
  EXPECT_EQ(server.demo().unknownMethods(), std::vector<std::string>{"noSuchThing"});

  // An unknown page gets an HTTP error, while an unknown method of a known page gets the JSON
  // envelope.
  auto missing = run(HttpRequest::get(server.url("nothing.here")));
  EXPECT_EQ(missing.status, 404);
}

TEST(DemoServer, AMethodNameThatIsNotUtf8StillGetsTheErrorEnvelope) {
  // The envelope repeats the name; printing it as JSON threw, and the
  // request got no answer.
  TestServer server;
  // D0 opens a two-byte character, but the second D0 cannot continue one, so the decoded name is
  // not valid UTF-8.
  auto r = run(HttpRequest::get(server.url("client.do?method=get%D0%D0list&sessionkey=x")));
  ASSERT_TRUE(r.completed()) << r.errorMessage;
  EXPECT_EQ(r.status, 200);
  Value reply = parseJson(r.text());
  ASSERT_TRUE(reply.is_object()) << r.body;
  EXPECT_FALSE(stringOf(reply, "errorno").empty());
}

TEST(DemoServer, CaptchaAndPictures) {
  TestServer server;
  // The captcha is fetched without a session, since it is needed before the login has succeeded.
  auto captcha = run(HttpRequest::get(server.url("authcode.do?r=123456")));
  ASSERT_TRUE(captcha.ok());
  EXPECT_TRUE(isPng(captcha.body));
  EXPECT_EQ(captcha.header("Content-Type").value_or(""), "image/png");

  auto logo = run(HttpRequest::get(server.url("downloadpic.do?fileid=1001")));
  EXPECT_TRUE(logo.ok());
  EXPECT_TRUE(isPng(logo.body));
  // No session was opened in this test, so the key K is unknown and the picture is served all the
  // same.
  auto avatar = run(HttpRequest::get(server.url("downloadpic.do?sessionkey=K&url=/avatars/1.png")));
  EXPECT_TRUE(avatar.ok());
  EXPECT_TRUE(isPng(avatar.body));

  // A url that leaves the picture folder, an unknown id, an absolute path and a request that names
  // nothing must all end in 404.
  for (const char* bad : {"downloadpic.do?url=../users.json", "downloadpic.do?fileid=999",
                          "downloadpic.do?url=/etc/passwd", "downloadpic.do"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run(HttpRequest::get(server.url(bad))).status, 404);
  }
  // The captcha generator draws the code it is given.
  EXPECT_NE(nimbra::server::captchaPng("1234"), nimbra::server::captchaPng("9876"));
}

TEST(DemoServer, MethodTableTakesNewMethods) {
  TestServer server;
  // The method is added while the server is already running and must answer the next request. A
  // handler checks the session itself: without the sessionOf test a bad key would get the count
  // too.
  server.demo().addMethod("getcount", [](nimbra::server::DemoServer& demo, const nimbra::server::Request& r) {
    if (!demo.sessionOf(r)) return nimbra::server::DemoServer::sessionExpired();
    return Reply::json({{"unread", "3"}});
  });
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=getcount&sessionkey=bad"), "errorno"), "005");
  std::string key = stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey");
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=getcount&sessionkey=" + key), "unread"), "3");
}

TEST(TestServer, ScriptsTakePrecedenceAndTheLogKeepsOrder) {
  TestServer server;
  // A script answers for its one method before the demo data is asked, which lets a test force any
  // reply.
  server.onMethod("getconfig", [](const auto&) { return Reply::error("scripted", "777"); });
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=getconfig"), "errorno"), "777");
  // Other methods of the same page still reach the demo data.
  EXPECT_FALSE(stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey").empty());
  server.clearScripts();
  EXPECT_TRUE(getJson(server, "client.do?method=getconfig")["config"].is_object());

  // The log is asked after clearScripts, which must leave it alone. Giving the method as well
  // picks the login out of the requests to the same page.
  auto logins = server.requestsTo("client.do", "login");
  ASSERT_EQ(logins.size(), 1u);
  const auto& q = logins[0].query;
  ASSERT_EQ(q.size(), 15u);
  const char* order[] = {"method", "loginid", "password", "udid", "token", "language", "country",
                         "isneedmoulds", "clienttype", "clientver", "clientos", "clientosver",
                         "authcode", "dynapass", "tokenpass"};
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(q[i].first, order[i]);
  // Scripted requests are logged like the others: the scripted getconfig, the login and the
  // getconfig after clearScripts make three.
  EXPECT_EQ(server.requestsTo("client.do").size(), 3u);
  server.clearLog();
  EXPECT_EQ(server.requestCount(), 0u);
}

namespace {

// The demo server program started with `args`; its standard output and
// error arrive through one pipe. Ended (SIGTERM) when the object goes.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    // The program's path goes in first, as argv[0]. It has to happen before the pointers are taken
    // below, because inserting moves the strings.
    args.insert(args.begin(), NIMBRA_DEMO_SERVER_BIN);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done. The list ends with a null pointer, as exec requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Without a pipe nothing is started: pid_ stays 0 and started() returns false.
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs go to the same write end, so the tests find error messages and normal output in
    // one text.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // A failed spawn sets pid_ back to 0, the value that started() and the destructor take as no
    // process.
    if (nimbra::test::spawnChild(&pid_, NIMBRA_DEMO_SERVER_BIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent has just closed its copy of the write end. While it held one, reading would never
    // reach the end of the output, even after the program had gone.
    out_ = fds[0];
  }
  ~Program() {
    // Once status_ is set the process has been collected and its number may belong to another, so
    // it must not be signalled. Otherwise the wait after the signal keeps the ended process from
    // staying behind as a zombie.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  bool started() const { return pid_ > 0; }

  // What the program wrote, read until `enough` says so, its output ends or
  // `seconds` pass.
  std::string read(const std::function<bool(const std::string&)>& enough, double seconds) {
    // The limit is stretched by the wait scale and counted on the steady clock, which a change of
    // the system time does not move.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(nimbra::test::scaledWait(seconds));
    // The text is tested before the first wait, so output gathered by an earlier call counts and
    // may end this one at once.
    while (!enough(text_) && std::chrono::steady_clock::now() < until) {
      pollfd pfd{out_, POLLIN, 0};
      // Waits in slices of 50 ms. Both a quiet slice and an interrupted poll lead back to the
      // loop's condition, which checks the time limit.
      if (::poll(&pfd, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      // Zero bytes mean that the last write end is closed and no more can come.
      if (n <= 0) break;
      text_.append(buffer, static_cast<size_t>(n));
    }
    // Returns all output since the start, not just what this call added.
    return text_;
  }

  // The exit status once the program ended within `seconds`.
  std::optional<int> exitStatus(double seconds) {
    // A process can be collected once, so a status already known is returned without asking again.
    if (status_) return status_;
    // The process's own descriptor becomes readable when it ends: waited
    // on, not polled.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    // If the descriptor cannot be opened the wait is skipped, and the waitpid below reports the
    // state of that moment.
    if (process >= 0) {
      pollfd pfd{process, POLLIN, 0};
      (void)::poll(&pfd, 1, static_cast<int>(nimbra::test::scaledWait(seconds) * 1000));  // the waitpid below tells
      ::close(process);
    }
    int status = 0;
    // WNOHANG makes this return 0 at once while the program still runs; status_ then stays empty
    // and the caller sees that the time ran out.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_;
  }

 private:
  // Zero while no program has been started.
  pid_t pid_ = 0;
  // The read end of the pipe, owned by this object; -1 when the pipe could not be made.
  int out_ = -1;
  // Grows over all calls of read(), which never drops anything from it.
  std::string text_;
  // The raw value from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS. Having a value
  // also means that the process has been collected.
  std::optional<int> status_;
};

}  // namespace

TEST(DemoServerProgram, PortZeroServesOnThePortItPrints) {
  // Port 0 lets the system choose a free port, so the test cannot collide with another server.
  Program program({"--port", "0", "--host", "127.0.0.1"});
  ASSERT_TRUE(program.started());
  // The slash and line end that close the printed address are waited for, so that a port number is
  // not read half written.
  const std::string out =
      program.read([](const std::string& t) { return t.find("/\n") != std::string::npos; }, 20);
  const auto at = out.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << out;
  const int port = std::atoi(out.c_str() + at + 17);
  ASSERT_GT(port, 0) << out;

  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  HttpResponse config = run(HttpRequest::get(base + "client.do?method=getconfig"));
  EXPECT_TRUE(config.ok()) << config.errorMessage;
  EXPECT_TRUE(parseJson(config.text())["config"].is_object());
  auto login = run(HttpRequest::get(base + loginQuery("demo", "demo")));
  EXPECT_FALSE(stringOf(parseJson(login.text()), "sessionkey").empty());
}

TEST(DemoServerProgram, ABusyPortFailsInsteadOfBeingShared) {
  // Holds its port for the whole test, so the program below has to find it taken.
  TestServer busy;
  const std::string port = std::to_string(busy.port());
  Program program({"--port", port, "--host", "127.0.0.1"});
  ASSERT_TRUE(program.started());
  const auto status = program.exitStatus(10);
  ASSERT_TRUE(status) << "a second server runs on port " << port;
  // The program must have ended by itself with an error status; being killed by a signal would not
  // count.
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_NE(WEXITSTATUS(*status), 0);
  // The condition never holds, so this reads to the end of the output. The program has already
  // ended, so the end comes without using up the second.
  const std::string out = program.read([](const std::string&) { return false; }, 1);
  EXPECT_NE(out.find("cannot listen on port " + port), std::string::npos) << out;
  // The first server still gets every request.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(run(HttpRequest::get(busy.url("client.do?method=getconfig"))).ok());
  // Exactly the five requests above are counted, so none was taken by the second program.
  EXPECT_EQ(busy.requestCount(), 5u);
}

TEST(TestServer, KeptAliveRequestsShareOneConnectionWithoutStalling) {
  TestServer server;
  std::set<int> connections;
  server.on("ping.do", [&](const nimbra::test::RecordedRequest& r) {
    // The client's port tells connections apart: a new connection made while the old one is open
    // has another port. No lock is needed, as each request is sent after the last was answered.
    connections.insert(r.remotePort);
    return Reply::text("pong");
  });
  std::vector<double> took;
  for (int i = 0; i < 30; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    auto r = run(HttpRequest::get(server.url("ping.do?i=" + std::to_string(i))));
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    ASSERT_TRUE(r.ok()) << r.errorMessage;
  }
  // One connection answered them all. A reply held back until the client
  // acknowledges its headers costs every request its 40 ms, so even the
  // fastest would show it; the fastest, unlike the median, stays quick on a
  // machine busy with other work (sanitized builds, parallel tests).
  EXPECT_EQ(connections.size(), 1u);
  // 25 ms lies below the 40 ms of a held-back reply and leaves room for a slow machine.
  EXPECT_LT(*std::min_element(took.begin(), took.end()), 0.025);
}

TEST(TestServer, AHundredConcurrentKeptAliveRequestsAllSucceed) {
  TestServer server;
  // Guards gate and connections, which the handlers use from many threads at once and the test
  // changes between rounds.
  std::mutex mutex;
  std::shared_ptr<nettest::Gate> gate;
  std::set<int> connections;
  server.on("hold.do", [&](const nimbra::test::RecordedRequest& r) {
    std::function<void()> wait;
    {
      std::lock_guard lock(mutex);
      connections.insert(r.remotePort);
      // The waiter is fetched under the lock but called after it is released. Waiting with the
      // lock held would keep the other handlers out, and the hundred could never be in flight
      // together.
      wait = gate->waiter();
    }
    wait();
    return Reply::text("done");
  });

  // The second hundred finds the connections of the first still open (and
  // their workers taken) while it opens more of its own.
  RequestQueue queue;
  for (int round = 0; round < 2; ++round) {
    {
      std::lock_guard lock(mutex);
      // Each round needs a fresh gate, because the one from the round before has been opened and
      // would hold nobody back.
      gate = std::make_shared<nettest::Gate>(30.0);
    }
    int ok = 0, finished = 0;
    for (int i = 0; i < 100; ++i) {
      HttpRequest rq = HttpRequest::get(server.url("hold.do?i=" + std::to_string(i)));
      // Longer than the 20 seconds allowed for the requests to arrive, so those held at the gate
      // do not time out first.
      rq.timeout = 60;
      queue.add(rq, [&](const HttpRequest&, const HttpResponse& r) {
        ++finished;
        if (r.ok()) ++ok;
      });
    }
    // All hundred are answered at once: none waits for a free worker.
    ASSERT_TRUE(server.waitForRequests(static_cast<size_t>(100 * (round + 1)), 20.0))
        << "round " << round << ": " << server.requestCount();
    // The log is not cleared between rounds, so the wait above asks for 100 requests and then 200.
    // The in-flight count starts again from the finished round and must be 100 both times.
    EXPECT_EQ(server.inFlight(), 100) << "round " << round;
    gate->open();
    // The callbacks refer to this round's counters, so all of them have to run before the round
    // ends.
    EXPECT_TRUE(nimbra::test::waitFor([&] { return finished == 100; }, 60));
    EXPECT_EQ(ok, 100) << "round " << round;
  }
  // A hundred requests held at once need a connection each. The second round may reuse them or add
  // more, so there is no upper bound.
  EXPECT_GE(connections.size(), 100u);
}

TEST(DemoServer, UploadsAreKeptByKeyFetchedAndDeleted) {
  TestServer server;
  std::string key = stringOf(getJson(server, loginQuery("demo", "demo")), "sessionkey");
  // The length is given because the clip contains a zero byte: 6 leading bytes and 12 of text make
  // 18. Without it the string would end after "ID3".
  const std::string clip("ID3\0\xff\xfb binary clip", 18);
  // Posts the clip as multipart, with the method name as a field of the body instead of in the
  // query. Session and key are parameters, so the same upload can be tried with a bad session
  // first.
  auto upload = [&](const std::string& session, const std::string& uploadKey) {
    MultipartBody body;
    body.addField("method", "upload")
        .addField("uploadKey", uploadKey)
        .addField("uploadFileName", "voice.mp3")
        .addField("uploadContentType", "audio/mp3")
        .addField("uploadFileDuration", "1.500000")
        .addField("sessionkey", session)
        .addFile("uploadFile", clip, "voice.mp3", "audio/mp3");
    auto r = run(HttpRequest::postMultipart(server.url("client.do"), body));
    EXPECT_TRUE(r.ok()) << r.errorMessage;
    return parseJson(r.text());
  };

  EXPECT_EQ(stringOf(upload("bad", "K1"), "errorno"), "005");
  Value reply = upload(key, "K1");
  ASSERT_TRUE(reply["upload"].is_array());
  ASSERT_EQ(reply["upload"].size(), 1u);
  EXPECT_EQ(stringOf(reply["upload"][0], "uploadKey"), "K1");
  EXPECT_EQ(stringOf(reply["upload"][0], "fileName"), "voice.mp3");
  // The length is reported as text, here "18", which shows that the bytes after the zero were
  // counted too.
  EXPECT_EQ(stringOf(reply["upload"][0], "contentLength"), std::to_string(clip.size()));
  auto stored = nimbra::server::storedUpload(server.demo(), "K1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, clip);
  // The duration is kept as the text that was sent, with its trailing zeros.
  EXPECT_EQ(stored->duration, "1.500000");

  auto fetched = run(HttpRequest::get(server.url("client.do?method=getupload&uploadID=K1&sessionkey=" + key)));
  EXPECT_TRUE(fetched.ok());
  EXPECT_EQ(fetched.body, clip);
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=getupload&uploadID=K1&sessionkey=bad"), "errorno"), "005");
  // With a valid session the error comes from the unknown key K2, not from the session.
  EXPECT_FALSE(stringOf(getJson(server, "client.do?method=getupload&uploadID=K2&sessionkey=" + key), "errorno").empty());

  // The chat fetches clips by "<key>.mp3", without a session.
  auto chat = run(HttpRequest::get(server.url("downloadpic.do?url=K1.mp3&from=orlith")));
  EXPECT_TRUE(chat.ok());
  EXPECT_EQ(chat.body, clip);
  EXPECT_EQ(run(HttpRequest::get(server.url("downloadpic.do?url=K9.mp3&from=orlith"))).status, 404);
  // Pictures are still served beside the clips.
  EXPECT_TRUE(isPng(run(HttpRequest::get(server.url("downloadpic.do?fileid=1001"))).body));

  // The refused deletion must leave the clip in place; the next request proves it by still finding
  // K1 to delete.
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=delupload&uploadID=K1&sessionkey=bad"), "errorno"), "005");
  EXPECT_EQ(stringOf(getJson(server, "client.do?method=delupload&uploadID=K1&sessionkey=" + key), "result"), "1");
  EXPECT_FALSE(nimbra::server::storedUpload(server.demo(), "K1"));
  // Deleting the same key again is an error without a result field, so a client can tell it from a
  // deletion that took place.
  Value again = getJson(server, "client.do?method=delupload&uploadID=K1&sessionkey=" + key);
  EXPECT_FALSE(stringOf(again, "errorno").empty());
  EXPECT_FALSE(again.contains("result"));
}
