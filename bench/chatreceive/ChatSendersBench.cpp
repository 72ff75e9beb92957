// Receiving from many different senders: N colleagues (5,000 unless told)
// each send one text, through the in-process scripted chat server, to the
// chat engine logged in as "demo". Every sender is a new conversation: a
// new recent chat, a new conversation table, a directory lookup of a name
// the directory of N people knows.
//
// Measured from the burst handed to the server to the last text stored
// (the recent chats list every sender and the store writer has landed
// them): the wall time, the main thread's CPU time, the whole process's
// CPU time (store writer and stream included), and every main-loop item
// over 16 ms (the stall probe). The last lines hold the figures against
// their budgets:
//   process CPU     at most 5 s for 5,000 senders (1 ms a message)
//   main thread     no item over 50 ms; at most 5 items over 16 ms
// and say whether each is met.
//
// For scale, in the same run: the same burst sent by a scripted server of
// its own to a plain libstrophe client that only counts the texts, on a
// thread of its own (what the stream alone costs). That client stores
// nothing, makes no conversation and looks up no name, so the engine's
// time over it is no aim that could be met; the budgets above are the
// aims. It is measured after the engine, on a process that has done the
// engine's work.
//
//   build/bench/chatreceive/bench_chatsenders [senders]
//
// NIMBRA_STALL_CLOCK=cpu times the items with the main thread's CPU time:
// on a machine busy with other work, what the client itself spent, without
// the time other processes took the core away.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchBasics.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/ScriptedXmppPeer.h"
#include "bench/support/CountingClient.h"
#include "tests/support/EngineParts.h"

namespace {

using Steady = std::chrono::steady_clock;
using nimbra::Session;
using nimbra::bench::fail;
using nimbra::bench::processCpu;
using nimbra::bench::threadCpu;

constexpr double kProcessCpuBudgetPerMessage = 0.001;  // s
constexpr double kStallBudgetMs = 50;
constexpr size_t kStallsOver16Budget = 5;

double monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string sender(size_t i) { return "s" + std::to_string(i); }

}  // namespace

