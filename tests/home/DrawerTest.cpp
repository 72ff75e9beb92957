// The side drawer: opening by the title-bar buttons, closing by a tap on
// the content, drags of an open drawer settling where they are let go, the
// open flag the bar buttons read, and the centre controllers it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/ClassRegistry.h"
#include "home/MainViewController.h"
#include "platform/ui/TableView.h"
#include "tests/home/HomeTestFixture.h"

namespace nimbra::test {
namespace {

using platform::AffineTransform;
using platform::Point;

using DrawerTest = HomeTest;

TEST_F(DrawerTest, BuildsItsCentresAndShowsTheWorkCentreClosed) {
  const auto& made = drawer->controllersDict();
  EXPECT_EQ(made.size(), 3u);
  EXPECT_TRUE(made.count("MainView"));
  EXPECT_TRUE(made.count("MainViewController"));
  EXPECT_TRUE(made.count("WorkCenterViewController"));
  // All three exist with their views loaded; the work centre is shown.
  for (const auto& [name, controller] : made) EXPECT_TRUE(controller->isViewLoaded()) << name;
  EXPECT_TRUE(centre<WorkCenterViewController>());
  EXPECT_TRUE(isClosed());
  EXPECT_FALSE(drawer->tapGestureRec()->isEnabled());
  EXPECT_FALSE(drawer->panGestureRec()->isEnabled());
  // One work centre only, as a child of the container.
  int workCentres = 0;
  for (const auto& child : drawer->childViewControllers())
    workCentres += std::dynamic_pointer_cast<WorkCenterViewController>(child) != nullptr;
  EXPECT_EQ(workCentres, 1);
  // A first login stores the list layout.
  EXPECT_EQ(NetAccess::sharedNetAccess().egoPrivateCache()->stringForKey("leftnavmenutype"), "listnavmenu");
  EXPECT_EQ(drawer->LeftSContentOffset, 206);
}

TEST_F(DrawerTest, BarButtonsOpenEachSideAndATapOnTheContentCloses) {
  openLeft();
  // Moved by 206 and shrunk to 0.85 about the centre: 175.1 points aside.
  EXPECT_EQ(drawer->mainContentView()->transform(),
            AffineTransform::translation(206, 0).concat(AffineTransform::scale(0.85, 0.85)));
  EXPECT_NEAR(shift(), 175.1, 1e-9);
  EXPECT_TRUE(drawer->isNavClick());
  EXPECT_TRUE(drawer->tapGestureRec()->isEnabled());
  EXPECT_TRUE(drawer->panGestureRec()->isEnabled());
  // The shields lie over the centre's view.
  const auto& subs = drawer->mainContentView()->subviews();
  ASSERT_GE(subs.size(), 3u);
  EXPECT_EQ(subs[subs.size() - 2], drawer->breakContol());
  EXPECT_EQ(subs.back(), drawer->titlebreakContol());
  EXPECT_EQ(drawer->mainContentView()->layer().shadowOffset, platform::Size(-2, 1));

  driver.tapAt(onOpenContent());
  advance();
  EXPECT_TRUE(isClosed());
  EXPECT_EQ(subs.front(), drawer->breakContol());

  // (The work centre's page reports its menus to the personal centre too.)
  ASSERT_TRUE(waitFor([&] { return right()->log->count("display:") == 1; }));
  right()->log->calls.clear();
  ASSERT_TRUE(tapBarButton(2));
  advance();
  EXPECT_NEAR(shift(), -261, 1e-9);
  EXPECT_EQ(right()->log->calls, (std::vector<std::string>{"getSignStatus", "reloadUserInfo", "loadRightNumbers"}));
  EXPECT_EQ(drawer->mainContentView()->layer().shadowOffset, platform::Size(2, 1));
  // The same button again closes (the flag reads open).
  ASSERT_TRUE(tapBarButton(2));
  advance();
  EXPECT_TRUE(isClosed());
}

TEST_F(DrawerTest, DragsFromTheOpenListMenuSettleWhereTheyAreLetGo) {
  struct Case {
    double travel;  // points, negative to the left
    const char* settles;
  };
  // (The work centre's page reports to the personal centre once loaded.)
  ASSERT_TRUE(waitFor([&] { return right()->log->count("display:") == 1; }));
  for (const Case& c : {Case{-70, "left"}, Case{-100, "closed"}, Case{-300, "right"}}) {
    SCOPED_TRACE(c.travel);
    openLeft();
    waitForCounts(10);
    server.clearLog();
    right()->log->calls.clear();
    const Point from = onOpenContent();
    driver.drag(from, Point(from.x + c.travel, from.y));
    advance();
    const std::string settles = c.settles;
    if (settles == "left") {
      EXPECT_NEAR(shift(), 175.1, 1e-9);
      EXPECT_TRUE(drawer->isNavClick());
      // Opening again asks the counts again.
      waitForCounts(11);
      EXPECT_EQ(server.requestsTo("client.do", "getcount").size(), 11u);
    } else if (settles == "right") {
      EXPECT_NEAR(shift(), -261, 1e-9);
      EXPECT_TRUE(drawer->isNavClick());
      EXPECT_EQ(right()->log->calls,
                (std::vector<std::string>{"getSignStatus", "reloadUserInfo", "loadRightNumbers"}));
    } else {
      EXPECT_TRUE(isClosed());
      EXPECT_FALSE(drawer->panGestureRec()->isEnabled());
      EXPECT_TRUE(right()->log->calls.empty());
    }
    drawer->closeSideBar();
    advance();
  }
}

TEST_F(DrawerTest, ADragLetGoAtExactlyTheSettleDistanceCloses) {
  // The grid menu opens by 300 × 0.85 = 255, the right panel by −290 × 0.9
  // = −261: whole numbers, so the drags below end exactly where meant.
  ASSERT_TRUE(NetAccess::sharedNetAccess().egoPrivateCache()->setString("sudokunavmenu", "leftnavmenutype"));
  buildHome();
  ASSERT_EQ(drawer->LeftSContentOffset, 300);
  struct Case {
    int side;       // 1 opened left, 0 opened right
    double travel;  // ends at start + travel
    bool open;
  };
  for (const Case& c : {Case{1, -155, false}, Case{1, -154, true}, Case{0, 161, false}, Case{0, 160, true}}) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.travel);
    ASSERT_TRUE(tapBarButton(c.side == 1 ? 1 : 2));
    advance();
    ASSERT_NEAR(shift(), c.side == 1 ? 255 : -261, 0);
    const Point from = c.side == 1 ? Point(300, 300) : Point(20, 300);
    driver.drag(from, Point(from.x + c.travel, from.y));
    advance();
    EXPECT_EQ(drawer->isNavClick(), c.open);
    if (c.open) EXPECT_NEAR(shift(), c.side == 1 ? 255 : -261, 1e-9);
    else EXPECT_TRUE(isClosed());
    drawer->closeSideBar();
    advance();
  }
}

