// The headless program's end after a whole road: logged in at its start,
// its session lost on the server while it works, logged in again by the
// client itself, then ended by SIGTERM as a shutdown ends it. Its screens,
// the data object and the view layer's registries are all still there when
// the exit handlers run; the end must be clean whatever order those run in.
// (Under scripts/test-sanitized the program is the sanitized build, and a
// report fails the test.)
#include <gtest/gtest.h>

#include "tests/support/ClientProgram.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

TEST(ProgramEndTest, SigtermAfterALoginASessionLossAndASecondLoginEndsCleanly) {
  TestServer server;
  SessionLoss loss(server);
  const std::string home = platform::fs::join(sandboxRoot(), "program");
  ASSERT_TRUE(saveAutoLogin(home, server));
  // The maker's update service is never asked: a closed port refuses at once.
  ClientProgram program(NIMBRA_PROGRAM, {"--headless"}, home, {{MobileData::kEnvCheckVersionHost, "127.0.0.1:1"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(loss.waitForSecondLogin(120)) << loss.seen() << "\n" << program.output();

  const auto status = program.terminate(120);
  ASSERT_TRUE(status) << "SIGTERM did not end the program\n" << program.output();
  EXPECT_EQ(describeStatus(*status), "exit status 0") << program.output();
  EXPECT_EQ(crashReport(program.output()), "");
}

}  // namespace
}  // namespace nimbra::test
