// List cache figures: the module preload as it runs (one page of 100 rows a
// pass, fetched over HTTP from a local server, converted from a 3.x
// workflow list and written to LISTDATA of a real "nimbra.db" on the
// background writer, the rows of the previous walk removed) for whole walks
// of 1,000, 10,000 and 100,000 rows, against a floor measured in the same
// run that does the same work by hand: each page fetched over HTTP with one
// reused libcurl handle, parsed, its rows converted to the same fields and
// texts, each row replaced by its address through prepared statements in a
// table with the same three indexes, a transaction a page, and the rows of
// the previous walk removed from the second page on.
//
// Product and floor alternate round by round; each size prints the median
// and the range of its rounds, the ratio of the medians, and the longest
// the main thread was held during the product's walks (a probe thread posts
// to the main loop every millisecond and keeps the longest wait). At 100,000
// rows it then reads a middle page through the cache (newest first, walked
// on the index of the time) against the same query planned as it was
// before that index. The aim is a ratio that does not grow with the size
// (the walk is linear in rows); the last line says whether it is met.
//
//   build/bench/listcache/bench_listcache [rounds]
//
// The database lives in /dev/shm when there is one (NIMBRA_BENCH_DIR
// chooses), so that a disk's flush per transaction does not hide the work.
#include <curl/curl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Session.h"
#include "core/MobileUtils.h"
#include "core/ServerUrl.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "server/ServerHost.h"

namespace {

using nimbra::Session;
using platform::Value;

constexpr int kPageSize = 100;  // what the preload asks for

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench_listcache: %s\n", what);
  std::exit(1);
}

// The pages of a 3.x workflow list of `rows` rows, as the server sends them.
std::vector<std::string> workflowPages(int rows) {
  const int pages = (rows + kPageSize - 1) / kPageSize;
  std::vector<std::string> out;
  for (int page = 0; page < pages; ++page) {
    Value list = Value::array();
    for (int i = page * kPageSize; i < std::min(rows, (page + 1) * kPageSize); ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "2026-%02d-%02d %02d:%02d", 1 + i / 300 % 12, 1 + i % 28,
                    i % 24, i % 60);
      list.push_back(Value{{"wfid", std::to_string(100000 + i)},
                           {"wftitle", "请假申请 - 张三 第" + std::to_string(i) + "号"},
                           {"wftype", "请假申请"},
                           {"recivetime", time},
                           {"status", "审批中"},
                           {"creator", "张三"},
                           {"createtime", time},
                           {"isnew", i % 3 ? "0" : "1"},
                           {"creatorpic", i % 2 ? "/avatars/1.png" : ""}});
    }
    out.push_back(Value{{"wfs", list},
                        {"count", std::to_string(rows)},
                        {"pagecount", std::to_string(pages)}}
                      .dump());
  }
  return out;
}

// The list the local server answers with; set before each walk.
const std::vector<std::string>* gPages = nullptr;

nimbra::server::Reply answer(const nimbra::server::Request& request) {
  const int page = std::atoi(request.paramOr("pageindex", "1").c_str());
  if (!gPages || page < 1 || page > static_cast<int>(gPages->size()))
    return nimbra::server::Reply::withStatus(404, "no such page");
  nimbra::server::Reply reply;
  reply.body = (*gPages)[static_cast<size_t>(page - 1)];
  return reply;
}

