// Block and layer animations on the virtual clock.
#include <gtest/gtest.h>

#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

using namespace platform;

namespace {
class AnimationTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    box = std::make_shared<View>(Rect(0, 0, 50, 50));
    window->addSubview(box);
  }
  View::Ptr box;
};

// A completion that holds the main thread `ms` on the probe's clock `now`,
// named so that a stall's label can be checked to point here.
Animation::Completion completionHoldingTheThread(double& now, double ms, bool& done) {
  return [&now, ms, &done](bool) {
    now += ms / 1000;
    done = true;
  };
}

TEST_F(AnimationTest, EndStateAndCompletionWaitForTheClock) {
  bool done = false, finishedFlag = false;
  Animation::animate(0.3, 0.2, AnimationCurve::EaseOut, [&] {
    box->setFrame(Rect(100, 200, 50, 50));
    box->setAlpha(0.5);
  }, [&](bool finished) {
    done = true;
    finishedFlag = finished;
    EXPECT_EQ(box->frame(), Rect(100, 200, 50, 50)) << "the end state is in place when the completion runs";
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(box->frame(), Rect(0, 0, 50, 50));
  EXPECT_TRUE(Animation::isAnimating(box.get()));
  Clock::advance(0.4);
  EXPECT_FALSE(done) << "duration plus delay is 0.5 s";
  EXPECT_EQ(box->alpha(), 1.0);
  Clock::advance(0.1);
  EXPECT_TRUE(done);
  EXPECT_TRUE(finishedFlag);
  EXPECT_EQ(box->frame(), Rect(100, 200, 50, 50));
  EXPECT_EQ(box->alpha(), 0.5);
  EXPECT_EQ(Animation::runningCount(), 0u);
}

// A completion that holds the main thread over the stall probe's bound is
// reported under its own code, not under the animation's timer that ran
// it: the timer's label names this file's internals and nothing a reader
// could mend. Whether timed out, animated at zero duration, or nested in
// another block.
TEST_F(AnimationTest, ASlowCompletionIsReportedUnderItsOwnCode) {
  double now = 100;
  std::vector<stallprobe::Stall> stalls;
  stallprobe::setClockForTesting([&now] { return now; });
  stallprobe::setSink([&stalls](const stallprobe::Stall& s) { stalls.push_back(s); });
  stallprobe::setBoundMs(16);
  struct Case {
    const char* what;
    double duration;
    bool nested;
  };
  for (const Case& c : {Case{"timed", 0.3, false}, Case{"zero duration", 0, false}, Case{"nested", 0.3, true}}) {
    SCOPED_TRACE(c.what);
    stalls.clear();
    bool done = false;
    auto start = [&] {
      Animation::animate(c.duration, [&] { box->setAlpha(0.5); }, completionHoldingTheThread(now, 30, done));
    };
    if (c.nested) Animation::animate(0.3, start);
    else start();
    Clock::advance(1);
    ASSERT_TRUE(done);
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_NEAR(stalls[0].ms, 30, 1e-6);
    EXPECT_NE(stalls[0].label.find("completionHoldingTheThread"), std::string::npos) << stalls[0].label;
    box->setAlpha(1);
  }
  stallprobe::setBoundMs(0);
  stallprobe::setSink(nullptr);
  stallprobe::setClockForTesting(nullptr);
}

TEST_F(AnimationTest, LaterChangesWin) {
  Animation::animate(0.3, [&] { box->setAlpha(0.2); });
  // Set directly meanwhile: the animation must not undo it.
  box->setAlpha(0.7);
  Clock::advance(1);
  EXPECT_EQ(box->alpha(), 0.7);

  // A newer animation of the same property replaces the older one.
  Animation::animate(0.5, [&] { box->setCenter(Point(100, 100)); });
  Animation::animate(0.2, [&] { box->setCenter(Point(10, 10)); });
  Clock::advance(1);
  EXPECT_EQ(box->center(), Point(10, 10));
}

TEST_F(AnimationTest, ZeroDurationPolicyAppliesAtOnce) {
  Animation::setZeroDurationPolicy(true);
  bool done = false;
  Animation::animate(2.0, [&] { box->setAlpha(0); }, [&](bool) { done = true; });
  EXPECT_EQ(box->alpha(), 0.0);
  EXPECT_FALSE(done) << "the completion still runs at the next turn of the loop";
  MainLoop::shared().drainMain();
  EXPECT_TRUE(done);
  Animation::setZeroDurationPolicy(false);

  // A zero duration behaves the same without the policy.
  Animation::animate(0, [&] { box->setAlpha(1); });
  EXPECT_EQ(box->alpha(), 1.0);
}

TEST_F(AnimationTest, ViewsOutsideWindowsCanBeNamed) {
  auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto other = std::make_shared<View>(Rect(0, 0, 10, 10));
  Animation::animate(0.3, 0, AnimationCurve::Linear, [&] {
    loose->setAlpha(0.1);
    other->setAlpha(0.1);
  }, nullptr, {loose});
  EXPECT_EQ(loose->alpha(), 1.0);
  EXPECT_EQ(other->alpha(), 0.1) << "views the animation cannot see take the end state at once";
  Clock::advance(0.3);
  EXPECT_EQ(loose->alpha(), 0.1);
}

TEST_F(AnimationTest, LayerAnimationsReportStartAndStop) {
  struct Delegate : LayerAnimationDelegate {
    std::vector<std::string> events;
    void animationDidStart(LayerAnimation& a) override { events.push_back("start:" + a.name); }
    void animationDidStop(LayerAnimation& a, bool finished) override {
      events.push_back(std::string(finished ? "stop:" : "cut:") + a.name);
    }
  };
  auto d = std::make_shared<Delegate>();
  auto show = KeyframeAnimation::make("transform");
  show->name = "show";
  show->duration = 0.4;
  show->values = {AffineTransform::scale(0.01, 0.01), AffineTransform::scale(1.1, 1.1), AffineTransform()};
  show->keyTimes = {0.2, 0.5, 1.0};
  show->delegate = d;
  LayerAnimations::add(box, show, "show");
  EXPECT_EQ(d->events, (std::vector<std::string>{"start:show"}));
  EXPECT_EQ(LayerAnimations::get(box.get(), "show"), show);
  EXPECT_EQ(box->transform(), AffineTransform()) << "layer animations change no property";
  Clock::advance(0.39);
  EXPECT_EQ(d->events.size(), 1u);
  Clock::advance(0.01);
  EXPECT_EQ(d->events.back(), "stop:show");
  EXPECT_EQ(LayerAnimations::get(box.get(), "show"), nullptr) << "removed on completion";

  // Replacing a running animation under the same key cuts the old one.
  auto push = Transition::make(TransitionType::Push, TransitionSubtype::FromRight);
  push->name = "push";
  push->duration = 0.3;
  push->delegate = d;
  auto fade = Transition::make(TransitionType::Fade);
  fade->name = "fade";
  fade->delegate = d;
  LayerAnimations::add(box, push, "transition");
  LayerAnimations::add(box, fade, "transition");
  EXPECT_EQ(d->events[d->events.size() - 2], "cut:push");
  EXPECT_EQ(d->events.back(), "start:fade");
  Clock::advance(1);
  EXPECT_EQ(d->events.back(), "stop:fade");
  EXPECT_EQ(LayerAnimations::runningCount(), 0u);

  // Kept after completion when asked; a group lasts its own duration.
  auto group = AnimationGroup::make();
  group->duration = 0.5;
  group->animations = {BasicAnimation::make("opacity")};
  group->removedOnCompletion = false;
  group->fillMode = FillMode::Forwards;
  bool stopped = false;
  group->onStop = [&](LayerAnimation&, bool finished) { stopped = finished; };
  LayerAnimations::add(box, group, "g");
  Clock::advance(0.5);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(LayerAnimations::get(box.get(), "g"), group);
}

TEST_F(AnimationTest, ALayerAnimationOfAGoneViewDoesNotEndTheAnimationOfANewViewAtItsAddress) {
  // A spinner is often rebuilt on each refresh: the new one may sit where
  // the old one was in memory, under the same key.
  const View* oldAddress = nullptr;
  {
    auto old = std::make_shared<View>(Rect(0, 0, 20, 20));
    oldAddress = old.get();
    auto spin = BasicAnimation::make("transform");
    spin->duration = 1;
    LayerAnimations::add(old, spin, "spin");
  }
  // Any later animation forgets the gone view, freeing its memory.
  LayerAnimations::add(box, BasicAnimation::make("opacity"), "pulse");
  View::Ptr fresh;
  std::vector<View::Ptr> others;
  for (int i = 0; i < 64 && !fresh; ++i) {
    auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
    if (v.get() == oldAddress) fresh = v;
    else others.push_back(v);
  }
  if (!fresh) GTEST_SKIP() << "the allocator did not reuse the address";
  bool stopped = false;
  auto spin = BasicAnimation::make("transform");
  spin->duration = 5;
  spin->onStop = [&](LayerAnimation&, bool) { stopped = true; };
  LayerAnimations::add(fresh, spin, "spin");
  Clock::advance(1);
  EXPECT_FALSE(stopped) << "the gone view's timer ended the new view's animation";
  EXPECT_EQ(LayerAnimations::get(fresh.get(), "spin"), spin);
  Clock::advance(4);
  EXPECT_TRUE(stopped);
}

}  // namespace
