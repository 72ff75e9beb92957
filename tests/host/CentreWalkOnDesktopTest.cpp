// The personal centre's entries in the desktop window, as a new user tries
// them one after the other: the header's user centre, every quick-create
// page and the settings each open a screen that finishes loading without a
// failure text, an alert or a logout, and the screen's own back leaves it
// with the centre still usable. (新建日程, which opens the schedule's own
// form, is walked by QuickCreateOnDesktop.) The sign button on a computer
// that knows no position says so instead of opening a map that waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/RightViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/host/ScreenChecks.h"
#include "widgets/MyNavBar.h"

namespace nimbra::test {
namespace {

class CentreWalkOnDesktopTest : public ClientOnDesktop {
 protected:
  // The first visible title bar with a left button in `view`.
  static std::shared_ptr<MyNavBar> barIn(const platform::View::Ptr& view) {
    std::shared_ptr<MyNavBar> bar;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || bar) return;
      if (auto b = std::dynamic_pointer_cast<MyNavBar>(v); b && b->leftControl && !b->leftControl->isHidden()) {
        bar = b;
        return;
      }
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(view);
    return bar;
  }

  // The screen in front: the last one presented over the window's root,
  // or the top of the client's stack.
  platform::ViewController::Ptr frontScreen() const {
    platform::ViewController::Ptr root = delegate->window()->rootViewController(), front = root;
    while (front && front->presentedViewController()) front = front->presentedViewController();
    if (front == root && stack()) return stack()->topViewController();
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(front)) return nav->topViewController();
    return front;
  }

  // Logs in (once) and opens the personal centre by the centre screen's
  // right button; ends when its quick-create bar is there.
  std::shared_ptr<RightViewController> openCentre() {
    if (!loggedIn_) {
      logInByMouse();
      if (HasFatalFailure()) return nullptr;
      loggedIn_ = true;
    }
    auto drawer = top<SliderViewController>();
    EXPECT_TRUE(drawer && waitUntil([&] { return drawer->MainVC() && screens::finished(stack()); }));
    if (!drawer) return nullptr;
    waitForStillScreen("the home coming in");
    // Back from a screen the centre pushed finds the centre still open.
    if (!drawer->isNavClick()) {
      auto bar = barIn(drawer->MainVC()->view());
      EXPECT_TRUE(bar && bar->rightControl) << "the centre screen shows no personal-centre button";
      if (!bar || !bar->rightControl) return nullptr;
      clickWhenReachable(bar->rightControl, "the personal centre's button");
    }
    auto centre = std::dynamic_pointer_cast<RightViewController>(drawer->RightVC());
    EXPECT_TRUE(centre && waitUntil([&] {
      return centre->createNewView() &&
             centre->createNewView()->viewWithTag(RightViewController::kQuickCreateFirstTag) != nullptr &&
             ServerCall::shared().pending() == 0;
    })) << "no quick-create bar";
    waitForStillScreen("the personal centre opening");
    return centre;
  }

  // Clicks `control` of the centre, expects a new screen in front that
  // finishes without failures, and leaves it by its title bar's back.
  void openAndLeave(const platform::View::Ptr& control, const std::string& what) {
    SCOPED_TRACE(what);
    auto before = frontScreen();
    clickWhenReachable(control, what.c_str());
    if (HasFatalFailure()) return;
    platform::ViewController::Ptr screen;
    ASSERT_TRUE(waitUntil([&] {
      screen = frontScreen();
      return screen && screen != before && screen->isViewLoaded() && screens::finished(stack());
    })) << what << " opened no screen; in front: " << (screen ? screen->className() : "nothing")
            << (screens::finished(stack()) ? "" : ", not finished") << " over " << (before ? before->className() : "");
    ASSERT_TRUE(waitUntil([&] { return screens::finished(stack()); }, 60)) << what << " never finished loading";
    waitForSettledScreen(what.c_str());
    if (HasFatalFailure()) return;
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(std::string(dir) + "/centre_" + screen->className() + "_" +
                             std::to_string(++shots_) + ".png");
    EXPECT_TRUE(screens::failureTextsShown().empty()) << ::testing::PrintToString(screens::failureTextsShown());
    for (const auto& said : screens::takeAlerts()) ADD_FAILURE() << what << " shows an alert: " << said;
    EXPECT_GT(Session::current().login().resultServerSessionKey().size(), 0u) << "logged out";
    auto bar = barIn(screen->view());
    ASSERT_TRUE(bar) << what << " (" << screen->className() << ") shows no way back";
    clickWhenReachable(bar->leftControl, "the screen's back");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] {
      return !platform::isInVisibleWindow(screen->view().get()) && screens::finished(stack());
    })) << "back left " << what << " up";
    waitForStillScreen("the screen going");
  }

  bool loggedIn_ = false;
  int shots_ = 0;
};

