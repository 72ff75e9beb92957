// List cache figures: the module preload as it runs (one page of 100 rows a
// pass, fetched over HTTP from a local server, converted from a 3.x
// workflow list and written to LISTDATA of a real "nimbra.db", the rows of
// the previous walk removed) for whole walks of 1,000, 10,000 and 100,000
// rows, against a floor measured in the same run: parsing the same pages
// and writing their rows through one prepared INSERT, a transaction a page.
//
// Product and floor alternate round by round; each size prints the median
// and the range of its rounds and the ratio of the medians. The aim is a
// ratio that does not grow with the size (the walk is linear in rows); the
// last line says whether it is met.
//
//   build/bench/listcache/bench_listcache [rounds]
//
// The database lives in /dev/shm when there is one (NIMBRA_BENCH_DIR
// chooses), so that a disk's flush per transaction does not hide the work.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "server/ServerHost.h"

namespace {

using nimbra::MobileData;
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

MobileData& setUp(int port) {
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
  MobileData& data = MobileData::sharedInstance();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("127.0.0.1");
  data.settings().setServerPort(std::to_string(port));
  data.login().setLoginID("bench");
  data.login().setResultServerSessionKey("KEY");
  data.config().setResultServerVersion("3.5");
  data.login().setResultServerModules(Value::array({Value{{"module", "1"}, {"scope", "1"}}}));
  data.initDB();
  if (!data.createData()) fail("could not create the tables");
  return data;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One whole walk of the preload over the current pages: a pass per page.
double productWalk(MobileData& data, int rows) {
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
  if (data.getCount("1", "1", "", "", "") != rows) fail("the walk stored another number of rows");
  return took;
}

// The floor's own connection to "nimbra.db" and a plain table of its own.
sqlite3* floorConnection(const std::string& path) {
  static sqlite3* db = [&] {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(path.c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("no floor connection");
    sqlite3_busy_timeout(d, 5000);
    if (sqlite3_exec(d,
                     "CREATE TABLE IF NOT EXISTS FLOORDATA(ID INTEGER PRIMARY KEY AUTOINCREMENT,module "
                     "text,scope text,detail text,subject text,description text,isnew text,imageurl "
                     "text,imagepath text,time text,synclasttime text,syncflag text)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("no floor table");
    return d;
  }();
  return db;
}

// Parse each page and insert its rows as received through one prepared
// INSERT, a transaction a page: no fetch, conversion or replacement.
double floorWalk(sqlite3* db) {
  if (sqlite3_exec(db, "DELETE FROM FLOORDATA", nullptr, nullptr, nullptr) != SQLITE_OK) fail("floor clear");
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO FLOORDATA(module,scope,detail,subject,description,isnew,"
                     "imageurl,imagepath,time,synclasttime,syncflag) values(?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  if (!insert) fail("floor statement");
  for (const std::string& page : *gPages) {
    Value parsed = platform::parseJson(page);
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail("floor begin");
    for (const Value& row : parsed["wfs"]) {
      const std::string values[] = {"1",
                                    "1",
                                    platform::stringOf(row, "wfid"),
                                    platform::stringOf(row, "wftitle"),
                                    platform::stringOf(row, "status"),
                                    platform::stringOf(row, "isnew"),
                                    platform::stringOf(row, "creatorpic"),
                                    "",
                                    platform::stringOf(row, "recivetime"),
                                    "2026-03-02 16:00:00.000",
                                    "20260302160000"};
      sqlite3_reset(insert);
      for (int i = 0; i < 11; ++i)
        sqlite3_bind_text(insert, i + 1, values[i].data(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) fail("floor insert");
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("floor commit");
  }
  sqlite3_finalize(insert);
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

}  // namespace

int main(int argc, char** argv) {
  const int extraRounds = argc > 1 ? std::max(0, std::atoi(argv[1]) - 3) : 0;
  nimbra::server::HostOptions options;
  nimbra::server::ServerHost host(answer, options);
  if (!host.start()) fail(host.error().c_str());
  MobileData& data = setUp(host.port());
  sqlite3* floor = floorConnection(data.dbQueue()->path());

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
    std::vector<double> product, base;
    for (int round = 0; round < size.rounds + extraRounds; ++round) {
      // Alternate which goes first, so neither always meets a warm cache.
      if (round % 2) {
        base.push_back(floorWalk(floor));
        product.push_back(productWalk(data, size.rows));
      } else {
        product.push_back(productWalk(data, size.rows));
        base.push_back(floorWalk(floor));
      }
    }
    const Figures p = figuresOf(product), f = figuresOf(base);
    ratios.push_back(p.median / f.median);
    std::printf("%7d rows: preload %9.1f ms [%.1f-%.1f]  floor %8.1f ms [%.1f-%.1f]  ratio %.2fx\n",
                size.rows, p.median, p.low, p.high, f.median, f.low, f.high, ratios.back());
    std::fflush(stdout);
    gPages = nullptr;
  }
  const double growth = ratios.back() / ratios.front();
  const bool meets = growth <= 1.5;
  std::printf("listcache: preload / parse-and-insert floor %.2fx at 1k, %.2fx at 10k, %.2fx at 100k; "
              "growth 100k/1k %.2f (aim: no growth, <= 1.5): %s\n",
              ratios[0], ratios[1], ratios[2], growth, meets ? "meets" : "MISSES");
  host.stop();
  std::filesystem::remove_all(platform::fs::home());
  return 0;
}
