// A case stopped at its time limit ends every process it started, as a case
// that ends does: the virtual X server, the chat server, the client's
// programs (in the window and headless) and a second chat client. (A stopped case's client
// and chat servers once ran on for hours after the run, each in its
// sandbox; nothing was left to end them.)
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "tests/host/HostFixture.h"
#include "tests/support/ChatPeerProcess.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/ClientProgram.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

extern char** environ;

namespace nimbra::test {
namespace {

namespace fs = platform::fs;

constexpr const char* kStarted = "started.txt";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The processes whose environment holds `entry`: whatever a process given
// it started, however far down, as every child inherits it. (An ended one
// shows no environment.)
std::vector<pid_t> processesWith(const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* d = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    if (pid <= 0 || *end || pid == ::getpid()) continue;
    const std::string environment = readAll(std::string("/proc/") + d->d_name + "/environ");
    for (size_t at = 0; at < environment.size();) {
      const size_t next = environment.find('\0', at);
      if (environment.compare(at, (next == std::string::npos ? environment.size() : next) - at, entry) == 0) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
      if (next == std::string::npos) break;
      at = next + 1;
    }
  }
  ::closedir(proc);
  return found;
}

std::string commandLine(pid_t pid) {
  std::string line = readAll("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : line)
    if (c == '\0') c = ' ';
  return std::to_string(pid) + ": " + line;
}

// The stopped half, run by the case below as a process of its own with a
// time limit of a few seconds: starts what a chat test in the window
// starts, notes each in its home, and waits for what never comes.
TEST(StoppedCase, DISABLED_StartsItsProcessesAndWaitsForever) {
  auto note = [](const std::string& what) {
    std::ofstream(fs::join(sandboxRoot(), kStarted), std::ios::app) << what << "\n";
  };
  useVirtualDisplay();
  if (HasFatalFailure()) return;
  // (The desktop's folders of a process stopped this way outlive it: the
  // case below removes them.)
  note("desktop " + fs::parentDir(desktopLinksOpened()));
  // The client's two programs: in the window, and headless (which nothing
  // of the test's end would end on its own).
  const std::string home = fs::join(sandboxRoot(), "client"), headlessHome = fs::join(sandboxRoot(), "headless");
  ASSERT_TRUE(fs::makeDir(home) && fs::makeDir(headlessHome));
  ClientProgram client(NIMBRA_DESKTOP_PROGRAM, {}, home, {{Session::kEnvCheckVersionHost, "127.0.0.1:1"}});
  ASSERT_TRUE(client.started());
  note("client " + std::to_string(client.pid()));
  ClientProgram headless(NIMBRA_PROGRAM, {"--headless"}, headlessHome, {{Session::kEnvCheckVersionHost, "127.0.0.1:1"}});
  ASSERT_TRUE(headless.started());
  note("headless " + std::to_string(headless.pid()));
  ProsodyServer server;
  ASSERT_TRUE(server.running());
  note("prosody " + std::to_string(server.pid()));
  ChatPeerProcess peer({fs::join(sandboxRoot(), "peer"), server.port(), server.caFile(), "token"});
  ASSERT_TRUE(peer.start());
  note("peer");
  (void)waitFor([] { return false; }, 24 * 3600);
}

TEST(StoppedCase, EndsEveryProcessItStartedAsACaseThatEndsDoes) {
  const std::string home = fs::join(sandboxRoot(), "stopped");
  ASSERT_TRUE(fs::makeDir(home));
  // Every process of that run, and only those, carries its home.
  const std::string marker = std::string(kKillHomeVariable) + "=" + home;
  // Five seconds (times the wait scale, as every limit) start all five
  // at rest; a slower start is stopped part of the way, with what it had
  // started by then.
  std::vector<std::string> env{marker, "NIMBRA_CASE_TIMEOUT=5"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("NIMBRA_CASE_TIMEOUT=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=StoppedCase.DISABLED_StartsItsProcessesAndWaitsForever",
              disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  // Its report and its time-out line stay in its home: they are no case
  // of this run's.
  const std::string output = fs::join(home, "output.txt");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = -1;
  const int rc = spawnChild(&child, self, &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(rc, 0);

  // Its end, at its limit (a guard well past it).
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(process, 0);
  pollfd p{process, POLLIN, 0};
  const bool ended = ::poll(&p, 1, static_cast<int>(scaledWait(5 + 120) * 1000)) > 0;
  ::close(process);
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string said = readAll(output);
  ASSERT_TRUE(ended) << "the case was never stopped\n" << said;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << describeStatus(status) << "\n" << said;
  EXPECT_NE(said.find("[ TIMEOUT  ] StoppedCase.DISABLED_StartsItsProcessesAndWaitsForever ran longer"),
            std::string::npos)
      << said;
  const std::string started = readAll(fs::join(home, kStarted));
  ASSERT_NE(started.find("client"), std::string::npos) << "the case was stopped before it started its client\n"
                                                       << started << said;

  // Nothing of it runs on. Ending takes the kernel a moment after the
  // stopped program's own end: each is waited for (a guard against a hang).
  for (pid_t pid : processesWith(marker)) {
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) continue;
    pollfd q{descriptor, POLLIN, 0};
    (void)::poll(&q, 1, static_cast<int>(scaledWait(10) * 1000));
    ::close(descriptor);
  }
  std::vector<std::string> left;
  for (pid_t pid : processesWith(marker)) {
    left.push_back(commandLine(pid));
    ::kill(pid, SIGKILL);  // this test leaves nothing behind either
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "started: " << started;
  const size_t desktop = started.find("desktop /tmp/nimbra-host-");
  if (desktop != std::string::npos) {
    const size_t from = desktop + std::string("desktop ").size();
    std::error_code ec;
    std::filesystem::remove_all(started.substr(from, started.find('\n', from) - from), ec);
  }
}

}  // namespace
}  // namespace nimbra::test
