// The micro-blog's home timeline with 1,000 entries a page, as a user meets
// it, under the stall probe (16 ms): the module opened (its first page of
// 1,000 entries with texts, pictures, positions and comments), scrolled
// through, a next page of 1,000 more pulled up, and a pull-down for the
// first page again. Every main-thread item, timer and request completion
// over a frame is printed with where it came from; the last line is the
// verdict against 16 ms.
//
//   build/bench/blogstalls/bench_blogstalls     (NIMBRA_STALL_CLOCK=cpu:
//                                                the main thread's CPU time)
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/timeline/HomeViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/graphics/FontWarmUp.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;
using platform::stallprobe::Stall;

constexpr double kFrameMs = 16;
constexpr int kEntries = 1000;

const char* const kTexts[] = {
    "上午拜访了两家客户，<b>新方案</b>反馈很好。详见<a href='http://intranet.example/report'>周报</a>。",
    "完成了接口联调，<br/>明天开始压力测试。",
    "整理了本周的需求文档，共十二页。",
    "今天和研发部一起评审了新版本的审批流程，大家对\"加签\"和\"转办\"的区别讨论了很久，最后决定在"
    "下周一前给出一份说明文档，并在周三的例会上再过一遍。",
};
const char* const kNames[] = {"张三", "李四", "欧阳明月", "司马光", "Alexander Smith"};

Value entry(int i) {
  Value places = Value::array();
  for (int p = 0; p < i % 4; ++p)
    places.push_back(Value{{"createtime", "1" + std::to_string(p) + ":20"},
                           {"location", "31.2304,121.4737"},
                           {"locationName", "上海市黄浦区人民广场"}});
  Value replies = Value::array();
  for (int c = 0; c < i % 4; ++c)
    replies.push_back(Value{{"id", std::to_string(i * 10 + c)},
                            {"userid", std::to_string(2 + c % 3)},
                            {"username", kNames[c % 5]},
                            {"imageurl", ""},
                            {"createdate", "2026-03-01"},
                            {"createtime", "10:0" + std::to_string(c) + ":00"},
                            {"content", "收到，下午的会议改到三点。"},
                            {"commentType", c % 2 ? "1" : "0"}});
  std::string ids;
  for (int p = 0; p < i % 7; ++p) ids += (p ? "," : "") + std::to_string(2001 + p % 12);
  return Value{{"id", std::to_string(100000 + i)},
               {"userid", std::to_string(2 + i % 6)},
               {"username", kNames[i % 5]},
               {"jobtitle", "工程师"},
               {"imageurl", ""},
               {"createdate", "2026-03-0" + std::to_string(1 + (i / 200) % 9)},
               {"createtime", "09:00:00"},
               {"isnew", i % 3 ? "1" : "0"},
               {"contents", Value{{"htmlstr", kTexts[i % 4]}, {"imageids", ids}}},
               {"appItemVo", Value{{"id", i % 2 ? "1" : "2"}}},
               {"locationList", places},
               {"replyVoArray", replies}};
}

std::vector<Stall> gStalls;

class BlogStallsBench : public ScreenFixture {
 protected:
  void SetUp() override {
    platform::stallprobe::setSink([](const Stall& s) { gStalls.push_back(s); });
    const char* clock = std::getenv("NIMBRA_STALL_CLOCK");
    if (clock && std::string(clock) == "cpu")
      platform::stallprobe::setClockForTesting([] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
      });
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
    // As the client does at its start: the fonts ready before a first frame.
    bool warm = false;
    platform::warmUpFonts([&warm] { warm = true; });
    ASSERT_TRUE(waitFor([&warm] { return warm; }));
    Value page1 = Value::array(), page2 = Value::array();
    for (int i = 0; i < kEntries; ++i) page1.push_back(entry(i));
    for (int i = kEntries; i < 2 * kEntries; ++i) page2.push_back(entry(i));
    const std::string first = Value{{"discussList", page1}, {"ishavenext", "1"}}.dump();
    const std::string second = Value{{"discussList", page2}, {"ishavenext", "0"}}.dump();
    server.on("BlogOperation.jsp", [this, first, second](const server::Request& r) {
      const std::string op = r.paramOr("operation");
      if (op == "viewBlogDynamic") return server::Reply::text(first, "application/json");
      if (op == "getBlogDynamic") return server::Reply::text(second, "application/json");
      return server.demo().handle(r);
    });
    platform::stallprobe::setBoundMs(kFrameMs);
    gStalls.clear();
  }
  void TearDown() override {
    platform::stallprobe::setBoundMs(0);
    container.reset();
    ScreenFixture::TearDown();
    platform::stallprobe::setSink(nullptr);
    platform::stallprobe::setClockForTesting(nullptr);
  }
  void settled() {
    ASSERT_TRUE(waitFor([] {
      return ServerCall::shared().pending() == 0 && microblog::Background::inFlight() == 0;
    }, 120));
    for (int i = 0; i < 3; ++i) {
      platform::MainLoop::shared().drainMain();
      platform::Animation::finishAll();
      platform::Clock::advance(0.3);
      window->layoutIfNeeded();
    }
  }
  void draw() {
    platform::stallprobe::Scope step("step", [] { return std::string("draw the window"); });
    (void)platform::renderToImage(*window, 1);
  }

  std::shared_ptr<microblog::WeiboViewController> container;
};

TEST_F(BlogStallsBench, ATimelineOfAThousandEntriesAPage) {
  {
    platform::stallprobe::Scope step("step", [] { return std::string("open the micro-blog"); });
    container = std::make_shared<microblog::WeiboViewController>();
    window->setRootViewController(container);
    window->layoutIfNeeded();
  }
  settled();
  auto home = std::dynamic_pointer_cast<microblog::HomeViewController>(container->tab(0)->viewControllers().front());
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->model());
  EXPECT_EQ(home->model()->sections().empty(), false);
  draw();
  // Scrolled through, a screen at a time.
  for (double y = 0; y < 4000; y += 500) {
    {
      platform::stallprobe::Scope step("step", [] { return std::string("scroll a screen"); });
      home->tableView->setContentOffset(platform::Point(0, y));
      window->layoutIfNeeded();
    }
    draw();
  }
  home->footer->beginLoading();  // as a pull-up past the end starts it
  settled();
  draw();
  home->header->beginLoading();
  settled();
  draw();

  size_t rows = 0;
  for (const auto& section : home->model()->sections()) rows += section.size();
  std::printf("rows shown at the end: %zu\n", rows);
  // The client's own items (requests, queued work, timers) against the
  // frame; the bench's draws of the whole window are told apart (the
  // desktop window redraws only what changed).
  double worst = 0, worstDraw = 0;
  size_t items = 0, draws = 0;
  for (const Stall& s : gStalls) {
    std::printf("stall %7.1f ms (%s) %s\n", s.ms, s.kind.c_str(), s.label.c_str());
    if (s.kind == "step" && s.label == "draw the window") {
      ++draws;
      worstDraw = std::max(worstDraw, s.ms);
    } else {
      ++items;
      worst = std::max(worst, s.ms);
    }
  }
  std::printf("whole-window draws over %.0f ms: %zu, the worst %.1f ms\n", kFrameMs, draws, worstDraw);
  std::printf("verdict: %zu main-thread items over %.0f ms, the worst %.1f ms: %s\n", items, kFrameMs, worst,
              items == 0 ? "every item within a frame" : "misses a frame");
}

}  // namespace
}  // namespace nimbra::test