int main(int argc, char** argv) {
  const size_t senders = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 5000;
  if (nimbra::bench::makeChatBenchHome("chatsenders").empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();

  {
    // A directory that knows every sender by name.
    const std::string directoryPath = platform::fs::join(platform::fs::documentsDir(), "directory.sqlite");
    auto directory = platform::DatabaseQueue::open(directoryPath).valueOr(nullptr);
    if (!directory) fail("no directory database");
    nimbra::QuelorDBUtils::setDatabaseProvider(
        [directory, directoryPath] { return nimbra::DirectoryDatabase{directory, directoryPath, "localhost_"}; });
    if (!nimbra::QuelorDBUtils::createTable()) fail("no directory table");
    platform::Value people = platform::Value::array();
    people.push_back(platform::Value{{"ID", 0}, {"Name", "演示"}, {"PYName", "ys"}, {"loginid", "demo"}});
    for (size_t i = 0; i < senders; ++i)
      people.push_back(platform::Value{{"ID", int64_t(i + 1)},
                                       {"Name", "同事" + std::to_string(i)},
                                       {"PYName", "ts" + std::to_string(i)},
                                       {"loginid", sender(i)},
                                       {"HeaderURL", "/h/" + sender(i) + ".png"}});
    if (!nimbra::QuelorDBUtils::insertDataToHrmResource(platform::Value{{"timestamp", "1"}, {"data", people}}))
      fail("the directory was not stored");

    nimbra::test::ScriptedXmppPeer peer({.accounts = {{"demo", "demo"}}});
    auto& data = Session::current();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("localhost");
    data.settings().setServerPort("");
    data.settings().setServerContext("");
    data.login().setLoginID("demo");
    data.login().setLoginPassword("demo");
    data.config().setOrginOrlithServer("localhost|true");
    auto chat = std::make_shared<nimbra::im::MessageData>();
    nimbra::im::EngineParts::session(*chat).streamOptions.port = peer.port();
    nimbra::im::EngineParts::session(*chat).streamOptions.caFile = peer.caFile();
    chat->loginMessgeServicer();
    if (!loop.runUntil([&] { return chat->session().isLogined; }, 20)) fail("the engine did not come online: " + chat->session().lastFailure);
    (void)loop.runUntil([] { return false; }, 0.5);

    // The burst, made before the clock starts: one text from each sender.
    std::string burst;
    for (size_t i = 0; i < senders; ++i) {
      burst += nimbra::im::messageStanza("chat", "demo@localhost/mobile",
                                         nimbra::im::body::oneToOne(nimbra::im::body::text("你好 " + std::to_string(i)),
                                                                    "2026-03-01 10:00:00"))
                   .toString();
      const size_t open = burst.rfind("<message");
      burst.insert(open + 8, " from='" + sender(i) + "@localhost/mobile'");
    }

    std::vector<platform::stallprobe::Stall> stalls;
    const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
    const bool cpuClock = clock && std::string(clock) == "cpu";
    if (cpuClock) platform::stallprobe::setClockForTesting(threadCpu);
    platform::stallprobe::setBoundMs(16);
    platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) { stalls.push_back(s); });
    const double mainBefore = threadCpu(), processBefore = processCpu();
    const auto start = Steady::now();
    const double windowFrom = monotonic();
    peer.send(burst);
    if (!loop.runUntil([&] { return chat->recents().latelyArr.size() >= senders; }, 600))
      fail("the engine did not list every sender (" + std::to_string(chat->recents().latelyArr.size()) + ")");
    if (!chat->flushStores(600)) fail("the engine's stores did not land");
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    const double mainCpu = threadCpu() - mainBefore, allCpu = processCpu() - processBefore;
    const double windowTo = monotonic();
    platform::stallprobe::setSink({});
    platform::stallprobe::setBoundMs(0);

    double worst = 0;
    for (const auto& s : stalls) worst = std::max(worst, s.ms);
    std::sort(stalls.begin(), stalls.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
    std::printf("bench_chatsenders: %zu senders, one text each, through the scripted server\n", senders);
    std::printf("wall %.2f s; main thread CPU %.2f s; process CPU %.2f s (%.2f ms a message)\n", wall, mainCpu,
                allCpu, allCpu * 1000 / double(senders));
    std::printf("main-loop items over 16 ms%s: %zu, the worst %.1f ms\n", cpuClock ? " of CPU time" : "",
                stalls.size(), worst);
    for (size_t i = 0; i < std::min<size_t>(stalls.size(), 8); ++i)
      std::printf("  %8.1f ms %-7s %s\n", stalls[i].ms, stalls[i].kind.c_str(), stalls[i].label.c_str());
    // For a profile of the measured span alone: perf record -k CLOCK_MONOTONIC,
    // then perf report --time <from>,<to>.
    std::printf("measured span on CLOCK_MONOTONIC: %.6f,%.6f\n", windowFrom, windowTo);
    const double cpuBudget = kProcessCpuBudgetPerMessage * double(senders);
    std::printf("budget: process CPU at most %.1f s: %s\n", cpuBudget, allCpu <= cpuBudget ? "met" : "missed");
    std::printf("budget: no main-loop item over %.0f ms and at most %zu over 16 ms: %s\n", kStallBudgetMs,
                kStallsOver16Budget, worst <= kStallBudgetMs && stalls.size() <= kStallsOver16Budget ? "met" : "missed");
    std::fflush(stdout);
    chat->disconnect();
    (void)loop.runUntil([] { return false; }, 0.3);

    // For scale: the same burst from a server of its own to the counting client.
    {
      nimbra::test::ScriptedXmppPeer floorPeer({.accounts = {{"demo", "demo"}}});
      nimbra::bench::CountingClient floor(floorPeer.port(), floorPeer.caFile(), "demo@localhost/floor", "demo");
      if (!loop.runUntil([&] { return floor.online(); }, 20)) fail("the floor client did not come online");
      (void)loop.runUntil([] { return false; }, 0.5);
      floor.expect(senders);
      const auto floorStart = Steady::now();
      floorPeer.send(burst);
      if (!loop.runUntil([&] { return floor.done(); }, 600)) fail("the floor did not receive every text");
      const double floorWall = std::chrono::duration<double>(floor.doneAt() - floorStart).count();
      std::printf("for scale (no aim: it stores nothing): a plain libstrophe client counted the burst in %.2f s\n",
                  floorWall);
      std::fflush(stdout);
    }
    nimbra::QuelorDBUtils::setDatabaseProvider(nullptr);
  }
  std::error_code ec;
  std::filesystem::remove_all(nimbra::test::gBenchRoot, ec);
  return 0;
}
