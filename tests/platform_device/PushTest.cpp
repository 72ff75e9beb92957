// The push stand-in: the device token kept between runs, registrations
// answered with it, and payloads from a start file and the inbox folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Push.h"
#include "platform/ui/Application.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace platform {
namespace {

class Recorder : public ApplicationDelegate {
 public:
  void didRegisterForRemoteNotifications(Application&, const Bytes& token) override { tokens.push_back(token); }
  void didFailToRegisterForRemoteNotifications(Application&, const std::string& error) override {
    failures.push_back(error);
  }
  void didReceiveRemoteNotification(Application&, const Value& payload) override { payloads.push_back(payload); }
  std::vector<Bytes> tokens;
  std::vector<std::string> failures;
  std::vector<Value> payloads;
};

void write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(fs::makeDir(fs::parentDir(path)));
  ASSERT_TRUE(fs::writeFileAtomic(path, text, 0600));
}

TEST(PushTokenTest, MadeOnceAndKeptForTheOwnerOnly) {
  auto first = PushService::deviceToken();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), PushService::kTokenBytes);
  struct stat info {};
  ASSERT_EQ(::stat(PushService::tokenPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto again = PushService::deviceToken();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "the server keeps addressing the same device";

  // A damaged file is replaced by a new token.
  write(PushService::tokenPath(), "short");
  auto renewed = PushService::deviceToken();
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->size(), PushService::kTokenBytes);
  EXPECT_NE(*renewed, *first);
}

TEST(PushTokenTest, RegistrationsAreAnsweredWithTheStoredToken) {
  auto recorder = std::make_shared<Recorder>();
  Application& app = Application::shared();
  app.setDelegate(recorder);
  PushService::install(app);
  app.registerForRemoteNotifications();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !recorder->tokens.empty(); }, nimbra::test::kHangGuard));
  EXPECT_EQ(recorder->tokens[0], *PushService::deviceToken());
  EXPECT_TRUE(recorder->failures.empty());

  // Once stored, a later registration is answered at the next turn.
  app.registerForRemoteNotifications();
  MainLoop::shared().drainMain();
  ASSERT_EQ(recorder->tokens.size(), 2u);
  EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
}

// A first start stores a new token, which waits for the disk. A
// registration asked meanwhile is answered once the token is stored, and
// the main thread goes on in the meantime: before, it waited for the disk
// (for as long as a busy one took, the screen frozen).
TEST(PushTokenTest, TheMainThreadGoesOnWhileANewTokenIsStored) {
  auto recorder = std::make_shared<Recorder>();
  Application& app = Application::shared();
  app.setDelegate(recorder);
  nimbra::test::HeldFsyncs disk;
  PushService::install(app);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return disk.waiting() > 0; })) << "the token was never stored";
  // Only a guard against a hang: a main thread waiting for the held disk
  // would wait for ever.
  std::atomic<bool> rescued{false};
  std::thread guard([&] {
    if (!disk.waitReleased(nimbra::test::scaledWait(10))) {
      rescued = true;
      disk.release();
    }
  });
  app.registerForRemoteNotifications();
  bool after = false;
  dispatchMain([&] { after = true; });
  MainLoop::shared().drainMain();
  const bool answeredEarly = !recorder->tokens.empty();
  disk.release();
  guard.join();
  EXPECT_FALSE(rescued) << "the main thread waited for the disk";
  EXPECT_TRUE(after);
  EXPECT_FALSE(answeredEarly) << "answered before the token was stored";
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !recorder->tokens.empty(); }, nimbra::test::kHangGuard));
  EXPECT_EQ(recorder->tokens[0], *PushService::deviceToken());
}

TEST(PushTokenTest, ATokenThatCannotBeStoredFailsTheRegistration) {
  // A file where the Library folder should be: nothing can be written there.
  const std::string library = fs::join(fs::home(), "Library");
  ASSERT_TRUE(fs::remove(library));
  ASSERT_TRUE(fs::writeFileAtomic(library, "not a folder", 0600));
  EXPECT_FALSE(PushService::deviceToken());

  auto recorder = std::make_shared<Recorder>();
  Application& app = Application::shared();
  app.setDelegate(recorder);
  PushService::install(app);
  app.registerForRemoteNotifications();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !recorder->failures.empty(); }, nimbra::test::kHangGuard));
  EXPECT_TRUE(recorder->tokens.empty());
  EXPECT_EQ(recorder->failures.size(), 1u);
}

