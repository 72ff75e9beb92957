// One long micro-blog entry, as a user meets it, at texts of 100 KB, 400 KB
// and 2 MB of markup (Chinese sentences with bold words and links, in
// paragraphs of a few sentences or in one): the row's layout made when its
// page arrives (StatusCellFrame, the text up to its bound), one draw of a
// 320 x 568 window showing the row, the whole text read and laid out in
// blocks for its own page (the worker's job), and one draw of that page.
// Each figure is the median of its rounds. The row and the draws must stay
// within a frame whatever the text's length; the whole text's cost per KB
// shows whether its layout grows linearly.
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
#include "microblog/entries/models/WholeText.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Render.h"
#include "platform/ui/RichTextLabel.h"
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
  double worstMain = 0;
  for (const bool paragraphs : {true, false}) {
    std::printf("%s\n", paragraphs ? "paragraphs of a few sentences:" : "one paragraph:");
    std::printf("%-8s %10s %10s %12s %10s %14s\n", "text", "row ms", "draw ms", "whole ms", "page ms",
                "whole ms/KB");
    double firstPerKb = 0, lastPerKb = 0;
    for (const Size& size : sizes) {
      const std::string markup = markupOf(size.bytes, paragraphs);
      const Status entry = Status::initWithDict(Value{{"id", "1"},
                                                      {"userid", "2"},
                                                      {"username", "李四"},
                                                      {"createdate", "2026-03-01"},
                                                      {"createtime", "09:00:00"},
                                                      {"contents", Value{{"htmlstr", markup}, {"imageids", ""}}}});
      std::vector<double> rows, draws, wholes, pages;
      // The first round warms the fonts and caches; it is not counted.
      for (int round = 0; round <= rounds; ++round) {
        // The row, as a page of the timeline brings it.
        auto frame = std::make_shared<StatusCellFrame>();
        rows.push_back(millis([&] { frame->setStatus(entry, "1"); }));
        // One draw of a window showing it.
        auto window = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
        window->setClipsToBounds(true);
        auto cell = StatusCell::create();
        window->addSubview(cell);
        draws.push_back(millis([&] {
          cell->setStatusCellFrame(frame);
          cell->setFrame(platform::Rect(0, 0, 320, frame->cellHeight()));
          (void)platform::renderToImage(*window, 1);
        }));
        // The whole text for its page (read and laid out on the worker).
        std::vector<nimbra::microblog::TextBlock> blocks;
        wholes.push_back(millis([&] { blocks = nimbra::microblog::WholeText::layOut(markup, 300); }));
        // One draw of the page: the blocks a window shows.
        auto page = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
        page->setClipsToBounds(true);
        double y = 0;
        for (const auto& block : blocks) {
          if (y >= 568) break;
          auto label = std::make_shared<platform::RichTextLabel>(platform::Rect(10, y, 300, block.height));
          label->setFont(platform::Font::named("MicrosoftYaHei", nimbra::microblog::WholeText::kFontSize));
          label->setRichText(block.text);
          page->addSubview(label);
          y += block.height;
        }
        pages.push_back(millis([&] { (void)platform::renderToImage(*page, 1); }));
        if (round == 0) rows.clear(), draws.clear(), wholes.clear(), pages.clear();
      }
      const double kb = static_cast<double>(size.bytes) / 1024;
      const double row = median(rows), draw = median(draws), whole = median(wholes), pageDraw = median(pages);
      std::printf("%-8s %10.1f %10.1f %12.1f %10.1f %14.4f\n", size.name, row, draw, whole, pageDraw, whole / kb);
      if (size.bytes == sizes[0].bytes) firstPerKb = whole / kb;
      lastPerKb = whole / kb;
      worstMain = std::max({worstMain, row, draw, pageDraw});
    }
    const double growth = lastPerKb / firstPerKb;
    linear = linear && growth <= 1.5;
    std::printf("whole text per KB, 2 MB against 100 KB: %.2fx: %s (at most 1.5x)\n\n", growth,
                growth <= 1.5 ? "linear" : "grows faster than the text");
  }
  // The row and the two draws run on the main thread: each within a frame.
  std::printf("verdict: the whole text %s; the longest row, draw or page draw %.1f ms, %s one frame (16 ms)\n",
              linear ? "linear" : "not linear", worstMain, worstMain <= 16 ? "within" : "over");
  return 0;
}
