// The headless program's end after a whole road: logged in at its start,
// its session lost on the server while it works, logged in again by the
// client itself, then ended by SIGTERM as a shutdown ends it. Its screens,
// the session and the view layer's registries are all still there when
// the exit handlers run; the end must be clean whatever order those run in.
// (Under scripts/test-sanitized the program is the sanitized build, and a
// report fails the test.)
#include <gtest/gtest.h>


#include "tests/support/ClientProgram.h"
#include "tests/support/ColleagueFlood.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

TEST(ProgramEndTest, SigtermAfterALoginASessionLossAndASecondLoginEndsCleanly) {
  TestServer server;
  SessionLoss loss(server);
  const std::string home = platform::fs::join(sandboxRoot(), "program");
  ASSERT_TRUE(saveAutoLogin(home, server));
  // The maker's update service is never asked: a closed port refuses at once.
  ClientProgram program(NIMBRA_PROGRAM, {"--headless"}, home, {{Session::kEnvCheckVersionHost, "127.0.0.1:1"}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(loss.waitForSecondLogin(120)) << loss.seen() << "\n" << program.output();

  const auto status = program.terminate(120);
  ASSERT_TRUE(status) << "SIGTERM did not end the program\n" << program.output();
  EXPECT_EQ(describeStatus(*status), "exit status 0") << program.output();
  EXPECT_EQ(crashReport(program.output()), "");
}

// A colleague's flood of texts is arriving and the machine shuts down: the
// program ends at once (the texts reach the chat engine a turn of the main
// loop at a time, and the loop looks at its stop between turns, not only
// once the flood has stopped). What it received and had not stored yet was
// not counted as handled to the server, which keeps it: at the next login
// every text is there, once.
TEST(ProgramEndTest, SigtermWhileAColleaguesFloodArrivesEndsAtOnceAndTheNextLoginHasEveryTextOnce) {
  if (!ProsodyServer::installed()) GTEST_SKIP() << "prosody is not installed (scripts/install-deps)";
  ColleagueFlood flood(15'000);
  ASSERT_TRUE(flood.ready()) << flood.serverLog();
  const auto end = flood.endWhileFlooding(NIMBRA_PROGRAM, {"--headless"});
  if (HasFailure()) return;
  EXPECT_EQ(flood.endedAtOnce(end), "");
  // What the first run had not counted as handled comes again, and what
  // it had stored is not stored twice.
  EXPECT_EQ(flood.nextLoginHasEveryTextOnce(NIMBRA_PROGRAM, {"--headless"}), "");
}

}  // namespace
}  // namespace nimbra::test
