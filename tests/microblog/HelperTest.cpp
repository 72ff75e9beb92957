// The micro-blog's request helper against the demo server on loopback:
// the base text and the operation page's address, the module entry's
// fields, the paging cursor, and how each kind of answer ends a request.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/Registry.h"
#include "home/hub/SessionEnd.h"
#include "microblog/models/HttpTool.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::BlogOperation;
using microblog::BlogResult;
using microblog::HttpTool;
using microblog::StatusTool;
using platform::Value;

constexpr const char* kPage = "/mobile/plugin/11/BlogOperation.jsp";

// The public members exist for the table's lambdas. They get a HelperTest&, and C++ does not let a
// derived test class reach protected members of the base through such a reference, so each thing a
// step needs is passed on here.
class HelperTest : public ScreenFixture {
 public:
  // What the table's steps reach of the fixture.
  TestServer& demoServer() { return server; }
  void logInAgain() { loginToDemo(); }
  Session& dataObject() { return data(); }

 protected:
  // Static, so the table's steps can call it without capturing the fixture. It hands out the
  // registered entry itself, so what one case sets stays until it is set again.
  static std::shared_ptr<services::MicroBlogModule> entry() {
    return services::Registry::get<services::MicroBlogModule>();
  }

  // Sends `operation` (with `cursor`) and waits for its one ending.
  BlogResult ask(const BlogOperation& operation, const std::optional<std::string>& cursor = std::nullopt) {
    struct Seen {
      std::optional<BlogResult> result;
      int calls = 0;
      bool onMain = true;
    };
    // The completion holds its own share of this record. If the wait gives up and ask() returns, a
    // late ending still writes to living memory and not to a dead stack frame.
    auto seen = std::make_shared<Seen>();
    StatusTool::moreMystatuses(operation, cursor, [seen](const BlogResult& r) {
      seen->result = r;
      ++seen->calls;
      // Joined with the earlier value, so one call off the main thread is remembered even if a
      // later call is on it.
      seen->onMain = seen->onMain && platform::MainLoop::shared().isMainThread();
    });
    EXPECT_TRUE(waitFor([seen] { return seen->result.has_value(); })) << "the request never ended";
    // Gives a second ending time to arrive; counting right after the first one would prove
    // nothing.
    settle();
    EXPECT_EQ(seen->calls, 1) << "a request ends exactly once";
    EXPECT_TRUE(seen->onMain) << "completions run on the main thread";
    // Turns a missing ending into an ordinary error, so callers can test ok() and no empty
    // optional is read.
    if (!seen->result) return platform::Error(platform::Error::Code::Cancelled, "never ended");
    return *seen->result;
  }
};

