// The desktop window's redraw after one label of a home-like screen
// changed (the change found by comparing the drawn trees, then only the
// changed area drawn again) against a full render of the same screen into
// the same picture, at scale 2 as on a phone's screen. platform::render
// into a new image is printed beside it. Both run in the same process in
// interleaved rounds (the order swapped every round); each is printed as
// median and min-max, with their ratio, and whether a full render stays
// within a frame (16 ms).
//
//   build/bench/host/bench_redraw [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/DrawnTree.h"
#include "host/ScreenImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::View;

constexpr double kScale = 2;
// In seconds, the unit secondsSince returns; the figures are multiplied by 1e3 only when they are
// printed.
constexpr double kFrame = 0.016;

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A module icon drawn with code: a rounded square in `hue` with a white mark.
platform::Image::Ptr icon(double hue) {
  auto ctx = platform::Context::bitmap(platform::Size(50, 50), kScale);
  // Both callers pass a fraction from 0 up to but not including 1, so red rises as blue falls and
  // neighbouring icons differ in colour.
  ctx->fill(platform::Path::roundedRect(Rect(0, 0, 50, 50), 10), Color(hue, 0.5, 1 - hue));
  ctx->setFillColor(Color::white());
  ctx->fillEllipseIn(Rect(15, 15, 20, 20));
  return ctx->makeImage();
}

// The frame is in the parent's coordinates. The label is attached to the parent here, so a caller
// may ignore the result or use it to style the label further.
std::shared_ptr<platform::Label> label(View& parent, const Rect& frame, const std::string& text, double size,
                                       const Color& color = Color::black()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFont(size));
  l->setTextColor(color);
  parent.addSubview(l);
  return l;
}

// Builds the whole screen in its constructor and keeps two handles: the window, which is the root
// that gets drawn, and the one label whose text the timed rounds change.
struct HomeScreen {
  platform::Window::Ptr window = platform::Window::make(Rect(0, 0, 320, 568));
  std::shared_ptr<platform::Label> badge;  // the label that changes

  HomeScreen() {
    window->setBackgroundColor(Color::white(0.95));
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 64));
    bar->setBackgroundColor(Color::rgb255(0, 122, 255));
    window->addSubview(bar);
    label(*bar, Rect(100, 30, 120, 24), "工作台", 18, Color::white());
    label(*bar, Rect(10, 30, 60, 24), "消息", 14, Color::white());
    label(*bar, Rect(260, 30, 60, 24), "设置", 14, Color::white());

    auto banner = std::make_shared<platform::ImageView>(Rect(0, 64, 320, 110));
    auto art = platform::Context::bitmap(platform::Size(320, 110), kScale);
    // Eleven bands of 10 points fill the banner's 110 points exactly, with red going from 0.2 in
    // the first to 0.7 in the last.
    for (int i = 0; i < 11; ++i) {
      art->setFillColor(Color(0.2 + i * 0.05, 0.4, 0.7));
      art->fillRect(Rect(0, i * 10, 320, 10));
    }
    banner->setImage(art->makeImage());
    window->addSubview(banner);

    const char* names[] = {"流程", "公文", "新闻", "日程", "通讯录", "会议", "任务", "邮件", "考勤", "报表", "知识", "更多"};
    for (int i = 0; i < 12; ++i) {
      // Four columns of 80 points fill the width, and the integer division picks the row: i = 5
      // lands at x = 80, y = 264. The third row ends at 432, just above the list that starts at
      // 434.
      auto cell = std::make_shared<View>(Rect((i % 4) * 80, 180 + (i / 4) * 84, 80, 84));
      cell->setBackgroundColor(Color::white());
      window->addSubview(cell);
      auto image = std::make_shared<platform::ImageView>(Rect(15, 8, 50, 50));
      image->setImage(icon(i / 12.0));
      cell->addSubview(image);
      label(*cell, Rect(0, 60, 80, 20), names[i], 13)->setTextAlignment(platform::TextAlignment::Center);
      auto count = label(*cell, Rect(52, 2, 24, 18), std::to_string(i + 1), 11, Color::white());
      count->setBackgroundColor(Color::rgb255(230, 40, 40));
      // Half of the label's 18-point height, which makes its ends round.
      count->layer().cornerRadius = 9;
      count->setTextAlignment(platform::TextAlignment::Center);
      if (i == 0) badge = count;
    }
    for (int r = 0; r < 3; ++r) {
      // The three rows end at 434 + 3 * 28 = 518, one point above the tab bar.
      auto row = std::make_shared<View>(Rect(0, 434 + r * 28, 320, 28));
      row->setBackgroundColor(Color::white());
      window->addSubview(row);
      label(*row, Rect(10, 4, 220, 20), "待办: 请审批第 " + std::to_string(r + 1) + " 项请假申请", 13);
      label(*row, Rect(250, 4, 60, 20), "09:3" + std::to_string(r), 11, Color::gray());
      auto line = std::make_shared<View>(Rect(10, 27, 310, 1));
      line->setBackgroundColor(Color::lightGray());
      row->addSubview(line);
    }
    auto tabs = std::make_shared<View>(Rect(0, 519, 320, 49));
    tabs->setBackgroundColor(Color::white(0.98));
    tabs->layer().shadowOpacity = 0.2;
    window->addSubview(tabs);
    const char* tabNames[] = {"首页", "消息", "应用", "通讯录", "我"};
    for (int t = 0; t < 5; ++t) {
      // Each tab is 64 points wide, so an offset of 20 centres the 24-point icon in it.
      auto image = std::make_shared<platform::ImageView>(Rect(t * 64 + 20, 4, 24, 24));
      image->setImage(icon(t / 5.0));
      tabs->addSubview(image);
      label(*tabs, Rect(t * 64, 30, 64, 16), tabNames[t], 10)->setTextAlignment(platform::TextAlignment::Center);
    }
    window->makeKeyAndVisible();
  }
};

