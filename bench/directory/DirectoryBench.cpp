// The directory job at 1,000, 10,000 and 100,000 people (one department per
// twenty people), measured against a floor in the same run:
//
//   job    the people reply as the server sends it (text) stored in the
//          people table, then the request helper's directory job: all
//          people and the organisation tree read, handed out, and written
//          to the per-server cache, the global cache and the user defaults;
//   floor  the least work that leaves what the job leaves: the same text
//          read by a SAX handler of its own straight into one prepared
//          INSERT per row (no value made of any row) in one transaction,
//          with the initials made where the reply has none and every name's
//          transliteration stored beside it (as the directory keeps it for
//          search), and one tree build; then every row read back and
//          archived as JSON text made as it is read, and that archive and
//          the tree written as the job's three copies (the user defaults,
//          the per-server cache, the global cache), each to a new file made
//          durable (written, fsynced, renamed into place).
//
// A third of the people come without pinyin initials and every round starts
// with no name transliterated, so both sides pay for transliteration. Rounds
// alternate job and floor; medians and min-max are printed. Then each size
// runs once more in a fresh process of its own, whose peak resident size is
// the whole process's (reply text included) against the 200 MB aim, and once
// more in another fresh process that reads the lists back from the caches
// that run left, as the client does at start.
//
//   build/bench/directory/bench_directory [rounds]
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/DirectoryUnits.h"

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/DirectorySql.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/PackedValue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using nimbra::Session;
using nimbra::NetAccess;
using nimbra::QuelorDBUtils;
using platform::Value;

constexpr double kRssAimMb = 200;
std::vector<double> gDefaultsMs;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                              "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏",
                              "辉", "建", "文", "斌", "宇", "浩", "凯", "健", "俊", "帆", "帅", "旭"};

std::string personName(int i) {
  return std::string(kSurnames[i % 20]) + kGiven[(i / 20) % 40] + kGiven[(i / 800) % 40];
}

void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_directory: could not %s\n", what);
  std::exit(2);
}

void need(const platform::Result<void>& done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "bench_directory: could not %s: %s\n", what, done.error().message().c_str());
  std::exit(2);
}

// The people reply as text, written directly (a parsed reply of 100,000
// rows would itself take several times the memory being measured).
std::string peopleReplyText(int people) {
  const int departments = std::max(1, people / 20);
  std::string t;
  t.reserve(static_cast<size_t>(people) * 520);
  t += R"({"timestamp":"2026-03-01 10:00:00","data":[)";
  for (int i = 0; i < people; ++i) {
    const int dept = i % departments + 1;
    const std::string n = std::to_string(i);
    if (i) t += ',';
    t += R"({"ID":)" + std::to_string(i + 1);
    t += i % 7 == 0 ? R"(,"showorder":"")" : R"(,"showorder":")" + std::to_string(i % 50) + '"';
    t += R"(,"Name":")" + personName(i) + '"';
    if (i % 3 != 0) t += R"(,"PYName":"p)" + std::to_string(i % 26) + '"';  // a third transliterated
    t += R"(,"HeaderURL":"/downloadpic.do?url=/headers/)" + n + R"(.png")";
    t += R"(,"SubCompanyID":)" + std::to_string(dept % 50 + 1);
    t += R"(,"SubCompanyName":"Sub company )" + std::to_string(dept % 50 + 1) + '"';
    t += R"(,"locationID":)" + std::to_string(i % 12) + R"(,"locationName":"Building )" + std::to_string(i % 12) + '"';
    t += R"(,"DepartmentID":)" + std::to_string(dept) + R"(,"DepartmentName":"Department )" + std::to_string(dept) + '"';
    t += R"(,"mobile":"138)" + std::to_string(10000000 + i) + R"(","tel":"010-)" + std::to_string(60000000 + i) + '"';
    t += R"(,"email":"user)" + n + R"(@example.com","title":"Engineer","managerID":)" + std::to_string(i / 10 + 1);
    t += R"(,"managerName":")" + personName(i / 10) + R"(","statusName":"Active","isClicked":"0","loginid":"User)" +
         n + "\"}";
  }
  t += "]}";
  return t;
}

void storeUnits(int departments) {
  const char* failed = nimbra::bench::storeDirectoryUnits(departments);
  need(failed == nullptr, failed ? failed : "");
}

