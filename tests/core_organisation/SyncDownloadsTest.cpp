// The sync tables downloaded to files and shared between the two syncs of
// a login: one download for every asker while it runs and, once landed,
// for each asker that has not taken it yet, for a while; an asker that
// asks again gets a new one. Against the demo server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/SessionOrganisation.h"
#include "platform/base/Files.h"
#include "tests/support/DemoServerFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;
using Fetched = platform::Result<SyncDownloads::FilePtr>;

class SyncDownloadsTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    loginToDemo();
    server.onMethod("syncData", [this](const RecordedRequest& r) {
      const int n = ++served;
      Reply reply = Reply::json(Value{{"timestamp", "t" + std::to_string(n)},
                                      {"data", Value::array({Value{{"ID", n}, {"Name", "row"}}})}});
      reply.delay = delay.load();
      return reply;
    });
  }
  ServerRequest table(const std::string& name) {
    return data().requestWith(
        ServerUrl(data().getBaseServerURL() + "client.do").add("method", "syncData").addSessionKey().add("type", name));
  }
  // Asks for `name` as `asker`; the answer lands in `out`.
  uint64_t ask(const std::string& asker, const std::string& name, std::optional<Fetched>& out) {
    return SyncDownloads::shared().fetch(asker, table(name), data().requestQueue().get(),
                                         [&out](Fetched f) { out = std::move(f); });
  }
  static std::string contentOf(const Fetched& f) {
    return f && *f ? platform::fs::readFile((*f)->path()).value_or("<unreadable>") : "<none>";
  }

  // Written by the server's threads as they answer, read by the test.
  std::atomic<int> served{0};
  std::atomic<double> delay{0};
};

TEST_F(SyncDownloadsTest, BothSyncsShareOneDownloadWhileItRunsAndOnceItLanded) {
  delay = 0.3;  // long enough for the second asker to come while it runs
  std::optional<Fetched> directory, organisation;
  ask("directory", "HrmResource", directory);
  ask("organisation", "HrmResource", organisation);
  ASSERT_TRUE(waitFor([&] { return directory && organisation; }));
  EXPECT_EQ(served.load(), 1);
  ASSERT_TRUE(*directory && *organisation);
  EXPECT_EQ((**directory)->path(), (**organisation)->path()) << "one file for both";
  EXPECT_NE(contentOf(*directory).find("\"t1\""), std::string::npos);

  // Landed: another asker that has not had it takes it as it is...
  delay = 0;
  std::optional<Fetched> third;
  ask("third", "HrmResource", third);
  ASSERT_TRUE(waitFor([&] { return third.has_value(); }));
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(contentOf(*third), contentOf(*directory));

  // ...one that had it asks again (its next cycle) and gets a new download,
  // and so does anyone once the download is older than the reuse allows.
  std::optional<Fetched> again, late;
  ask("directory", "HrmResource", again);
  ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
  EXPECT_EQ(served.load(), 2);
  EXPECT_NE(contentOf(*again).find("\"t2\""), std::string::npos);
  platform::Clock::advance(SyncDownloads::kReuseSeconds + 1);
  ask("later", "HrmResource", late);
  ASSERT_TRUE(waitFor([&] { return late.has_value(); }));
  EXPECT_EQ(served.load(), 3);
  // Other tables are downloads of their own.
  std::optional<Fetched> departments;
  ask("directory", "HrmDepartment", departments);
  ASSERT_TRUE(waitFor([&] { return departments.has_value(); }));
  EXPECT_EQ(served.load(), 4);
  EXPECT_EQ(SyncDownloads::shared().downloadsStarted(), 4u);
}

TEST_F(SyncDownloadsTest, TheFileGoesWithItsLastHolderAndAFailureIsEveryAskersReason) {
  std::string path;
  {
    std::optional<Fetched> one;
    ask("directory", "HrmResource", one);
    ASSERT_TRUE(waitFor([&] { return one.has_value(); }));
    ASSERT_TRUE(*one);
    path = (**one)->path();
    EXPECT_TRUE(platform::fs::exists(path));
    // Kept for the other sync for a while after this holder let go...
  }
  EXPECT_TRUE(platform::fs::exists(path));
  // ...then removed.
  platform::Clock::advance(SyncDownloads::kReuseSeconds + 1);
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(platform::fs::exists(path));

  // The server's error envelope: both askers hear it, nothing is kept, and
  // the next ask downloads again.
  server.onMethod("syncData", [this](const RecordedRequest&) {
    ++served;
    Reply reply = Reply::error("no such table", "404");
    reply.delay = 0.2;
    return reply;
  });
  served = 0;
  std::optional<Fetched> a, b, c;
  ask("directory", "HrmGroup", a);
  ask("organisation", "HrmGroup", b);
  ASSERT_TRUE(waitFor([&] { return a && b; }));
  ASSERT_FALSE(*a);
  ASSERT_FALSE(*b);
  EXPECT_NE(a->error().describe().find("no such table"), std::string::npos) << a->error().describe();
  const int afterFirst = served.load();
  ask("organisation", "HrmGroup", c);
  ASSERT_TRUE(waitFor([&] { return c.has_value(); }));
  EXPECT_GT(served.load(), afterFirst);
  EXPECT_TRUE(platform::fs::list(platform::fs::tmpDir()).empty() ||
              std::none_of(platform::fs::list(platform::fs::tmpDir()).begin(),
                           platform::fs::list(platform::fs::tmpDir()).end(),
                           [](const std::string& name) { return name.rfind("sync-", 0) == 0; }))
      << "no download left behind";
}

TEST_F(SyncDownloadsTest, AnAskerThatGivesUpIsNotAnsweredAndTheLastOneCancelsTheDownload) {
  delay = 0.5;
  std::optional<Fetched> kept, dropped;
  const uint64_t first = ask("directory", "HrmResource", dropped);
  ask("organisation", "HrmResource", kept);
  SyncDownloads::shared().cancel(first);
  ASSERT_TRUE(waitFor([&] { return kept.has_value(); }));
  EXPECT_TRUE(*kept) << "the download went on for the other asker";
  EXPECT_FALSE(dropped.has_value());

  std::optional<Fetched> alone;
  const uint64_t only = ask("directory", "HrmDepartment", alone);
  SyncDownloads::shared().cancel(only);
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_FALSE(alone.has_value());
  EXPECT_EQ(ServerCall::shared().pending(), 0u) << "nobody waited for it: cancelled";
}

}  // namespace
}  // namespace nimbra::test
