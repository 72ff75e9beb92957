// A folder watched for files landing in it: each landing (a file moved in,
// or closed after it was written there) reaches the listener on the main
// thread; nothing is delivered once the watch is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/FolderWatch.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nimbra::test::waitFor;
namespace fs = platform::fs;

TEST(FolderWatchTest, FilesThatLandReachTheListenerOnTheMainThread) {
  const std::string folder = fs::join(fs::libraryDir(), "Inbox");
  int deliveries = 0;
  bool onMain = true;
  std::vector<std::string> seen;
  auto watch = platform::FolderWatch::open(folder, [&] {
    ++deliveries;
    onMain = onMain && platform::isMainThread();
    seen = fs::list(folder);
  });
  ASSERT_TRUE(watch) << watch.error().describe();
  EXPECT_TRUE(fs::isDirectory(folder)) << "made for the writers";

  // Moved in whole, as a writer's rename does.
  ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "a.json"), "{}"));
  ASSERT_TRUE(waitFor([&] { return deliveries > 0; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seen, std::vector<std::string>{"a.json"});

  // Written in place: a landing once it is closed.
  const std::string slow = fs::join(folder, "b.json");
  const int fd = ::open(slow.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const int before = deliveries;
  ASSERT_EQ(::write(fd, "{}", 2), 2);
  ::close(fd);
  ASSERT_TRUE(waitFor([&] { return deliveries > before && seen.size() == 2; }));

  // Many at once come in few deliveries, the last seeing them all.
  const int burst = deliveries;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "c" + std::to_string(i)), "x"));
  ASSERT_TRUE(waitFor([&] { return seen.size() == 52; }));
  EXPECT_LE(deliveries - burst, 50);

  // Gone: what lands later reaches no one.
  const int last = deliveries;
  watch->reset();
  ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "late.json"), "{}"));
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(deliveries, last);
}

TEST(FolderWatchTest, AFolderThatCannotBeMadeFailsWithTheReason) {
  const std::string file = fs::join(fs::libraryDir(), "plain");
  ASSERT_TRUE(fs::writeFileAtomic(file, "x"));
  auto watch = platform::FolderWatch::open(fs::join(file, "Inbox"), [] {});
  ASSERT_FALSE(watch);
  EXPECT_NE(watch.error().message().find("plain"), std::string::npos) << watch.error().message();
}

}  // namespace
