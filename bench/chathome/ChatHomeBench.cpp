// The chat home receiving texts while a word is typed in its search.
//
// The engine is logged in as a user whose recent-chat store already keeps
// 200 conversations and 0, 10,000 or 50,000 notes of received messages
// (the store keeps the newest 50,000), through the in-process scripted
// chat server; the chat home (PersonListViewController) is on a phone-sized
// window and listens to it. A colleague sends 40 texts, with the search
// empty and then with "zhao" typed (which finds his conversation among a
// few): as a burst (all 40 sent at once, waited for until the home's table
// shows the last), and paced (one at a time, each waited for until the
// table shows it: every text then has the search run again for it alone).
// Printed for each number of notes, the medians of the rounds: the main
// thread's CPU time and the wall time per text, with and without the
// search; the chat home's reload as it opens (loadLatelyPersonList) and an
// emptied search; the first open of the home (which reads the store's
// rows) and the login's first text (which reads its notes), once per login,
// with what the allocator holds more after that text.
//
// Budgets, each with its verdict on the last lines:
//   a text of a burst with the search typed costs at most 1.25x one
//     without, at every number of notes (main-thread CPU);
//   a text at 50,000 notes costs at most 1.25x one at none, with the
//     search typed, burst and paced;
//   a paced text with the search typed, the chat home's reload and an
//     emptied search each within a frame (16 ms), at every number of notes.
// The paced texts' ratio with and without the search is printed beside:
// the search's own work is there, and the table shows other rows.
//
//   build/bench/chathome/bench_chathome [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchBasics.h"
#include "content/MessageChatStore.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/ChatStores.h"
#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "im/RecentChatStore.h"
#include "im/home/ChatHomeTables.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/EngineParts.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/ScriptedXmppPeer.h"

namespace {

using Steady = std::chrono::steady_clock;
using nimbra::Session;
using nimbra::bench::fail;
using nimbra::bench::loadAverage;
using nimbra::bench::median;
using nimbra::bench::threadCpu;

constexpr int kConversations = 200;
constexpr int kTexts = 40;
constexpr const char* kColleague = "token";
constexpr const char* kSearch = "zhao";
constexpr double kFrameMs = 16;
constexpr double kAim = 1.25;

// The names of the stored conversations: a few of them (趙-family names
// written 赵) match the search, as the colleague's does.
std::string conversationName(int i) {
  static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
  static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                      "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平"};
  return std::string(surnames[i % 10]) + given[(i / 10) % 20] + given[(i * 7) % 20];
}

// The directory: the colleague and the people of the stored conversations.
void makeDirectory() {
  const std::string path = platform::fs::join(platform::fs::documentsDir(), "directory.sqlite");
  auto directory = platform::DatabaseQueue::open(path).valueOr(nullptr);
  if (!directory) fail("no directory database");
  nimbra::QuelorDBUtils::setDatabaseProvider(
      [directory, path] { return nimbra::DirectoryDatabase{directory, path, "localhost_"}; });
  if (!nimbra::QuelorDBUtils::createTable()) fail("no directory table");
  platform::Value people = platform::Value::array();
  people.push_back(platform::Value{{"ID", 1}, {"Name", "赵六"}, {"PYName", "zl"}, {"loginid", kColleague}});
  for (int i = 0; i < kConversations; ++i)
    people.push_back(platform::Value{{"ID", int64_t(i + 2)},
                                     {"Name", conversationName(i)},
                                     {"loginid", "p" + std::to_string(i)}});
  if (!nimbra::QuelorDBUtils::insertDataToHrmResource(platform::Value{{"timestamp", "1"}, {"data", people}}))
    fail("the directory was not stored");
}