// A fresh sandbox with the session pointed at a server, its directory
// database opened and wired as the application does, and the units stored.
void setUp(int people) {
  char pattern[] = "/tmp/nimbra-bench-directory-XXXXXX";
  const char* root = mkdtemp(pattern);
  need(root != nullptr, "make a sandbox");
  platform::fs::setHome(root);
  platform::MainLoop::shared().bindToCurrentThread();
  Session& data = Session::current();
  data.settings().setServerIP("bench.example");
  data.settings().setServerPort("80");
  data.login().setLoginID("bench");
  data.initDB();
  nimbra::app::wireServices();
  need(QuelorDBUtils::createTable(), "create the tables");
  storeUnits(std::max(1, people / 20));
  NetAccess::sharedNetAccess().reset();
}

// The job: the reply stored, then the directory job with every copy written.
void runJob(const std::string& reply) {
  nimbra::directory_detail::forgetLatinNames();
  need(QuelorDBUtils::insertDataToHrmResourceText(reply).ok(), "store the people");
  NetAccess& net = NetAccess::sharedNetAccess();
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(false);
  need(net.waitForJobs(600), "finish the directory job");
}

// `text` in `path`, as a durable replacement: a new file written, fsynced
// and renamed over the old one.
void writeDurably(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  FILE* f = std::fopen(fresh.c_str(), "wb");
  need(f != nullptr, "open a floor copy");
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  need(ok && std::rename(fresh.c_str(), path.c_str()) == 0, "write a floor copy");
}

// JSON text of a string, written straight into `out`.
void appendJsonString(std::string& out, const char* text, size_t n) {
  out.push_back('"');
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// Every row of the floor's table read back and archived as a JSON list of
// objects (column name to value), as the job's people archive lists them,
// the text made as the rows are read.
std::string archiveFloorRows(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  need(sqlite3_prepare_v2(db, "SELECT * FROM Floor ORDER BY substr(PYName,1,1), Name", -1, &st, nullptr) == SQLITE_OK,
       "read the floor back");
  std::string out = "[";
  const int columns = sqlite3_column_count(st);
  bool firstRow = true;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!firstRow) out.push_back(',');
    firstRow = false;
    out.push_back('{');
    bool firstColumn = true;
    for (int c = 0; c < columns; ++c) {
      const int type = sqlite3_column_type(st, c);
      if (type == SQLITE_NULL) continue;
      if (!firstColumn) out.push_back(',');
      firstColumn = false;
      const char* name = sqlite3_column_name(st, c);
      appendJsonString(out, name, std::strlen(name));
      out.push_back(':');
      if (type == SQLITE_INTEGER) {
        out += std::to_string(sqlite3_column_int64(st, c));
      } else {
        appendJsonString(out, reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                         static_cast<size_t>(sqlite3_column_bytes(st, c)));
      }
    }
    out.push_back('}');
  }
  out.push_back(']');
  sqlite3_finalize(st);
  return out;
}

// The job's copies after its store: the archive to its own file, then the
// archive and the tree to each of the three places it keeps them.
void writeFloorCopies(sqlite3* db, const platform::PackedValue& tree) {
  const std::string dir = platform::fs::join(platform::fs::cachesDir(), "floor");
  need(platform::fs::makeDir(dir), "make the floor's folder");
  const std::string archive = archiveFloorRows(db);
  writeDurably(platform::fs::join(dir, "archive"), archive);
  std::string treeText;
  need(tree.writeJson([&](std::string_view piece) {
         treeText.append(piece);
         return true;
       }),
       "write the floor's tree");
  for (const char* place : {"defaults", "server", "global"}) {
    writeDurably(platform::fs::join(dir, std::string(place) + "-people"), archive);
    writeDurably(platform::fs::join(dir, std::string(place) + "-tree"), treeText);
  }
}

// The columns the floor stores, in the order of its insert: the people's
// (as the reply names them) and, as the directory keeps beside them, each
// person's transliteration.
const char* const kFloorKeys[] = {"ID", "showorder", "Name", "PYName", "HeaderURL", "SubCompanyID", "SubCompanyName",
                                  "locationID", "locationName", "DepartmentID", "DepartmentName", "mobile", "tel",
                                  "email", "title", "managerID", "managerName", "statusName", "isClicked", "loginid"};
constexpr int kFloorColumns = 20;
constexpr int kName = 2, kPyName = 3;

