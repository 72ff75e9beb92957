#include "tests/support/DemoServerFixture.h"
#include "tests/support/WaitScale.h"

#include <optional>
#include <utility>

#include "platform/base/RunLoop.h"

namespace nimbra::test {

void pointAt(Session& data, const TestServer& server) {
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("127.0.0.1");
  data.settings().setServerPort(std::to_string(server.port()));
  data.settings().setServerContext("");
}

void DemoServerFixture::SetUp() {
  data().settings().setServerID("0");
  data().settings().setServerName("custom");
  pointAt(data(), server);
  data().login().setLoginID("demo");
  data().login().setLoginPassword("demo");
  // The maker's update service is never asked from tests: a closed port on
  // loopback refuses at once (a home's update check would otherwise wait on
  // a name lookup). Tests of the update check point it at `server`.
  (void)defaults().setString("127.0.0.1:1", Session::kDefaultsCheckVersionHost);
}

void DemoServerFixture::TearDown() {
  // A request already on the wire (one the test cancelled, or answered
  // after the body looked) still reaches the server; it ends here, while
  // whatever its handler uses is still there.
  server.stop();
}

platform::HttpResponse DemoServerFixture::send(platform::HttpRequest request) {
  std::optional<platform::HttpResponse> result;
  platform::HttpClient::shared().start(
      std::move(request),
      [&](const platform::HttpRequest&, const platform::HttpResponse& r) { result = r; });
  EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
  return result.value_or(platform::HttpResponse{});
}

std::string DemoServerFixture::get(const std::string& url) { return send(data().requestWithURL(url)).text(); }

void DemoServerFixture::loginToDemo() {
  data().analysisWithConfigJsonString(get(data().textOf(data().getServerConfigURL())));
  data().saveServerVersionDefaults();
  const std::string reply = get(data().textOf(data().getLoginRequestURL()));
  data().analysisWithLoginJsonString(reply);
  ASSERT_TRUE(defaults().setString(reply, Session::kDefaultsJsonString));
  ASSERT_FALSE(data().login().resultServerSessionKey().empty()) << reply;
  // The welcome image of the configuration is on its way: tests start from
  // a road with nothing out.
  waitFor([] { return ServerCall::shared().pending() == 0; }, 10.0);
  platform::waitGlobalIdle(nimbra::test::scaledWait(10.0));
}

void DemoServerFixture::settle() {
  EXPECT_TRUE(waitFor([&] { return server.inFlight() == 0; })) << "the server is still answering";
  EXPECT_TRUE(waitUntilQuiet()) << "the client is still busy";
}

}  // namespace nimbra::test
