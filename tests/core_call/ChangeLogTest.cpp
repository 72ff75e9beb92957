// The change notes of a client offer, fetched against the demo server:
// the notes read as GB 18030, or why they could not be had.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ClientUpdate.h"
#include "core/FailureWords.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/NetTestUtil.h"

namespace nimbra::test {
namespace {

using platform::Error;
using server::Reply;

class ChangeLogTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
  }
  // Fetches `url` and waits for the one ending.
  std::string fetch(const std::string& url) {
    int calls = 0;
    std::string seen;
    ClientUpdate::fetchChangeLog(url, [&](const platform::Result<std::string>& notes) {
      ++calls;
      seen = notes ? "notes " + *notes : std::string(Error::codeName(notes.error().code())) + ": " + notes.error().message();
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1) << "a fetch ends once";
    return seen;
  }
};

TEST_F(ChangeLogTest, TheNotesOrWhyThereAreNone) {
  server.on("changes.txt", [](const RecordedRequest&) {
    return Reply::bytes("\xD0\xDE\xD5\xFD", "text/plain");  // "修正" in GB 18030
  });
  server.on("missing.txt", [](const RecordedRequest&) { return Reply::withStatus(404, "gone"); });
  struct Case {
    const char* what;
    std::string url;
    std::string seen;
  };
  const Case cases[] = {
      {"notes in GB 18030", server.url("update/changes.txt"), "notes 修正"},
      {"an error status", server.url("update/missing.txt"),
       "server error: " + failureWords(ServerFailure::ServerStatus, "", "") + " (HTTP 404)"},
      {"nobody at the address", "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/changes.txt",
       "network: " + failureWords(ServerFailure::Unreachable, "127.0.0.1", "")},
      {"no address", "", "refused input: the offer names no change notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fetch(c.url), c.seen);
  }
}

}  // namespace
}  // namespace nimbra::test
