// libcurl is opened by the first request, not at start; when it cannot be
// opened, every request ends with the reason instead of the process
// failing to start or crashing. Each case runs in a process of its own
// (threadsafe death-test style starts the test program again), so that
// what an earlier test loaded does not count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/MappedLibraries.h"
#include "tests/support/WaitScale.h"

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
        if (!nimbra::test::waitFor([&] { return ended; }, 10)) std::exit(4);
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

// Whether a thread of this process is named `name`.
bool hasThreadNamed(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

// Runs at exit after the client's own exit step (it is registered before
// the first request), where the statics' destructors and the libraries'
// finalisers (OpenSSL's cleanup among them) would run: by then the worker
// must have stopped calling into libcurl. Its thread is gone once joined;
// the wait is for that event, bounded only against a hang.
void expectNoWorkerAtExit() {
  std::atexit([] {
    const auto guard = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(nimbra::test::scaledWait(10));
    while (hasThreadNamed("HttpClient")) {
      if (std::chrono::steady_clock::now() > guard) {
        std::fprintf(stderr, "the HTTP worker outlived the exit step\n");
        std::_Exit(3);
      }
      std::this_thread::yield();
    }
  });
}

// exit() finalises libcurl and the libraries under it while other threads
// go on: a worker still opening libcurl (two dozen libraries, long on a
// loaded machine) once called OpenSSL after its cleanup and crashed the
// ending process. The exit waits for the worker, whatever it is doing.
TEST_F(CurlOnDemand, AnExitStopsTheWorkerBeforeTheLibrariesAreFinalised) {
  TestServer server;
  server.on("hello", [](const auto&) { return Reply::text("hi"); });
  const std::string url = server.url("hello");
  for (const bool replied : {false, true}) {
    SCOPED_TRACE(replied ? "exit with the worker idle after a reply" : "exit as the first request opens libcurl");
    EXPECT_EXIT(
        {
          expectNoWorkerAtExit();
          bool ended = false;
          HttpClient::shared().start(HttpRequest::get(url),
                                     [&](const HttpRequest&, const HttpResponse&) { ended = true; });
          if (replied && !MainLoop::shared().runUntil([&] { return ended; }, nimbra::test::scaledWait(10)))
            std::exit(4);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace platform
