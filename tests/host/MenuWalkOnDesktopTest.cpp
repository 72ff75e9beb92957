// Every entry of the drawer's menu in the desktop window, as a new user
// meets them after the login: each opens a screen that finishes loading
// without a failure text or an alert, and the menu button leaves it for the
// next entry; Home, last, brings the work centre back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MobileData.h"
#include "core/ServerCall.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

class MenuWalkOnDesktopTest : public ClientOnDesktop {
 protected:
  // Calls `visit` for every view shown in the client's windows.
  static void eachShownView(const std::function<void(const platform::View::Ptr&)>& visit) {
    std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || v->alpha() <= 0.01) return;
      visit(v);
      for (const auto& sub : v->subviews()) walk(sub);
    };
    for (const auto& w : platform::Window::visibleWindows()) walk(w);
  }

  // Whether the screen has finished: nothing out on the server road, no
  // move under way, no page of a shown web view still loading.
  bool finished() const {
    if (ServerCall::shared().pending() != 0 || platform::Animation::runningCount() != 0) return false;
    if (auto nav = stack(); nav && nav->isTransitioning()) return false;
    bool loading = false;
    eachShownView([&](const platform::View::Ptr& v) {
      if (auto web = std::dynamic_pointer_cast<platform::WebView>(v)) loading = loading || web->isLoading();
    });
    return !loading;
  }

  // The failure texts a screen may show: the words of every kind of
  // server failure, the endless loading text, and a server's bare 404.
  std::vector<std::string> failureTextsShown() const {
    std::vector<std::string> words;
    for (const char* key : {"CheckConnection", "FailureTimedOut", "FailureServerStatus", "FailureBadReply",
                            "FailureSessionLost", "System error", "Loading Data"})
      words.push_back(platform::localizedString(key));
    std::vector<std::string> found;
    eachShownView([&](const platform::View::Ptr& v) {
      std::string text;
      if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) text = label->text();
      if (auto web = std::dynamic_pointer_cast<platform::WebView>(v))
        if (web->html().find("not found") != std::string::npos) found.push_back("a page: " + web->currentURL());
      for (const auto& w : words)
        if (!text.empty() && !w.empty() && text.find(w) != std::string::npos) found.push_back(text);
    });
    return found;
  }
};

TEST_F(MenuWalkOnDesktopTest, EveryMenuEntryOpensAFinishedScreenThatCanBeLeft) {
  logInByMouse();
  if (HasFatalFailure()) return;
  waitForStillScreen("the home coming in");
  const platform::Value modules = MobileData::sharedInstance().login().resultServerModules();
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
    pump(1.0);
    ASSERT_TRUE(waitUntil([&] { return finished(); })) << label << " began loading again and never finished";
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR"))
      screenshot()->writePng(std::string(dir) + "/menu_entry_" + std::to_string(i) + ".png");
    EXPECT_TRUE(failureTextsShown().empty()) << ::testing::PrintToString(failureTextsShown());
    for (const auto& alert : platform::AlertView::visibleAlerts()) {
      ADD_FAILURE() << label << " shows an alert: " << alert->title << " " << alert->message;
      alert->dismissWithClickedButtonIndex(0, false);
    }
    EXPECT_GT(MobileData::sharedInstance().login().resultServerSessionKey().size(), 0u) << "logged out";
  }
}

}  // namespace
}  // namespace nimbra::test
