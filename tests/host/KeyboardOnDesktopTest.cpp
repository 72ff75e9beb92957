// The client by keys alone in the desktop window: typing with nothing
// chosen goes to the first empty field, Tab walks the fields on to the Log in
// button and Return presses it, and Escape closes what is in front.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <utility>

#include "home/SliderViewController.h"
#include "platform/base/Files.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverList.h"
#include "shell/LoginView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

class KeyboardOnDesktopTest : public ClientOnDesktop {
 protected:
  std::shared_ptr<LoginView> readyLogin() {
    EXPECT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); })) << "no login screen";
    auto login = top<LoginView>();
    if (!login) return nullptr;
    waitForStillScreen("the push of the login screen");
    waitForIdleLogin(*login);
    return login;
  }
  // Presses Tab until `wanted` holds, at most `most` times.
  bool tabUntil(const std::function<bool()>& wanted, int most = 12) {
    for (int i = 0; i < most; ++i) {
      const auto before = std::make_pair(focused(), platform::View::currentFirstResponder());
      pressKey(XK_Tab);
      // Every Tab moves the focus: the next one starts from where it landed
      // (a busy machine may still be on the last when the next comes).
      if (!waitUntil([&] { return std::make_pair(focused(), platform::View::currentFirstResponder()) != before; }))
        return false;
      if (wanted()) return true;
    }
    return false;
  }
  std::shared_ptr<platform::Control> focused() { return desktop->window().focusedControl(); }
};

TEST_F(KeyboardOnDesktopTest, TheLoginIsReachedByKeysAlone) {
  auto login = readyLogin();
  ASSERT_TRUE(login);
  ASSERT_FALSE(platform::View::currentFirstResponder()) << "a field was being edited before any key";
  // Nothing clicked: the typing goes to the first empty field (the server's
  // address above it is filled).
  typeText("demo");
  ASSERT_TRUE(waitUntil([&] { return login->loginId()->text() == "demo"; }))
      << "typing with nothing chosen went nowhere";
  EXPECT_TRUE(login->loginId()->isFirstResponder());
  pressKey(XK_Tab);
  ASSERT_TRUE(waitUntil([&] { return login->password()->isFirstResponder(); }));
  typeText("demo");
  ASSERT_TRUE(waitUntil([&] { return login->password()->text() == "demo"; }));
  // Tab goes on past the fields to the Log in button, which wears the ring
  // while no field is edited.
  ASSERT_TRUE(tabUntil([&] { return focused() == login->loginBtn(); })) << "Tab never reached Log in";
  EXPECT_FALSE(platform::View::currentFirstResponder());
  EXPECT_EQ(login->loginId()->text(), "demo");
  waitForStillScreen("the ring moving");
  EXPECT_TRUE(screenshot()->writePng(platform::fs::join(sandboxRoot(), "login-tab-ring.png")));
  waitForStillScreen("the form going back down");
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() != nullptr; })) << "Return did not log in";
  EXPECT_FALSE(focused()) << "the ring outlived the login screen";
}

TEST_F(KeyboardOnDesktopTest, EscapeClosesTheAlertInFront) {
  auto login = readyLogin();
  ASSERT_TRUE(login);
  // A refused login says why in an alert with one button.
  clickField(login->loginId());
  typeText("demo");
  pressKey(XK_Tab);
  typeText("wrong");
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return !login->keyboardVisible(); }));
  waitForStillScreen("the form going back down");
  waitForIdleLogin(*login);
  click(centreOf(*login->loginBtn()));
  ASSERT_TRUE(waitUntil([&] { return platform::AlertView::topAlert() != nullptr; })) << "no alert for the refusal";
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return platform::AlertView::visibleAlerts().empty(); })) << "Escape left the alert up";

  // An alert with Cancel and another button closes by Cancel; a popover
  // list closes untouched; editing ends last.
  int pressed = -1;
  auto alert = platform::AlertView::make("Delete?", "", {}, std::string("Cancel"), {"Delete"});
  alert->onClick = [&](platform::AlertView&, int index) { pressed = index; };
  alert->show();
  ASSERT_TRUE(waitUntil([&] { return alert->isVisible(); })) << "the alert never showed";
  waitForStillScreen("the alert coming up");
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return platform::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(pressed, alert->cancelButtonIndex());

  int picked = -2;
  auto list = platform::PopoverList::showAt(Point(40, 80), {"A", "B"}, [&](int index, const std::string&) { picked = index; });
  waitForStillScreen("the list coming up");
  ASSERT_TRUE(platform::PopoverList::visibleList());
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !platform::PopoverList::visibleList(); })) << "Escape left the list up";
  EXPECT_EQ(picked, -2) << "closing is not a choice";

  clickField(login->loginId());
  pressKey(XK_Escape);
  EXPECT_TRUE(waitUntil([&] { return !login->loginId()->isFirstResponder(); }));
}

}  // namespace
}  // namespace nimbra::test
