// libcurl is opened by the first request, not at start; when it cannot be
// opened, every request ends with the reason instead of the process
// failing to start or crashing. Each case runs in a process of its own
// (threadsafe death-test style starts the test program again), so that
// what an earlier test loaded does not count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/MappedLibraries.h"

namespace platform {
namespace {

using nimbra::test::Reply;
using nimbra::test::TestServer;

using nimbra::test::isLibraryMapped;

// A request's end when libcurl cannot be had.
bool endedWithoutCurl(const HttpResponse& r) {
  return r.error == http_error::kUnknown && r.reason == Error::Code::Storage && !r.errorMessage.empty();
}

class CurlOnDemand : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CurlOnDemand, TheFirstRequestOpensLibcurlAnEmptyCookieJarDoesNot) {
  TestServer server;
  server.on("hello", [](const auto&) { return Reply::text("hi"); });
  const std::string url = server.url("hello");
  EXPECT_EXIT(
      {
        if (isLibraryMapped("libcurl")) std::exit(3);
        // What a start may ask of the client before any request.
        HttpClient& client = HttpClient::shared();
        if (!client.cookies().empty() || !client.cookiesForUrl(url).empty()) std::exit(4);
        client.clearCookies();
        if (isLibraryMapped("libcurl")) std::exit(5);
        const HttpResponse reply = HttpClient::fetchSync(HttpRequest::get(url), 10);
        if (reply.error != http_error::kNone || reply.text() != "hi") {
          std::fprintf(stderr, "%s\n", reply.errorMessage.c_str());
          std::exit(6);
        }
        std::exit(isLibraryMapped("libcurl") ? 0 : 7);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CurlOnDemand, WithoutLibcurlEveryRequestEndsWithTheReason) {
  const std::string missing = fs::join(nimbra::test::sandboxRoot(), "no-such/libcurl.so.4");
  EXPECT_EXIT(
      {
        setenv("NIMBRA_CURL_LIBRARY", missing.c_str(), 1);
        HttpClient& client = HttpClient::shared();
        // A cookie cannot be kept for requests that cannot be sent.
        client.setCookie(Cookie{.domain = "127.0.0.1", .path = "/", .name = "session", .value = "1"});
        if (!client.cookies().empty()) std::exit(3);
        const HttpResponse blocking = HttpClient::fetchSync(HttpRequest::get("http://127.0.0.1:1/"), 10);
        HttpResponse queued;
        bool ended = false;
        client.start(HttpRequest::get("http://127.0.0.1:1/"), [&](const HttpRequest&, const HttpResponse& r) {
          queued = r;
          ended = true;
        });
        if (!MainLoop::shared().runUntil([&] { return ended; }, 10)) std::exit(4);
        // Both end with the same reason, which says what is missing and
        // the loader's words.
        if (!endedWithoutCurl(blocking) || !endedWithoutCurl(queued)) std::exit(5);
        if (blocking.errorMessage != queued.errorMessage) std::exit(6);
        std::fprintf(stderr, "[%s]\n", queued.errorMessage.c_str());
        std::exit(client.activeCount() == 0 ? 0 : 7);
      },
      ::testing::ExitedWithCode(0),
      "\\[sending HTTP requests is not available: .*no-such/libcurl.so.4 could not be loaded \\(.*\\)\\]");
}

}  // namespace
}  // namespace platform
