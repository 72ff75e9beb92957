// The directory sync from the first tick until the directory is ready for
// the pickers, at 1,000, 10,000 and 100,000 people, against a floor in the
// same run:
//
//   sync   a fresh client (a process of its own on a fresh sandbox) logged
//          into nimbra-demo-server --directory-people N (a process of its
//          own): the home's ticks on the virtual clock, advanced a second
//          only when nothing is under way; the change question, the eight
//          downloads, the stores, the request helper's lists ("directory
//          ready": the organisation tree and all people), then the cache
//          build;
//   floor  a fresh process: the same nine replies fetched one after the
//          other by plain libcurl, parsed, and every row of the six
//          organisation tables and the workflow types put through one
//          prepared INSERT per table in one transaction (people without
//          initials given those of their name, as the directory stores
//          them: both sides pay for the transliteration).
//
// Once the directory is ready, the sync's process also times the people
// tab's load (all people into A-Z sections) and one search keystroke
// against a plain loop over the same records, and how long after the
// first tick a person picker, opened as the run starts, has drawn its
// first tab (its check finds the directory once the run is cached); then
// each tab is shown in turn.
//
// The sync's process also collects every main-loop item over 16 ms from
// the first tick until the picker has shown each tab (the stall probe; with
// NIMBRA_STALL_CLOCK=cpu timed by the main thread's CPU time) and prints
// their count and the worst ("stalls" line). Run alone against a server
// of its own, it gives the client's share without the server's:
//
//   build/server/nimbra-demo-server --port 0 --directory-people 500000 &
//   build/bench/directorysync/bench_directorysync --sync <port> 500000
//
// Rounds alternate which goes first. Printed: each side's median and
// min-max, the sync's phases (stored: every table written; ready; cached:
// the cache build done), the ratio of the medians (aim: at most 3x), the
// sync's peak resident size (aim at 100,000 people: at most 150 MB) and
// the load average the run saw.
//
//   build/bench/directorysync/bench_directorysync [rounds] [largest size]
//
// The sync runs its stores and cache at the least priority: on a busy
// machine its wall time waits on other work, so the CPU time of each side
// (every thread of its process) is printed beside it.
#include <curl/curl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"

#include "app/Wiring.h"
#include "contacts/models/PersonListSections.h"
#include "contacts/picker/BrowserView.h"
#include "contacts/picker/QuelorContactsCtrl.h"
#include "directory/PersonLists.h"
#include "platform/ui/Render.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/net/HttpClient.h"

#ifndef NIMBRA_DEMO_SERVER
#define NIMBRA_DEMO_SERVER "nimbra-demo-server"
#endif

namespace {

using nimbra::BrowserData;
using nimbra::Session;
using nimbra::NetAccess;
using platform::Value;
using Clock = std::chrono::steady_clock;

constexpr double kRatioAim = 3.0;
// The tables the floor asks, in the order of the sync's question.
const char* const kTables[] = {"HrmResource", "HrmDepartment", "HrmSubCompany", "HrmGroup",
                               "HrmGroupMember", "HrmCompany", "WorkPlanType", "WorkFlowType"};
constexpr double kRssAimMb = 150;

void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_directorysync: could not %s\n", what);
  std::exit(2);
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process so far (every thread), in ms.
double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What the heap holds now, in MB: beside the peak, whether the peak is
// what the client keeps or what a phase held for a while.
double heapInUseMb() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0); }

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string freshSandbox() {
  char pattern[] = "/tmp/nimbra-bench-directorysync-XXXXXX";
  const char* root = mkdtemp(pattern);
  need(root != nullptr, "make a sandbox");
  platform::fs::setHome(root);
  return root;
}

// ---------------------------------------------------------------------------
// The sync, in a process of its own

std::string get(const std::string& url) {
  std::optional<std::string> body;
  platform::HttpClient::shared().start(Session::current().requestWithURL(url),
                                       [&](const platform::HttpRequest&, const platform::HttpResponse& r) {
                                         body = r.text();
                                       });
  need(platform::MainLoop::shared().runUntil([&] { return body.has_value(); }, 60), "reach the demo server");
  return *body;
}

