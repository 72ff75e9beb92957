// List cache figures: handling a 1,000-row list reply of a 3.x server (parse,
// convert to the unified shape, store in LISTDATA of a real "nimbra.db")
// against a floor in the same run (parse only, then one plain INSERT per row
// in one transaction).
//
//   build/bench/listcache/bench_listcache
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "core/MobileData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using nimbra::MobileData;
using platform::Value;

constexpr int kRows = 1000;

// A workflow list reply as a 3.x server sends it.
std::string workflowReply() {
  Value rows = Value::array();
  for (int i = 0; i < kRows; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-%02d-%02d %02d:%02d", 1 + i / 300 % 12, 1 + i % 28,
                  i % 24, i % 60);
    rows.push_back(Value{{"wfid", std::to_string(100000 + i)},
                         {"wftitle", "请假申请 - 张三 第" + std::to_string(i) + "号"},
                         {"wftype", "请假申请"},
                         {"recivetime", time},
                         {"status", "审批中"},
                         {"creator", "张三"},
                         {"createtime", time},
                         {"isnew", i % 3 ? "0" : "1"},
                         {"creatorpic", i % 2 ? "/avatars/1.png" : ""}});
  }
  return Value{{"wfs", rows}, {"count", std::to_string(kRows)}, {"pagecount", "1"}}.dump();
}

const std::string& reply() {
  static const std::string text = workflowReply();
  return text;
}

MobileData& setUp() {
  static bool ready = false;
  MobileData& data = MobileData::sharedInstance();
  if (!ready) {
    ready = true;
    const std::string home =
        (std::filesystem::temp_directory_path() / ("nimbra-bench-listcache-" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove_all(home);
    ::setenv("NIMBRA_HOME", home.c_str(), 1);
    platform::fs::setHome(home);
    platform::MainLoop::shared().bindToCurrentThread();
    data.settings().setServerProtocol("http");
    data.settings().setServerIP("10.1.2.3");
    data.settings().setServerPort("8080");
    data.login().setLoginID("bench");
    data.login().setResultServerSessionKey("KEY");
    data.config().setResultServerVersion("3.5");
    data.initDB();
    // Without its tables every timed query would only measure an error.
    if (!data.createData()) {
      std::fprintf(stderr, "bench_listcache: could not create the tables\n");
      std::abort();
    }
  }
  return data;
}

// The whole handling, as the preload does it: the stored rows of the same
// module and scope are replaced row by row.
void BM_HandleListReply(benchmark::State& state) {
  MobileData& data = setUp();
  for (auto _ : state) {
    auto result = data.getListData("", "1", "1", "", "", reply());
    if (!result || !data.updateListData("1", "1", "", "20260302160000", (*result)["list"])) {
      state.SkipWithError("handling failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["rows"] = data.getCount("1", "1", "", "", "");
}
BENCHMARK(BM_HandleListReply)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7);

// The floor's plain SQLite connection of its own on "nimbra.db".
sqlite3* floorConnection(const std::string& path) {
  static sqlite3* db = [&] {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(path.c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(d);
      return static_cast<sqlite3*>(nullptr);
    }
    sqlite3_busy_timeout(d, 5000);
    return d;
  }();
  return db;
}

// The floor: parse the reply, then insert the rows as received through one
// prepared INSERT in one transaction, without conversion or replacement.
void BM_FloorParseAndInsert(benchmark::State& state) {
  MobileData& data = setUp();
  sqlite3* db = floorConnection(data.dbQueue()->path());
  if (!db) {
    state.SkipWithError("no floor connection");
    return;
  }
  for (auto _ : state) {
    Value parsed = platform::parseJson(reply());
    const bool stored = [&] {
      if (sqlite3_exec(db, "BEGIN EXCLUSIVE; DELETE FROM LISTDATA WHERE module = 'floor'", nullptr, nullptr,
                       nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db,
                         "INSERT INTO LISTDATA(module,scope,detail,subject,description,isnew,"
                         "imageurl,imagepath,time,synclasttime,syncflag) "
                         "values(?,?,?,?,?,?,?,?,?,?,?)",
                         -1, &insert, nullptr);
      bool ok = insert != nullptr;
      for (const Value& row : parsed["wfs"]) {
        if (!ok) break;
        const std::string values[] = {"floor",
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
        ok = sqlite3_step(insert) == SQLITE_DONE;
      }
      sqlite3_finalize(insert);
      return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }();
    if (!stored) {
      state.SkipWithError("floor failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorParseAndInsert)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  return nimbra::bench::runWithRatio(argc, argv, "BM_HandleListReply", "BM_FloorParseAndInsert",
                                     "1,000-row list reply / parse-and-insert floor");
}