Session& setUp(int port) {
  // In memory where the machine has it: every page is a transaction, and a
  // disk's flush (tens of ms on some) would hide the work of both sides
  // behind the same wait. NIMBRA_BENCH_DIR picks another folder.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (const char* chosen = std::getenv("NIMBRA_BENCH_DIR")) base = chosen;
  else if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  const std::string home = (base / ("nimbra-bench-listcache-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(home);
  ::setenv("NIMBRA_HOME", home.c_str(), 1);
  platform::fs::setHome(home);
  platform::MainLoop::shared().bindToCurrentThread();
  // The walk's stamp is the time to the second: a virtual clock moved on
  // between walks gives each walk its own, however fast it runs.
  platform::Clock::useVirtual(1772438400.0);
  Session& data = Session::current();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("127.0.0.1");
  data.settings().setServerPort(std::to_string(port));
  data.login().setLoginID("bench");
  data.login().setResultServerSessionKey("KEY");
  data.config().setResultServerVersion("3.5");
  data.login().setResultServerModules(Value::array({Value{{"module", "1"}, {"scope", "1"}}}));
  data.initDB();
  bool created = false;
  // The outcome by reference: taken by value, GCC 12 warned of its copy
  // as maybe uninitialized once the call was inlined (it is not).
  (void)data.createData([&](const platform::Result<void>& done) {  // its outcome is told here
    if (!done) fail("could not create the tables");
    created = true;
  });
  if (!platform::MainLoop::shared().runUntil([&] { return created; }, 60)) fail("the tables never came");
  return data;
}

// The longest the main loop waited to run a posted task, from a thread that
// posts one every millisecond: how long the main thread was held at once.
class MainThreadProbe {
 public:
  MainThreadProbe() {
    thread_ = std::thread([this] {
      while (running_) {
        const auto sent = std::chrono::steady_clock::now();
        platform::dispatchMain([this, sent] {
          const double waited = seconds(sent);
          double worst = worst_.load();
          while (waited > worst && !worst_.compare_exchange_weak(worst, waited)) {
          }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~MainThreadProbe() {
    running_ = false;
    thread_.join();
    platform::MainLoop::shared().drainMain();
  }
  double worstMs() const { return worst_.load() * 1000; }

 private:
  static double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }
  std::atomic<bool> running_{true};
  std::atomic<double> worst_{0};
  std::thread thread_;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One whole walk of the preload over the current pages: a pass per page.
double productWalk(Session& data, int rows) {
  platform::Clock::advance(1);
  const int pages = static_cast<int>(gPages->size());
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < pages; ++pass) {
    bool done = false;
    data.loadModuleData([&] { done = true; });
    if (!platform::MainLoop::shared().runUntil([&] { return done; }, 120)) fail("a pass never ended");
  }
  const double took = seconds(start);
  const auto& entries = data.clientLoadModuleData();
  if (entries.size() != 1 || entries[0].page != 0) fail("the walk did not finish");
  if (data.getCount("1", "1", "", "", "").valueOr(-1) != rows) fail("the walk stored another number of rows");
  return took;
}

// The floor's own connection to "nimbra.db" and a table of its own, with
// the indexes LISTDATA has.
sqlite3* floorConnection(const std::string& path) {
  static sqlite3* db = [&] {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(path.c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("no floor connection");
    sqlite3_busy_timeout(d, 5000);
    if (sqlite3_exec(d,
                     "CREATE TABLE IF NOT EXISTS FLOORDATA(ID INTEGER PRIMARY KEY AUTOINCREMENT,module "
                     "text,scope text,detail text,subject text,description text,isnew text,imageurl "
                     "text,imagepath text,time text,synclasttime text,syncflag text);"
                     "CREATE INDEX IF NOT EXISTS FLOOR_ITEM ON FLOORDATA(module,scope,detail);"
                     "CREATE INDEX IF NOT EXISTS FLOOR_ORDER ON FLOORDATA(module,scope,time);"
                     "CREATE INDEX IF NOT EXISTS FLOOR_WALK ON FLOORDATA(module,scope,syncflag)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("no floor table");
    return d;
  }();
  return db;
}

sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail("floor statement");
  return statement;
}

void run(sqlite3_stmt* statement, std::initializer_list<std::string> values) {
  sqlite3_reset(statement);
  int i = 1;
  for (const std::string& value : values)
    sqlite3_bind_text(statement, i++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(statement) != SQLITE_DONE) fail("floor step");
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
}

size_t collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The 3.x workflow row in the unified shape, by hand: the same fields and
// texts as the product's conversion.
struct FloorRow {
  std::string id, subject, description, isnew, image, time;
};

struct FloorLabels {
  std::string receive = platform::localizedString("Receivetime", "");
  std::string state = platform::localizedString("Process state", "");
  std::string founder = platform::localizedString("Founder", "");
  std::string created = platform::localizedString("Creation time", "");
};

FloorRow convertByHand(const Value& row, const FloorLabels& labels, const std::string& picturePage) {
  FloorRow out;
  const std::string creatorpic = platform::stringOf(row, "creatorpic");
  if (!creatorpic.empty())
    out.image = nimbra::ServerUrl(picturePage).add("url", creatorpic).add("thumbnail", "0").render("");
  out.id = platform::stringOf(row, "wfid");
  out.subject = platform::stringOf(row, "wftitle");
  out.isnew = platform::stringOf(row, "isnew");
  out.time = platform::stringOf(row, "recivetime");
  out.description = "[" + platform::stringOf(row, "wftype") + "]  " + labels.receive + " : " + out.time + "  " +
                    labels.state + " : " + platform::stringOf(row, "status") + "  " + labels.founder + " : " +
                    platform::stringOf(row, "creator") + "  " + labels.created + " : " +
                    platform::stringOf(row, "createtime");
  return out;
}

// One whole walk by hand, the same work as the preload's: fetch, parse,
// convert, replace each row by its address, remove the previous walk's rows.
double floorWalk(sqlite3* db, CURL* curl, int port, int walk) {
  const std::string flag = "floor" + std::to_string(walk);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  const FloorLabels labels;
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* remove = prepared(db, "DELETE FROM FLOORDATA WHERE module = ? and scope = ? and detail = ?");
  sqlite3_stmt* insert = prepared(db,
                                  "INSERT INTO FLOORDATA(module,scope,detail,subject,description,isnew,"
                                  "imageurl,imagepath,time,synclasttime,syncflag) values(?,?,?,?,?,?,?,?,?,?,?)");
  sqlite3_stmt* older = prepared(db, "DELETE FROM FLOORDATA WHERE module = ? and scope = ? and syncflag < ?");
  sqlite3_stmt* newer = prepared(db, "DELETE FROM FLOORDATA WHERE module = ? and scope = ? and syncflag > ?");
  for (size_t page = 1; page <= gPages->size(); ++page) {
    std::string body;
    const std::string url = base + "client.do?method=getwfpages&pageindex=" + std::to_string(page) + "&pagesize=100";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK) fail("floor fetch");
    Value parsed = platform::parseJson(body);
    const std::string written = nimbra::MobileUtils::getFormatterDate("", platform::Clock::now());
    exec(db, "BEGIN");
    for (const Value& row : parsed["wfs"]) {
      const FloorRow r = convertByHand(row, labels, base + "downloadpic.do");
      run(remove, {"1", "1", r.id});
      run(insert, {"1", "1", r.id, r.subject, r.description, r.isnew, r.image, "", r.time, written, flag});
    }
    exec(db, "COMMIT");
    if (page >= 2) {
      exec(db, "BEGIN");
      run(older, {"1", "1", flag});
      run(newer, {"1", "1", flag});
      exec(db, "COMMIT");
    }
  }
  for (sqlite3_stmt* statement : {remove, insert, older, newer}) sqlite3_finalize(statement);
  return seconds(start);
}

struct Figures {
  double median, low, high;
};

Figures figuresOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median * 1000, values.front() * 1000, values.back() * 1000};
}

// A middle page of the 100,000-row list, newest first, as the cache reads it
// (through the index on the time) and as the same query was planned before
// that index (through the index on the item, then sorted): the median of
// five reads each, in ms.
void middlePage(Session& data, sqlite3* db, int rows) {
  const int page = rows / kPageSize / 2;
  std::vector<double> cached, unindexed;
  sqlite3_stmt* old = prepared(db,
                               "SELECT * FROM LISTDATA INDEXED BY LISTDATA_ITEM WHERE module = ? and scope = ? "
                               "order by time desc limit ? offset ?");
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    auto read = data.getList("1", "1", "", page, kPageSize, "");
    cached.push_back(seconds(start));
    if (!read || read->size() != static_cast<size_t>(kPageSize)) fail("the middle page did not come");
    start = std::chrono::steady_clock::now();
    sqlite3_reset(old);
    sqlite3_bind_text(old, 1, "1", 1, SQLITE_STATIC);
    sqlite3_bind_text(old, 2, "1", 1, SQLITE_STATIC);
    sqlite3_bind_int(old, 3, kPageSize);
    sqlite3_bind_int(old, 4, (page - 1) * kPageSize);
    int n = 0;
    while (sqlite3_step(old) == SQLITE_ROW) ++n;
    unindexed.push_back(seconds(start));
    if (n != kPageSize) fail("the unindexed page did not come");
  }
  sqlite3_finalize(old);
  const Figures c = figuresOf(cached), u = figuresOf(unindexed);
  std::printf("%7d rows: middle page (page %d) read %.2f ms [%.2f-%.2f] through the time index, %.1f ms "
              "[%.1f-%.1f] planned as before it\n",
              rows, page, c.median, c.low, c.high, u.median, u.low, u.high);
}

}  // namespace

int main(int argc, char** argv) {
  const int extraRounds = argc > 1 ? std::max(0, std::atoi(argv[1]) - 3) : 0;
  nimbra::server::HostOptions options;
  nimbra::server::ServerHost host(answer, options);
  if (!host.start()) fail(host.error().c_str());
  Session& data = setUp(host.port());
  sqlite3* floor = floorConnection(data.dbQueue()->path());
  CURL* curl = curl_easy_init();
  if (!curl) fail("no libcurl handle");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  int floorWalks = 0;

  struct Size {
    int rows;
    int rounds;
  } sizes[] = {{1000, 7}, {10000, 5}, {100000, 3}};
  std::vector<double> ratios;
  for (const Size& size : sizes) {
    const std::vector<std::string> pages = workflowPages(size.rows);
    gPages = &pages;
    // A first walk fills the table, so that every timed walk replaces the
    // rows of the one before it, as a preload on a used client does.
    (void)productWalk(data, size.rows);
    (void)floorWalk(floor, curl, host.port(), ++floorWalks);
    std::vector<double> product, base;
    double held = 0;
    for (int round = 0; round < size.rounds + extraRounds; ++round) {
      auto walk = [&] {
        MainThreadProbe probe;
        product.push_back(productWalk(data, size.rows));
        held = std::max(held, probe.worstMs());
      };
      // Alternate which goes first, so neither always meets a warm cache.
      if (round % 2) {
        base.push_back(floorWalk(floor, curl, host.port(), ++floorWalks));
        walk();
      } else {
        walk();
        base.push_back(floorWalk(floor, curl, host.port(), ++floorWalks));
      }
    }
    const Figures p = figuresOf(product), f = figuresOf(base);
    ratios.push_back(p.median / f.median);
    std::printf("%7d rows: preload %9.1f ms [%.1f-%.1f]  floor %8.1f ms [%.1f-%.1f]  ratio %.2fx; "
                "main thread held at most %.1f ms at once\n",
                size.rows, p.median, p.low, p.high, f.median, f.low, f.high, ratios.back(), held);
    std::fflush(stdout);
    if (size.rows == 100000) middlePage(data, floor, size.rows);
    gPages = nullptr;
  }
  curl_easy_cleanup(curl);
  const double growth = ratios.back() / ratios.front();
  const bool meets = growth <= 1.5;
  std::printf("listcache: preload / fetch-convert-replace floor %.2fx at 1k, %.2fx at 10k, %.2fx at 100k; "
              "growth 100k/1k %.2f (aim: no growth, <= 1.5): %s\n",
              ratios[0], ratios[1], ratios[2], growth, meets ? "meets" : "MISSES");
  host.stop();
  std::filesystem::remove_all(platform::fs::home());
  return 0;
}
