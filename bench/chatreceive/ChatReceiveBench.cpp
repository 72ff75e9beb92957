// Receiving one-to-one texts: N texts (1,000 and 10,000) sent through
// Prosody by another client to the chat engine, from the first handed to
// the sender to the last stored (recent chat and conversation record
// committed to their files: the listener has seen the last text and the
// store writer has landed it). Floor, in the same run: the same texts sent the same way to a
// plain libstrophe client that only counts them, on a thread of its own.
// Engine and floor take turns round by round (the order flips every round),
// so a machine that gets busier or quieter weighs on both alike.
//
//   build/bench/chatreceive/bench_chatreceive [rounds] [texts]
//
// `texts` measures that count alone (for profiling).
//
// Each line gives the median and min–max over the rounds of the engine and
// the floor, the ratio of the medians and the texts per second; the last
// line says whether the aim (at most 1.25x) is met. Beside them, the CPU
// the chat server and this process spent in each turn, and the engine's
// main thread's CPU per text (the sender and the floor have threads of
// their own), with the load average: wall times on a busy machine are
// its load's as much as the client's.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Session.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/xmpp/XmppClient.h"
#include "bench/support/ChatEngineBench.h"
#include "bench/support/CountingClient.h"
#include "tests/support/ProsodyServer.h"

namespace {

using Steady = std::chrono::steady_clock;
using nimbra::Session;
using nimbra::bench::fail;
using nimbra::bench::loadAverage;
using nimbra::bench::processCpu;
using nimbra::bench::threadCpu;

constexpr double kAim = 1.25;

double seconds(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The name and CPU seconds (user and system) of the process or thread
// whose stat file is `path` (0 when unknown).
std::pair<std::string, double> statOf(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  char line[2048] = {};
  const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
  std::fclose(f);
  line[n] = 0;
  // The name between the first parenthesis and the last; after it: state,
  // then fields 4 to 13, then utime and stime.
  const char* open = std::strchr(line, '(');
  const char* at = std::strrchr(line, ')');
  if (!open || !at || at < open) return {};
  std::string name(open + 1, at);
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return {};
  return {std::move(name), double(utime + stime) / double(sysconf(_SC_CLK_TCK))};
}

// CPU time the process `pid` has spent, in seconds (0 when unknown).
double cpuOf(int pid) { return pid > 0 ? statOf("/proc/" + std::to_string(pid) + "/stat").second : 0; }

// This process's threads: their names and CPU seconds, by thread id.
std::map<int, std::pair<std::string, double>> ownThreads() {
  std::map<int, std::pair<std::string, double>> threads;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const int tid = std::atoi(entry.path().filename().c_str());
    if (tid > 0) threads[tid] = statOf(entry.path().string() + "/stat");
  }
  return threads;
}

// The engine's listener: notes when the recent chats first show the last text.
class LastText : public nimbra::im::MessageDelegate {
 public:
  explicit LastText(nimbra::im::MessageData& chat) : chat_(chat) {}
  void expect(std::string text) {
    text_ = std::move(text);
    seen = false;
  }
  void reloadLatelyListData() override {
    if (seen || chat_.recents().latelyArr.empty() || chat_.recents().latelyArr.front().msg != text_) return;
    seen = true;
    at = Steady::now();
  }
  bool seen = false;
  Steady::time_point at;

 private:
  nimbra::im::MessageData& chat_;
  std::string text_;
};

struct Figures {
  std::vector<double> engine, floor;
  // CPU seconds of the chat server and of this process in each turn.
  std::vector<double> engineServerCpu, floorServerCpu, engineOwnCpu, floorOwnCpu;
  // CPU seconds of the main thread (the engine's) in the engine's turn.
  std::vector<double> engineMainCpu;
  std::vector<double> shown;  // the engine's listener saw the last text (before it landed)
  // Each thread of this process: its name and CPU seconds in each turn.
  struct Thread {
    std::string name;
    std::vector<double> engine, floor;
  };
  std::map<int, Thread> threads;
  void addThreads(bool engineTurn, const std::map<int, std::pair<std::string, double>>& before) {
    for (const auto& [tid, now] : ownThreads()) {
      auto was = before.find(tid);
      Thread& t = threads[tid];
      t.name = now.first;
      (engineTurn ? t.engine : t.floor).push_back(now.second - (was == before.end() ? 0 : was->second.second));
    }
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!nimbra::test::ProsodyServer::installed()) fail("prosody is not installed (scripts/install-deps)");
  const std::string pattern = nimbra::bench::makeChatBenchHome("chatreceive");
  if (pattern.empty()) fail("no temporary folder");
  auto& loop = platform::MainLoop::shared();

