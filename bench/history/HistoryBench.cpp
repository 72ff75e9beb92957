// A long conversation's history, pulled to its top, then the conversation
// closed: a one-to-one chat of stored texts (mixed lengths, faces, a time
// label now and then) opened on its conversation screen in a 320 × 568
// window, the list pulled down at its top and let go again and again until
// the oldest message shows (or the time allowed runs out), then the back
// button tapped and the screen let go. Run at 20,500 texts (past the
// 20,480 rows at which a buffer of rows growing by doubling would copy
// them all) and at 100,500, or at the sizes given.
//
// Each pull's main-thread time is what the release itself takes plus
// every main-loop item until the read has landed and the table shows it
// (the stall probe times each item). The floor, in the same run after
// every pull: a bare keyset query of one page (five rows older than a
// given id, every column read by index) on a connection to the same file
// kept open, prepared each time. Budget: every pull within a frame (16 ms)
// at any depth. Each main-loop item over 16 ms is printed with its label
// (where it was posted) and the rows shown when it ran.
//
// Closing: the back tap and every main-loop item until the screen and its
// conversation are gone, each against a frame (16 ms); its floor is none
// (nothing of closing needs to grow with the rows shown, so the line says
// the longest item at both sizes: one that grows with them is the fault
// it guards against).
//
//   build/bench/history/bench_history [messages …]
//
// NIMBRA_HISTORY_SECONDS=<s> bounds the pulls of each size (600 s unless
// set). NIMBRA_STALL_CLOCK=cpu times with the main thread's CPU time
// instead of the steady clock (on a machine busy with other work: what
// the client itself spends, without the time other processes took the
// core).
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/StoredTexts.h"
#include "chat/conversation/MessageView.h"
#include "core/Session.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/EngineParts.h"

namespace {

using namespace nimbra;
using Steady = std::chrono::steady_clock;
constexpr double kBudgetMs = 16;
constexpr const char* kPeer = "li";

bool cpuClock() {
  const char* c = std::getenv("NIMBRA_STALL_CLOCK");
  return c && std::string(c) == "cpu";
}

double nowSeconds() {
  if (cpuClock()) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}

// The floor: five rows older than `before`, every column by index, on a
// connection kept open.
double keysetPage(sqlite3* db, long long before) {
  const double start = nowSeconds();
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string("SELECT * FROM detail") + kPeer + " WHERE id < ? ORDER BY id DESC LIMIT 5";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return 0;
  sqlite3_bind_int64(stmt, 1, before);
  std::vector<im::MessageRecord> page;
  auto text = [&](int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
  };
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    im::MessageRecord r;
    r.id = std::to_string(sqlite3_column_int64(stmt, 1));
    r.resource = text(2);
    r.senderimage = text(3);
    r.receiveTime = text(4);
    r.isfromme = text(5);
    r.result = text(6);
    r.didFinish = im::SendState::fromStored(text(7));
    r.detail = text(8);
    r.msgType = text(9);
    r.receiveResource = text(10);
    r.msg = text(11);
    page.push_back(std::move(r));
  }
  sqlite3_finalize(stmt);
  if (page.empty() && before > 1) std::fprintf(stderr, "the floor read nothing\n");
  return (nowSeconds() - start) * 1e3;
}

struct Spread {
  double median = 0, p95 = 0, max = 0;
};
Spread spread(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  s.max = v.back();
  return s;
}

// What a size's run found: whether every pull and the closing met the
// budget.
struct Verdict {
  bool pulls = false, closing = false;
};

