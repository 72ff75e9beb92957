/*
 * Shows coloured message strips one at a time, whichever view they go over. show() puts a banner
 * in a shared queue, whose next() presents the front one when no banner is current. A timer or a
 * tap leads to hide(), which clears the current place and calls next() again, so the queue moves
 * on by itself. The queue owns waiting banners but holds their host views weakly.
 */
#include "platform/ui/Banner.h"

#include <algorithm>
#include <deque>

#include "platform/base/RunLoop.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

struct BannerQueue {
  struct Waiting {
    Banner::Ptr banner;
    std::weak_ptr<View> host;
  };
  Banner::Ptr current;
  std::deque<Waiting> waiting;

  static BannerQueue& shared() {
    static BannerQueue q;
    // The static initialiser registers the reset hook once, on the first call; the hook swaps in
    // an empty queue, dropping the current and the waiting banners together.
    static bool reg = [] {
      registerResetHook([] { BannerQueue::shared() = BannerQueue{}; });
      return true;
    }();
    (void)reg;
    return q;
  }
  void next() {
    // present() sets current, which ends the loop. A banner whose host has gone is dropped and the
    // next one is tried.
    while (!current && !waiting.empty()) {
      Waiting w = waiting.front();
      waiting.pop_front();
      if (auto host = w.host.lock()) w.banner->present(host);
    }
  }
};

namespace {
Color colorOf(BannerStyle s) {
  switch (s) {
    case BannerStyle::Success: return Color::rgb255(76, 175, 80);
    case BannerStyle::Failure: return Color::rgb255(211, 47, 47);
    case BannerStyle::Notify: return Color::rgb255(33, 150, 243);
    case BannerStyle::Warning: return Color::rgb255(255, 152, 0);
  }
  return Color::gray();
}
}  // namespace

Banner::Banner(BannerStyle style, BannerPosition position, std::string title, std::string subtitle)
    : View(Rect()), style_(style), position_(position), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  setBackgroundColor(colorOf(style));
}

Banner::Ptr Banner::show(const View::Ptr& view, BannerStyle style, BannerPosition position, std::string title,
                         std::string subtitle, double seconds, std::function<void()> tapped) {
  View::Ptr host = view ? view : Window::keyWindow();
  auto b = std::make_shared<Banner>(style, position, std::move(title), std::move(subtitle));
  b->seconds_ = seconds;
  b->tapped_ = std::move(tapped);
  // With neither a view nor a key window the banner is returned without being queued.
  if (!host) return b;
  auto& q = BannerQueue::shared();
  q.waiting.push_back({b, host});
  q.next();
  return b;
}

void Banner::present(const View::Ptr& host) {
  auto& q = BannerQueue::shared();
  q.current = std::static_pointer_cast<Banner>(shared_from_this());
  Rect hb = host->bounds();
  double h = subtitle_.empty() ? 44 : 60;
  double y = 0;
  switch (position_) {
    case BannerPosition::Top: y = Screen::statusBarHeight(); break;
    case BannerPosition::UnderNavigationBar: y = Screen::statusBarHeight() + 44; break;
    case BannerPosition::Bottom: y = hb.height() - h; break;
  }
  setFrame(Rect(0, y, hb.width(), h));
  removeAllSubviews();
  double top = subtitle_.empty() ? 0 : 8;
  addSubview(parts::label(Rect(12, top, hb.width() - 24, subtitle_.empty() ? h : 22), title_, Font::boldSystemFont(15),
                          Color::white(), TextAlignment::Left));
  if (!subtitle_.empty()) {
    addSubview(parts::label(Rect(12, 30, hb.width() - 24, 20), subtitle_, Font::systemFont(13), Color::white(),
                            TextAlignment::Left));
  }
  host->addSubview(shared_from_this());
  showing_ = true;
  if (seconds_ > 0) {
    // The timer holds the banner weakly, so a pending call does not keep it alive.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = dispatchAfter(seconds_, [weak] {
      if (auto self = std::static_pointer_cast<Banner>(weak.lock())) self->hide();
    });
  }
}

void Banner::hide() {
  // Holds the banner through the steps below, which give up the superview's and the queue's
  // references.
  auto self = std::static_pointer_cast<Banner>(shared_from_this());
  auto& q = BannerQueue::shared();
  // A banner still waiting leaves the queue.
  q.waiting.erase(std::remove_if(q.waiting.begin(), q.waiting.end(), [&](auto& w) { return w.banner == self; }),
                  q.waiting.end());
  if (!showing_) return;
  showing_ = false;
  if (timer_) cancelDispatch(timer_);
  timer_ = 0;
  removeFromSuperview();
  if (q.current == self) {
    q.current.reset();
    q.next();
  }
}

void Banner::hideAll() {
  auto& q = BannerQueue::shared();
  // Emptied first, or hide() would present the next waiting banner.
  q.waiting.clear();
  if (auto c = q.current) c->hide();
}

std::vector<Banner::Ptr> Banner::visibleBanners() {
  auto& q = BannerQueue::shared();
  if (q.current) return {q.current};
  return {};
}

void Banner::touchesEnded(const Touches&) {
  auto self = std::static_pointer_cast<Banner>(shared_from_this());
  // Copied before hide(), which also presents the next banner in line, so the handler runs with
  // this one already gone.
  auto tapped = tapped_;
  hide();
  if (tapped) tapped();
}

}  // namespace platform