TEST(BaseText, ProtocolHostPortAndContext) {
  struct Case {
    const char *protocol, *host, *port, *context, *base, *page;
  } cases[] = {
      {"http", "10.0.0.5", "", "", "http://10.0.0.5", "http://10.0.0.5/mobile/plugin/11/BlogOperation.jsp"},
      {"https", "oa.example.com", "8080", "ctx", "https://oa.example.com:8080/ctx",
       "https://oa.example.com:8080/mobile/plugin/11/BlogOperation.jsp"},
      {"http", "oa.example.com", "", "oa/mobile", "http://oa.example.com/oa/mobile",
       "http://oa.example.com/mobile/plugin/11/BlogOperation.jsp"},
      {"http", "my host", "81", "", "http://my%20host:81", "http://my%20host:81/mobile/plugin/11/BlogOperation.jsp"},
      {"http", "办公", "", "门户", "http://%E5%8A%9E%E5%85%AC/%E9%97%A8%E6%88%B7",
       "http://%E5%8A%9E%E5%85%AC/mobile/plugin/11/BlogOperation.jsp"},
      // No host: no address to send to.
      {"http", "", "", "", "http://", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string base = HttpTool::baseURLString(c.protocol, c.host, c.port, c.context);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(HttpTool::resolve(base, kPage), c.page);
  }
}

TEST(BlogOperations, FieldsInOrderWithoutWhatTheRequestSetsItself) {
  // The operation's name is kept apart from the fields, and getBlogCount adds method=getpage by
  // itself. Fields are compared as a list of pairs, so their order counts too.
  const auto count = BlogOperation::getBlogCount("2");
  EXPECT_EQ(count.operation(), "getBlogCount");
  EXPECT_EQ(count.fields(), (std::vector<std::pair<std::string, std::string>>{{"userid", "2"}, {"method", "getpage"}}));

  // What a landed caller hands over: numbers read as text; the key, the
  // module entry's parts and members of no use are dropped.
  const auto read = BlogOperation::fromParams(Value{{"userid", 7},
                                                    {"operation", "addAttention"},
                                                    {"sessionkey", "copied-key"},
                                                    {"module", "99"},
                                                    {"blogid", "3"},
                                                    {"flags", Value::array({1})}});
  // Of the six members two are left, in the order given: the number 7 as the text "7", and blogid.
  // The operation moves to its own place, and the array in flags has no text form to send.
  EXPECT_EQ(read.operation(), "addAttention");
  EXPECT_EQ(read.fields(), (std::vector<std::pair<std::string, std::string>>{{"userid", "7"}, {"blogid", "3"}}));
}

// Every request waits as long as the settings say, as every other
// module's do.
TEST_F(HelperTest, EveryRequestWaitsTheSettingsTimeOut) {
  for (const char* seconds : {"7", "25", "60"}) {
    SCOPED_TRACE(seconds);
    // Set before each request is built, since the time-out is taken from the settings at that
    // moment. The setting is text and the request holds seconds as a number; the request is only
    // built here, not sent.
    data().settings().setServerTimeOut(seconds);
    const auto request =
        HttpTool::request(HttpTool::kOperationPath, HttpTool::getBaseURLSring(), BlogOperation::getBlogCount("1"));
    EXPECT_EQ(request.http.timeout, std::stod(seconds));
  }
}

// One request per case against the demo server (scripted where the case
// needs another answer), read back from its log.
TEST_F(HelperTest, EachCaseAsItGoesOutAndComesBack) {
  ASSERT_TRUE(Session::serverVersionAtLeast(
      defaults().stringForKey(Session::kDefaultsServerVersion).value_or(""), 4.59))
      << "the demo server must know the re-login, or the expired session proves nothing";
  const std::string sessionLost = platform::localizedString("FailureSessionLost");
  const std::string badReply = platform::localizedString("FailureBadReply");
  const std::string countsJson = R"({"myAttentionCount": "3", "attentionMeCount": "5"})";

  // The optional members tell "not sent" from "sent empty", and are compared as they are with what
  // the server logged.
  struct Case {
    const char* name;
    // Runs after the loop has reset the shared state and before the request goes out. A null
    // function means the case needs no preparation.
    std::function<void(HelperTest&)> before;
    std::optional<std::string> cursor;
    std::optional<std::string> module, scope;  // as sent; nullopt: not sent
    bool ok;
    std::string words;  // the failure's words
  };
  const Case cases[] = {
      {"before the micro-blog was opened", nullptr, std::nullopt, std::nullopt, std::nullopt, true, ""},
      {"the module entry's module and scope",
       [](HelperTest&) { entry()->setModuleconfig(Value{{"module", "11"}, {"scope", "7"}, {"label", "工作微博"}}); },
       std::nullopt, "11", "7", true, ""},
      {"an entry without a scope, its module a number",
       [](HelperTest&) { entry()->setModuleconfig(Value{{"module", 11}}); }, std::nullopt, "11", std::nullopt, true,
       ""},
      {"after a logout and a new login",
       [](HelperTest& t) {
         // The entry is filled first so that the logout has something to clear. The case expects
         // neither module nor scope afterwards, which shows that they do not survive into the next
         // login.
         entry()->setModuleconfig(Value{{"module", "11"}, {"scope", "7"}});
         (void)SessionEnd::clearSession(t.dataObject());
         // Needed for the request to succeed: the case expects an answer, so it must go out with
         // the key of a live session.
         t.logInAgain();
       },
       std::nullopt, std::nullopt, std::nullopt, true, ""},
      {"a cursor", nullptr, "2026-02-27", std::nullopt, std::nullopt, true, ""},
      {"a context path and a port set",
       [](HelperTest& t) { t.dataObject().settings().setServerContext("oa"); }, std::nullopt, std::nullopt, std::nullopt,
       true, ""},
      {"JSON served as a page",
       [countsJson](HelperTest& t) {
         t.demoServer().on("BlogOperation.jsp", [countsJson](const RecordedRequest&) {
           return Reply::text(countsJson, "text/html; charset=utf-8");
         });
       },
       std::nullopt, std::nullopt, std::nullopt, true, ""},
      {"JSON served as plain text",
       [countsJson](HelperTest& t) {
         // The same body as in the case before; only the content type differs. An HTML type is
         // read as JSON, this one is refused as a bad reply.
         t.demoServer().on("BlogOperation.jsp", [countsJson](const RecordedRequest&) { return Reply::text(countsJson); });
       },
       std::nullopt, std::nullopt, std::nullopt, false, badReply},
      {"a page that is no JSON",
       [](HelperTest& t) {
         t.demoServer().on("BlogOperation.jsp",
                     [](const RecordedRequest&) { return Reply::text("<html>busy</html>", "text/html"); });
       },
       std::nullopt, std::nullopt, std::nullopt, false, badReply},
      {"JSON that is no object",
       [](HelperTest& t) {
         // This parses as JSON, but the helper wants an object at the top, so an array counts as a
         // bad reply.
         t.demoServer().on("BlogOperation.jsp", [](const RecordedRequest&) { return Reply::json(Value::array({1, 2})); });
       },
       std::nullopt, std::nullopt, std::nullopt, false, badReply},
      {"the error envelope",
       [](HelperTest& t) {
         // The envelope's own text becomes the failure's words unchanged, with no localized text
         // in its place.
         t.demoServer().on("BlogOperation.jsp", [](const RecordedRequest&) { return Reply::error("微博暂停使用", "017"); });
       },
       std::nullopt, std::nullopt, std::nullopt, false, "微博暂停使用"},
      {"a status 500",
       [](HelperTest& t) {
         // The status outranks the body: the same kind of HTML page ends as a bad reply when
         // served normally, but here the words are those for a server status.
         t.demoServer().on("BlogOperation.jsp",
                     [](const RecordedRequest&) { return Reply::text("<html>Internal error</html>", "text/html", 500); });
       },
       std::nullopt, std::nullopt, std::nullopt, false, platform::localizedString("FailureServerStatus")},
      // The settings' time-out, as every other module waits (not a minute
      // of its own).
      {"no answer in the settings' time",
       [countsJson](HelperTest& t) {
         // One second against an answer held back for five, so the request has to end by its own
         // time-out. The loop puts the setting back to 60 after each case.
         t.dataObject().settings().setServerTimeOut("1");
         // An answer long after that second (it lands nowhere).
         t.demoServer().on("BlogOperation.jsp", [countsJson](const RecordedRequest&) {
           Reply late = Reply::json(platform::parseJson(countsJson));
           late.delay = 5;
           return late;
         });
       },
       std::nullopt, std::nullopt, std::nullopt, false, platform::localizedString("FailureTimedOut")},
      {"an expired session",
       [](HelperTest& t) { t.dataObject().login().setResultServerSessionKey("expired-key"); }, std::nullopt, std::nullopt,
       std::nullopt, false, sessionLost},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop resets the scripts, the log, the module entry and the context, but not the session
    // key. That is why the expired session is the last case: any case after it would go out with
    // the expired key.
    server.clearScripts();
    server.clearLog();
    // A null config stands for a micro-blog not yet opened: neither module nor scope is sent.
    entry()->setModuleconfig(Value());
    data().settings().setServerContext("");
    if (c.before) c.before(*this);
    ASSERT_FALSE(HasFatalFailure());
    // Cleared a second time because the preparation may send requests itself, such as the new
    // login, and the check that no login follows must not count them.
    server.clearLog();
    // Read after the preparation, which may have replaced the key through a login or by setting an
    // expired one.
    const std::string key = data().login().resultServerSessionKey();

    const BlogResult result = ask(BlogOperation::getBlogCount("1"), c.cursor);
    data().settings().setServerTimeOut("60");

    const auto sent = server.requestsTo("BlogOperation.jsp");
    // This covers the failing cases too: neither a status 500, a time-out nor a lost session makes
    // the helper send the request again.
    ASSERT_EQ(sent.size(), 1u) << "one request, never sent again";
    EXPECT_TRUE(server.requestsTo("client.do", "login").empty()) << "this road never logs in again";
    const auto& r = sent[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, kPage) << "directly under host and port, whatever the context";
    EXPECT_TRUE(r.query.empty()) << "every field travels in the form";
    EXPECT_EQ(r.paramOr("operation"), "getBlogCount");
    EXPECT_EQ(r.paramOr("userid"), "1");
    EXPECT_EQ(r.paramOr("method"), "getpage");
    EXPECT_EQ(r.paramOr("sessionkey"), key);
    EXPECT_FALSE(r.header("Accept-Language")) << "the micro-blog sends no language";
    // Both sides are optionals, so a case with nullopt fails if the field is sent at all, even
    // empty.
    EXPECT_EQ(r.param("module"), c.module);
    EXPECT_EQ(r.param("scope"), c.scope);
    EXPECT_EQ(r.param("enddatestr"), c.cursor);

    // An ASSERT and not an EXPECT, because the branches below read the value or the error, and
    // only one of them is there.
    ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? result->dump() : result.error().describe());
    if (c.ok) {
      // Only the member's presence is checked, as the answer comes from the demo server in some
      // cases and from the scripted JSON in others.
      EXPECT_TRUE(result->contains("myAttentionCount")) << result->dump();
    } else {
      EXPECT_EQ(result.error().message(), c.words);
    }
  }
}

