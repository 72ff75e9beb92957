// A server a window test starts says in its own words why it did not come
// up: what it writes is kept in the test's sandbox and handed to the
// failure, instead of going to /dev/null.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/base/Files.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

TEST(SpawnedServerTest, AServerThatEndsAtOnceSaysWhy) {
  // A server that fails as pulseaudio does on an unreadable startup script:
  // a line on standard error, one on standard output, a status.
  const pid_t server =
      spawnServer({"sh", "-c", "echo 'E: cannot load module-null-sink' >&2; echo 'starting'; exit 3"});
  ASSERT_GT(server, 0);
  ASSERT_TRUE(waitFor([&] { return !serverRunning(server); })) << "the server never ended";
  const std::string said = serverOutput(server);
  EXPECT_NE(said.find("E: cannot load module-null-sink"), std::string::npos) << said;
  EXPECT_NE(said.find("starting"), std::string::npos) << said;
  EXPECT_NE(said.find("exited with status 3"), std::string::npos) << said;
  // Kept with the test, under its sandbox.
  EXPECT_NE(said.find(sandboxRoot()), std::string::npos) << said;

  // A program that is not there says so too.
  const pid_t missing = spawnServer({"nimbra-no-such-server", "--port", "1"});
  ASSERT_GT(missing, 0);
  ASSERT_TRUE(waitFor([&] { return !serverRunning(missing); }));
  const std::string missingSaid = serverOutput(missing);
  EXPECT_NE(missingSaid.find("cannot run nimbra-no-such-server"), std::string::npos) << missingSaid;
  EXPECT_NE(missingSaid.find("exited with status 127"), std::string::npos) << missingSaid;
}

TEST(SpawnedServerTest, ARunningServerIsSaidToRun) {
  const pid_t server = spawnServer({"sh", "-c", "echo listening; exec sleep 600"});
  ASSERT_GT(server, 0);
  ASSERT_TRUE(waitFor([&] { return serverOutput(server).find("listening") != std::string::npos; }));
  EXPECT_TRUE(serverRunning(server));
  EXPECT_NE(serverOutput(server).find("still running"), std::string::npos);
  kill(server, SIGTERM);
  ASSERT_TRUE(waitFor([&] { return !serverRunning(server); }));
  EXPECT_NE(serverOutput(server).find("ended by signal"), std::string::npos);
}

}  // namespace
}  // namespace nimbra::test