TEST_F(DrawerTest, AClosedDrawerDoesNotDrag) {
  server.clearLog();
  driver.drag(Point(100, 300), Point(300, 300));
  advance();
  EXPECT_TRUE(isClosed());
  EXPECT_TRUE(server.requestsTo("client.do", "getcount").empty());
}

TEST_F(DrawerTest, PlainTableCellsAndTheSectionIndexNeverReachTheRecognisers) {
  struct OwnCell : platform::TableViewCell {
    using TableViewCell::TableViewCell;
  };
  auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 400));
  struct Case {
    const char* what;
    platform::View::Ptr view;
    bool receives;
  };
  const Case cases[] = {
      {"plain cell", std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "c"), false},
      {"a cell class of its own", std::make_shared<OwnCell>(platform::TableViewCellStyle::Default, "c"), true},
      {"A-Z index", std::make_shared<platform::SectionIndexView>(table.get()), false},
      {"any other view", std::make_shared<platform::View>(), true},
  };
  for (const Case& c : cases) {
    platform::Touch touch;
    touch.view = c.view;
    EXPECT_EQ(drawer->shouldReceiveTouch(*drawer->panGestureRec(), touch), c.receives) << c.what;
    EXPECT_EQ(drawer->shouldReceiveTouch(*drawer->tapGestureRec(), touch), c.receives) << c.what;
  }
}

