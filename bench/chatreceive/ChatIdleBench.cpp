// The chat stream at rest: the engine logged in through Prosody, online,
// its rooms joined, then left alone. Over the measured span the process's
// threads other than the main one (the stream's, its relay's, the store
// writer's) may wake at most once a second together, and the process use
// at most 1% of a core. The main thread sleeps meanwhile: its own wakeups
// (the run loop's timers) are the idle bench's to measure.
//
//   build/bench/chatreceive/bench_chatidle [seconds]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/Session.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppRoom.h"
#include "bench/support/ChatEngineBench.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
// The chat server's files go under the bench's own temporary folder.
std::string gBenchRoot;
const std::string& sandboxRoot() { return gBenchRoot; }
}  // namespace nimbra::test

namespace {

constexpr double kWakeupsPerSecond = 1.0;
constexpr double kCoreShare = 0.01;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_chatidle: %s\n", what.c_str());
  std::exit(1);
}

// Voluntary context switches (a thread that slept and was woken) of every
// thread of the process but the calling one.
long long otherThreadsWakeups() {
  const std::string self = std::to_string(gettid());
  long long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atoll(line.c_str() + 24);
  }
  return total;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int span = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (!nimbra::test::ProsodyServer::installed()) fail("prosody is not installed (scripts/install-deps)");
  const std::string pattern = nimbra::bench::makeChatBenchHome("chatidle");
  if (pattern.empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();
  int result = 0;
  {
    nimbra::test::ProsodyServer server;
    if (!server.running()) fail("prosody did not start");
    std::string failure;
    auto chat = nimbra::bench::chatEngineOnline(server, "demo", failure);
    if (!chat) fail(failure);
    auto joined = [&](const std::string& room) {
      auto it = chat->rooms().roomDict.find(room);
      return it != chat->rooms().roomDict.end() && it->second->isJoined();
    };
    if (!loop.runUntil([&] { return joined("demoroom") && joined("demogroup"); }, 20)) fail("the rooms were not joined");
    // What the login set going has landed.
    (void)loop.runUntil([] { return false; }, 1);
    (void)chat->flushStores();

    const long long wakeupsBefore = otherThreadsWakeups();
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(span));
    const double wakeups = double(otherThreadsWakeups() - wakeupsBefore) / span;
    const double share = (cpuSeconds() - cpuBefore) / span;
    const bool met = wakeups <= kWakeupsPerSecond && share <= kCoreShare;
    std::printf("chat online at rest, %d s: %.2f wakeups/s (budget %.0f), %.3f%% of a core (budget %.0f%%) %s\n", span,
                wakeups, kWakeupsPerSecond, share * 100, kCoreShare * 100, met ? "met" : "NOT MET");
    result = met ? 0 : 1;
    chat->disconnect();
    (void)loop.runUntil([] { return false; }, 0.2);
  }
  std::filesystem::remove_all(pattern);
  return result;
}
