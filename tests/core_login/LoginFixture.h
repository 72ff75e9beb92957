#pragma once
// The data object pointed at an in-process demo server on loopback.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/MobileData.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace logintest {

using nimbra::MobileData;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

inline platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

class LoginFixture : public ::testing::Test {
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
    data().loginRememberMe = "1";
    data().loginAutoLogin = "0";
  }

  static MobileData& data() { return MobileData::sharedInstance(); }

  // Sends `request` and pumps the main loop until it ends.
  static HttpResponse send(HttpRequest request) {
    std::optional<HttpResponse> result;
    platform::HttpClient::shared().start(
        std::move(request), [&](const HttpRequest&, const HttpResponse& r) { result = r; });
    EXPECT_TRUE(nimbra::test::waitFor([&] { return result.has_value(); }, 10.0));
    return result.value_or(HttpResponse{});
  }
  static std::string get(const std::string& url) { return send(data().requestWithURL(url)).text(); }

  // Logs in to the demo server the way the login screen does: the version
  // first, then the login request.
  void loginToDemo() {
    data().analysisWithConfigJsonString(get(data().getServerConfigURL()));
    data().saveServerVersionDefaults();
    const std::string reply = get(data().getLoginRequestURL());
    data().analysisWithLoginJsonString(reply);
    defaults().setString(reply, MobileData::kDefaultsJsonString);
    ASSERT_FALSE(data().resultServerSessionKey.empty()) << reply;
    platform::waitGlobalIdle(10.0);
  }

  TestServer server;
};

}  // namespace logintest