// A screen of the centre switching the centre closes the drawer even when
// nothing is open; the next press of a bar button must then open a panel,
// not close a closed drawer.
TEST_F(DrawerTest, AfterACentreSwitchTheNextBarPressOpens) {
  drawer->showContentControllerWithModel("WorkCenterViewController");
  EXPECT_FALSE(drawer->isNavClick());
  openLeft();
  EXPECT_NEAR(shift(), 175.1, 1e-9);

  // From the open menu: a module shown in the centre, then the bar again.
  drawer->showContentControllerWithModel("MainViewController");
  advance();
  ASSERT_TRUE(isClosed());
  drawer->showContentControllerWithModel("MainViewController");  // the shown class
  advance();
  drawer->showContentControllerWithModel("WorkCenterViewController");
  advance();
  openLeft();
  EXPECT_TRUE(drawer->isNavClick());
  EXPECT_NEAR(shift(), 175.1, 1e-9);
}

TEST_F(DrawerTest, ShowingTheShownClassOnlyCloses) {
  drawer->showContentControllerWithModel("MainViewController");
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  openMenu();
  drawer->showContentControllerWithModel("MainViewController");
  advance();
  EXPECT_TRUE(isClosed());
  EXPECT_EQ(centre<MainViewController>(), container);
  EXPECT_EQ(container->view()->superview(), drawer->mainContentView());
}

TEST_F(DrawerTest, EveryHomePressPutsANewWorkCentreInPlace) {
  auto first = centre<WorkCenterViewController>();
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitFor([&] { return homePageLoads() >= 1; }));
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    auto before = centre<WorkCenterViewController>();
    openLeft();
    driver.tap(homeButton());
    advance();
    auto now = centre<WorkCenterViewController>();
    ASSERT_TRUE(now);
    EXPECT_NE(now, before);
    EXPECT_TRUE(isClosed());
    EXPECT_EQ(drawer->controllersDict().at("WorkCenterViewController"), now);
    // The one it replaced has left the container.
    EXPECT_EQ(before->parentViewController(), nullptr);
    EXPECT_FALSE(before->view()->superview());
    // Its home page loads afresh.
    EXPECT_TRUE(waitFor([&] { return homePageLoads() >= static_cast<size_t>(press + 1); }));
  }
  // Home tells the personal centre the work centre is shown.
  EXPECT_EQ(right()->log->count("display:home"), 2u);
}

// The personal centre's category choice has the drawer take the work centre
// back to its first page: what it showed besides goes. The work centre made
// by the latest home press is the one taken back, and any other centre is
// left as it is.
TEST_F(DrawerTest, TheWorkCentreGoesBackToItsFirstPageAndNoOtherCentreDoes) {
  auto besides = [](const std::shared_ptr<platform::ViewController>& centre) {
    auto view = std::make_shared<platform::View>();
    centre->view()->addSubview(view);
    return view;
  };
  auto first = centre<WorkCenterViewController>();
  ASSERT_TRUE(first);
  auto shown = besides(first);
  drawer->workCentreToFirstPage();
  EXPECT_FALSE(shown->superview());
  EXPECT_FALSE(first->view()->subviews().empty()) << "its first page is shown";

  drawer->showContentControllerWithModel("MainViewController");
  auto container = centre<MainViewController>();
  ASSERT_TRUE(container);
  auto inContainer = besides(container);
  auto inOldCentre = besides(first);
  drawer->workCentreToFirstPage();
  EXPECT_EQ(inContainer->superview(), container->view());
  EXPECT_EQ(inOldCentre->superview(), first->view()) << "a work centre not shown";

  drawer->showContentControllerWithModel("WorkCenterViewController");
  auto now = centre<WorkCenterViewController>();
  ASSERT_TRUE(now);
  ASSERT_NE(now, first);
  auto inNew = besides(now);
  drawer->workCentreToFirstPage();
  EXPECT_FALSE(inNew->superview());
  EXPECT_EQ(inContainer->superview(), container->view());
}

