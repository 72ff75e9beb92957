// The offer of a newer client comes once per version: declined with
// Cancel, the next login's check does not offer the same version again.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "core/ClientUpdate.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/hub/LoginHub.h"
#include "home/hub/UpdateAlert.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "tests/host/ClientOnDesktop.h"

namespace nimbra::test {
namespace {

class UpdateOfferOnDesktopTest : public ClientOnDesktop {
 protected:
  void beforeClientStarts() override {
    // The demo offers a newer client.
    const std::string demoHost = "127.0.0.1:" + Session::current().settings().serverPort();
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults().setString(demoHost,
                                                                         Session::kDefaultsCheckVersionHost));
  }
};

TEST_F(UpdateOfferOnDesktopTest, AVersionDeclinedIsNotOfferedAtTheNextLogin) {
  logInByMouse();
  if (HasFatalFailure()) return;
  const std::string offerTitle = platform::localizedString("UpdateVersion");
  ASSERT_TRUE(waitUntil([&] {
    auto alert = platform::AlertView::topAlert();
    return alert && alert->title == offerTitle;
  })) << "the demo's newer client was never offered";
  auto offer = platform::AlertView::topAlert();
  waitForStillScreen("the offer coming up");
  pressKey(XK_Escape);
  ASSERT_TRUE(waitUntil([&] { return !offer->isVisible(); }));

  // The next login's check: the page names the same version; it is kept
  // for the settings screen and not offered.
  auto& check = Session::current().updateCheck();
  ASSERT_TRUE(check.resultCheckedClientVersion().empty());
  auto drawer = top<SliderViewController>();
  ASSERT_TRUE(drawer && drawer->loginHub());
  drawer->loginHub()->update()->checkVersion();
  ASSERT_TRUE(waitUntil([&] {
    return platform::AlertView::topAlert() != nullptr ||
           (!check.resultCheckedClientVersion().empty() && ServerCall::shared().pending() == 0);
  })) << "the check never ended";
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }));
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "the same version was offered again";
  EXPECT_TRUE(ClientUpdate::offeredBefore(check.resultCheckedClientVersion()));
}

}  // namespace
}  // namespace nimbra::test