// The counts follow from the lists. User 1 starts with 3 followed, adds 7 and drops 2, which makes
// 3 + 1 - 1 = 3 again, now with 3, 4 and 7. The first argument is who follows, the second who is
// followed.
TEST_F(HelperTest, TheDemoServerCountsFromItsFollowListsAndFollowingChangesThem) {
  auto counts = ask(BlogOperation::getBlogCount("1"));
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(*counts, (Value{{"myAttentionCount", "3"}, {"attentionMeCount", "5"}, {"blogCount", "1"}}));

  auto followed = ask(BlogOperation::addAttention("1", "7"));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(platform::stringOf(*followed, "status"), "1");
  EXPECT_EQ(platform::stringOf(*ask(BlogOperation::addAttention("1", "7")), "status"), "0") << "already followed";
  // Still 1 after two calls of addAttention: the refused second one did not add user 1 twice.
  EXPECT_EQ(platform::stringOf(*ask(BlogOperation::getBlogCount("7")), "attentionMeCount"), "1");
  EXPECT_EQ(platform::stringOf(*ask(BlogOperation::cancelAttention("1", "2")), "status"), "1");
  // Read from the server's own state and not through a request, so it also shows who is followed,
  // which the count of 3 at both ends could not.
  EXPECT_EQ(server::microBlogFollows(server.demo(), "1"), (std::vector<std::string>{"3", "4", "7"}));
  EXPECT_EQ(platform::stringOf(*ask(BlogOperation::getBlogCount("1")), "myAttentionCount"), "3");
}