// The panels lie hidden until the drawer opens: the login's hand-over
// loads the container without them, the main loop's next item puts them in
// place, and opening a side in the same turn as the load gets them at once.
// Either way once: one view in each side, one child each.
TEST_F(DrawerTest, ThePanelsArePutInPlaceOnceRightAfterTheLoad) {
  auto loadWithoutRunningTheLoop = [this] {
    auto& classes = platform::ClassRegistry::shared();
    auto fresh = std::make_shared<SliderViewController>();
    fresh->setLeftVC(classes.create<platform::ViewController>(services::classname::kLeftViewController));
    fresh->setRightVC(classes.create<platform::ViewController>(services::classname::kRightViewController));
    services::Registry::set<services::SideDrawer>(fresh);
    window->setRootViewController(platform::NavigationController::withRoot(fresh));
    drawer = fresh;
    menu = std::dynamic_pointer_cast<LeftViewController>(fresh->LeftVC());
  };
  auto placedOnce = [this](const std::shared_ptr<platform::ViewController>& panel, const platform::View::Ptr& side) {
    ASSERT_TRUE(panel->isViewLoaded());
    EXPECT_EQ(panel->view()->superview(), side);
    EXPECT_EQ(side->subviews().size(), 1u);
    EXPECT_EQ(std::count(drawer->childViewControllers().begin(), drawer->childViewControllers().end(), panel), 1);
  };

  loadWithoutRunningTheLoop();
  ASSERT_TRUE(drawer->isViewLoaded());
  ASSERT_TRUE(centre<WorkCenterViewController>());
  EXPECT_FALSE(drawer->LeftVC()->isViewLoaded());
  EXPECT_FALSE(drawer->RightVC()->isViewLoaded());
  EXPECT_TRUE(drawer->leftSideView()->subviews().empty());
  EXPECT_TRUE(drawer->rightSideView()->subviews().empty());
  platform::MainLoop::shared().drainMain();
  placedOnce(drawer->LeftVC(), drawer->leftSideView());
  placedOnce(drawer->RightVC(), drawer->rightSideView());

  for (int side : {1, 0}) {
    SCOPED_TRACE(side == 1 ? "the menu opened at once" : "the personal centre opened at once");
    loadWithoutRunningTheLoop();
    if (side == 1) drawer->leftItemClick();
    else drawer->rightItemClick();
    EXPECT_TRUE(drawer->isNavClick());
    placedOnce(drawer->LeftVC(), drawer->leftSideView());
    placedOnce(drawer->RightVC(), drawer->rightSideView());
    platform::MainLoop::shared().drainMain();
    placedOnce(drawer->LeftVC(), drawer->leftSideView());
    placedOnce(drawer->RightVC(), drawer->rightSideView());
  }
}

// Until the personal centre exists the drawer has no right panel: the
// right button still moves the content aside and back.
TEST_F(DrawerTest, WithoutARightPanelTheRightSideStillOpensAndCloses) {
  auto bare = std::make_shared<SliderViewController>();
  bare->setLeftVC(drawer->LeftVC());
  services::Registry::set<services::SideDrawer>(bare);
  window->setRootViewController(platform::NavigationController::withRoot(bare));
  drawer = bare;
  ASSERT_FALSE(drawer->RightVC());
  ASSERT_TRUE(tapBarButton(2));
  advance();
  EXPECT_NEAR(shift(), -261, 1e-9);
  ASSERT_TRUE(tapBarButton(2));
  advance();
  EXPECT_TRUE(isClosed());
}

}  // namespace
}  // namespace nimbra::test