  int result = 0;
  {
    nimbra::test::ProsodyServer server;
    if (!server.running()) fail("prosody did not start");

    // The engine, logged in as "demo".
    std::shared_ptr<LastText> last;
    platform::Subscription listening;
    std::string failure;
    auto chat = nimbra::bench::chatEngineOnline(server, "demo", failure, [&](nimbra::im::MessageData& engine) {
      last = std::make_shared<LastText>(engine);
      listening = engine.listen(last);
    });
    if (!chat) fail(failure);

    // The floor, as "dynamic"; the sender, as "token".
    nimbra::bench::CountingClient floor(server.port(), server.caFile(), "dynamic@" + server.domain() + "/floor", "demo");
    platform::XmppClient sender;
    if (!sender.connect(server.config("token"))) fail("the sender cannot connect");
    if (!loop.runUntil([&] { return sender.isOnline() && floor.online(); }, 20)) fail("sender or floor not online");
    // The engine's own start (room joins, their history) is over.
    (void)loop.runUntil([] { return false; }, 1);

    std::printf("bench_chatreceive: %d rounds, engine and floor interleaved; first text sent to last received; load %.1f\n",
                rounds, loadAverage());
    bool meets = true;
    int serial = 0;
    std::vector<size_t> counts = {1000, 10000};
    if (argc > 2) counts = {size_t(std::max(1, std::atoi(argv[2])))};
    for (size_t count : counts) {
      Figures figures;
      for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool engineTurn = (turn == 0) == (round % 2 == 0);
          const std::string to = engineTurn ? "demo@localhost/mobile" : floor.jid();
          // The texts, made before the clock starts.
          std::vector<platform::Stanza> texts;
          texts.reserve(count);
          ++serial;
          std::string lastText;
          for (size_t i = 0; i < count; ++i) {
            lastText = "text " + std::to_string(serial) + "-" + std::to_string(i);
            texts.push_back(nimbra::im::messageStanza(
                "chat", to, nimbra::im::body::oneToOne(nimbra::im::body::text(lastText), "2026-03-01 10:00:00")));
          }
          if (engineTurn) last->expect(lastText);
          else floor.expect(count);
          const auto threadsBefore = ownThreads();
          const double serverBefore = cpuOf(server.pid()), ownBefore = processCpu(), mainBefore = threadCpu();
          const auto start = Steady::now();
          for (auto& text : texts) (void)sender.send(std::move(text));
          const double timeout = 120;
          if (engineTurn) {
            if (!loop.runUntil([&] { return last->seen; }, timeout)) fail("the engine did not store every text");
            // Stored means on disk: the recent chat and the record of the
            // last text committed by the store writer.
            if (!chat->flushStores(timeout)) fail("the engine's stores did not land");
            figures.engine.push_back(seconds(start, Steady::now()));
            figures.shown.push_back(seconds(start, last->at));
            figures.engineServerCpu.push_back(cpuOf(server.pid()) - serverBefore);
            figures.engineOwnCpu.push_back(processCpu() - ownBefore);
            figures.engineMainCpu.push_back(threadCpu() - mainBefore);
            figures.addThreads(true, threadsBefore);
          } else {
            if (!loop.runUntil([&] { return floor.done(); }, timeout)) fail("the floor did not receive every text");
            figures.floor.push_back(seconds(start, floor.doneAt()));
            figures.floorServerCpu.push_back(cpuOf(server.pid()) - serverBefore);
            figures.floorOwnCpu.push_back(processCpu() - ownBefore);
            figures.addThreads(false, threadsBefore);
          }
          // Acknowledgements and the like settle before the next turn.
          (void)loop.runUntil([] { return false; }, 0.3);
        }
      }
      const double e = median(figures.engine), f = median(figures.floor);
      const auto [eMin, eMax] = std::minmax_element(figures.engine.begin(), figures.engine.end());
      const auto [fMin, fMax] = std::minmax_element(figures.floor.begin(), figures.floor.end());
      const double ratio = f > 0 ? e / f : 0;
      meets = meets && ratio <= kAim;
      std::printf("%6zu texts: engine %8.1f ms (%.1f-%.1f), floor %8.1f ms (%.1f-%.1f), ratio %.2fx; engine %.0f texts/s;"
                  " last text shown at %.1f ms\n",
                  count, e * 1000, *eMin * 1000, *eMax * 1000, f * 1000, *fMin * 1000, *fMax * 1000, ratio,
                  e > 0 ? double(count) / e : 0, median(figures.shown) * 1000);
      // Whether the server works harder for the engine than for the floor,
      // and what the bench's own process (sender, engine or floor client)
      // spent in each turn.
      std::printf("        CPU: server %.0f ms for the engine, %.0f ms for the floor; this process %.0f ms in the"
                  " engine's turn, %.0f ms in the floor's\n",
                  median(figures.engineServerCpu) * 1000, median(figures.floorServerCpu) * 1000,
                  median(figures.engineOwnCpu) * 1000, median(figures.floorOwnCpu) * 1000);
      std::printf("        the engine's main thread: %.0f ms, %.1f us a text; load %.1f\n",
                  median(figures.engineMainCpu) * 1000, median(figures.engineMainCpu) * 1e6 / double(count),
                  loadAverage());
      // Where this process's CPU went, thread by thread (the sender's
      // stream works in both turns, the engine's only in its own; the
      // clock's tick is 10 ms).
      std::vector<std::pair<double, std::string>> lines;
      for (const auto& [tid, t] : figures.threads) {
        const double e = median(t.engine), f = median(t.floor);
        if (e < 0.02 && f < 0.02) continue;
        char line[160];
        std::snprintf(line, sizeof line, "          %-16s %5d: %6.0f ms in the engine's turn (%5.1f us a text), %6.0f ms in the floor's",
                      t.name.c_str(), tid, e * 1000, e * 1e6 / double(count), f * 1000);
        lines.emplace_back(e, line);
      }
      std::sort(lines.rbegin(), lines.rend());
      for (const auto& l : lines) std::printf("%s\n", l.second.c_str());
      std::fflush(stdout);
    }
    std::printf("budget: the engine at most %.2fx the floor at every count: %s\n", kAim, meets ? "met" : "missed");
    sender.disconnect();
    chat->disconnect();
    (void)loop.runUntil([] { return false; }, 0.3);
  }
  std::error_code ec;
  std::filesystem::remove_all(nimbra::test::gBenchRoot, ec);
  return result;
}
