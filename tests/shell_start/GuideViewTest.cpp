// The first-use overlay: taps anywhere on it run its action, its hint wraps,
// and its parts are found by their tags.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/GuideView.h"
#include "tests/shell_start/ShellFixture.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// Puts the first-use overlay into a window, touches its parts and counts how often its action
// runs, then checks that a reset restores its opacity. The overlay is created with an empty frame,
// so a test must size it to the window and add it before any touch can land.
class GuideViewTest : public WindowFixture {};

TEST_F(GuideViewTest, ATapOnTheHintThePictureOrTheShadeRunsTheAction) {
  int taps = 0;
  const std::string hint =
      "Swipe from the left edge to open the menu of modules; the counts show what waits for you.";
  auto guide = GuideView::coverWithTarget([&] { ++taps; }, hint, Rect(40, 300, 240, 120), "main_user_avatar",
                                          Rect(110, 180, 100, 100));
  EXPECT_EQ(guide->frame(), Rect()) << "the host sizes it";
  guide->setFrame(window->bounds());
  window->addSubview(guide);

  auto label = std::dynamic_pointer_cast<platform::Label>(guide->viewWithTag(GuideView::kLabelTag));
  auto picture = std::dynamic_pointer_cast<platform::ImageView>(guide->viewWithTag(GuideView::kImageTag));
  ASSERT_TRUE(label);
  ASSERT_TRUE(picture);
  EXPECT_EQ(label->text(), hint);
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_EQ(label->textColor(), platform::Color::white());
  // Measured at 240 points, the width given to the hint; more than two line heights means at least
  // a third line is needed.
  EXPECT_GT(label->sizeThatFits(platform::Size(240, 1000)).height, 2 * label->font().lineHeight())
      << "a long hint wraps over several lines";
  EXPECT_TRUE(picture->image());

  driver.tap(label);
  driver.tap(picture);
  // This point lies outside the hint (x 40 to 280, y 300 to 420) and the picture (x 110 to 210, y
  // 180 to 280), so it hits the bare shade.
  driver.tapAt(platform::Point(20, 40));
  // One run per tap: a part that swallowed its touch would leave the count short, and one that ran
  // the action twice would push it over.
  EXPECT_EQ(taps, 3);
  renderForLook(*window, "guide_overlay");
}

TEST_F(GuideViewTest, ResetBringsTheShadeBack) {
  auto guide = GuideView::cover();
  EXPECT_EQ(guide->alpha(), 0.8);
  EXPECT_EQ(guide->backgroundColor(), platform::Color::black());
  guide->setAlpha(0);  // the host fades it in from nothing
  guide->reset();
  EXPECT_EQ(guide->alpha(), 0.8);
}

}  // namespace
}  // namespace nimbra::test