// The people tab over the synced directory, without its views: its load
// (all people into A-Z sections) and one search keystroke, each the best
// of five, against a plain loop over the same records (copy the list, file
// each person by the ASCII-lowered first letter of the trimmed initials /
// keep those whose initials, name or full pinyin hold the text, ASCII case
// ignored).
struct PickerTimes {
  double load = -1, floorLoad = -1, keystroke = -1, floorKeystroke = -1;
};

double bestOf(const std::function<void()>& work) {
  double best = 1e18;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, since(start));
  }
  return best;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

PickerTimes timePeopleTab() {
  PickerTimes t;
  auto tab = std::make_shared<nimbra::contacts::QuelorContactsCtrl>();
  platform::SearchBar bar;
  // Filed off the main thread: timed until the rows are there.
  t.load = bestOf([&] {
    tab->loadData();
    need(platform::MainLoop::shared().runUntil([&] { return !tab->isFilingEveryone(); }, 60), "file everyone");
  });
  // Answered off the main thread: timed until the answer is shown.
  t.keystroke = bestOf([&] {
    tab->searchBarTextDidChange(bar, "zh");
    need(platform::MainLoop::shared().runUntil([&] { return !tab->isSearching(); }, 60), "hear the search's answer");
  });
  const auto people = nimbra::PersonLists::sharedInstance()->allPersonArray();
  size_t sink = 0;
  t.floorLoad = bestOf([&] {
    auto list = *people;
    std::map<char, std::vector<nimbra::QuelorPersonModePtr>> sections;
    for (const auto& p : list) {
      const auto py = p->textView(nimbra::QuelorPersonMode::kPyName);
      size_t i = 0;
      while (py && i < py->size() && ((*py)[i] == ' ' || (*py)[i] == '\t')) ++i;
      sections[py && i < py->size() ? lowerAscii((*py)[i]) : ' '].push_back(p);
    }
    sink += sections.size();
  });
  t.floorKeystroke = bestOf([&] {
    auto list = *people;
    std::vector<nimbra::QuelorPersonModePtr> found;
    auto holds = [](std::optional<std::string_view> text) {
      if (!text) return false;
      for (size_t i = 0; i + 1 < text->size(); ++i)
        if (lowerAscii((*text)[i]) == 'z' && lowerAscii((*text)[i + 1]) == 'h') return true;
      return false;
    };
    // Full pinyin too, its syllables run together, as the tab finds it.
    std::string pinyin;
    for (const auto& p : list) {
      const auto full = p->textView(nimbra::QuelorPersonMode::kConvertedPyName);
      pinyin.clear();
      if (full)
        for (char c : *full)
          if (c != ' ') pinyin.push_back(c);
      if (holds(p->textView(nimbra::QuelorPersonMode::kPyName)) || holds(p->textView(nimbra::QuelorPersonMode::kName)) ||
          holds(std::string_view(pinyin)))
        found.push_back(p);
    }
    sink += found.size();
  });
  need(sink > 0 || people->empty(), "time the people tab");
  return t;
}