// The recent-chat store of `login` as a user who has received `notes`
// messages leaves it: the conversations, their notes (oldest first) and
// the time from which they name their writers.
void prefill(const std::string& login, int notes) {
  const std::string path = nimbra::messagerStorePath(login, "Lately");
  auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
  if (!queue) fail("no recent-chat store at " + path);
  const std::string wireIds = platform::quoteIdentifier(nimbra::im::ChatStores::kWireIdTable);
  auto written = queue->inTransaction([&](platform::Db& db) {
    if (!db.execute("CREATE TABLE IF NOT EXISTS Lately (loginid VARCHAR(64), msg VARCHAR(512), messagerurl "
                    "varchar(512), msgtime VARCHAR(64), unreadCount VARCHAR(64), resource VARCHAR(64), chatType "
                    "VARCHAR(64), creator VARCHAR(64), members VARCHAR(512), groupName VARCHAR(64), name "
                    "VARCHAR(64));") ||
        !db.execute("CREATE INDEX IF NOT EXISTS Lately_loginid ON Lately (loginid)") ||
        !db.execute("CREATE TABLE IF NOT EXISTS " + wireIds + " (wireId TEXT NOT NULL UNIQUE)") ||
        !db.execute("INSERT INTO " + wireIds + " (wireId) VALUES (?)",
                    {platform::SqlValue(std::string(nimbra::im::ChatStores::kNotesByWriterSince) +
                                        "2026-01-01 00:00:00")}))
      return false;
    for (int i = 0; i < kConversations; ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "2026-02-%02d %02d:%02d:00", 1 + i / 100, (i / 60) % 24, i % 60);
      const std::string id = "p" + std::to_string(i);
      if (!db.execute(std::string("INSERT INTO Lately (") + nimbra::im::RecentChatStore::kColumns +
                          ") VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                      {id, "好的", "", time, "0", "", "single", "", "", "", conversationName(i)}))
        return false;
    }
    char hex[40];
    for (int i = 0; i < notes; ++i) {
      const std::string writer = "p" + std::to_string(i % kConversations);
      std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", unsigned(i) * 2654435761u, unsigned(i), ~unsigned(i),
                    unsigned(i) ^ 0x5bd1e995u);
      if (!db.execute("INSERT INTO " + wireIds + " (wireId) VALUES (?)",
                      {platform::SqlValue(writer + "\n" + writer + "\norigin\n" + hex)}))
        return false;
    }
    return true;
  });
  if (!written) fail("the recent-chat store was not filled: " + written.error().message());
}

struct Run {
  // By [paced][searching].
  std::vector<double> cpu[2][2], wall[2][2];
  std::vector<double> reload, emptied;
  double firstOpenMs = 0, firstTextMs = 0, firstTextHeapMb = 0;
};

