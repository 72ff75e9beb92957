// Directory store figures: replacing the people table from a reply against a
// floor (the same parsed rows through one plain prepared INSERT loop in one
// transaction), and building the organisation tree at growing sizes.
//
//   build/bench/directory/bench_directory
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "bench/support/RatioReporter.h"
#include "directory/DirectorySql.h"
#include "directory/QuelorDBUtils.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using nimbra::DirectoryDatabase;
using nimbra::QuelorDBUtils;
using platform::Value;

constexpr const char* kServer = "bench_1";

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                              "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏",
                              "辉", "建", "文", "斌", "宇", "浩", "凯", "健", "俊", "帆", "帅", "旭"};

std::string personName(int i) {
  return std::string(kSurnames[i % 20]) + kGiven[(i / 20) % 40] + kGiven[(i / 800) % 40];
}

// A people reply as the server sends it: every column, pinyin initials given.
// A store that cannot be filled would time empty queries: stop instead.
void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_directory: could not %s\n", what);
  std::abort();
}

Value peopleReply(int people, int departments) {
  Value rows = Value::array();
  for (int i = 0; i < people; ++i) {
    const int dept = i % departments + 1;
    Value r = Value::object();
    r["ID"] = i + 1;
    r["showorder"] = i % 7 == 0 ? Value("") : Value(std::to_string(i % 50));
    r["Name"] = personName(i);
    r["PYName"] = "p" + std::to_string(i % 26);
    r["HeaderURL"] = "/downloadpic.do?url=/headers/" + std::to_string(i) + ".png";
    r["SubCompanyID"] = dept % 50 + 1;
    r["SubCompanyName"] = "Sub company " + std::to_string(dept % 50 + 1);
    r["locationID"] = i % 12;
    r["locationName"] = "Building " + std::to_string(i % 12);
    r["DepartmentID"] = dept;
    r["DepartmentName"] = "Department " + std::to_string(dept);
    r["mobile"] = "138" + std::to_string(10000000 + i);
    r["tel"] = "010-" + std::to_string(60000000 + i);
    r["email"] = "user" + std::to_string(i) + "@example.com";
    r["title"] = "Engineer";
    r["managerID"] = i / 10 + 1;
    r["managerName"] = personName(i / 10);
    r["statusName"] = "Active";
    r["isClicked"] = "0";
    r["loginid"] = "User" + std::to_string(i);
    rows.push_back(std::move(r));
  }
  Value reply = Value::object();
  reply["timestamp"] = "2026-03-01 10:00:00";
  reply["data"] = std::move(rows);
  return reply;
}

// 50 sub-companies (10 of them under another), departments three deep.
void storeUnits(int departments) {
  Value subs = Value::array();
  for (int s = 1; s <= 50; ++s)
    subs.push_back({{"ID", s}, {"Name", "Sub " + std::to_string(s)}, {"showorder", s % 5},
                    {"supSubCompanyID", s > 40 ? s - 40 : 0}, {"companyID", 1}});
  need(QuelorDBUtils::insertDataToHrmSubCompany({{"timestamp", "t"}, {"data", subs}}), "store sub-companies");
  Value depts = Value::array();
  for (int d = 1; d <= departments; ++d) {
    // Every fifth department is a top one; the others hang under an earlier one.
    const int parent = d % 5 == 1 ? 0 : d - 1 - (d % 3);
    depts.push_back({{"ID", d}, {"Name", "Dept " + std::to_string(d)}, {"supDepartmentID", parent < 1 ? 0 : parent},
                     {"showorder", d % 9}, {"SubCompanyID", d % 50 + 1}});
  }
  need(QuelorDBUtils::insertDataToHrmDepartment({{"timestamp", "t"}, {"data", depts}}), "store departments");
  need(QuelorDBUtils::insertDataToHrmCompany(Value::parse(R"({"timestamp":"t","data":[{"ID":1,"Name":"Acme"}]})")),
       "store the company");
}

struct Store {
  std::string root, path;
  std::shared_ptr<platform::DatabaseQueue> queue;