// Prints "sync <stored ms> <ready ms> <ready cpu ms> <cached ms> <peak MB>",
// then "tab <load ms> <floor load ms> <keystroke ms> <floor keystroke ms>",
// then "picker <ms from the first tick to the picker's first tab drawn>".
int runSync(int port, int people) {
  const std::string root = freshSandbox();
  platform::MainLoop::shared().bindToCurrentThread();
  platform::Clock::useVirtual(platform::Clock::now());
  Session& data = Session::current();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("127.0.0.1");
  data.settings().setServerPort(std::to_string(port));
  data.login().setLoginID("demo");
  data.login().setLoginPassword("demo");
  data.analysisWithConfigJsonString(get(data.textOf(data.getServerConfigURL())));
  data.saveServerVersionDefaults();
  data.analysisWithLoginJsonString(get(data.textOf(data.getLoginRequestURL())));
  need(!data.login().resultServerSessionKey().empty(), "log in");
  data.initDB();
  nimbra::app::wireServices();
  NetAccess& net = NetAccess::sharedNetAccess();
  net.reset();
  auto browser = BrowserData::sharedInstance();
  browser->reset();

  // A person picker opened as the run starts, as a page would open it: it
  // waits for the directory on its own check and draws its first tab.
  auto window = platform::Window::make();
  window->makeKeyAndVisible();
  auto picker = std::make_shared<nimbra::contacts::BrowserView>();
  picker->setUrlString("nimbra:Browser:HRMRESOURCE:1::setPerson:a:b");
  window->setRootViewController(picker);

  auto& loop = platform::MainLoop::shared();
  auto idle = [&] { return browser->pendingCalls() == 0 && browser->waitForJobs(0) && net.waitForJobs(0); };
  auto stored = [&] {
    const auto& tables = browser->syncState().tables;
    return std::all_of(tables.begin(), tables.end(), [](bool done) { return done; });
  };
  double storedMs = -1, readyMs = -1, readyCpu = -1;
  // The peak resident size as each phase ends, to tell which raised it.
  double storedPeak = -1, readyPeak = -1, cachedPeak = -1, readyHeap = -1;
  std::vector<platform::stallprobe::Stall> stalls;
  const char* stallClock = std::getenv("NIMBRA_STALL_CLOCK");
  const bool cpuClock = stallClock && std::string(stallClock) == "cpu";
  if (cpuClock)
    platform::stallprobe::setClockForTesting([] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    });
  platform::stallprobe::setBoundMs(16);
  platform::stallprobe::setSink([&](const platform::stallprobe::Stall& s) { stalls.push_back(s); });
  const double startCpu = cpuMs();
  const auto start = Clock::now();
  browser->updateData();
  while (!browser->syncState().isCached || !browser->isDirectoryReady()) {
    need(loop.runUntil([&] {
      if (storedMs < 0 && stored()) {
        storedMs = since(start);
        storedPeak = peakRssMb();
      }
      if (readyMs < 0 && browser->isDirectoryReady()) {
        readyMs = since(start);
        readyPeak = peakRssMb();
        readyHeap = heapInUseMb();
        readyCpu = cpuMs() - startCpu;
      }
      return idle() || (browser->syncState().isCached && readyMs >= 0);
    }, 600), "wait for the sync");
    need(browser->syncState().isUpdating || browser->syncState().isUpdated, "complete the run");
    if (!idle()) continue;
    // Nothing under way: the next second's tick.
    platform::Clock::advance(1.0);
    browser->updateData();
  }
  if (readyMs < 0) {
    readyMs = since(start);
    readyCpu = cpuMs() - startCpu;
  }
  const double cachedMs = since(start);
  cachedPeak = peakRssMb();
  // The picker's next check finds the directory and builds its tabs; the
  // end point is the window drawn with the first tab.
  for (int i = 0; i < 4 && !picker->tabsBuilt(); ++i) {
    platform::Clock::advance(nimbra::contacts::BrowserView::kCheckInterval);
    loop.drainMain();
  }
  need(picker->tabsBuilt(), "build the picker's tabs");
  window->layoutIfNeeded();
  need(platform::render(*window, root + "/picker.png", 1), "draw the picker");
  const double pickerMs = since(start);
  // Each tab shown in turn, as the fan menu shows them, with the stall
  // probe still on: a tab that files a whole directory on the main thread
  // shows here, until its rows are drawn.
  for (int number : {1, 2, 3, 1}) {
    picker->showView(number);
    need(loop.runUntil([&] { return !picker->contactsCtrl->isFilingEveryone(); }, 600), "file everyone");
    window->layoutIfNeeded();
    need(platform::render(*window, root + "/tab.png", 1), "draw a tab");
  }
  const double pickerPeak = peakRssMb();
  platform::stallprobe::setBoundMs(0);
  platform::stallprobe::setSink({});
  need(nimbra::PersonLists::sharedInstance()->allPersonArray()->size() == static_cast<size_t>(people), "list everyone");
  // The copies the jobs write behind them, before the sandbox goes.
  need(net.waitForJobs(600) && browser->waitForJobs(600), "let the jobs end");
  std::printf("sync %.1f %.1f %.1f %.1f %.1f\n", storedMs, readyMs, readyCpu, cachedMs, peakRssMb());
  std::printf("peaks stored %.1f ready %.1f cached %.1f picker %.1f MB; heap in use when ready %.1f MB, at the end "
              "%.1f MB; the organisation tree %.1f MB\n",
              storedPeak, readyPeak, cachedPeak, pickerPeak, readyHeap, heapInUseMb(),
              static_cast<double>(nimbra::PersonLists::sharedInstance()->orgArray()->byteSize()) / (1024.0 * 1024.0));
  std::sort(stalls.begin(), stalls.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
  std::printf("stalls %zu over 16 ms%s, the worst %.1f ms %s\n", stalls.size(), cpuClock ? " of CPU time" : "",
              stalls.empty() ? 0.0 : stalls.front().ms, stalls.empty() ? "" : stalls.front().label.c_str());
  for (size_t i = 1; i < std::min<size_t>(stalls.size(), 6); ++i)
    std::printf("  %.1f ms %s\n", stalls[i].ms, stalls[i].label.c_str());
  const PickerTimes times = timePeopleTab();
  std::printf("tab %.2f %.2f %.2f %.2f\n", times.load, times.floorLoad, times.keystroke, times.floorKeystroke);
  std::printf("picker %.1f\n", pickerMs);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  // Out without the static destructors: the queues' threads live on to the end.
  std::fflush(stdout);
  _exit(0);
}

