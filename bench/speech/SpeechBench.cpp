// The speech assistant at a directory of 100,000 people (Chinese names, as
// bench_search stores them), measured against floors in the same run:
//
// 1. One spoken command's person search: the whole command as the typed
//    box hands it over (read by the assistant's own reader, the answer read,
//    dispatched by the real CommandDispatcher over the client's list of all
//    people and its search index) for a name that finds one person and for
//    a surname that finds a numbered list, against the pinyin scan at its
//    least: every person's full pinyin folded beforehand into one packed
//    text (NUL between people), searched for the name's pinyin, each hit
//    mapped to its person.
//    Budget: 16 ms a command (one frame), on the main thread.
// 2. Long commands: a 64 KB and a 1 MB sentence on each road (call, text
//    message, chat, schedule, process, a number answer after a list, a
//    name answer after "whom?"), from the typed words to the dispatcher's
//    answer, against reading the words once (counting their characters).
//    Bound: 16 ms at 64 KB, growing no faster than the text (16 ms per
//    64 KB), so 256 ms at 1 MB.
//
// Printed: per line the median and min-max, the floor and the ratio; then
// one summary line per part with the verdict.
//
// With "before" as the third argument it also times, once, the search as
// the assistant made it before it used the index (the list copied and every
// name transliterated with ICU per command), for the record.
//
//   build/bench/speech/bench_speech [rounds] [people] [before]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/device/SpeechUnderstanding.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechRecords.h"

namespace {

using nimbra::NetAccess;
using nimbra::speech::CommandDispatcher;
using nimbra::speech::DispatchWorld;

constexpr double kBudgetMs = 16;
constexpr double kLongBoundMsPer64K = 16;

using nimbra::bench::inTurns;
using nimbra::bench::loadAverage;
using nimbra::bench::lowerAscii;
using nimbra::bench::median;
using nimbra::bench::millis;
using nimbra::bench::personName;
using nimbra::bench::withoutBlanks;

void need(bool ok, const char* what) { nimbra::bench::need(ok, "bench_speech", what); }

// The assistant's face without a screen: rows and speech counted, nothing
// drawn or spoken (the synthesiser's work is on its own queue anyway).
class BenchHost : public nimbra::speech::SpeechDispatchHost {
 public:
  void reloadDiagueTableViewWithtext(const std::string& text, bool) override {
    ++rows;
    last = text;
  }
  void speak(const std::string&) override {}
  void messageSendUIConfigWithPersonModel(const nimbra::QuelorPersonMode&, const nimbra::speech::MessageModel&,
                                          const std::string&) override {
    editing = true;
  }
  void sendMessageSend() override { editing = false; }
  void sendMessageCancel() override { editing = false; }
  bool isEditingMessage() const override { return editing; }
  int serviceType() const override { return road; }
  void setServiceType(int type) override { road = type; }
  void open(const nimbra::speech::Opening&) override { ++opened; }

