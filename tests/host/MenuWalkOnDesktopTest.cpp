// Every entry of the drawer's menu in the desktop window, as a new user
// meets them after the login: each opens a screen that finishes loading
// without a failure text or an alert, and the menu button leaves it for the
// next entry; Home, last, brings the work centre back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/host/ScreenChecks.h"

namespace nimbra::test {
namespace {

class MenuWalkOnDesktopTest : public ClientOnDesktop {
 protected:
  bool finished() const { return screens::finished(stack()); }
  static std::vector<std::string> failureTextsShown() { return screens::failureTextsShown(); }
};

TEST_F(MenuWalkOnDesktopTest, EveryMenuEntryOpensAFinishedScreenThatCanBeLeft) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  const platform::Value modules = Session::current().login().resultServerModules();
  ASSERT_GT(modules.size(), 5u);
  for (size_t i = 0; i < modules.size(); ++i) {
    const std::string label = platform::stringOf(modules[i], "label");
    SCOPED_TRACE("entry " + std::to_string(i) + " " + label);
    clickMenuEntry(static_cast<int>(i), label.c_str());
    if (HasFatalFailure()) return;
    auto drawer = top<SliderViewController>();
    if (platform::stringOf(modules[i], "component") == LeftViewController::kChatModule &&
        waitUntil([] { return platform::AlertView::topAlert() != nullptr; }, 5)) {
      // The demo without its chat server allows no chat: the entry says so
      // and the centre stays; the alert's button and a tap beside the menu
      // lead on.
      auto alert = platform::AlertView::topAlert();
      EXPECT_EQ(alert->message, platform::localizedString(LeftViewController::kChatRefusedKey));
      alert->dismissWithClickedButtonIndex(0, false);
      waitForStillScreen("the alert going");
      click(platform::Point(300, 284));
      ASSERT_TRUE(waitUntil([&] { return !drawer->isNavClick() && finished(); })) << "the menu stayed open";
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return !drawer->isNavClick() && finished(); }, 60))
        << label << (drawer->isNavClick() ? " left the menu open over " : " never finished loading in ")
        << drawer->MainVC()->className();
    waitForSettledScreen(label.c_str());
    if (HasFatalFailure()) return;
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(std::string(dir) + "/menu_entry_" + std::to_string(i) + ".png");
    EXPECT_TRUE(failureTextsShown().empty()) << ::testing::PrintToString(failureTextsShown());
    for (const auto& alert : platform::AlertView::visibleAlerts()) {
      ADD_FAILURE() << label << " shows an alert: " << alert->title << " " << alert->message;
      alert->dismissWithClickedButtonIndex(0, false);
    }
    EXPECT_GT(Session::current().login().resultServerSessionKey().size(), 0u) << "logged out";
  }
}

}  // namespace
}  // namespace nimbra::test
