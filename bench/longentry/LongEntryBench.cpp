// One long micro-blog entry, as the timeline meets it: the layout made when
// its page arrives (StatusCellFrame) and one draw of a 320 x 568 window
// showing its row (the cell filled and drawn), at texts of 100 KB, 400 KB
// and 2 MB of markup (Chinese paragraphs with bold words, links and line
// breaks). Each figure is the median of its rounds; the cost per KB at each
// size shows whether the work grows linearly with the text.
//
//   build/bench/longentry/bench_longentry [rounds]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/StatusCell.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "platform/ui/View.h"

namespace {

using nimbra::microblog::Status;
using nimbra::microblog::StatusCell;
using nimbra::microblog::StatusCellFrame;
using platform::Value;

// About `bytes` of markup: paragraphs of Chinese text with a bold word, a
// link now and then, each ended by a line break.
std::string markupOf(size_t bytes, bool paragraphs) {
  static const char* const kSentences[] = {
      "今天和研发部一起评审了新版本的审批流程，", "大家对加签和转办的区别讨论了很久，", "最后决定在下周一前给出一份说明文档，",
      "并在周三的例会上再过一遍。", "上午拜访了两家客户，", "月底对账完成，报表已发财务部。"};
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += kSentences[i % 6];
    if (i % 5 == 0) out += "<b>新方案</b>";
    if (i % 17 == 0) out += "详见<a href='http://intranet.example/r'>周报</a>。";
    if (paragraphs && i % 4 == 3) out += "<br/>";
  }
  return out;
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5;
  platform::MainLoop::shared().bindToCurrentThread();
  struct Size {
    const char* name;
    size_t bytes;
  };
  const Size sizes[] = {{"100 KB", 100u << 10}, {"400 KB", 400u << 10}, {"2 MB", 2u << 20}};
  bool linear = true;
  double worstDrawAll = 0;
  for (const bool paragraphs : {true, false}) {
  std::printf("%s\n", paragraphs ? "paragraphs of a few sentences:" : "one paragraph:");
  std::printf("%-8s %12s %12s %14s %14s\n", "text", "layout ms", "draw ms", "layout ms/KB", "draw ms/KB");
  double firstLayoutPerKb = 0, firstDrawPerKb = 0, lastLayoutPerKb = 0, lastDrawPerKb = 0;
  double worstLayout = 0, worstDraw = 0;
  for (const Size& size : sizes) {
    const Status entry = Status::initWithDict(Value{{"id", "1"},
                                                    {"userid", "2"},
                                                    {"username", "李四"},
                                                    {"createdate", "2026-03-01"},
                                                    {"createtime", "09:00:00"},
                                                    {"contents", Value{{"htmlstr", markupOf(size.bytes, paragraphs)}, {"imageids", ""}}}});
    std::vector<double> layouts, draws;
    for (int round = 0; round < rounds; ++round) {
      auto frame = std::make_shared<StatusCellFrame>();
      layouts.push_back(millis([&] { frame->setStatus(entry, "1"); }));
      auto window = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
      window->setClipsToBounds(true);
      auto cell = StatusCell::create();
      window->addSubview(cell);
      draws.push_back(millis([&] {
        cell->setStatusCellFrame(frame);
        cell->setFrame(platform::Rect(0, 0, 320, frame->cellHeight()));
        (void)platform::renderToImage(*window, 1);
      }));
    }
    const double kb = static_cast<double>(size.bytes) / 1024;
    const double layout = median(layouts), draw = median(draws);
    std::printf("%-8s %12.1f %12.1f %14.4f %14.4f\n", size.name, layout, draw, layout / kb, draw / kb);
    if (size.bytes == sizes[0].bytes) {
      firstLayoutPerKb = layout / kb;
      firstDrawPerKb = draw / kb;
    }
    lastLayoutPerKb = layout / kb;
    lastDrawPerKb = draw / kb;
    worstLayout = std::max(worstLayout, layout);
    worstDraw = std::max(worstDraw, draw);
  }
  // Linear: the cost per KB at 2 MB within 1.5 times that at 100 KB. A draw
  // shows a bounded part of the text, so it must also stay within a frame.
  const double layoutGrowth = lastLayoutPerKb / firstLayoutPerKb, drawGrowth = lastDrawPerKb / firstDrawPerKb;
  const bool grows = layoutGrowth > 1.5 || drawGrowth > 1.5;
  linear = linear && !grows;
  worstDrawAll = std::max(worstDrawAll, worstDraw);
  std::printf("cost per KB, 2 MB against 100 KB: layout %.2fx, draw %.2fx: %s (at most 1.5x)\n\n", layoutGrowth,
              drawGrowth, grows ? "grows faster than the text" : "linear");
  (void)worstLayout;
  }
  std::printf("verdict: %s; longest draw %.1f ms, %s one frame (16 ms)\n", linear ? "linear" : "not linear",
              worstDrawAll, worstDrawAll <= 16 ? "within" : "over");
  return 0;
}
