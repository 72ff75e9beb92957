// One search keystroke in the people of a directory of 100,000 (Chinese
// names, a third without initials from the server, every one with a
// mobile number), from the text typed to the people found on the main
// thread (the search runs aside, over the keys folded when the people were
// stored, and answers on the main loop), against a floor in the same run:
// the least work that answers a keystroke from keys folded beforehand. Each
// field's keys (name, initials, full pinyin, mobile) lie packed in one text
// (NUL between people) made before the rounds; a keystroke is one search
// of the text over each field (the library's find), each hit mapped to its
// person by a binary search of where the keys start, one bit a person, and
// the people found, in list order, once each: what any scan of those keys
// must do, on the calling thread (no hop to a worker and back).
// (The loop over every person's texts the floor was before cost more than
// the product's index, so its ratio flattered the product.)
//
// Queries: a Chinese surname and a whole name, pinyin initials, full
// pinyin (a syllable and a whole name), and digits of a mobile number (the
// address book's search). Each is timed as the median of its rounds.
// Printed: per query the median and min-max, the floor and the ratio; then
// the worst keystroke against the budget of 16 ms and the ratio of the
// summed medians to the summed floors.
//
//   build/bench/search/bench_search [rounds] [people]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/DirectoryUnits.h"

#include "app/Wiring.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "directory/PeopleSearch.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace {

using nimbra::MobileData;
using nimbra::NetAccess;
using nimbra::QuelorDBUtils;
using nimbra::QuelorPersonMode;

constexpr double kBudgetMs = 16;

void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_search: could not %s\n", what);
  std::exit(2);
}

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                              "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏",
                              "辉", "建", "文", "斌", "宇", "浩", "凯", "健", "俊", "帆", "帅", "旭"};

std::string personName(int i) {
  // Two or three characters, as most names are.
  std::string name = std::string(kSurnames[i % 20]) + kGiven[(i / 20) % 40];
  if (i % 4) name += kGiven[(i / 800) % 40];
  return name;
}

std::string peopleReplyText(int people) {
  const int departments = std::max(1, people / 20);
  std::string t;
  t.reserve(static_cast<size_t>(people) * 400);
  t += R"({"timestamp":"2026-03-01 10:00:00","data":[)";
  for (int i = 0; i < people; ++i) {
    const int dept = i % departments + 1;
    if (i) t += ',';
    t += R"({"ID":)" + std::to_string(i + 1) + R"(,"showorder":")" + std::to_string(i % 50) + '"';
    t += R"(,"Name":")" + personName(i) + '"';
    // Two in three with the server's initials; the rest are made from the
    // name when stored.
    if (i % 3 != 0) t += R"(,"PYName":")" + nimbra::QuelorDBUtils::initialsOfName(personName(i)).value_or("") + '"';
    t += R"(,"DepartmentID":)" + std::to_string(dept) + R"(,"DepartmentName":"Department )" + std::to_string(dept) + '"';
    t += R"(,"SubCompanyID":)" + std::to_string(dept % 50 + 1);
    t += R"(,"mobile":"13)" + std::to_string(800000000 + i * 7) + R"(","loginid":"user)" + std::to_string(i) + "\"}";
  }
  t += "]}";
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double loadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One field of every person, packed: each key followed by a NUL, `starts`
// the offset where each person's key begins.
struct PackedField {
  std::string text;
  std::vector<uint32_t> starts;
  void add(std::string_view key) {
    starts.push_back(static_cast<uint32_t>(text.size()));
    text.append(key);
    text.push_back('\0');
  }
  // Marks the people whose key holds `needle` (one bit a person).
  void find(std::string_view needle, std::vector<uint64_t>& hits) const {
    const std::string_view haystack(text);
    for (size_t from = 0;;) {
      const size_t at = haystack.find(needle, from);
      if (at == std::string_view::npos) return;
      const size_t person = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
      hits[person / 64] |= uint64_t{1} << (person % 64);
      // On to the next person's key: one hit is enough for a person.
      if (person + 1 >= starts.size()) return;
      from = starts[person + 1];
    }
  }
};

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

struct Query {
  const char* what;
  const char* text;
  bool mobile;  // the address book's search, which also looks in mobile numbers
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
  const int people = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 100000;