// One number of notes: its own chat server, login and home.
Run measure(int notes, int rounds, platform::Window& window) {
  auto& loop = platform::MainLoop::shared();
  const std::string login = "u" + std::to_string(notes);
  Run run;
  prefill(login, notes);
  nimbra::test::ScriptedXmppPeer peer({.accounts = {{login, "demo"}}});
  auto& data = Session::current();
  data.login().setLoginID(login);
  data.login().setLoginPassword("demo");
  auto chat = std::make_shared<nimbra::im::MessageData>();
  nimbra::im::EngineParts::session(*chat).streamOptions.port = peer.port();
  nimbra::im::EngineParts::session(*chat).streamOptions.caFile = peer.caFile();
  chat->loginMessgeServicer();
  if (!loop.runUntil([&] { return chat->session().isLogined; }, 20))
    fail("the engine did not come online: " + chat->session().lastFailure);
  (void)loop.runUntil([] { return false; }, 0.3);

  // The first open of the home reads the store's rows, the login's first
  // text its notes: once for the login.
  const double openBefore = threadCpu();
  auto home = std::make_shared<nimbra::im::PersonListViewController>();
  home->setChatManager(chat);
  auto nav = platform::NavigationController::withRoot(home);
  window.setRootViewController(nav);
  window.layoutIfNeeded();
  auto tables = home->tables();
  if (!tables || !home->searchBar || !home->latelyTable) fail("the chat home has no recent table or search");

  int sent = 0;
  const std::string to = login + "@localhost/mobile";
  // `count` texts from the colleague, sent at once, waited for until the
  // home's table lists his conversation with the last of them.
  auto texts = [&](int count) {
    std::string burst, words;
    for (int i = 0; i < count; ++i) {
      words = "第" + std::to_string(++sent) + "条";
      std::string stanza =
          nimbra::im::messageStanza("chat", to,
                                    nimbra::im::body::oneToOne(nimbra::im::body::text(words), nimbra::im::getSendTime()),
                                    nimbra::im::newMessageId())
              .toString();
      stanza.insert(stanza.find("<message") + 8, std::string(" from='") + kColleague + "@localhost/mobile'");
      burst += stanza;
    }
    peer.send(burst);
    const bool shown = loop.runUntil(
        [&] {
          const auto& rows = chat->recents().latelyArr;
          const bool listed = std::any_of(rows.begin(), rows.end(), [&](const nimbra::im::LatelyRow& r) {
            return r.loginid == kColleague && r.msg == words;
          });
          return listed && home->latelyTable->numberOfRows(0) == static_cast<int>(rows.size());
        },
        60);
    if (!shown) fail("a text was never shown (" + std::to_string(sent) + ")");
  };
  auto type = [&](const std::string& words) {
    home->searchBar->setText(words);
    tables->searchBarTextDidChange(*home->searchBar, words);
  };

  run.firstOpenMs = (threadCpu() - openBefore) * 1000;
  const long long heapBefore = nimbra::test::heapInUse();
  const double textBefore = threadCpu();
  texts(1);
  run.firstTextMs = (threadCpu() - textBefore) * 1000;
  run.firstTextHeapMb = double(nimbra::test::heapInUse() - heapBefore) / 1e6;
  for (int round = 0; round < rounds; ++round) {
    for (const bool paced : {false, true})
      for (const bool searching : {false, true}) {
        type(searching ? kSearch : "");
        (void)loop.runUntil([] { return false; }, 0.05);
        const double cpuBefore = threadCpu();
        const auto wallBefore = Steady::now();
        if (paced)
          for (int i = 0; i < kTexts; ++i) texts(1);
        else
          texts(kTexts);
        run.cpu[paced][searching].push_back((threadCpu() - cpuBefore) * 1000 / kTexts);
        run.wall[paced][searching].push_back(
            std::chrono::duration<double, std::milli>(Steady::now() - wallBefore).count() / kTexts);
      }
    // The search emptied, then the home's reload as it opens.
    double before = threadCpu();
    type("");
    run.emptied.push_back((threadCpu() - before) * 1000);
    before = threadCpu();
    chat->loadLatelyPersonList();
    run.reload.push_back((threadCpu() - before) * 1000);
  }
  window.setRootViewController(nullptr);
  home.reset();
  nav.reset();
  chat->disconnect();
  (void)chat->flushStores();
  (void)loop.runUntil([] { return false; }, 0.3);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (nimbra::bench::makeChatBenchHome("chathome").empty()) fail("no temporary folder");
  auto& data = Session::current();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("localhost");
  data.settings().setServerPort("");
  data.settings().setServerContext("");
  data.config().setOrginOrlithServer("localhost|true");
  makeDirectory();
  auto window = platform::Window::make();
  window->makeKeyAndVisible();

  std::printf("bench_chathome: %d texts from one colleague to a chat home of %d conversations, %d rounds; load %.1f\n",
              kTexts, kConversations, rounds, loadAverage());
  std::printf("per text, main-thread CPU / wall in ms:\n");
  std::printf("%7s %19s %19s %19s %19s %8s %8s %10s %22s\n", "notes", "burst", "burst, search", "paced",
              "paced, search", "reload", "emptied", "first open", "first text");
  struct Row {
    int notes;
    double cpu[2][2];
    double reload, emptied;
  };
  std::vector<Row> rows;
  for (const int notes : {0, 10'000, 50'000}) {
    const Run r = measure(notes, rounds, *window);
    Row row{notes, {}, median(r.reload), median(r.emptied)};
    std::printf("%7d", notes);
    for (int paced = 0; paced < 2; ++paced)
      for (int searching = 0; searching < 2; ++searching) {
        row.cpu[paced][searching] = median(r.cpu[paced][searching]);
        std::printf(" %9.2f / %7.2f", row.cpu[paced][searching], median(r.wall[paced][searching]));
      }
    std::printf(" %8.2f %8.2f %7.1f ms %11.1f ms %+6.1f MB\n", row.reload, row.emptied, r.firstOpenMs, r.firstTextMs,
                r.firstTextHeapMb);
    std::fflush(stdout);
    rows.push_back(row);
  }
  std::printf("load average after: %.1f\n", loadAverage());

  bool searchMet = true, frameMet = true;
  for (const Row& r : rows) {
    const double burst = r.cpu[0][1] / r.cpu[0][0], paced = r.cpu[1][1] / r.cpu[1][0];
    std::printf("  %6d notes: a text with the search against one without: burst %.2fx, paced %.2fx\n", r.notes, burst,
                paced);
    searchMet = searchMet && burst <= kAim;
    frameMet = frameMet && r.cpu[1][1] <= kFrameMs && r.reload <= kFrameMs && r.emptied <= kFrameMs;
  }
  const bool notesMet = rows.back().cpu[0][1] <= kAim * rows.front().cpu[0][1] &&
                        rows.back().cpu[1][1] <= kAim * rows.front().cpu[1][1];
  std::printf("budget: a text of a burst with the search typed at most %.2fx one without, at every number of notes: %s\n",
              kAim, searchMet ? "met" : "NOT MET");
  std::printf("budget: a text at 50,000 notes at most %.2fx one at none, search typed (burst %.2f / %.2f ms, paced %.2f / "
              "%.2f ms): %s\n",
              kAim, rows.back().cpu[0][1], rows.front().cpu[0][1], rows.back().cpu[1][1], rows.front().cpu[1][1],
              notesMet ? "met" : "NOT MET");
  std::printf("budget: a paced text with the search typed, the home's reload and an emptied search each within a frame "
              "(%.0f ms): %s\n",
              kFrameMs, frameMet ? "met" : "NOT MET");
  std::fflush(stdout);
  window.reset();
  nimbra::QuelorDBUtils::setDatabaseProvider(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(nimbra::test::gBenchRoot, ec);
  return 0;
}
