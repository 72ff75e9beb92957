#pragma once
// What the one-file benches share: how they stop on a failure, the clocks
// they read, the load they print beside their figures and the temporary
// folder they keep their files in (bench/support/BenchSandbox.cpp holds
// that folder for the test support's sandboxRoot()).
#include <errno.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace nimbra::test {
// The bench's temporary folder: what sandboxRoot() of the test support
// answers, so a chat server's or a scripted peer's files go under it.
extern std::string gBenchRoot;
}  // namespace nimbra::test

namespace nimbra::bench {

// Says what went wrong, after the program's name, and ends the bench.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// CPU time the calling thread has spent, in seconds.
inline double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time (user and system) this process has spent, in seconds.
inline double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The middle of `v` (of an even count, the mean of the two in the middle);
// 0 when empty.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The load average over the last minute; -1 when unknown.
inline double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The closing line beside the verdict: wall times on a busy machine are
// its load's as much as the client's.
inline void printLoadAtEnd() {
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("load average (1 min) at the end: %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
}

// Makes the bench's folder ("/tmp/nimbra-bench-<name>-…") its home and binds
// the main loop to this thread; "" when no folder can be made.
inline std::string makeChatBenchHome(const std::string& name) {
  std::string pattern = "/tmp/nimbra-bench-" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  test::gBenchRoot = pattern;
  platform::fs::setHome(pattern + "/home");
  platform::MainLoop::shared().bindToCurrentThread();
  return pattern;
}

}  // namespace nimbra::bench