TEST(PushTokenTest, DescriptionGroupsFourBytesInLowerCaseHex) {
  EXPECT_EQ(PushService::tokenDescription(Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71, 0xff}),
            "<0a1b2c3d 4e5f6071 ff>");
  EXPECT_EQ(PushService::tokenDescription(Bytes{}), "<>");
  EXPECT_EQ(PushService::tokenDescription(Bytes(32, 0xab)).size(), 2u + 64u + 7u);
}

TEST(PushPayloadTest, AStartFileBecomesTheLaunchOptionsPayload) {
  const std::string file = fs::join(fs::tmpDir(), "push.json");
  write(file, R"({"aps": {"alert": "New request"}, "module": "1", "detail": "42"})");
  auto options = PushService::launchOptionsWithPayloadFile(file);
  ASSERT_TRUE(options);
  EXPECT_EQ((*options)[kLaunchOptionsRemoteNotificationKey]["detail"], "42");

  for (const char* bad : {"not json", "[1, 2]", "\"text\"", ""}) {
    SCOPED_TRACE(bad);
    write(file, bad);
    EXPECT_FALSE(PushService::launchOptionsWithPayloadFile(file));
  }
  EXPECT_FALSE(PushService::launchOptionsWithPayloadFile(fs::join(fs::tmpDir(), "missing.json")));
}

TEST(PushPayloadTest, TheInboxDeliversCompleteFilesInNameOrderOnce) {
  auto recorder = std::make_shared<Recorder>();
  Application& app = Application::shared();
  app.setDelegate(recorder);
  const std::string inbox = PushService::inboxPath();
  write(fs::join(inbox, "b.json"), R"({"detail": "second"})");
  write(fs::join(inbox, "a.json"), R"({"detail": "first"})");
  write(fs::join(inbox, "c.json.part"), R"({"detail": "still being written"})");
  write(fs::join(inbox, "d.json"), "{ cut short");

  EXPECT_EQ(PushService::deliverInbox(app), 2u);
  ASSERT_EQ(recorder->payloads.size(), 2u);
  EXPECT_EQ(recorder->payloads[0]["detail"], "first");
  EXPECT_EQ(recorder->payloads[1]["detail"], "second");
  EXPECT_EQ(fs::list(inbox), (std::vector<std::string>{"c.json.part", "d.json.rejected"}));

  EXPECT_EQ(PushService::deliverInbox(app), 0u);
  EXPECT_EQ(recorder->payloads.size(), 2u);
}

// The inbox is watched, not looked at on a timer: what waited delivers at
// the loop's first turn, a payload dropped later as it lands (a file
// written in place only once it is closed), and nothing once the watch
// has ended.
TEST(PushPayloadTest, TheWatcherDeliversDroppedFilesAsTheyLand) {
  auto recorder = std::make_shared<Recorder>();
  Application& app = Application::shared();
  app.setDelegate(recorder);
  write(fs::join(PushService::inboxPath(), "waiting.json"), R"({"detail": "6"})");
  auto watch = PushService::watchInbox(app);
  EXPECT_TRUE(fs::isDirectory(PushService::inboxPath())) << "writers find the folder";
  MainLoop::shared().drainMain();
  ASSERT_EQ(recorder->payloads.size(), 1u);
  EXPECT_EQ(recorder->payloads[0]["detail"], "6");

  write(fs::join(PushService::inboxPath(), "p.json"), R"({"detail": "7"})");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return recorder->payloads.size() == 2; }));
  EXPECT_EQ(recorder->payloads[1]["detail"], "7");
  EXPECT_EQ(MainLoop::shared().nextScheduledTime(), kDistantFuture) << "no timer looks at the folder";

  watch.cancel();
  write(fs::join(PushService::inboxPath(), "q.json"), R"({"detail": "8"})");
  MainLoop::shared().drainMain();
  EXPECT_EQ(recorder->payloads.size(), 2u);
  EXPECT_TRUE(fs::exists(fs::join(PushService::inboxPath(), "q.json")));
}

}  // namespace
}  // namespace platform
