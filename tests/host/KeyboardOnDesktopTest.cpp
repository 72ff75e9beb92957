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
#include "platform/ui/ControllerParts.h"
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
  std::shared_ptr<platform::View> focused() { return desktop->window().focusedView(); }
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

// The second proof a login asks for is a dialog of the login screen's own:
// it keeps the keys while it is up (typing fills its field, Tab walks only
// its field and buttons), Return in its field answers it as OK does, and
// Escape is its Cancel.
TEST_F(KeyboardOnDesktopTest, TheLoginsSecondProofIsAnsweredByKeys) {
  auto login = readyLogin();
  ASSERT_TRUE(login);
  auto askedFor = [&](const std::string& account) {
    typeText(account);
    pressKey(XK_Tab);
    EXPECT_TRUE(waitUntil([&] { return login->password()->isFirstResponder(); }));
    typeText("demo");
    pressKey(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return login->customView() && login->customView()->superview(); }))
        << account << ": no dialog came";
    waitForStillScreen("the dialog coming up");
    waitForIdleLogin(*login);
  };

  // The captcha: Tab stays within the dialog, Escape closes it.
  askedFor("captcha");
  if (HasFatalFailure()) return;
  auto dialog = login->customView();
  for (int i = 0; i < 4; ++i) {
    pressKey(XK_Tab);
    const platform::View::Ptr reached =
        focused() ? platform::View::Ptr(focused()) : platform::View::currentFirstResponder();
    ASSERT_TRUE(reached) << "Tab reached nothing";
    bool inside = false;
    for (auto v = reached; v; v = v->superview()) inside = inside || v == dialog;
    EXPECT_TRUE(inside) << "Tab reached " << reached->className() << " behind the dialog";
  }
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !dialog->superview(); })) << "Escape left the captcha dialog up";
  EXPECT_FALSE(top<SliderViewController>());

  // The dynamic password: typed with nothing chosen it goes to the
  // dialog's field, and Return there logs in.
  login->loginId()->setText("");
  login->password()->setText("");
  if (auto fr = platform::View::currentFirstResponder()) fr->resignFirstResponder();
  waitForStillScreen("the form going back down");
  askedFor("dynamic");
  if (HasFatalFailure()) return;
  typeText("123456");
  ASSERT_TRUE(waitUntil([&] { return login->field() && login->field()->text() == "123456"; }))
      << "typing did not reach the dialog's field";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return top<SliderViewController>() != nullptr; }))
      << "Return in the dynamic password did not log in";
}

// An action sheet and a pop-over list take the keys as an alert does: Tab
// walks only the sheet's buttons and Return presses the one reached; the
// arrows move the list's highlight and Return picks it.
TEST_F(KeyboardOnDesktopTest, SheetsAndListsAreChosenByKeys) {
  auto login = readyLogin();
  ASSERT_TRUE(login);
  int chosen = -1;
  auto sheet = platform::ActionSheet::make("Send", {}, std::string("Cancel"), std::nullopt, {"Photo", "File"});
  sheet->onClick = [&](platform::ActionSheet&, int index) { chosen = index; };
  sheet->showInView(nullptr);
  waitForStillScreen("the sheet coming up");
  auto title = [&] {
    auto button = std::dynamic_pointer_cast<platform::parts::TextButton>(focused());
    return button ? button->titleLabel()->text() : std::string();
  };
  ASSERT_TRUE(tabUntil([&] { return title() == "File"; })) << "Tab never reached File";
  for (auto v = platform::View::Ptr(focused()); v; v = v->superview())
    if (v == sheet) chosen = -2;
  EXPECT_EQ(chosen, -2) << "the ring is not within the sheet";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); })) << "Return left the sheet up";
  EXPECT_EQ(sheet->buttonTitleAtIndex(chosen), "File");

  int picked = -1;
  auto list = platform::PopoverList::showAt(Point(160, 200), {"A", "B", "C"}, [&](int index, const std::string&) {
    picked = index;
  });
  waitForStillScreen("the list coming up");
  pressKey(XK_Down);
  pressKey(XK_Down);
  ASSERT_TRUE(waitUntil([&] { return list->selectedIndex == 1; })) << "the arrows did not move the highlight";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return !platform::PopoverList::visibleList(); })) << "Return left the list up";
  EXPECT_EQ(picked, 1);
  EXPECT_FALSE(login->loginBtn() == focused()) << "a key went behind the list";
}

// A page clicked takes the keys (its links and fields are the engine's);
// an alert that comes up over it takes them back, so Escape reaches the
// alert and not the page behind it.
TEST_F(KeyboardOnDesktopTest, AnAlertOverAClickedPageTakesTheKeysBack) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForSettledScreen("the work centre");
  std::shared_ptr<platform::WebView> page;
  screens::eachShownView([&](const platform::View::Ptr& v) {
    if (!page) page = std::dynamic_pointer_cast<platform::WebView>(v);
  });
  ASSERT_TRUE(page) << "the work centre shows no page";
  GtkWidget* canvas = desktop->window().canvas();
  const Point inPage = centreOf(*page);
  ASSERT_TRUE(waitUntil([&] { return pageTakesPressAt(*page, inPage); })) << "the page never took a click";
  click(inPage);
  ASSERT_TRUE(waitUntil([&] { return !gtk_widget_has_focus(canvas); })) << "the click left the keys with the window";

  int pressed = -1;
  auto alert = platform::AlertView::make("Leave?", "", {}, std::string("Stay"), {"Leave"});
  alert->onClick = [&](platform::AlertView&, int index) { pressed = index; };
  alert->show();
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_has_focus(canvas); })) << "the alert left the keys with the page";
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !alert->isVisible(); })) << "Escape went to the page behind the alert";
  EXPECT_EQ(pressed, alert->cancelButtonIndex());
}

}  // namespace
}  // namespace nimbra::test
