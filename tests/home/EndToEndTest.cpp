// A user by taps and typing only, against the demo server: the login, then
// the menu with its counts, a server-page module in the container, and
// Home.
#include <gtest/gtest.h>

#include "home/MainViewController.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "tests/home/HomeTestFixture.h"

namespace nimbra::test {
namespace {

// Starts with nobody logged in: the test logs in on the login screen.
class EndToEndTest : public HomeTest {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
};

TEST_F(EndToEndTest, MenuCountsAServerPageModuleAndHomeAgain) {
  // A first start: no server yet, the login screen on the window.
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(loginStack->viewControllers()[1], drawer);
  menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  ASSERT_TRUE(centre<WorkCenterViewController>());
  ASSERT_TRUE(waitFor([&] { return homePageLoads() == 1; }));

  // The bar's left button: the menu opens and asks every module's count.
  ASSERT_TRUE(tapBarButton(1));
  advance();
  waitForCounts(10);
  auto badge = std::dynamic_pointer_cast<platform::BadgeView>(
      menu->entryButton(LeftViewController::kFirstEntryTag + 2)->viewWithTag(LeftViewController::kBadgeTag));
  ASSERT_TRUE(badge);
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->text(), "99+");

  // The tenth entry lies below the list's end: the hint scrolls to it.
  ASSERT_FALSE(menu->hintButton()->isHidden());
  driver.tap(menu->hintButton());
  advance();
  // The server-page module: its page in the module container.
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + 9));
  advance();
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  auto page = container->wvc();
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitFor([&] {
    return page->webView() && !page->webView()->isLoading() && !page->webView()->html().empty();
  }));
  EXPECT_NE(page->webView()->html().find("企业门户"), std::string::npos);
  EXPECT_TRUE(page->viewController()->view()->isDescendantOf(drawer->mainContentView().get()));
  EXPECT_TRUE(isClosed());

  // Home from the page's own bar: a new work centre loads the home page again.
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(homeButton());
  advance();
  EXPECT_TRUE(centre<WorkCenterViewController>());
  EXPECT_TRUE(waitFor([&] { return homePageLoads() == 2; }));
}

}  // namespace
}  // namespace nimbra::test