struct Stats {
  double median, min, max;
};
// Takes its own copy to sort, so the caller's samples stay in round order. The samples must not be
// empty. With an even count the median is the upper of the two middle values: for 200 samples,
// index 100 of the sorted ones.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number becomes 0 in atoi and is raised to 5, so stats() always has
  // samples to work on.
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  HomeScreen home;
  std::vector<View*> roots{home.window.get()};
  host::ScreenImage screen(platform::Size(320, 568), kScale);
  // The picture is drawn once before any timing, because round 0 measures the redraw first and
  // needs an earlier tree and picture to compare with.
  screen.note(host::flattenTrees(roots));
  screen.redraw(roots);

  std::vector<double> full, redraw, ratio, windowFull;
  int n = 0;
  for (int round = 0; round < rounds; ++round) {
    double tFull = 0, tRedraw = 0, tWindowFull = 0;
    auto measureFull = [&] {
      auto start = Clock::now();
      // The image lives until the lambda returns, after both times are taken, so freeing it counts
      // in neither.
      auto image = platform::renderToImage(*home.window, kScale, true);
      tFull = secondsSince(start);
      start = Clock::now();
      // Nothing on the screen has changed at this point, so without dropping the old picture the
      // comparison would leave next to nothing to draw and this would not time a full render.
      screen.invalidate();
      screen.note(host::flattenTrees(roots));
      screen.redraw(roots);
      tWindowFull = secondsSince(start);
    };
    auto measureRedraw = [&] {
      home.badge->setText(std::to_string(++n % 100));
      // The clock starts after the text is set: the time covers finding the change and drawing it,
      // not setText itself.
      auto start = Clock::now();
      screen.note(host::flattenTrees(roots));
      screen.redraw(roots);
      tRedraw = secondsSince(start);
    };
    if (round % 2) {
      measureFull();
      measureRedraw();
    } else {
      measureRedraw();
      measureFull();
    }
    full.push_back(tFull);
    windowFull.push_back(tWindowFull);
    redraw.push_back(tRedraw);
    // Taken within the round, so a slowdown that hits both measurements largely cancels out. The
    // median printed later is that of these ratios, which can differ from the ratio of the two
    // medians. The divisor is the render into the window's own picture, not the one into a new
    // image.
    ratio.push_back(tRedraw / tWindowFull);
  }
  Stats f = stats(full), w = stats(windowFull), r = stats(redraw), q = stats(ratio);
  std::printf("views drawn: %zu, scale %.0f, %d rounds\n", host::flattenTrees(roots).size(), kScale, rounds);
  std::printf("full render into the window's picture %7.2f ms  (%.2f - %.2f)\n", w.median * 1e3, w.min * 1e3,
              w.max * 1e3);
  std::printf("  (platform::render into a new image   %7.2f ms  (%.2f - %.2f))\n", f.median * 1e3, f.min * 1e3,
              f.max * 1e3);
  std::printf("redraw after one label changed        %7.2f ms  (%.2f - %.2f), %.1f%% of the screen\n",
              r.median * 1e3, r.min * 1e3, r.max * 1e3, screen.lastRedrawShare() * 100);
  std::printf("redraw / full render: %.3fx (%.3f - %.3f)\n", q.median, q.min, q.max);
  std::printf("a full render at scale 2 %s a frame (16 ms): %.2f ms; the window redraws only what changed\n",
              w.median <= kFrame ? "fits" : "exceeds", w.median * 1e3);
  // The frame comparison only changes the wording above; the exit status is 0 whichever way it
  // goes.
  return 0;
}