Verdict runAt(int messages, double allowed) {
  char pattern[] = "/tmp/nimbra-bench-history-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const std::string root = pattern;
  platform::fs::setHome(root + "/home");

  auto& data = Session::current();
  data.settings().setServerProtocol("https");
  data.settings().setServerIP("oa.example.cn");
  data.settings().setServerPort("");
  data.settings().setServerContext("ctx");
  data.login().setLoginID("wang");
  auto chat = std::make_shared<im::MessageData>();
  im::EngineParts::session(*chat).myJID = "wang@oa.example.cn/mobile";
  const std::string path = chat->messageSqlitePath();
  if (!bench::fillConversation(path, kPeer, messages)) {
    std::fprintf(stderr, "could not fill %s\n", path.c_str());
    return {};
  }
  sqlite3* floorDb = nullptr;
  if (sqlite3_open_v2(path.c_str(), &floorDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {};

  auto window = platform::Window::make();
  window->makeKeyAndVisible();
  auto home = std::make_shared<platform::ViewController>();
  auto stack = platform::NavigationController::withRoot(home);
  stack->setNavigationBarHidden(true);
  window->setRootViewController(stack);
  auto& loop = platform::MainLoop::shared();
  auto settle = [&] {
    loop.drainMain();
    platform::Animation::finishAll();
    loop.drainMain();
    window->layoutIfNeeded();
  };
  auto screen = chat::MessageView::create(chat);
  screen->setToJID(std::string(kPeer) + "@oa.example.cn/mobile");
  screen->setChatType(im::kChatSingle);
  screen->setCurrentlyUser("wang");
  screen->setPersonListVC(home);
  stack->pushViewController(screen, false);
  settle();

  // Every main-loop item is timed; those over a frame are kept with their
  // labels and the rows shown when they ran.
  double itemsMs = 0, worstItemMs = 0;
  size_t shownNow = 0;
  struct Over {
    size_t shown;
    std::string kind, label;
    double ms;
  };
  std::vector<Over> overs;
  platform::stallprobe::setClockForTesting(nowSeconds);
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) {
    itemsMs += s.ms;
    worstItemMs = std::max(worstItemMs, s.ms);
    if (s.ms > kBudgetMs) overs.push_back({shownNow, s.kind, s.label, s.ms});
  });
  platform::stallprobe::setBoundMs(1e-6);

  std::vector<double> pulls, floors, worstItems;
  std::vector<std::pair<int, double>> byDepth;  // rows shown before the pull, its time
  const auto began = Steady::now();
  bool top = false;
  auto table = screen->theTable();
  while (true) {
    const auto& rows = screen->rows();
    const size_t shown = rows.size();
    shownNow = shown;
    if (shown >= size_t(messages)) {
      top = true;
      break;
    }
    if (std::chrono::duration<double>(Steady::now() - began).count() > allowed) break;
    // The oldest row shown: the floor reads the page before it.
    const long long oldestIndex = static_cast<long long>(messages - shown) + 1;
    itemsMs = 0;
    worstItemMs = 0;
    table->setContentOffset(platform::Point(0, -30), false);
    const double start = nowSeconds();
    screen->list().scrollViewDidEndDragging(*table, false);
    const double releaseMs = (nowSeconds() - start) * 1e3;
    if (releaseMs > kBudgetMs) overs.push_back({shown, "release", "MessageList::scrollViewDidEndDragging", releaseMs});
    if (!loop.runUntil([&] { return !screen->pulls().history().isLoading(); }, 120)) {
      std::fprintf(stderr, "a pull never ended\n");
      return {};
    }
    loop.drainMain();
    window->layoutIfNeeded();
    const double pullMs = releaseMs + itemsMs;
    pulls.push_back(pullMs);
    worstItems.push_back(std::max(worstItemMs, releaseMs));
    byDepth.emplace_back(int(shown), pullMs);
    floors.push_back(keysetPage(floorDb, oldestIndex));
    if (screen->rows().size() <= shown) {
      std::fprintf(stderr, "a pull showed nothing new (%zu rows)\n", shown);
      return {};
    }
  }
  const double wall = std::chrono::duration<double>(Steady::now() - began).count();
  const size_t shownAtTop = screen->rows().size();
  const bool first = !screen->rows().empty() && screen->rows().front().msg.value_or("").ends_with(" #1");

  // Closing: the back tap, then every main-loop item until the screen and
  // its conversation are gone.
  double closeWorstMs = 0, closeItemsMs = 0;
  std::string closeWorstWhere;
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) {
    closeItemsMs += s.ms;
    if (s.ms > closeWorstMs) {
      closeWorstMs = s.ms;
      closeWorstWhere = s.kind + " " + s.label;
    }
  });
  std::weak_ptr<chat::MessageView> closing = screen;
  table.reset();
  {
    platform::stallprobe::Scope step("step", [] { return std::string("the back button"); });
    screen->goPersonListVC();
    screen.reset();
  }
  for (int turn = 0; turn < 100 && !closing.expired(); ++turn) settle();
  settle();
  (void)loop.runUntil([] { return false; }, 0.5);
  const bool closed = closing.expired();
  platform::stallprobe::setBoundMs(0);
  platform::stallprobe::setSink(nullptr);
  platform::stallprobe::setClockForTesting(nullptr);

  std::printf("%d stored texts, %zu pulls, %zu rows shown, %s in %.1f s (%s clock)\n", messages, pulls.size(),
              shownAtTop, top && first ? "the oldest at the top" : "the top NOT reached", wall,
              cpuClock() ? "main thread's CPU" : "steady");
  // A few depths, to show how a pull grows (or not) with the rows shown.
  for (int depth : {0, 1000, 2500, 5000, 7500, 10000, 15000, 20000, 50000, 100000, messages - 10}) {
    std::vector<double> near;
    for (const auto& [shown, ms] : byDepth)
      if (shown >= depth && shown < depth + 250) near.push_back(ms);
    if (near.empty()) continue;
    const Spread s = spread(near);
    std::printf("  at %6d rows shown: a pull %.2f ms median, %.2f ms max\n", depth, s.median, s.max);
  }
  const Spread p = spread(pulls), f = spread(floors), w = spread(worstItems);
  const long over = std::count_if(worstItems.begin(), worstItems.end(), [](double ms) { return ms > kBudgetMs; });
  std::printf("pull (main thread): %.3f ms median, %.3f p95, %.3f max; longest item %.3f ms\n", p.median, p.p95,
              p.max, w.max);
  std::printf("floor (keyset query of one page): %.3f ms median, %.3f p95, %.3f max\n", f.median, f.p95, f.max);
  if (f.median > 0) std::printf("ratio (medians): %.2fx\n", p.median / f.median);
  std::printf("pulls with a main-thread item over %.0f ms: %ld of %zu\n", kBudgetMs, over, pulls.size());
  for (const Over& o : overs)
    std::printf("  item over %.0f ms at %zu rows shown: %.1f ms (%s) %s\n", kBudgetMs, o.shown, o.ms, o.kind.c_str(),
                o.label.c_str());
  Verdict verdict;
  verdict.pulls = over == 0 && p.max <= kBudgetMs && top;
  verdict.closing = closed && closeWorstMs <= kBudgetMs;
  std::printf("verdict at %d: %s the budget of every pull within %.0f ms%s\n", messages,
              verdict.pulls ? "meets" : "misses", kBudgetMs,
              top ? "" : " (the top was not reached in the time allowed)");
  std::printf("closing the conversation of %zu rows shown: longest main-thread item %.2f ms, all items %.2f ms "
              "(budget %.0f ms an item, floor none); %s%s; %s\n",
              shownAtTop, closeWorstMs, closeItemsMs, kBudgetMs, verdict.closing ? "meets" : "misses",
              closed ? "" : " (the screen was never let go)", closeWorstWhere.c_str());
  sqlite3_close(floorDb);
  stack.reset();
  window.reset();
  (void)chat->flushStores();
  chat.reset();
  loop.drainMain();
  (void)platform::fs::remove(root);
  return verdict;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(std::max(10, std::atoi(argv[a])));
  if (sizes.empty()) sizes = {20500, 100500};
  const char* seconds = std::getenv("NIMBRA_HISTORY_SECONDS");
  const double allowed = seconds && std::atof(seconds) > 0 ? std::atof(seconds) : 600;
  platform::MainLoop::shared().bindToCurrentThread();
  bool all = true;
  for (int messages : sizes) {
    const Verdict v = runAt(messages, allowed);
    all = all && v.pulls && v.closing;
    std::printf("\n");
  }
  double load[1] = {-1};
  getloadavg(load, 1);
  std::printf("load average (1 min) at the end: %.2f on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("verdict: %s\n", all ? "every pull and every closing within a frame" : "a budget missed");
  return all ? 0 : 1;
}