// ---------------------------------------------------------------------------
// The floor, in a process of its own

size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string curlGet(CURL* curl, const std::string& url) {
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  need(curl_easy_perform(curl) == CURLE_OK, "fetch a reply with libcurl");
  return body;
}

// The columns each table's rows fill, as the directory stores them.
const std::map<std::string, std::vector<std::string>>& floorColumns() {
  static const std::map<std::string, std::vector<std::string>> columns = {
      {"HrmResource", {"ID", "showorder", "Name", "PYName", "HeaderURL", "SubCompanyID", "SubCompanyName", "locationID",
                       "locationName", "DepartmentID", "DepartmentName", "mobile", "tel", "email", "title", "managerID",
                       "managerName", "statusName", "loginid"}},
      {"HrmDepartment", {"ID", "Name", "supDepartmentID", "showorder", "supDepartmentName", "SubCompanyID",
                         "SubCompanyName"}},
      {"HrmSubCompany", {"ID", "showorder", "Name", "supSubCompanyID", "supSubCompanyName", "companyID"}},
      {"HrmGroup", {"ID", "Name", "groupType", "UserID"}},
      {"HrmGroupMember", {"GroupID", "UserID"}},
      {"HrmCompany", {"ID", "Name"}},
      {"WorkFlowType", {"dsporder", "id", "isParent", "name", "parent"}},
  };
  return columns;
}

