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

#include "bench/support/ChinesePeople.h"

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/PeopleSearch.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"

namespace {

using nimbra::Session;
using nimbra::NetAccess;
using nimbra::QuelorDBUtils;
using nimbra::QuelorPersonMode;

constexpr double kBudgetMs = 16;

using nimbra::bench::inTurns;
using nimbra::bench::loadAverage;
using nimbra::bench::lowerAscii;
using nimbra::bench::median;
using nimbra::bench::millis;
using nimbra::bench::withoutBlanks;

void need(bool ok, const char* what) { nimbra::bench::need(ok, "bench_search", what); }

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

struct Query {
  const char* what;
  const char* text;
  bool mobile;  // the address book's search, which also looks in mobile numbers
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
  const int people = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 100000;

  const std::string root = nimbra::bench::sandboxWithPeople("bench-search", people);
  auto lists = nimbra::PersonLists::sharedInstance();
  const auto list = lists->allPersonArray();
  need(list->size() == static_cast<size_t>(people), "list everyone");
  const auto index = lists->allPersonIndex();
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
      inTurns(r, runMeasured, runFloor);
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
