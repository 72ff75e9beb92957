// A new user with a keyboard and no mouse in the desktop window: from a
// fresh home (the update offer, the calendar question and the work centre's
// first-run guide all still to come) to the chat, the micro-blog and the
// schedule by keys alone. Every layer in front takes Tab, Return, Space and
// Escape and keeps them: nothing behind it is reached, the desktop's focus
// never wanders into the page behind, and the focus ring shows on every
// background it lands on.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "home/LeftViewController.h"
#include "home/MainViewController.h"
#include "home/SliderViewController.h"
#include "home/WorkCenterViewController.h"
#include "microblog/timeline/HomeViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Label.h"
#include "schedule/ScheduleView.h"
#include "shell/GuideView.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const platform::RGBA8& a, const platform::RGBA8& b) {
  auto luminance = [](const platform::RGBA8& p) {
    auto channel = [](int c) {
      const double v = c / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class KeyboardWalkOnDesktopTest : public ChatWindowFixture {
 protected:
  KeyboardWalkOnDesktopTest() { firstRunGuide = true; }

  void beforeClientStarts() override {
    ChatWindowFixture::beforeClientStarts();
    if (HasFatalFailure()) return;
    // As a new user meets it: the demo offers a newer client, and the
    // calendar has never been asked for.
    const std::string demoHost = "127.0.0.1:" + Session::current().settings().serverPort();
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString(demoHost,
                                                                         Session::kDefaultsCheckVersionHost));
    platform::CalendarAccess::forgetAnswer();
  }

  // Whether the ring on `control` stands out from what lies under it: at
  // points all round it, some pixel of the ring's band differs from the
  // same pixel without the ring (`before`) by a contrast of 3:1 at least.
  void expectRingVisible(const platform::Image& before, const platform::View& control, const char* where) {
    auto after = screenshot();
    ASSERT_TRUE(after);
    const Rect r = control.convertRect(control.bounds(), nullptr);
    int sampled = 0, faint = 0;
    auto look = [&](double x, double y, double dx, double dy) {
      // From just outside the control outwards, across the band.
      double best = 1;
      for (int step = 1; step <= 6; ++step) {
        const int px = static_cast<int>(std::floor(x + dx * step)), py = static_cast<int>(std::floor(y + dy * step));
        if (px < 0 || py < 0 || px >= after->pixelWidth() || py >= after->pixelHeight()) return;
        best = std::max(best, contrast(after->pixel(px, py), before.pixel(px, py)));
      }
      ++sampled;
      if (best < 3) ++faint;
    };
    for (int i = 1; i < 8; ++i) {
      const double fx = r.minX() + r.width() * i / 8, fy = r.minY() + r.height() * i / 8;
      look(fx, r.minY(), 0, -1);
      look(fx, r.maxY() - 1, 0, 1);
      look(r.minX(), fy, -1, 0);
      look(r.maxX() - 1, fy, 1, 0);
    }
    EXPECT_GT(sampled, 8) << where << ": the ring lies off the screen";
    EXPECT_EQ(faint, 0) << where << ": the ring hardly shows at " << faint << " of " << sampled << " places";
    if (faint) after->writePng(platform::fs::join(sandboxRoot(), "faint-ring.png"));
  }

};

TEST_F(KeyboardWalkOnDesktopTest, FromAFreshHomeToTheChatTheMicroBlogAndTheScheduleByKeysAlone) {
  // The login: typing with nothing chosen fills the login field, Tab moves
  // to the password and Return logs in.
  ASSERT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); })) << "no login screen";
  auto login = top<LoginView>();
  waitForStillScreen("the login screen coming in");
  waitForIdleLogin(*login);
  typeText("demo");
  pressKey(XK_Tab);
  ASSERT_TRUE(waitUntil([&] { return login->password()->isFirstResponder(); }));
  typeText("demo");
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() != nullptr; })) << "Return did not log in";
  chat = im::MessageData::sharedInstance();
  auto drawer = top<SliderViewController>();

  // The offer of a newer client and the calendar question come in their
  // own time, over the guide: Escape declines the offer, Tab walks the
  // question's two buttons (and nothing behind it) and Return allows.
  const std::string offerTitle = platform::localizedString("UpdateVersion");
  const std::string questionTitle = platform::localizedString("CalendarAccessPromptTitle");
  bool offered = false, asked = false;
  while (!(offered && asked) && !HasFatalFailure()) {
    ASSERT_TRUE(waitUntil([&] { return platform::AlertView::topAlert() != nullptr; }))
        << (offered ? "the calendar question" : "the update offer") << " never came";
    waitForStillScreen("the alert coming up");
    auto alert = platform::AlertView::topAlert();
    if (alert->title == offerTitle) {
      pressKey(XK_Escape);
      offered = true;
    } else if (alert->title == questionTitle) {
      ASSERT_TRUE(pressUntil([&] {
        EXPECT_TRUE(!ring() || within(ring(), alert)) << "Tab left the question";
        auto button = std::dynamic_pointer_cast<platform::parts::TextButton>(ring());
        return button && button->titleLabel()->text() == platform::localizedString("Allow");
      })) << "Tab never reached Allow";
      pressKey(XK_Return);
      asked = true;
    } else {
      FAIL() << "an alert nobody expected: " << alert->title << " " << alert->message;
    }
    ASSERT_TRUE(waitUntil([&] { return !alert->isVisible(); })) << "the key left \"" << alert->title << "\" up";
  }
  EXPECT_EQ(platform::CalendarAccess::authorizationStatus(), platform::CalendarAuthorization::Authorized);

  // The guide: Space turns to its next hint, Escape ends it; nothing
  // behind it took the ring meanwhile.
  auto centre = std::dynamic_pointer_cast<WorkCenterViewController>(drawer->MainVC());
  ASSERT_TRUE(centre && centre->cover() && centre->cover()->superview()) << "no first-run guide";
  auto guide = centre->cover();
  auto hint = std::dynamic_pointer_cast<platform::Label>(guide->viewWithTag(GuideView::kLabelTag));
  const std::string firstHint = hint->text();
  waitForStillScreen("the guide coming in");
  pressKey(XK_space);
  ASSERT_TRUE(waitUntil([&] { return hint->text() != firstHint; })) << "Space did not turn the guide";
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !guide->superview(); })) << "Escape did not end the guide";
  EXPECT_FALSE(ring());

  // The menu button on the blue title bar wears a ring that shows.
  waitForSettledScreen("the work centre");
  auto bar = screenshot();
  auto button = menuButton();
  ASSERT_TRUE(button);
  ASSERT_TRUE(pressUntil([&] { return ring() == button; })) << "Tab never reached the menu button";
  waitForStillScreen("the ring");
  expectRingVisible(*bar, *button, "the title bar");

  // Return opens the drawer; the arrows walk its entries and leave the
  // page behind alone (the desktop's focus stays with the window's
  // screens); Escape closes it and the ring is back on the menu button.
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return drawer->isNavClick(); })) << "Return did not open the drawer";
  waitForStillScreen("the drawer opening");
  auto panel = drawer->LeftVC()->view();
  auto dark = screenshot();
  ASSERT_TRUE(pressUntil([&] { return ring() != nullptr; }, XK_Down, 1)) << "Down reached nothing in the drawer";
  auto first = ring();
  EXPECT_TRUE(within(first, panel)) << "Down reached " << first->className() << " behind the drawer";
  waitForStillScreen("the ring");
  expectRingVisible(*dark, *first, "the drawer");
  for (int i = 0; i < 3; ++i) pressKey(XK_Down);
  ASSERT_TRUE(waitUntil([&] { return ring() != first; }));
  EXPECT_TRUE(within(ring(), panel));
  EXPECT_TRUE(canvasHasKeys()) << "the arrows took the keys into the page behind the drawer";
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !drawer->isNavClick(); })) << "Escape left the drawer open";
  ASSERT_TRUE(waitUntil([&] { return ring() == button; })) << "the ring did not come back to the menu button";

  // The chat (Return), the micro-blog (Space) and the schedule (Return).
  openModuleByKeys(LeftViewController::kChatModule, XK_Return, "the chat");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto home = std::dynamic_pointer_cast<im::PersonListViewController>(loginChatHome());
    return home && home->isViewLoaded() && home->view()->rootView() == delegate->window();
  })) << "the chat home never showed";

  const platform::Value modules = Session::current().login().resultServerModules();
  std::string blog;
  for (const auto& m : modules)
    if (platform::stringOf(m, "label") == "工作微博") blog = platform::stringOf(m, "module");
  ASSERT_FALSE(blog.empty()) << "the demo login has no micro-blog";
  openModuleByKeys(blog, XK_space, "the micro-blog");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return screens::screenIn<microblog::HomeViewController>(delegate->window()) != nullptr; }))
      << "the micro-blog never showed";

  openModuleByKeys("4", XK_Return, "the schedule");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto container = std::dynamic_pointer_cast<MainViewController>(drawer->MainVC());
    auto page = container ? std::dynamic_pointer_cast<ScheduleView>(container->scheduleView()) : nullptr;
    return page && page->isViewLoaded() && page->view()->rootView() == delegate->window();
  })) << "the schedule never showed";
}

}  // namespace
}  // namespace nimbra::test
