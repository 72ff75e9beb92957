// The layouts of 1,000 entries as the timeline makes them when a page
// arrives (text with markup, pictures, positions, comments: every height
// and width of a row), against a floor in the same run: the same texts,
// markup stripped beforehand, each measured by a plain Pango layout 300
// points wide. The two are timed in turns, round after round, so a busy
// machine weighs on both alike; each is the median of its rounds.
//
//   build/bench/entrylayout/bench_entrylayout [rounds] [entries]
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "microblog/models/HttpTool.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/RichTextLabel.h"

namespace {

using nimbra::microblog::LocationModel;
using nimbra::microblog::Status;
using nimbra::microblog::StatusCellFrame;
using platform::Value;

// Compared with the CPU ratio only; the wall ratio is printed beside it but decides nothing.
constexpr double kAim = 2.0;

// entry() picks from these with i % 6, so adding or removing a text means changing that modulus
// too.
const char* const kTexts[] = {
    "上午拜访了两家客户，<b>新方案</b>反馈很好。详见<a href='http://intranet.example/report'>周报</a>。",
    "完成了接口联调，<br/>明天开始压力测试。",
    "整理了本周的需求文档，共十二页。",
    "月底对账完成&nbsp;报表已发财务部，<font color='#E0533A'>请注意</font>第七页的流程图。",
    "今天和研发部一起评审了新版本的审批流程，大家对\"加签\"和\"转办\"的区别讨论了很久，最后决定在"
    "下周一前给出一份说明文档，并在周三的例会上再过一遍。",
    "Release 2.4 is out: <i>faster sync</i>, fixed the calendar crash, see <a href='http://x.example'>notes</a>.",
};
// This table and the three after it hold five strings apiece, matching the % 5 in entry().
const char* const kComments[] = {"辛苦了！", "收到", "下午的会议&nbsp;改到三点，\"老地方\"见。",
                                 "方案我已经看过了，有几处数字需要再核对一下，晚上发你。",
                                 "很全面，<font color='#E0533A'>注意</font>第七页的流程图。"};
const char* const kPlaces[] = {"上海市黄浦区人民广场", "", "北京市海淀区中关村大街", "深圳市福田区", "New York"};
const char* const kNames[] = {"张三", "李四", "欧阳明月", "司马光", "Alexander Smith"};
const char* const kJobs[] = {"工程师", "经理", "高级软件开发工程师", "专员", "Head of Finance"};

// Everything derives from i, so two runs with the same count lay out the same data. The differing
// moduli vary the mix: entry 8 gets two places, three replies, eight image ids, the third text and
// the fourth name.
Value entry(int i) {
  Value places = Value::array();
  // At most five places, so p stays a single digit and the times run from 10:20 to 14:20. Where (i
  // + p) % 5 is 1 the name is empty, which covers a place with coordinates alone.
  for (int p = 0; p < i % 6; ++p)
    places.push_back(Value{{"createtime", "1" + std::to_string(p) + ":20"},
                           {"location", "31.2304,121.4737"},
                           {"locationName", kPlaces[(i + p) % 5]}});
  Value replies = Value::array();
  // c never passes 3, which keeps the minutes in "10:0c:00" two digits long.
  for (int c = 0; c < i % 5; ++c)
    replies.push_back(Value{{"id", std::to_string(c)},
                            {"userid", std::to_string(c % 3)},
                            {"username", kNames[c % 5]},
                            {"createdate", "2026-03-01"},
                            {"createtime", "10:0" + std::to_string(c) + ":00"},
                            {"content", kComments[(i + c) % 5]},
                            {"commentType", c % 2 ? "1" : "0"}});
  std::string ids;
  // The comma goes before every id but the first: i = 3 gives "2001,2002,2003", and a multiple of
  // 13 leaves the string empty.
  for (int p = 0; p < i % 13; ++p) ids += (p ? "," : "") + std::to_string(2001 + p);
  // The name changes with each entry and the job title every five, so 25 entries in a row cover
  // every pairing of the two.
  return Value{{"id", std::to_string(i)},
               {"username", kNames[i % 5]},
               {"jobtitle", kJobs[(i / 5) % 5]},
               {"isReplenish", i % 7 == 0 ? "1" : "0"},
               {"contents", Value{{"htmlstr", kTexts[i % 6]}, {"imageids", ids}}},
               {"locationList", places},
               {"replyVoArray", replies}};
}

// Every text a layout measures, plain.
std::vector<std::string> plainTexts(const Status& s) {
  // Cleaning comes before parsing, and both happen here, outside the timed rounds, so the floor
  // pays for measuring alone.
  auto plain = [](const std::string& markup) {
    return platform::RichText::parse(nimbra::microblog::HttpTool::cleanedText(markup)).plainText;
  };
  std::vector<std::string> out{plain(StatusCellFrame::htmlText(s)), s.username, s.jobtitle};
  for (const LocationModel& l : s.locationArray) out.push_back(StatusCellFrame::measuredPositionText(l));
  for (const auto& r : s.replyVoArray) out.push_back(plain(r.content));
  return out;
}

// Takes a copy, so sorting leaves the caller's rounds in order. An even count averages the middle
// two: 4, 1, 3, 2 gives 2.5. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Counts the calling thread only; work handed to another thread would not show up here.
double threadCpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time and, steadier when other work shares the cores, the thread's
// CPU time.
struct Timing {
  double wall, cpu;
};

Timing millis(const std::function<void()>& work) {
  const double cpu = threadCpuMillis();
  const auto start = std::chrono::steady_clock::now();
  work();
  // Braced initialisers are evaluated left to right, so the wall clock is read before the CPU
  // clock and the CPU span encloses the wall span.
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          threadCpuMillis() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for text that is no number, so such an argument, like zero or a negative one,
  // falls back to the default. At least one round is therefore kept, as median() needs.
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 15;
  const int count = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1000;
  platform::MainLoop::shared().bindToCurrentThread();

  std::vector<Status> entries;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    entries.push_back(Status::initWithDict(entry(i)));
    for (auto& t : plainTexts(entries.back())) texts.push_back(std::move(t));
  }
  const platform::Font font = platform::Font::named("MicrosoftYaHei", 12);