// The home's callers ask through the registry's slot.
TEST_F(HelperTest, TheRegisteredHelperAnswersTheHomesCallersOnTheMainThread) {
  auto blog = services::Registry::get<services::MicroBlog>();
  ASSERT_TRUE(blog) << "the wiring registers the helper";
  struct Seen {
    std::optional<Value> reply;
    std::optional<platform::Error> error;
    bool onMain = true;
  };
  // Both callbacks and both requests share this record. It has to be emptied before the second
  // request, or the second wait would end at once on the first reply.
  auto seen = std::make_shared<Seen>();
  auto success = [seen](const Value& v) {
    seen->reply = v;
    seen->onMain = platform::MainLoop::shared().isMainThread();
  };
  auto failure = [seen](const platform::Error& e) {
    seen->error = e;
    seen->onMain = platform::MainLoop::shared().isMainThread();
  };
  // The caller's copy of the key is not what goes out: the marked one is.
  blog->statusesWithSuccess(success, failure,
                            Value{{"userid", "2"}, {"method", "getpage"}, {"operation", "getBlogCount"},
                                  {"sessionkey", "copied"}});
  // Waits for either ending, so that a failure is reported with its description at once and not as
  // a time-out.
  ASSERT_TRUE(waitFor([seen] { return seen->reply || seen->error; }));
  ASSERT_TRUE(seen->reply) << seen->error->describe();
  EXPECT_TRUE(seen->onMain);
  // User 2's count, where user 1's was 3 at the start of the test above: the caller's userid is
  // passed on and not replaced by that of the logged-in user.
  EXPECT_EQ(platform::stringOf(*seen->reply, "myAttentionCount"), "4");
  EXPECT_EQ(server.lastRequest()->paramOr("sessionkey"), data().login().resultServerSessionKey());

  *seen = {};
  // With the error envelope scripted, the same pair of callbacks shows that a server error goes to
  // `failure` alone, with the envelope's text as its message, and also on the main thread.
  server.on("BlogOperation.jsp", [](const RecordedRequest&) { return Reply::error("停用", "017"); });
  blog->statusesWithSuccess(success, failure, Value{{"operation", "getBlogCount"}, {"userid", "2"}});
  ASSERT_TRUE(waitFor([seen] { return seen->reply || seen->error; }));
  ASSERT_TRUE(seen->error);
  EXPECT_FALSE(seen->reply);
  EXPECT_EQ(seen->error->message(), "停用");
  EXPECT_TRUE(seen->onMain);
}

}  // namespace
}  // namespace nimbra::test