  char pattern[] = "/tmp/nimbra-bench-search-XXXXXX";
  const char* root = mkdtemp(pattern);
  need(root != nullptr, "make a sandbox");
  platform::fs::setHome(root);
  platform::MainLoop::shared().bindToCurrentThread();
  MobileData& data = MobileData::sharedInstance();
  data.settings().setServerIP("bench.example");
  data.settings().setServerPort("80");
  data.login().setLoginID("bench");
  data.initDB();
  nimbra::app::wireServices();
  need(QuelorDBUtils::createTable().ok(), "create the tables");
  const char* failed = nimbra::bench::storeDirectoryUnits(std::max(1, people / 20));
  need(failed == nullptr, failed ? failed : "");
  need(QuelorDBUtils::insertDataToHrmResourceText(peopleReplyText(people)).ok(), "store the people");
  NetAccess& net = NetAccess::sharedNetAccess();
  net.reset();
  net.getOrgArraAndPersonArrayFromCache(false);
  need(net.waitForJobs(600), "list the people");
  const auto list = net.allPersonArray();
  need(list->size() == static_cast<size_t>(people), "list everyone");
  const auto index = std::dynamic_pointer_cast<const nimbra::directory::PeopleIndex>(net.allPersonIndex());
  need(index && index->size() == list->size(), "have the list's search index");
  nimbra::directory::PeopleSearch search;

  PackedField names, initials, pinyins, mobiles;
  for (const auto& p : *list) {
    names.add(lowerAscii(p->name().value_or("")));
    initials.add(lowerAscii(p->pyName().value_or("")));
    pinyins.add(lowerAscii(withoutBlanks(p->convertedPyName().value_or(""))));
    mobiles.add(p->mobile().value_or(""));
  }

  const Query queries[] = {
      {"Chinese, one character", "张", false}, {"Chinese, a whole name", "张伟", false},
      {"pinyin initials", "zw", false},        {"full pinyin, a syllable", "zhang", false},
      {"full pinyin, a name", "zhangwei", false}, {"digits of a mobile", "1380000", true},
  };

  std::printf("%d people, %d rounds a query\n\n%-26s %-10s %24s %10s %8s %8s\n", people, rounds, "query", "text",
              "keystroke ms median (min-max)", "floor ms", "ratio", "found");
  double worst = 0, sumMeasured = 0, sumFloor = 0;
  std::string worstQuery;
  std::vector<double> loads{loadAverage()};
  for (const Query& q : queries) {
    std::vector<double> measured, floor;
    size_t found = 0, floorFound = 0;
    for (int r = 0; r < rounds; ++r) {
      auto runMeasured = [&] {
        measured.push_back(millis([&] {
          // As a screen asks: the answer comes on the main loop.
          bool answered = false;
          search.search(list, index, q.text,
                        q.mobile ? nimbra::directory::SearchFields::NamePinyinAndMobile
                                 : nimbra::directory::SearchFields::NameAndPinyin,
                        [&](nimbra::directory::PersonList matches) {
                          found = matches.size();
                          answered = true;
                        });
          need(platform::MainLoop::shared().runUntil([&] { return answered; }, 60), "hear the search's answer");
        }));
      };
      auto runFloor = [&] {
        floor.push_back(millis([&] {
          const std::string_view t = q.text;
          std::vector<uint64_t> hits((list->size() + 63) / 64, 0);
          names.find(t, hits);
          initials.find(t, hits);
          pinyins.find(t, hits);
          if (q.mobile) mobiles.find(t, hits);
          nimbra::directory::PersonList matches;
          for (size_t word = 0; word < hits.size(); ++word)
            for (uint64_t bits = hits[word]; bits; bits &= bits - 1)
              matches.push_back((*list)[word * 64 + static_cast<size_t>(__builtin_ctzll(bits))]);
          floorFound = matches.size();
        }));
      };
      // Alternating which goes first.
      if (r % 2) {
        runFloor();
        runMeasured();
      } else {
        runMeasured();
        runFloor();
      }
    }
    const double m = median(measured), f = median(floor);
    sumMeasured += m;
    sumFloor += f;
    if (m > worst) {
      worst = m;
      worstQuery = q.what;
    }
    std::printf("%-26s %-10s %9.2f (%6.2f-%7.2f) %10.3f %7.1fx %8zu%s\n", q.what, q.text, m,
                *std::min_element(measured.begin(), measured.end()), *std::max_element(measured.begin(), measured.end()),
                f, f > 0 ? m / f : 0, found, found == floorFound ? "" : " (the floor found another count)");
    std::fflush(stdout);
    loads.push_back(loadAverage());
  }
  std::printf("\nload average (1 min) during the run: %.2f to %.2f on %ld cores\n",
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()),
              sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("summary: search keystrokes at %d people vs the least work: %.2fx (%.2f ms / %.2f ms summed medians)\n",
              people, sumFloor > 0 ? sumMeasured / sumFloor : 0, sumMeasured, sumFloor);
  std::printf("summary: worst keystroke %.2f ms (%s) vs %.0f ms: %s\n", worst, worstQuery.c_str(), kBudgetMs,
              worst <= kBudgetMs ? "meets" : "misses");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::fflush(stdout);
  _exit(0);
}
