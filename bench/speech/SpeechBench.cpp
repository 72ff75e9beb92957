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

#include "bench/support/DirectoryUnits.h"

#include "app/Wiring.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "directory/PeopleSearch.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/SpeechUnderstanding.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechRecords.h"

namespace {

using nimbra::MobileData;
using nimbra::NetAccess;
using nimbra::QuelorDBUtils;
using nimbra::speech::CommandDispatcher;
using nimbra::speech::DispatchWorld;

constexpr double kBudgetMs = 16;
constexpr double kLongBoundMsPer64K = 16;

void need(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_speech: could not %s\n", what);
  std::exit(2);
}

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                              "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏",
                              "辉", "建", "文", "斌", "宇", "浩", "凯", "健", "俊", "帆", "帅", "旭"};

std::string personName(int i) {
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
    if (i % 3 != 0) t += R"(,"PYName":")" + QuelorDBUtils::initialsOfName(personName(i)).value_or("") + '"';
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

std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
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

  char pattern[] = "/tmp/nimbra-bench-speech-XXXXXX";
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
  need(std::dynamic_pointer_cast<const nimbra::directory::PeopleIndex>(net.allPersonIndex()) != nullptr,
       "have the list's search index");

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
      if (r % 2) {
        runFloor();
        runMeasured();
      } else {
        runMeasured();
        runFloor();
      }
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
        if (r % 2) {
          runFloor();
          runMeasured();
        } else {
          runMeasured();
          runFloor();
        }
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