TEST_F(CentreWalkOnDesktopTest, TheSettingsAndTheHeaderOpenScreensThatCanBeLeft) {
  auto centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  openAndLeave(centre->functionView()->viewWithTag(RightViewController::kSystemTag), "the settings button");
  if (HasFatalFailure()) return;
  centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  const std::string actions = centre->mailFucDict().dump();
  openAndLeave(centre->headerView(), "the header's user centre");
  if (HasFatalFailure()) return;
  // The user centre's page menu took the place of the home page's actions
  // and stayed after Back, its web view gone with the page.
  centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  EXPECT_EQ(centre->mailFucDict().dump(), actions) << "the left page's actions stayed in the centre";
  EXPECT_TRUE(centre->webMenuView() && platform::isInVisibleWindow(centre->webMenuView().get()))
      << "the centre's actions act on a page that is gone";
}

TEST_F(CentreWalkOnDesktopTest, EveryQuickCreatePageOpensAndCanBeLeft) {
  auto centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  const std::vector<QuickCreateEntry> entries = centre->fastinArray();
  ASSERT_GT(entries.size(), 1u);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string title = entries[i].title;
    if (title == "新建日程") continue;
    if (i > 0) centre = openCentre();
    if (HasFatalFailure() || !centre) return;
    auto entry = centre->createNewView()->viewWithTag(RightViewController::kQuickCreateFirstTag + static_cast<int>(i));
    ASSERT_TRUE(entry) << title << " is not in the bar";
    // An entry past the bar's right end: the bar is dragged along, as a
    // finger or the mouse does.
    auto bar = entry->superview();
    for (int turn = 0; turn < 5; ++turn) {
      const Rect shown = bar->convertRect(bar->bounds(), nullptr), at = entry->convertRect(entry->bounds(), nullptr);
      if (at.maxX() <= shown.maxX() + 0.5) break;
      drag(Point(shown.maxX() - 10, shown.midY()), Point(shown.minX() + 10, shown.midY()));
      waitForStillScreen("the bar moving");
      if (auto scroller = std::dynamic_pointer_cast<platform::ScrollView>(bar)) {
        ASSERT_TRUE(waitUntil([&] { return !scroller->isDragging() && !scroller->isDecelerating(); }))
            << "the bar kept moving";
      }
    }
    openAndLeave(entry, "quick-create " + std::to_string(i) + " " + title);
    if (HasFatalFailure()) return;
  }
}

// On a desktop told no position the sign button says so at once,
// and the centre stays usable behind the alert.
TEST_F(CentreWalkOnDesktopTest, TheSignButtonWithoutAPositionSaysSo) {
  auto centre = openCentre();
  if (HasFatalFailure() || !centre) return;
  clickWhenReachable(centre->signWork(), "the sign button");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([] { return platform::AlertView::topAlert() != nullptr; })) << "the sign button said nothing";
  auto alert = platform::AlertView::topAlert();
  EXPECT_EQ(alert->message, platform::localizedString("No position on this computer"));
  alert->dismissWithClickedButtonIndex(0, false);
  waitForStillScreen("the alert going");
  EXPECT_GT(Session::current().login().resultServerSessionKey().size(), 0u) << "logged out";
}

}  // namespace
}  // namespace nimbra::test
