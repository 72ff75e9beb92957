// The change notes of a client offer, fetched against the demo server:
// the notes read as GB 18030, or why they could not be had.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ClientUpdate.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "core/UpdateOffer.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/NetTestUtil.h"

namespace nimbra::test {
namespace {

using platform::Error;
using platform::Value;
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

// The model a screen that offers an update owns: the check ends with the
// offer, none, or why the page did not answer; the notes as above; and a
// model that goes hears nothing of what it started.
class UpdateOfferTest : public ChangeLogTest {
 protected:
  void SetUp() override {
    ChangeLogTest::SetUp();
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString(
        "127.0.0.1:" + std::to_string(server.port()), Session::kDefaultsCheckVersionHost));
    ASSERT_FALSE(Session::current().config().version().empty());
    ASSERT_EQ(Session::current().identity().clientVersion(), "1.0");
  }
  // Checks and waits for the one ending.
  std::string check(UpdateOffer& model) {
    int calls = 0;
    std::string seen;
    EXPECT_TRUE(model.check([&](const platform::Result<std::optional<ClientOffer>>& offer) {
      ++calls;
      if (!offer) seen = std::string(Error::codeName(offer.error().code())) + ": " + offer.error().message();
      else seen = *offer ? "offer " + (*offer)->version : "none";
    }));
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    settle();
    EXPECT_EQ(calls, 1) << "a check ends once";
    return seen;
  }
};

TEST_F(UpdateOfferTest, TheCheckEndsWithTheOfferNoneOrWhy) {
  struct Case {
    const char* what;
    std::optional<Reply> reply;  // nullopt: the demo's own page
    std::string seen;
  };
  const Case cases[] = {
      {"the demo's newer client", std::nullopt, "offer 1.1"},
      {"the running client", Reply::json(Value{{"version", "1.0"}}), "none"},
      {"an error status", Reply::withStatus(500, "down"),
       "server error: " + failureWords(ServerFailure::ServerStatus, "", "") + " (HTTP 500)"},
      {"a page that is no object", Reply::json(Value::array()),
       "bad reply: " + failureWords(ServerFailure::BadReply, "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clearScripts();
    if (c.reply) server.on("clientupgrade.do", [r = *c.reply](const RecordedRequest&) { return r; });
    UpdateOffer model;
    EXPECT_EQ(check(model), c.seen);
  }
}

TEST_F(UpdateOfferTest, AModelThatGoesHearsNothingOfItsCalls) {
  server.on("changes.txt", [](const RecordedRequest&) { return Reply::bytes("\xD0\xDE\xD5\xFD", "text/plain"); });
  int heard = 0;
  {
    UpdateOffer model;
    ASSERT_TRUE(model.check([&](const auto&) { ++heard; }));
    model.fetchNotes(server.url("update/changes.txt"), [&](const auto&) { ++heard; });
    model.fetchNotes("", [&](const auto&) { ++heard; });
  }
  ASSERT_TRUE(waitFor([] { return ServerCall::shared().pending() == 0; }));
  settle();
  EXPECT_EQ(heard, 0);
  // A second model, while the first's ends may still be on their way,
  // hears its own answers only.
  UpdateOffer again;
  int notes = 0;
  again.fetchNotes(server.url("update/changes.txt"), [&](const platform::Result<std::string>& text) {
    ++notes;
    EXPECT_TRUE(text.ok());
  });
  EXPECT_EQ(check(again), "offer 1.1");
  ASSERT_TRUE(waitFor([&] { return notes > 0; }));
  settle();
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace nimbra::test
