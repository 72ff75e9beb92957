// Short messages on the virtual clock: the self-closing alert, the text
// HUD and the notice popup with its animations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/WebView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"
#include "widgets/AlertView.h"

namespace {

using platform::Clock;
using platform::Rect;

class AlertViewTest : public nimbra::test::WindowFixture {};

TEST_F(AlertViewTest, HUDShowsTheTextOnTheHostAndLeavesAfterTwoSeconds) {
  auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
  window->addSubview(host);
  // Two hundred characters, far more than fit across the host, must come back from the label
  // uncut.
  const std::string longText(200, 'x');
  nimbra::AlertView::alertHUDWithMessage(longText, host);
  auto hud = platform::ProgressHUD::HUDForView(host);
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->mode, platform::ProgressHUDMode::Text);
  EXPECT_EQ(hud->labelText, longText);
  EXPECT_EQ(hud->cornerRadius, 3.0);
  ASSERT_TRUE(hud->color);
  EXPECT_EQ(*hud->color, platform::Color::rgba(59.0 / 255, 59.0 / 255, 59.0 / 255, 0.8));

  // Just short of the two seconds the HUD must still be on its host. The next step takes the clock
  // to 2.49 s, which covers the start of hiding and the fade.
  Clock::advance(1.99);
  EXPECT_EQ(hud->superview(), host);
  // Hiding starts at 2.0 s and takes its fade; then the HUD is gone.
  Clock::advance(0.5);
  EXPECT_FALSE(hud->superview());
  EXPECT_FALSE(platform::ProgressHUD::HUDForView(host));
}

// The first alert is shown at 0 s and the second at 0.3 s, so they are due to close at 0.8 s and
// 1.1 s. The clock stops at 0.79, 0.81, 1.09 and 1.11 s, just before and just after each. One
// timer shared by both would fail at one of these stops.
TEST_F(AlertViewTest, TwoAlertsEachCloseEightTenthsAfterTheirOwnShowing) {
  nimbra::AlertView::alertWithMessage("first");
  auto first = platform::AlertView::topAlert();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title, "");
  EXPECT_EQ(first->message, "first");
  EXPECT_EQ(first->numberOfButtons(), 0);

  Clock::advance(0.3);
  nimbra::AlertView::alertWithMessage("");  // an empty message still shows
  auto second = platform::AlertView::topAlert();
  ASSERT_TRUE(second);
  // The first alert is still up, so the one on top has to be a new object and not the old one with
  // its text changed.
  ASSERT_NE(second, first);

  Clock::advance(0.49);
  EXPECT_TRUE(first->isVisible());
  Clock::advance(0.02);  // 0.81 s after the first
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  Clock::advance(0.28);
  EXPECT_TRUE(second->isVisible());
  Clock::advance(0.02);  // 0.81 s after the second
  EXPECT_FALSE(second->isVisible());
}

TEST_F(AlertViewTest, AlertFromAnotherThreadIsShownOnTheMainThreadWhileTheCallerWaits) {
  std::atomic<bool> returned{false};
  std::atomic<bool> shownBeforeReturn{false};
  // The worker stays inside the call until the main thread has shown the alert. It looks at the
  // shown messages before setting returned, so the flag holds the state at the moment the call
  // came back.
  std::thread worker([&] {
    nimbra::AlertView::alertWithMessage("from a worker");
    shownBeforeReturn = !platform::AlertView::shownMessages().empty();
    returned = true;
  });
  // The main thread has to wait here in a way that lets it do the worker's bidding. Joining at
  // once would block it while the worker waits for it, and neither would go on.
  ASSERT_TRUE(nimbra::test::waitFor([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(shownBeforeReturn);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, "from a worker");
  Clock::advance(0.81);
  EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, NoticePopupIsLaidOutAnimatesInAndLeavesAfterItsHideAnimation) {
  auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
  window->addSubview(host);
  auto notice = std::make_shared<nimbra::AlertView>();
  notice->showForView(host, "http://127.0.0.1:9/notes.html");
  // The test's own pointer to the popup: the notice lets go of its pointer at the end, and the
  // popup is still asked for its superview after that.
  auto popup = notice->alertView;
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->superview(), host);
  // The host less 20 on each side: 320 - 40 = 280 and 568 - 40 = 528. The title's 60, the web
  // view's 398 and the buttons' 70 add up to that height, and the two buttons share the width at
  // 140 each.
  EXPECT_EQ(popup->frame(), Rect(20, 20, 280, 528));
  EXPECT_EQ(notice->titleLabel->frame(), Rect(0, 0, 280, 60));
  EXPECT_EQ(notice->titleLabel->text(), "A new version is available");
  EXPECT_EQ(notice->webView->frame(), Rect(0, 60, 280, 398));
  EXPECT_EQ(notice->cancelButton->frame(), Rect(0, 458, 140, 70));
  EXPECT_EQ(notice->updateButton->frame(), Rect(140, 458, 140, 70));
  EXPECT_EQ(notice->cancelButton->titleForState(platform::ControlState::Normal), "Cancel");
  EXPECT_EQ(notice->updateButton->titleForState(platform::ControlState::Normal), "Update");

  auto show = std::dynamic_pointer_cast<platform::KeyframeAnimation>(platform::LayerAnimations::get(popup.get(), "show"));
  ASSERT_TRUE(show);
  EXPECT_EQ(show->keyPath, "transform");
  EXPECT_EQ(show->duration, 0.4);
  // Four key times for four values, so each scale has its moment; the first is close to nothing
  // but not zero.
  EXPECT_EQ(show->keyTimes, (std::vector<double>{0.2, 0.5, 0.75, 1.0}));
  ASSERT_EQ(show->values.size(), 4u);
  EXPECT_EQ(std::get<platform::AffineTransform>(show->values[0]), platform::AffineTransform::scale(0.01, 0.01));
  // Takes the clock past the 0.4 s of the showing, so the tap finds the popup at rest.
  Clock::advance(0.5);

  // Either button closes it: the popup stays through the shrinking and
  // leaves when it stops.
  notice->updateButton->simulateTap();
  auto hide = std::dynamic_pointer_cast<platform::KeyframeAnimation>(platform::LayerAnimations::get(popup.get(), "hide"));
  ASSERT_TRUE(hide);
  EXPECT_EQ(std::get<platform::AffineTransform>(hide->values.back()), platform::AffineTransform::scale(0, 0));
  // The popup must still be there at 0.39 s and be gone at 0.41 s, along with the notice's pointer
  // to it.
  Clock::advance(0.39);
  EXPECT_EQ(popup->superview(), host);
  Clock::advance(0.02);
  EXPECT_FALSE(popup->superview());
  EXPECT_FALSE(notice->alertView);

  // The same notice can be shown again after closing. This time the tap comes while the showing
  // has not finished, and the host must still end up empty.
  notice->showForView(host, "http://127.0.0.1:9/notes.html");
  notice->cancelButton->simulateTap();
  Clock::advance(0.41);
  EXPECT_TRUE(host->subviews().empty());
}

}  // namespace