  Store() {
    char pattern[] = "/tmp/nimbra-bench-XXXXXX";
    root = mkdtemp(pattern);
    path = root + "/bench_1_db.sqlite";
    queue = platform::DatabaseQueue::open(path);
    auto q = queue;
    auto p = path;
    QuelorDBUtils::setDatabaseProvider([q, p] { return DirectoryDatabase{q, p, kServer}; });
    need(QuelorDBUtils::createTable(), "create the tables");
  }
  ~Store() {
    QuelorDBUtils::setDatabaseProvider(nullptr);
    queue.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Store& store() {
  static Store s;
  return s;
}

const Value& reply100k() {
  static const Value reply = peopleReply(100000, 5000);
  return reply;
}

void BM_ReplaceHrmResource(benchmark::State& state) {
  const Value& reply = reply100k();
  store();
  for (auto _ : state) {
    if (!QuelorDBUtils::insertDataToHrmResource(reply)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ReplaceHrmResource)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// The floor's plain SQLite connection of its own on the store's file.
sqlite3* floorConnection() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(store().path.c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(d);
      return static_cast<sqlite3*>(nullptr);
    }
    sqlite3_busy_timeout(d, 5000);
    return d;
  }();
  return db;
}

// The floor: the same parsed rows, one prepared INSERT reused for every row,
// one transaction, into an empty table of the same columns. It starts from a
// file whose write-ahead log is folded back in: on a connection of its own,
// the log the replace left behind would otherwise cost it about a quarter
// more, and a floor should be the best plain SQLite does.
void BM_FloorPreparedInsert(benchmark::State& state) {
  const Value& reply = reply100k();
  static const char* keys[] = {"ID", "showorder", "Name", "PYName", "HeaderURL", "SubCompanyID", "SubCompanyName",
                               "locationID", "locationName", "DepartmentID", "DepartmentName", "mobile", "tel",
                               "email", "title", "managerID", "managerName", "statusName", "isClicked", "loginid"};
  sqlite3* db = floorConnection();
  if (!db) {
    state.SkipWithError("no floor connection");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool created =
        sqlite3_exec(db,
                     "PRAGMA wal_checkpoint(TRUNCATE); DROP TABLE IF EXISTS Floor; "
                     "CREATE TABLE Floor (resourceid INTEGER PRIMARY KEY ASC, showorder integer, Name varchar(128), "
                     "PYName varchar(64), HeaderURL varchar(512), SubCompanyID integer, SubCompanyName varchar(64), "
                     "locationID integer, locationName varchar(64), DepartmentID integer, DepartmentName varchar(64), "
                     "mobile varchar(64), tel varchar(512), email varchar(64), title varchar(512), managerID integer, "
                     "managerName varchar(64), statusName varchar(512), isClicked varchar(64), loginid varchar(64))",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    state.ResumeTiming();
    const bool ok = created && [&] {
      if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "INSERT INTO Floor VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                             nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
      bool good = true;
      for (const auto& row : reply["data"]) {
        for (int c = 0; c < 20; ++c) {
          auto it = row.find(keys[c]);
          if (it == row.end()) sqlite3_bind_null(st, c + 1);
          else if (it->is_string()) {
            const auto& t = it->get_ref<const std::string&>();
            sqlite3_bind_text(st, c + 1, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
          } else sqlite3_bind_int64(st, c + 1, it->get<int64_t>());
        }
        if (sqlite3_step(st) != SQLITE_DONE) good = false;
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      return sqlite3_exec(db, good ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && good;
    }();
    if (!ok) state.SkipWithError("floor failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_FloorPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// The tree for 100,000 people in 5,000 departments from a cold start: no name
// transliterated yet (32,000 distinct Chinese names), which is most of it.
void BM_OrganisationTree(benchmark::State& state) {
  const int people = static_cast<int>(state.range(0));
  const int departments = people / 20;
  store();
  storeUnits(departments);
  need(QuelorDBUtils::insertDataToHrmResource(peopleReply(people, departments)), "store people");
  size_t units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nimbra::directory_detail::forgetLatinNames();
    state.ResumeTiming();
    Value tree = QuelorDBUtils::queryDataHrmCompany();
    units = tree.size();
    benchmark::DoNotOptimize(tree);
  }
  if (units != 1) state.SkipWithError("no tree");
  state.SetComplexityN(people);
  state.SetItemsProcessed(state.iterations() * people);
}
BENCHMARK(BM_OrganisationTree)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rebuild after a sync, once the names are known, for N people in N/20
// departments: the growth of the tree build itself.
void BM_OrganisationTreeRebuild(benchmark::State& state) {
  const int people = static_cast<int>(state.range(0));
  store();
  storeUnits(people / 20);
  need(QuelorDBUtils::insertDataToHrmResource(peopleReply(people, people / 20)), "store people");
  QuelorDBUtils::queryDataHrmCompany();
  for (auto _ : state) benchmark::DoNotOptimize(QuelorDBUtils::queryDataHrmCompany());
  state.SetComplexityN(people);
  state.SetItemsProcessed(state.iterations() * people);
}
BENCHMARK(BM_OrganisationTreeRebuild)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  return nimbra::bench::runWithRatio(argc, argv, "BM_ReplaceHrmResource", "BM_FloorPreparedInsert",
                                     "HrmResource replace / prepared-insert floor");
}