// Reads the reply with a SAX handler of its own: each row's members go
// straight into the slots of the insert and are bound when the row ends;
// nothing of the reply is kept as a value.
class FloorRows : public nlohmann::json_sax<Value> {
 public:
  FloorRows(sqlite3_stmt* insert, sqlite3_stmt* pinyin) : insert_(insert), pinyin_(pinyin) {
    for (int c = 0; c < kFloorColumns; ++c) index_[kFloorKeys[c]] = c;
  }
  bool ok() const { return ok_; }

  bool null() override { return scalar(Slot{}); }
  bool boolean(bool v) override { return scalar(Slot{Slot::Int, v ? 1 : 0, {}}); }
  bool number_integer(number_integer_t v) override { return scalar(Slot{Slot::Int, v, {}}); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Slot{Slot::Int, static_cast<int64_t>(v), {}}); }
  bool number_float(number_float_t v, const string_t& text) override { return scalar(Slot{Slot::Text, 0, text}); }
  bool string(string_t& v) override { return scalar(Slot{Slot::Text, 0, std::move(v)}); }
  bool binary(binary_t&) override { return scalar(Slot{}); }
  bool start_object(size_t) override {
    ++depth_;
    if (depth_ == 2 && inData_) row_.fill(Slot{});
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) inDataKey_ = name == "data";
    if (depth_ == 2) {
      auto it = index_.find(name);
      column_ = it == index_.end() ? -1 : it->second;
    }
    return true;
  }
  bool end_object() override {
    if (depth_ == 2 && inData_) storeRow();
    --depth_;
    return ok_;
  }
  bool start_array(size_t) override {
    ++depth_;
    if (depth_ == 2 && inDataKey_) inData_ = true;
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) inData_ = false;
    --depth_;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Slot {
    enum Kind { Null, Int, Text } kind = Null;
    int64_t number = 0;
    std::string text;
  };
  bool scalar(Slot value) {
    if (depth_ == 2 && inData_ && column_ >= 0) row_[static_cast<size_t>(column_)] = std::move(value);
    return true;
  }
  void bind(sqlite3_stmt* st, int at, const Slot& slot) {
    if (slot.kind == Slot::Int) sqlite3_bind_int64(st, at, slot.number);
    else if (slot.kind == Slot::Text)
      sqlite3_bind_text(st, at, slot.text.data(), static_cast<int>(slot.text.size()), SQLITE_STATIC);
    else sqlite3_bind_null(st, at);
  }
  void storeRow() {
    // What every stored person has: initials (made from the name when the
    // reply has none) and the transliteration of the name.
    Slot& initials = row_[kPyName];
    const std::string& name = row_[kName].text;
    const std::string latin = nimbra::directory_detail::latinName(name);
    if (initials.kind != Slot::Text || initials.text.empty())
      if (auto made = QuelorDBUtils::initialsOfName(name)) initials = Slot{Slot::Text, 0, std::move(*made)};
    for (int c = 0; c < kFloorColumns; ++c) bind(insert_, c + 1, row_[static_cast<size_t>(c)]);
    ok_ = ok_ && sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    bind(pinyin_, 1, row_[0]);
    sqlite3_bind_text(pinyin_, 2, latin.data(), static_cast<int>(latin.size()), SQLITE_STATIC);
    ok_ = ok_ && sqlite3_step(pinyin_) == SQLITE_DONE;
    sqlite3_reset(pinyin_);
  }

  sqlite3_stmt* insert_;
  sqlite3_stmt* pinyin_;
  std::unordered_map<std::string, int> index_;
  std::array<Slot, kFloorColumns> row_;
  int depth_ = 0, column_ = -1;
  bool inDataKey_ = false, inData_ = false, ok_ = true;
};

