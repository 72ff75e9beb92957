#pragma once
// The endings every call of a server object is tried with, against the
// demo server on loopback, and the Result the caller saw, in words a table
// can hold:
//   Success         the demo server's own answer (or the row's script)
//   Refusal         the server's error envelope, "没有权限" with number 201
//   CutReply        the headers, then the connection closes before the body
//   SessionRenewed  "005" first: one silent re-login, then the call replayed
//   NoAnswer        nothing listens at the server's address
// A row names the call's page (and method), starts the call with a
// completion that records what it saw, and says what that must be; the
// table checks the call ended exactly once and, for a renewed session,
// that the re-login ran once and the replay carried the new key.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "platform/base/Localization.h"
#include "platform/base/Result.h"
#include "server/DemoServer.h"
#include "tests/support/NetTestUtil.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace nimbra::test {

// The words of the localisation tables a failure is told in.
inline std::string wordsOf(const std::string& key) { return platform::localizedString(key, ""); }

enum class Ending { Success, Refusal, CutReply, SessionRenewed, NoAnswer };

inline const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::Success: return "success";
    case Ending::Refusal: return "refusal";
    case Ending::CutReply: return "cut reply";
    case Ending::SessionRenewed: return "005 renewed";
    case Ending::NoAnswer: return "no answer";
  }
  return "?";
}

// What a call ended with: "ok" and what the row shows of the value, or the
// failure's code and message.
inline std::string failed(const platform::Error& error) {
  return std::string(platform::Error::codeName(error.code())) + ": " + error.message();
}
template <class T>
std::string seen(const platform::Result<T>& result, const std::function<std::string(const T&)>& show) {
  return result ? "ok " + show(*result) : failed(result.error());
}
inline std::string seen(const platform::Result<void>& result) { return result ? "ok" : failed(result.error()); }

// One call of a table.
struct EndingCase {
  const char* call;
  // The page the call asks ("client.do") and its method parameter ("" for
  // pages without one).
  const char* page;
  const char* method;
  Ending ending;
  // Starts the call; the completion stores what it saw with `record`.
  std::function<void(std::function<void(std::string)> record)> start;
  std::string expected;
  // The scripted success reply (null: the demo server's own).
  std::function<server::Reply()> success = nullptr;
};

// Counts the server's push-badge clearings (what a recovery's first answer
// asks of it); the count lives as long as the script.
inline std::shared_ptr<int> countPushBadgeClears(TestServer& server) {
  auto clears = std::make_shared<int>(0);
  server.onMethod("clearPush", [clears](const RecordedRequest&) {
    ++*clears;
    return server::Reply::json(platform::Value::object());
  });
  return clears;
}

// Runs the rows against `server` with the session logged in to it.
inline void runEndings(TestServer& server, const std::vector<EndingCase>& cases) {
  Session& data = Session::current();
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(std::string(c.call) + ", " + endingName(c.ending));
    server.clearScripts();
    server.clearLog();
    const std::string page = c.page;
    const std::string method = c.method;
    auto script = [&](server::Handler handler) {
      if (method.empty()) server.on(page, std::move(handler));
      else server.on(page, method, std::move(handler));
    };
    auto answer = [&server, success = c.success](const server::Request& r) {
      return success ? success() : server.demo().handle(r);
    };
    const std::string port = data.settings().serverPort();
    const std::string keyBefore = data.login().resultServerSessionKey();
    switch (c.ending) {
      case Ending::Success:
        if (c.success) script([answer](const server::Request& r) { return answer(r); });
        break;
      case Ending::Refusal:
        script([](const server::Request&) { return server::Reply::error("没有权限", "201"); });
        break;
      case Ending::CutReply:
        script([](const server::Request&) {
          server::Reply reply = server::Reply::json(platform::Value{{"result", "1"}});
          reply.failure = server::Reply::Failure::CloseConnection;
          return reply;
        });
        break;
      case Ending::SessionRenewed: {
        auto expired = std::make_shared<int>(0);
        script([expired, answer](const server::Request& r) {
          if ((*expired)++ == 0) return server::DemoServer::sessionExpired();
          return answer(r);
        });
        break;
      }
      case Ending::NoAnswer:
        data.settings().setServerPort(std::to_string(nettest::closedPort()));
        break;
    }
    int calls = 0;
    std::string result;
    c.start([&](std::string outcome) {
      ++calls;
      result = std::move(outcome);
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    EXPECT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
    EXPECT_TRUE(waitUntilQuiet());
    data.settings().setServerPort(port);
    EXPECT_EQ(calls, 1) << "a call ends exactly once";
    EXPECT_EQ(result, c.expected);
    if (c.ending == Ending::SessionRenewed) {
      const auto asked = method.empty() ? server.requestsTo(page) : server.requestsTo(page, method);
      EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u) << "one re-login";
      ASSERT_EQ(asked.size(), 2u) << "the call, then its replay";
      const std::string keyAfter = data.login().resultServerSessionKey();
      EXPECT_NE(keyAfter, keyBefore);
      // The replay carries the new key where the call carried the old one.
      const std::string sentFirst = asked[0].paramOr("sessionkey"), sentAgain = asked[1].paramOr("sessionkey");
      if (!sentFirst.empty()) {
        EXPECT_EQ(sentFirst, keyBefore);
        EXPECT_EQ(sentAgain, keyAfter);
      }
    }
  }
  server.clearScripts();
}

}  // namespace nimbra::test