  int road = 0, rows = 0, opened = 0;
  bool editing = false;
  std::string last;
};

// One utterance as the typed box hands it over: read by the assistant's
// reader, the answer read as the session reads it, dispatched.
void hear(CommandDispatcher& dispatcher, BenchHost& host, const std::string& words) {
  const auto answer = nimbra::speech::SpeechAnswer::read(platform::understandCommand(words, platform::Clock::now()));
  need(answer.has_value(), "read an answer");
  dispatcher.actionByVoiceResultDic(*answer, host);
}

struct Line {
  std::string what;
  double measured, low, high, floor;
};

void print(const Line& l) {
  std::printf("%-44s %9.2f (%7.2f-%8.2f) %10.3f %8.1fx\n", l.what.c_str(), l.measured, l.low, l.high, l.floor,
              l.floor > 0 ? l.measured / l.floor : 0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
  const int people = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 100000;

  const std::string root = nimbra::bench::sandboxWithPeople("bench-speech", people);
  const auto list = nimbra::PersonLists::sharedInstance()->allPersonArray();

  // The floor's people: every full pinyin folded once, beforehand, packed.
  std::string packed;
  std::vector<size_t> starts;
  starts.reserve(list->size());
  for (const auto& p : *list) {
    starts.push_back(packed.size());
    packed += lowerAscii(withoutBlanks(p->convertedPyName().value_or("")));
    packed += '\0';
  }

  // The client's own world: NetAccess's list and index; no server.
  DispatchWorld world = DispatchWorld::client();
  world.searchProcesses = [](const std::string&, nimbra::speech::ProcessSearchServer::Done) {};
  auto dispatcher = CommandDispatcher::make(world);
  BenchHost host;

  std::vector<double> loads{loadAverage()};
  std::printf("%d people, %d rounds a line; medians in ms\n\n%-44s %26s %10s %9s\n", people, rounds, "command",
              "measured median (min-max)", "floor", "ratio");

  // ---- 1. a command's person search -------------------------------------------------------
  struct Command {
    const char* what;
    std::string words, name;
  };
  const std::string unique = personName(1);  // one of the two-character names, found by itself
  const Command commands[] = {
      {"call a whole name", "给" + unique + "打电话", unique},
      {"call a surname (a numbered list)", "给张伟打电话", "张伟"},
      {"schedule for a whole name", "提醒" + unique + "明天下午三点开会", unique},
  };
  double worst = 0, sumMeasured = 0, sumFloor = 0;
  for (const Command& c : commands) {
    std::vector<double> measured, floor;
    const std::string needle = nimbra::directory::foldPinyin(platform::transliterateToLatin(c.name));
    size_t floorFound = 0;
    for (int r = 0; r < rounds; ++r) {
      auto runMeasured = [&] {
        host = BenchHost{};
        measured.push_back(millis([&] { hear(*dispatcher, host, c.words); }));
      };
      auto runFloor = [&] {
        floor.push_back(millis([&] {
          std::vector<size_t> found;
          const std::string_view text(packed);
          for (size_t at = text.find(needle); at != std::string_view::npos;) {
            const size_t person = size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
            found.push_back(person);
            if (person + 1 >= starts.size()) break;
            at = text.find(needle, starts[person + 1]);
          }
          floorFound = found.size();
        }));
      };
      inTurns(r, runMeasured, runFloor);
    }
    const Line l{std::string(c.what) + " (" + std::to_string(floorFound) + " found)", median(measured),
                 *std::min_element(measured.begin(), measured.end()),
                 *std::max_element(measured.begin(), measured.end()), median(floor)};
    print(l);
    worst = std::max(worst, l.measured);
    sumMeasured += l.measured;
    sumFloor += l.floor;
    loads.push_back(loadAverage());
  }
  if (argc > 3 && std::string(argv[3]) == "before") {
    const std::string needle = platform::toUpper(withoutBlanks(platform::transliterateToLatin("张伟")));
    size_t found = 0;
    const double once = millis([&] {
      const std::vector<nimbra::QuelorPersonModePtr> copy(list->begin(), list->end());
      for (const auto& p : copy)
        if (platform::toUpper(withoutBlanks(platform::transliterateToLatin(p->name().value_or("")))).find(needle) !=
            std::string::npos)
          ++found;
    });
    std::printf("%-44s %9.2f (once; %zu found)\n", "before: every name transliterated per command", once, found);
  }
  std::printf("summary: a command's person search at %d people vs the pinyin scan: %.2fx (%.2f ms / %.2f ms summed "
              "medians); slowest command (median) %.2f ms vs %.0f ms: %s\n\n",
              people, sumFloor > 0 ? sumMeasured / sumFloor : 0, sumMeasured, sumFloor, worst, kBudgetMs,
              worst <= kBudgetMs ? "meets" : "misses");

  // ---- 2. long commands ---------------------------------------------------------------------
  std::printf("%-44s %26s %10s %9s\n", "long command", "measured median (min-max)", "floor", "ratio");
  bool within = true;
  for (const size_t size : {size_t(64) * 1024, size_t(1024) * 1024}) {
    std::string filler;
    while (filler.size() + 3 <= size) filler += "张";
    const std::string label = size >= 1024 * 1024 ? "1 MB" : "64 KB";
    struct Road {
      const char* what;
      std::function<void()> before;  // puts the road in the state the words answer
      std::string words;
    };
    const Road roads[] = {
        {"call", nullptr, "给" + filler + "打电话"},
        {"text message", nullptr, "给张伟发短信说" + filler},
        {"chat", nullptr, "给" + filler + "发微信说你好"},
        {"schedule", nullptr, "提醒我明天下午三点" + filler},
        {"process", nullptr, "新建" + filler + "流程"},
        {"number answer after a list", [&] { hear(*dispatcher, host, "给张伟打电话"); }, "第" + filler + "个"},
        {"name answer after whom?", [&] { hear(*dispatcher, host, "打电话"); }, filler},
    };
    for (const Road& road : roads) {
      std::vector<double> measured, floor;
      for (int r = 0; r < rounds; ++r) {
        host = BenchHost{};
        dispatcher = CommandDispatcher::make(world);
        if (road.before) road.before();
        auto runMeasured = [&] { measured.push_back(millis([&] { hear(*dispatcher, host, road.words); })); };
        auto runFloor = [&] {
          floor.push_back(millis([&] {
            size_t characters = 0;
            for (char ch : road.words) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            if (characters == 0) std::printf(" ");
          }));
        };
        inTurns(r, runMeasured, runFloor);
      }
      const Line l{label + " " + road.what, median(measured), *std::min_element(measured.begin(), measured.end()),
                   *std::max_element(measured.begin(), measured.end()), median(floor)};
      print(l);
      const double bound = kLongBoundMsPer64K * std::max(1.0, double(size) / (64 * 1024));
      if (l.measured > bound) within = false;
      loads.push_back(loadAverage());
    }
  }
  std::printf("summary: long commands (64 KB, 1 MB on seven roads) vs %.0f ms per 64 KB: %s\n", kLongBoundMsPer64K,
              within ? "within the bound" : "beyond the bound");

  std::printf("\nload average (1 min) during the run: %.2f to %.2f on %ld cores\n",
              *std::min_element(loads.begin(), loads.end()), *std::max_element(loads.begin(), loads.end()),
              sysconf(_SC_NPROCESSORS_ONLN));
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::fflush(stdout);
  _exit(0);
}
