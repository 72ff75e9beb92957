// A small setting written and synchronized in user defaults that a
// 100,000-person directory job has filled (the archived person list as
// data, the organisation tree as a list), against the same write to a
// fresh file as the floor. Both run in the same process, in interleaved
// rounds (the order swapped every round), on the same file system; the
// ratio is taken per round and printed as median and min-max.
//
//   build/bench/defaults/bench_defaults [rounds] [writes-per-round]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/DirectoryUnits.h"
#include "directory/QuelorDBUtils.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/Archive.h"
#include "platform/base/Files.h"
#include "platform/base/UserDefaults.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using nimbra::DirectoryDatabase;
using nimbra::QuelorDBUtils;
using platform::UserDefaults;
using platform::Value;
namespace fs = platform::fs;

constexpr int kPeople = 100000;
constexpr int kDepartments = 5000;
constexpr const char* kServer = "bench_1";
// What the threshold of the aim allows for a busy machine's noise.
constexpr double kAim = 1.3;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_defaults: could not %s\n", what);
  std::exit(1);
}

void need(const platform::Result<void>& done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "bench_defaults: could not %s: %s\n", what, done.error().message().c_str());
  std::exit(1);
}

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平"};

std::string personName(int i) { return std::string(kSurnames[i % 10]) + kGiven[(i / 10) % 20] + kGiven[(i / 200) % 20]; }