void insertRows(sqlite3* db, const std::string& table, const Value& reply) {
  const auto& columns = floorColumns().at(table);
  std::string create = "CREATE TABLE \"F" + table + "\" (", insert = "INSERT INTO \"F" + table + "\" VALUES (";
  for (size_t c = 0; c < columns.size(); ++c) {
    create += (c ? "," : "") + columns[c];
    insert += c ? ",?" : "?";
  }
  need(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "make a floor table");
  sqlite3_stmt* st = nullptr;
  need(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) == SQLITE_OK, "prepare the insert");
  std::string initials;
  for (const auto& row : reply["data"]) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const int at = static_cast<int>(c) + 1;
      auto it = row.find(columns[c]);
      // The same rows as the directory stores: a person without initials
      // gets those of the name.
      if (columns[c] == "PYName" && (it == row.end() || !it->is_string() || it->get_ref<const std::string&>().empty())) {
        initials = nimbra::QuelorDBUtils::initialsOfName(platform::stringOf(row, "Name")).value_or("");
        sqlite3_bind_text(st, at, initials.data(), static_cast<int>(initials.size()), SQLITE_STATIC);
      } else if (it == row.end()) sqlite3_bind_null(st, at);
      else if (it->is_string()) {
        const auto& t = it->get_ref<const std::string&>();
        sqlite3_bind_text(st, at, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      } else if (it->is_number_integer()) sqlite3_bind_int64(st, at, it->get<int64_t>());
      else sqlite3_bind_null(st, at);
    }
    need(sqlite3_step(st) == SQLITE_DONE, "insert a row");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}

