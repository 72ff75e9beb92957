// A button Tab reached in the desktop window loses the keys once another
// screen covers it: Return and Space then press nothing under the screen
// in front, and the focus ring goes with the focus.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "shell/LoginView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

class CoveredFocusOnDesktopTest : public ClientOnDesktop {
 protected:
  std::shared_ptr<platform::View> focused() { return desktop->window().focusedView(); }
};

// A plain screen with one empty field, which typing with nothing chosen
// fills: what is typed after the keys shows they have been handled.
std::shared_ptr<platform::ViewController> coveringScreen(std::shared_ptr<platform::TextField>& field) {
  auto screen = std::make_shared<platform::ViewController>();
  screen->view()->setBackgroundColor(platform::Color::white());
  field = std::make_shared<platform::TextField>(platform::Rect(20, 120, 280, 32));
  screen->view()->addSubview(field);
  return screen;
}

TEST_F(CoveredFocusOnDesktopTest, AButtonUnderAnotherScreenTakesNoKeys) {
  // A pushed or presented screen takes the one under it out of the window;
  // one laid straight on the window, as the home lays its item screens,
  // leaves it there beneath.
  enum class Cover { Pushed, Presented, OnTheWindow };
  for (const Cover cover : {Cover::Pushed, Cover::Presented, Cover::OnTheWindow}) {
    SCOPED_TRACE(cover == Cover::Pushed ? "pushed" : cover == Cover::Presented ? "presented" : "on the window");
    ASSERT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); }));
    auto login = top<LoginView>();
    waitForStillScreen("the login screen");
    waitForIdleLogin(*login);
    int presses = 0;
    platform::Subscription counted = login->loginBtn()->addTarget([&](platform::Control&) { ++presses; },
                                                         platform::ControlEvent::TouchUpInside);

    // Tab walks the fields on to Log in.
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
      const auto before = std::make_pair(focused(), platform::View::currentFirstResponder());
      pressKey(XK_Tab);
      ASSERT_TRUE(
          waitUntil([&] { return std::make_pair(focused(), platform::View::currentFirstResponder()) != before; }));
      reached = focused() == login->loginBtn();
    }
    ASSERT_TRUE(reached) << "Tab never reached Log in";

    std::shared_ptr<platform::TextField> field;
    auto screen = coveringScreen(field);
    if (cover == Cover::Pushed)
      stack()->pushViewController(screen, false);
    else if (cover == Cover::Presented)
      ASSERT_TRUE(login->presentViewController(screen, false));
    else
      delegate->window()->addSubview(screen->view());
    waitForStillScreen("the covering screen");
    EXPECT_FALSE(focused()) << "the covered button still wears the ring";

    pressKey(XK_Return);
    pressKey(XK_space);
    typeText("x");
    ASSERT_TRUE(waitUntil([&] { return !field->text().empty() && field->text().back() == 'x'; }))
        << "the keys never arrived";
    EXPECT_EQ(presses, 0) << "a key pressed the covered button";
    EXPECT_FALSE(focused());

    field->resignFirstResponder();
    if (cover == Cover::Pushed)
      stack()->popViewController(false);
    else if (cover == Cover::Presented)
      login->dismissViewController(false);
    else
      screen->view()->removeFromSuperview();
    ASSERT_TRUE(waitUntil([&] { return top<LoginView>() == login && !login->presentedViewController(); }));
  }
}

}  // namespace
}  // namespace nimbra::test
