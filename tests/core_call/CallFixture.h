#pragma once
// The server road against the in-process demo server: the data object is
// logged in to it the way the login screen does, and methods that need a
// live session refuse with "005" once the session is closed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "core/ServerCall.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "server/DemoServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace calltest {

using nimbra::MobileData;
using nimbra::ServerCall;
using nimbra::ServerReply;
using nimbra::ServerRequest;
using nimbra::ServerUrl;
using nimbra::server::DemoServer;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

inline platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
inline MobileData& data() { return MobileData::sharedInstance(); }
inline ServerCall& calls() { return ServerCall::shared(); }

class CallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    data().serverID = "0";
    data().serverName = "custom";
    data().serverProtocol = "http";
    data().serverIP = "127.0.0.1";
    data().serverPort = std::to_string(server.port());
    data().serverContext = "";
    data().loginID = "demo";
    data().loginPassword = "demo";
    // Methods that need a live session, like the server's own.
    server.onMethod("getlist", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"list", Value::array()},
                               {"key", r.paramOr("sessionkey")},
                               {"page", r.paramOr("pageindex")}});
    });
    server.onMethod("upload", [this](const RecordedRequest& r) {
      if (!server.demo().sessionOf(r)) return DemoServer::sessionExpired();
      return Reply::json(Value{{"result", "1"}, {"key", r.paramOr("sessionkey")}});
    });
    loginToDemo();
    oldKey = data().resultServerSessionKey;
  }

  // The login screen's way: the version first, then the login request.
  void loginToDemo() {
    data().analysisWithConfigJsonString(fetch(data().getServerConfigURL()));
    data().saveServerVersionDefaults();
    const std::string reply = fetch(data().getLoginRequestURL());
    data().analysisWithLoginJsonString(reply);
    ASSERT_TRUE(defaults().setString(reply, MobileData::kDefaultsJsonString));
    ASSERT_FALSE(data().resultServerSessionKey.empty()) << reply;
    platform::waitGlobalIdle(10.0);
  }

  static std::string fetch(const std::string& url) {
    std::optional<HttpResponse> result;
    platform::HttpClient::shared().start(
        data().requestWithURL(url), [&](const HttpRequest&, const HttpResponse& r) { result = r; });
    EXPECT_TRUE(nimbra::test::waitFor([&] { return result.has_value(); }));
    return result ? result->text() : "";
  }

  // A list page of module 1, the key marked.
  static ServerRequest listRequest(const std::string& page = "1") {
    return data().requestWith(ServerUrl(data().getBaseServerURL() + "client.do")
                                  .add("method", "getlist")
                                  .addSessionKey()
                                  .add("module", "1")
                                  .add("pageindex", page));
  }

  // Sends and records every completion.
  uint64_t sendRecorded(ServerRequest request, std::vector<ServerReply>& out,
                        ServerCall::Options options = {}) {
    return calls().send(std::move(request), [&out](const ServerReply& r) { out.push_back(r); },
                        options);
  }

  std::vector<RecordedRequest> relogins() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "login"))
      if (r.paramOr("relogin") == "1") out.push_back(r);
    return out;
  }

  // Pumps the loop a little longer so that a stray second call would show.
  static void settle(double seconds = 0.3) {
    nimbra::test::waitFor([] { return false; }, seconds);
  }

  TestServer server;
  std::string oldKey;
};

}  // namespace calltest
