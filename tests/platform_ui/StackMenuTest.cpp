// The stack menu on a window, with a finger: where the items open, which
// index a tap reports, and that every way of closing announces it once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackMenu.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Each test starts with a fresh window, a host view 100 below the window's top and a three-item
// menu not yet shown. The callbacks write into closed and chosen, which the tests read after a tap
// or a close.
class StackMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = Window::make();
    window->makeKeyAndVisible();
    host = std::make_shared<View>(Rect(0, 100, 320, 400));
    window->addSubview(host);
    // Held in a member, as the callback writes to this fixture and must not outlive it.
    closes = NotificationCenter::defaultCenter().observe(kStackMenuDidCloseNotification,
                                                         [this](const Notification&) { ++closed; });
    menu = std::make_shared<StackMenu>(std::vector<StackMenuItem>{{"a", nullptr, nullptr}, {"b", nullptr, nullptr},
                                                                  {"c", nullptr, nullptr}},
                                       50);
    menu->onSelect = [this](int index) { chosen.push_back(index); };
  }
  // Lets a second pass on the virtual clock, so that opening has come to rest before frames are
  // read or a finger aims at a button.
  void settle() { Clock::advance(1); }

  Window::Ptr window;
  View::Ptr host;
  std::shared_ptr<StackMenu> menu;
  Subscription closes;
  int closed = 0;
  std::vector<int> chosen;
};

TEST_F(StackMenuTest, ItemsStackUpwardsFromTheStartPoint) {
  menu->showFrom(host, Point(250, 300));
  settle();
  ASSERT_EQ(menu->itemButtons().size(), 3u);
  // With a step of 50 the tops come to 250, 200 and 150.
  for (size_t i = 0; i < 3; ++i) {
    const Rect f = menu->itemFrame(i);
    EXPECT_DOUBLE_EQ(f.minY(), 300 - 50.0 * static_cast<double>(i + 1)) << i;
    EXPECT_LE(f.maxX(), 250) << i;
    // Centres are compared, not frames, since a turned button's frame is the box around it while
    // its centre stays put.
    EXPECT_EQ(menu->itemButtons()[i]->center(), f.center()) << i;
  }
  // Leaning the way it turns: each item left of the one below.
  EXPECT_LT(menu->itemFrame(2).minX(), menu->itemFrame(0).minX());
  EXPECT_NE(menu->itemButtons()[2]->transform(), AffineTransform::identity());
}

TEST_F(StackMenuTest, ATapReportsItsIndexAndClosesOnce) {
  TouchDriver driver(window);
  menu->showFrom(host, Point(250, 300));
  settle();
  driver.tap(menu->itemButtons()[1]);
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_FALSE(menu->isOpen());
  EXPECT_EQ(menu->superview(), nullptr);
  EXPECT_EQ(closed, 1);
  menu->close();
  EXPECT_EQ(closed, 1) << "closing twice tells once";
}

TEST_F(StackMenuTest, ATapBesideTheItemsClosesWithoutAChoice) {
  TouchDriver driver(window);
  menu->showFrom(host, Point(250, 300));
  settle();
  // A window point; in the host, which starts at y 100, it is (20, 50).
  driver.tapAt(Point(20, 150));
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(menu->isOpen());
  EXPECT_EQ(closed, 1);
  // It opens again.
  menu->showFrom(host, Point(250, 300));
  // Asked without settling, as the menu counts as open at once. Three buttons, not six, show that
  // the first opening's are not kept beside the new ones.
  EXPECT_TRUE(menu->isOpen());
  EXPECT_EQ(menu->itemButtons().size(), 3u);
}

}  // namespace