// The floor, on a connection of its own to the same file: the least work
// that leaves what the job leaves (the people stored with their initials
// and transliterations, read back, archived, the tree built, and the
// copies made durable).
void runFloor(const std::string& reply) {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    need(sqlite3_open_v2(QuelorDBUtils::contactsSqlitePath().c_str(), &d, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
         "open the floor's connection");
    sqlite3_busy_timeout(d, 5000);
    return d;
  }();
  nimbra::directory_detail::forgetLatinNames();
  bool ok = sqlite3_exec(db,
                         "BEGIN EXCLUSIVE; DROP TABLE IF EXISTS Floor; DROP TABLE IF EXISTS FloorPinyin; "
                         "CREATE TABLE Floor (resourceid INTEGER PRIMARY KEY ASC, showorder integer, Name varchar(128), "
                         "PYName varchar(64), HeaderURL varchar(512), SubCompanyID integer, SubCompanyName varchar(64), "
                         "locationID integer, locationName varchar(64), DepartmentID integer, DepartmentName varchar(64), "
                         "mobile varchar(64), tel varchar(512), email varchar(64), title varchar(512), managerID integer, "
                         "managerName varchar(64), statusName varchar(512), isClicked varchar(64), loginid varchar(64)); "
                         "CREATE TABLE FloorPinyin (resourceid INTEGER PRIMARY KEY, Pinyin TEXT)",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* pinyin = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Floor VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                                nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO FloorPinyin VALUES(?,?)", -1, &pinyin, nullptr) == SQLITE_OK;
  if (ok) {
    FloorRows rows(insert, pinyin);
    ok = Value::sax_parse(reply, &rows) && rows.ok();
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(pinyin);
  ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  need(ok, "run the floor");
  const auto tree = QuelorDBUtils::queryOrganisationTree();
  need(tree->root().size() == 1, "build the floor's tree");
  writeFloorCopies(db, *tree);
}

// What the job's two user-defaults copies cost on their own: the same list
// archive and tree written to the defaults the way the job writes them.
void runDefaultsCopies() {
  auto lists = nimbra::PersonLists::sharedInstance();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  const std::string archive = nimbra::PersonLists::archivePersons(*lists->allPersonArray()).dump();
  const auto tree = lists->orgArray();
  const auto start = std::chrono::steady_clock::now();
  // Measured, not read.
  (void)defaults.setDataStreaming("bench_array", [&](const auto& write) { return write(archive); });
  (void)defaults.setObjectStreaming("bench_arForTable", [&](const auto& write) { return tree->writeJson(write); });
  (void)defaults.synchronizeAndWait();  // waited for so that the write is measured
  gDefaultsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

double millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double currentRssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// In a fresh process: the job once, then the peak resident size of the
// whole process on stdout as "peak <MB> storing <MB> text <MB> stored <MB>
// done <MB> root <path>" (the peak, the peak before the job, while the reply
// was stored; resident size with the reply text made, after it was stored
// and let go, and after the job; the sandbox, left for the next step).
int measureMemory(int people) {
  setUp(people);
  std::string reply = peopleReplyText(people);
  const double afterText = currentRssMb();
  nimbra::directory_detail::forgetLatinNames();
  need(QuelorDBUtils::insertDataToHrmResourceText(reply).ok(), "store the people");
  // The sync lets go of the reply once it is stored; the job runs after.
  std::string().swap(reply);
  const double afterStore = currentRssMb();
  const double storing = peakRssMb();
  NetAccess& net = NetAccess::sharedNetAccess();
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(false);
  need(net.waitForJobs(600), "finish the directory job");
  need(nimbra::PersonLists::sharedInstance()->allPersonArray()->size() == static_cast<size_t>(people), "list everyone");
  std::printf("peak %.1f storing %.1f text %.1f stored %.1f done %.1f root %s\n", peakRssMb(), storing, afterText,
              afterStore, currentRssMb(), platform::fs::home().c_str());
  return 0;
}

// In a fresh process on the sandbox a job left: the job as the client runs
// it at start, reading the lists back from the cache, then "peak <MB>".
int measureCachedMemory(int people, const char* root) {
  platform::fs::setHome(root);
  platform::MainLoop::shared().bindToCurrentThread();
  Session& data = Session::current();
  data.settings().setServerIP("bench.example");
  data.settings().setServerPort("80");
  data.login().setLoginID("bench");
  data.initDB();
  nimbra::app::wireServices();
  NetAccess& net = NetAccess::sharedNetAccess();
  net.reset();
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(true);
  need(net.waitForJobs(600), "finish the directory job");
  need(nimbra::PersonLists::sharedInstance()->allPersonArray()->size() == static_cast<size_t>(people), "read everyone back");
  need(nimbra::PersonLists::sharedInstance()->orgArray()->root().size() == 1, "read the tree back");
  std::printf("peak %.1f\n", peakRssMb());
  return 0;
}

struct Memory {
  double peak = -1, storing = 0, text = 0, stored = 0, done = 0, cached = -1;
};

Memory memoryInChild(const char* self, int people) {
  Memory m;
  const std::string n = std::to_string(people);
  const std::string fresh = nimbra::bench::outputOf(self, {"--memory", n});
  char root[4096] = "";
  if (std::sscanf(fresh.c_str(), "peak %lf storing %lf text %lf stored %lf done %lf root %4095s", &m.peak,
                  &m.storing, &m.text, &m.stored, &m.done, root) != 6)
    return Memory{};
  const std::string cached = nimbra::bench::outputOf(self, {"--memory-cached", n, root});
  std::sscanf(cached.c_str(), "peak %lf", &m.cached);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return measureMemory(std::atoi(argv[2]));
  if (argc == 4 && std::strcmp(argv[1], "--memory-cached") == 0)
    return measureCachedMemory(std::atoi(argv[2]), argv[3]);
  const int roundsArg = argc > 1 ? std::atoi(argv[1]) : 0;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  // Memory first, each size in a process of its own, before this one has
  // threads to fork with.
  std::vector<std::pair<int, Memory>> memory;
  for (int people : {1000, 10000, 100000}) memory.emplace_back(people, memoryInChild(self.c_str(), people));

  setUp(100000);
  std::printf("%-8s %28s %28s %8s\n", "people", "job ms median (min-max)", "floor ms median (min-max)", "ratio");
  std::vector<std::pair<int, double>> ratios;
  for (int people : {1000, 10000, 100000}) {
    const std::string reply = peopleReplyText(people);
    const int rounds = roundsArg > 0 ? roundsArg : (people >= 100000 ? 3 : people >= 10000 ? 5 : 9);
    std::vector<double> job, floor;
    runJob(reply);  // warms the files and the allocator for both sides
    for (int r = 0; r < rounds; ++r) {
      // Alternating which goes first, so neither always inherits the
      // other's cache state.
      if (r % 2) {
        floor.push_back(millis([&] { runFloor(reply); }));
        job.push_back(millis([&] { runJob(reply); }));
      } else {
        job.push_back(millis([&] { runJob(reply); }));
        floor.push_back(millis([&] { runFloor(reply); }));
      }
    }
    gDefaultsMs.clear();
    runDefaultsCopies();
    const double ratio = median(job) / median(floor);
    ratios.emplace_back(people, ratio);
    std::printf("%-8d %10.1f (%7.1f-%7.1f) %10.1f (%7.1f-%7.1f) %7.2fx   of the job, user-defaults copies: %.1f ms\n",
                people, median(job), *std::min_element(job.begin(), job.end()),
                *std::max_element(job.begin(), job.end()), median(floor),
                *std::min_element(floor.begin(), floor.end()), *std::max_element(floor.begin(), floor.end()), ratio,
                gDefaultsMs.front());
  }
  std::printf("\n%-8s %10s %14s %14s %14s %14s %18s\n", "people", "peak MB", "storing peak MB", "reply text MB",
              "stored MB", "job done MB", "from cache peak MB");
  for (const auto& [people, m] : memory)
    std::printf("%-8d %10.1f %14.1f %14.1f %14.1f %14.1f %18.1f\n", people, m.peak, m.storing, m.text, m.stored,
                m.done, m.cached);

  // One line per aim.
  const double ratio1k = ratios.front().second, ratio100k = ratios.back().second;
  std::printf("\nsummary: directory job time vs floor: %.2fx at 1k, %.2fx at 100k: %s\n", ratio1k, ratio100k,
              ratio100k <= ratio1k * 1.25 ? "does not grow with size (meets)" : "grows with size (misses)");
  const double peak = memory.back().second.peak;
  std::printf("summary: directory job peak RSS at 100k people, whole process: %.1f MB vs %.0f MB: %s\n", peak,
              kRssAimMb, peak > 0 && peak <= kRssAimMb ? "meets" : "misses");
  const double cached = memory.back().second.cached;
  std::printf("summary: the same job from the cache (at start), peak RSS at 100k people: %.1f MB vs %.0f MB: %s\n",
              cached, kRssAimMb, cached > 0 && cached <= kRssAimMb ? "meets" : "misses");
  std::error_code ignored;
  std::filesystem::remove_all(platform::fs::home(), ignored);
  return 0;
}