  // Summing the heights and using the total in the exit status keeps the compiler from dropping
  // the measured work.
  double sink = 0;
  std::vector<double> layouts, floors, layoutsCpu, floorsCpu;
  // One round more than asked for, since round 0 is discarded: 15 rounds means 16 passes and 15
  // samples.
  for (int round = 0; round < rounds + 1; ++round) {
    const Timing l = millis([&] {
      for (const Status& s : entries) {
        // A new frame for each entry, so no state held in the frame carries over, and its
        // construction counts towards the layout time.
        StatusCellFrame frame;
        frame.setStatus(s, "1");
        sink += frame.cellHeight();
      }
    });
    const Timing f = millis([&] {
      for (const std::string& t : texts) sink += platform::boundingSize(t, font, 300).height;
    });
    if (round == 0) continue;  // the first round warms the fonts and caches
    layouts.push_back(l.wall);
    floors.push_back(f.wall);
    layoutsCpu.push_back(l.cpu);
    floorsCpu.push_back(f.cpu);
  }
  auto report = [](const char* what, const std::vector<double>& v) {
    std::printf("%s: median %.1f ms (min %.1f, max %.1f)\n", what, median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  };
  std::printf("entries %d, texts %zu, rounds %d\n", count, texts.size(), rounds);
  report("layouts, wall", layouts);
  report("floor (plain Pango, 300 wide), wall", floors);
  report("layouts, CPU", layoutsCpu);
  report("floor, CPU", floorsCpu);
  // Ratios of medians, not medians of per-round ratios: 30 ms of layouts over a 20 ms floor prints
  // 1.50x.
  const double wall = median(layouts) / median(floors), cpu = median(layoutsCpu) / median(floorsCpu);
  std::printf("ratio %.2fx wall, %.2fx CPU: %s the aim of at most %.1fx\n", wall, cpu,
              cpu <= kAim ? "meets" : "misses", kAim);
  // The exit status tells only whether any height was measured; missing the aim is printed but
  // still exits with 0.
  return sink > 0 ? 0 : 1;
}
