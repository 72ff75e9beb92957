#pragma once
// This test program run again as another process, with one of its own
// disabled tests as the entry: for a test that needs a process nothing ran
// in before (which libraries a login maps, say) or one it may kill. Unlike
// a death test's child, that process runs the test main's listeners, so
// its case starts as every case does (its own sandbox, the virtual clock,
// the main thread).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcesses.h"

extern char** environ;

namespace nimbra::test {

// Starts `test` ("Suite.DISABLED_Name") in a new process of this program
// with `environment` added to this one's. With `quiet`, its test report
// (standard output) goes nowhere. Its pid, or -1 when it could not start.
inline pid_t startThisProgramAgain(const std::string& test, const std::map<std::string, std::string>& environment,
                                   bool quiet) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = spawnChild(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Runs `test` as above, its report shown, and waits for its end: its exit
// status (0 when the case passed), or -1 when it could not start or did
// not exit.
inline int runInAProcessOfItsOwn(const std::string& test, const std::map<std::string, std::string>& environment) {
  const pid_t pid = startThisProgramAgain(test, environment, false);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nimbra::test