// The directory as the server sends it, stored through the directory's own
// writers: people with every column, 50 sub-companies, departments three deep.
void fillDirectory() {
  const char* failed = nimbra::bench::storeDirectoryUnits(kDepartments);
  need(failed == nullptr, failed ? failed : "");
  Value rows = Value::array();
  for (int i = 0; i < kPeople; ++i) {
    const int dept = i % kDepartments + 1;
    rows.push_back({{"ID", i + 1},
                    {"showorder", std::to_string(i % 50)},
                    {"Name", personName(i)},
                    {"PYName", "p" + std::to_string(i % 26)},
                    {"HeaderURL", "/downloadpic.do?url=/headers/" + std::to_string(i) + ".png"},
                    {"SubCompanyID", dept % 50 + 1},
                    {"SubCompanyName", "Sub company " + std::to_string(dept % 50 + 1)},
                    {"locationID", i % 12},
                    {"locationName", "Building " + std::to_string(i % 12)},
                    {"DepartmentID", dept},
                    {"DepartmentName", "Department " + std::to_string(dept)},
                    {"mobile", "138" + std::to_string(10000000 + i)},
                    {"tel", "010-" + std::to_string(60000000 + i)},
                    {"email", "user" + std::to_string(i) + "@example.com"},
                    {"title", "Engineer"},
                    {"managerID", i / 10 + 1},
                    {"managerName", personName(i / 10)},
                    {"statusName", "Active"},
                    {"isClicked", "0"},
                    {"loginid", "User" + std::to_string(i)}});
  }
  need(QuelorDBUtils::insertDataToHrmResource({{"timestamp", "2026-03-01 10:00:00"}, {"data", std::move(rows)}}).ok(),
       "store people");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  double median, min, max;
};
Figures figures(const std::vector<double>& v) {
  return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;

  char pattern[] = "/tmp/nimbra-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  fs::setHome(root);
  const std::string dbPath = fs::join(root, "bench_1_db.sqlite");
  auto queue = platform::DatabaseQueue::open(dbPath).valueOr(nullptr);
  need(queue != nullptr, "open the directory database");
  QuelorDBUtils::setDatabaseProvider([queue, dbPath] { return DirectoryDatabase{queue, dbPath, kServer}; });
  need(QuelorDBUtils::createTable(), "create the tables");

  // What the directory job hands the defaults.
  auto start = Clock::now();
  fillDirectory();
  Value archived = Value::array();
  for (const auto& person : QuelorDBUtils::queryData())
    if (person) archived.push_back(platform::Archive::archive(*person));
  const std::string archiveText = archived.dump();
  archived = Value();
  const Value tree = QuelorDBUtils::queryDataHrmCompany();
  std::printf("directory of %d people built in %.1f s: archive %.1f MB\n", kPeople, secondsSince(start),
              archiveText.size() / 1e6);

  const std::string filledPath = fs::join(fs::preferencesDir(), "filled.plist");
  const std::string freshPath = fs::join(fs::preferencesDir(), "fresh.plist");
  UserDefaults filled(filledPath);
  start = Clock::now();
  // As the job stores them: the list as the data of its archive text, and the tree.
  need(filled.setData(platform::bytesOf(archiveText), std::string(kServer) + "_array"), "store the list");
  need(filled.setObject(tree, std::string(kServer) + "_arForTable"), "store the tree");
  need(filled.synchronizeAndWait(), "write the filled defaults");
  const double fill = secondsSince(start);
  long long valueBytes = 0;
  const std::string folder = fs::join(fs::preferencesDir(), "filled.values");
  for (const auto& name : fs::list(folder)) valueBytes += fs::fileSize(fs::join(folder, name)).value_or(0);
  std::printf("filled in %.2f s: list %lld bytes, %zu value files %.1f MB\n", fill,
              fs::fileSize(filledPath).value_or(0), fs::list(folder).size(), valueBytes / 1e6);
  {
    start = Clock::now();
    UserDefaults reopened(filledPath);
    const double open = secondsSince(start);
    start = Clock::now();
    const bool tree = reopened.arrayForKey(std::string(kServer) + "_arForTable").has_value();
    const double read = secondsSince(start);
    start = Clock::now();
    const bool list = reopened.dataForKey(std::string(kServer) + "_array").has_value();
    std::printf("a new object opens the filled file in %.3f s; the tree when first asked for %.2f s%s, "
                "the archive %.2f s%s\n",
                open, read, tree ? "" : " (MISSING)", secondsSince(start), list ? "" : " (MISSING)");
  }

  UserDefaults fresh(freshPath);
  int serial = 0;
  // One write of a small setting and its synchronize(), as the re-login
  // does, waited for: the write itself is measured, wherever it runs.
  auto perWrite = [&](UserDefaults& d) {
    const auto t = Clock::now();
    for (int i = 0; i < writes; ++i) {
      need(d.setString("4.59." + std::to_string(++serial), "serverversion"), "write the setting");
      need(d.synchronizeAndWait(), "synchronize");
    }
    return secondsSince(t) / writes * 1e6;
  };
  perWrite(filled);  // warm both before measuring
  perWrite(fresh);

  std::vector<double> filledTimes, freshTimes, ratios;
  for (int r = 0; r < rounds; ++r) {
    double a = 0, b = 0;
    if (r % 2 == 0) {
      a = perWrite(filled);
      b = perWrite(fresh);
    } else {
      b = perWrite(fresh);
      a = perWrite(filled);
    }
    filledTimes.push_back(a);
    freshTimes.push_back(b);
    ratios.push_back(a / b);
    std::printf("round %2d: filled %8.1f us  fresh %8.1f us  ratio %.2f\n", r + 1, a, b, a / b);
  }
  const Figures fa = figures(filledTimes), fb = figures(freshTimes), fr = figures(ratios);
  std::printf("filled: median %.1f us (%.1f-%.1f); fresh: median %.1f us (%.1f-%.1f)\n", fa.median, fa.min, fa.max,
              fb.median, fb.min, fb.max);
  std::printf(
      "defaults: small write + synchronize after a %dk-person directory job / the same on a fresh file = %.2fx "
      "(median of %d rounds, min-max %.2f-%.2f); aim <= %.1fx: %s\n",
      kPeople / 1000, fr.median, rounds, fr.min, fr.max, kAim, fr.median <= kAim ? "met" : "MISSED");

  QuelorDBUtils::setDatabaseProvider(nullptr);
  queue.reset();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