// Prints "floor <ms> <cpu ms> <peak MB>".
int runFloor(int port) {
  const std::string root = freshSandbox();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/client.do?method=";
  CURL* curl = curl_easy_init();
  const Value login = Value::parse(curlGet(curl, base + "login&loginid=demo&password=demo"), nullptr, false);
  need(login.is_object() && login.contains("sessionkey"), "log in with libcurl");
  const std::string key = login["sessionkey"].get<std::string>();
  sqlite3* db = nullptr;
  need(sqlite3_open((root + "/floor.sqlite").c_str(), &db) == SQLITE_OK, "open the floor's database");

  const double startCpu = cpuMs();
  const auto start = Clock::now();
  std::string question = base + "syncData&sessionkey=" + key;
  for (const char* table : kTables)
    question += std::string("&tablename=") + table + "&timestamp=(null)";
  need(Value::parse(curlGet(curl, question), nullptr, false).is_object(), "ask what changed");
  need(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
  for (const char* table : kTables) {
    const Value reply = Value::parse(curlGet(curl, base + "syncData&sessionkey=" + key + "&type=" + table), nullptr, false);
    need(reply.is_object(), "read a table");
    if (floorColumns().count(table)) insertRows(db, table, reply);
  }
  need(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  const double ms = since(start), cpu = cpuMs() - startCpu;
  sqlite3_close(db);
  curl_easy_cleanup(curl);
  std::printf("floor %.1f %.1f %.1f\n", ms, cpu, peakRssMb());
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}

// ---------------------------------------------------------------------------
// The driver

// One side's rounds: wall and CPU time to the end (directory ready, for the
// sync), and the sync's phases and peak.
struct Series {
  std::vector<double> ms, cpu, stored, cached, peak;
};

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double low(const std::vector<double>& v) { return v.empty() ? -1 : *std::min_element(v.begin(), v.end()); }
double high(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

double loadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--sync") == 0) return runSync(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return runFloor(std::atoi(argv[2]));
  const int roundsArg = argc > 1 ? std::atoi(argv[1]) : 0;
  const int largest = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::vector<double> loads{loadAverage()};

  std::printf("%-8s %28s %28s %7s %9s %9s %9s %9s %8s\n", "people", "sync ms median (min-max)",
              "floor ms median (min-max)", "ratio", "sync cpu", "floor cpu", "stored", "cached", "peak MB");
  std::vector<std::pair<int, std::pair<double, double>>> ratios;  // wall, CPU
  double peak100k = -1;
  for (int people : {1000, 10000, 100000}) {
    if (people > largest) break;
    const nimbra::bench::Child server =
        nimbra::bench::startChild(NIMBRA_DEMO_SERVER, {"--port", "0", "--directory-people", std::to_string(people)});
    const std::string banner = nimbra::bench::firstLineOf(server);
    const auto colon = banner.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(banner.c_str() + colon + 1);
    need(port > 0, "start the demo server");
    const int rounds = roundsArg > 0 ? roundsArg : (people >= 100000 ? 3 : 5);
    Series sync, floor;
    std::vector<double> tabLoad, tabFloorLoad, tabKey, tabFloorKey, pickerDrawn;
    for (int r = 0; r < rounds; ++r) {
      // Alternating which goes first, so neither always meets the other's
      // cache state.
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == (r % 2 == 0)) {
          double s = -1, ready = -1, cpu = -1, c = -1, p = -1;
          const std::string out =
              nimbra::bench::outputOf(self, {"--sync", std::to_string(port), std::to_string(people)});
          need(std::sscanf(out.c_str(), "sync %lf %lf %lf %lf %lf", &s, &ready, &cpu, &c, &p) == 5, "run the sync");
          const auto tabLine = out.find("\ntab ");
          double load = -1, floorLoad = -1, key = -1, floorKey = -1;
          need(tabLine != std::string::npos &&
                   std::sscanf(out.c_str() + tabLine + 1, "tab %lf %lf %lf %lf", &load, &floorLoad, &key, &floorKey) == 4,
               "time the people tab");
          const auto pickerLine = out.find("\npicker ");
          double drawn = -1;
          need(pickerLine != std::string::npos && std::sscanf(out.c_str() + pickerLine + 1, "picker %lf", &drawn) == 1,
               "draw the picker's first tab");
          pickerDrawn.push_back(drawn);
          tabLoad.push_back(load);
          tabFloorLoad.push_back(floorLoad);
          tabKey.push_back(key);
          tabFloorKey.push_back(floorKey);
          sync.ms.push_back(ready);
          sync.cpu.push_back(cpu);
          sync.stored.push_back(s);
          sync.cached.push_back(c);
          sync.peak.push_back(p);
        } else {
          double ms = -1, cpu = -1, p = -1;
          need(std::sscanf(nimbra::bench::outputOf(self, {"--floor", std::to_string(port)}).c_str(), "floor %lf %lf %lf",
                           &ms, &cpu, &p) == 3,
               "run the floor");
          floor.ms.push_back(ms);
          floor.cpu.push_back(cpu);
        }
      }
      loads.push_back(loadAverage());
    }
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    close(server.out);
    const double ratio = median(sync.ms) / median(floor.ms), cpuRatio = median(sync.cpu) / median(floor.cpu);
    ratios.push_back({people, {ratio, cpuRatio}});
    if (people == 100000) peak100k = high(sync.peak);
    std::printf("%-8d %10.1f (%7.1f-%7.1f) %10.1f (%7.1f-%7.1f) %6.2fx %9.1f %9.1f %9.1f %9.1f %8.1f\n", people,
                median(sync.ms), low(sync.ms), high(sync.ms), median(floor.ms), low(floor.ms), high(floor.ms), ratio,
                median(sync.cpu), median(floor.cpu), median(sync.stored), median(sync.cached), high(sync.peak));
    std::printf("         people tab: load %.1f ms vs plain loop %.1f ms (%.2fx); search keystroke %.1f ms vs %.1f ms "
                "(%.2fx)\n",
                median(tabLoad), median(tabFloorLoad), median(tabLoad) / median(tabFloorLoad), median(tabKey),
                median(tabFloorKey), median(tabKey) / median(tabFloorKey));
    std::printf("         picker's first tab drawn: %.1f ms after the first tick (%.1f-%.1f)\n", median(pickerDrawn),
                low(pickerDrawn), high(pickerDrawn));
    std::fflush(stdout);
  }
  std::printf("\nload average (1 min) during the run: %.2f to %.2f\n", low(loads), high(loads));
  for (const auto& [people, ratio] : ratios)
    std::printf("summary: first tick to directory ready vs floor at %d people: %.2fx (CPU %.2fx): %s the aim of at "
                "most %.0fx\n",
                people, ratio.first, ratio.second, ratio.first <= kRatioAim ? "meets" : "misses", kRatioAim);
  if (peak100k > 0)
    std::printf("summary: sync peak RSS at 100k people, whole client process: %.1f MB vs %.0f MB: %s\n", peak100k,
                kRssAimMb, peak100k <= kRssAimMb ? "meets" : "misses");
  return 0;
}
