// The fan menu on the virtual clock: the order in which the items fly out
// and home, one a step of its 0.026 s timer, what a touch does while a
// sequence runs, and how item taps reach the owner.
#include <gmock/gmock.h>

#include <cmath>
#include <map>

#include "contacts/picker/FanMenu.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screen.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using contacts::FanMenu;
using contacts::FanMenuItem;
using ::testing::ElementsAre;
using platform::Clock;
using platform::Point;
using platform::TouchDispatcher;

// Keeps the reported indices in order of arrival, so a test can check both which item was chosen
// and that it was reported once.
struct Owner : contacts::FanMenuDelegate {
  std::vector<int> chosen;
  void fanMenu(FanMenu&, int index) override { chosen.push_back(index); }
};

FanMenuItem::Ptr newItem() {
  auto bg = platform::Image::named("thumb_item_bg.png");
  return std::make_shared<FanMenuItem>(bg, bg, bg, nullptr);
}

// The tests drive TouchDispatcher directly and move the virtual clock themselves, because their
// results depend on the exact timer step at which a touch lands.
class FanMenuTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    items = {newItem(), newItem(), newItem()};
    menu = FanMenu::make(platform::Screen::bounds(), items, contacts::kPeopleTab);
    menu->delegate = owner;
    window->addSubview(menu);
    // The corner touch is aimed at the centre of the add button, so the frames have to be settled
    // before the first touch.
    window->layoutIfNeeded();
    menu->layoutIfNeeded();
  }

  // Finger down on the corner button: the sequence's clock starts here.
  void touchCorner() {
    const Point p = TouchDriver_center(menu->addButton());
    TouchDispatcher::touchDown(p);
    TouchDispatcher::touchUp(p);
    // Overwritten by every corner touch, even one that starts no sequence. A test that touches in
    // mid-sequence has to put the earlier value back, or toStep would count from the wrong moment.
    start = Clock::now();
  }
  static Point TouchDriver_center(const platform::View::Ptr& v) { return platform::TouchDriver::centerOf(v); }
  // Lets the clock run to just past timer step `k` of the sequence started
  // last.
  void toStep(int k) {
    // The step goes through float so that its multiples are taken from the rounded value of 0.026;
    // the extra microsecond puts the clock past the tick rather than on it. Step 7 is thus about
    // 0.182 s after the touch.
    const double at = start + k * double(static_cast<float>(FanMenu::kStep)) + 1e-6;
    // The clock is never turned back: asking for a step already passed does nothing.
    if (at > Clock::now()) Clock::advance(at - Clock::now());
  }
  // Runs steps 1..n and notes on which step each item got `key`.
  std::map<int64_t, int> stepsStarting(const std::string& key, int n) {
    std::map<int64_t, int> started;
    for (int k = 1; k <= n; ++k) {
      toStep(k);
      // The first sighting counts. An animation may still be attached at later steps, and the
      // count check keeps those from replacing the step noted first.
      for (const auto& item : items)
        if (!started.count(item->tag()) && platform::LayerAnimations::get(item.get(), key)) started[item->tag()] = k;
    }
    return started;
  }
  // Expects a folded menu with no sequence running, since the corner touch flips the state. It
  // also moves start to this opening, so a test that closes afterwards gets a new start from its
  // own corner touch.
  void openFully() {
    touchCorner();
    toStep(7);
    ASSERT_FALSE(menu->isStepping());
    Clock::advance(1.0);
  }

  std::vector<FanMenuItem::Ptr> items;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  FanMenu::Ptr menu;
  double start = 0;
};

// With h = 568 the corner rests at (50, 568 - 50) = (50, 518). Three items share the quarter
// circle at 0, 45 and 90 degrees from straight up, with radius 140: the first ends at (50, 378),
// the second near (149, 419), the third at (190, 518).
TEST(FanGeometryTest, ItemsFanOutOnAQuarterCircleFromTheCorner) {
  const double h = 568;
  struct Case {
    int index;
    Point end;
  };
  for (const Case& c : {Case{0, {50, 378}}, Case{1, {50 + 140 * std::sin(float(M_PI / 4)), 518 - 140 * std::cos(float(M_PI / 4))}},
                        Case{2, {190, 518}}}) {
    const auto p = contacts::fanItemPoints(3, c.index, h);
    EXPECT_EQ(p.start, Point(50, 518));
    EXPECT_NEAR(p.end.x, c.end.x, 1e-4) << c.index;
    EXPECT_NEAR(p.end.y, c.end.y, 1e-4) << c.index;
  }
  // The near point lies on a radius of 130, short of the end, and the far point on 160, beyond it:
  // y = 388 for the first item and x = 210 for the last.
  EXPECT_NEAR(contacts::fanItemPoints(3, 0, h).near.y, 518 - 130, 1e-4);
  EXPECT_NEAR(contacts::fanItemPoints(3, 2, h).far.x, 50 + 160, 1e-4);
}

TEST_F(FanMenuTest, OpeningTakesSevenStepsTheThirdItemStartingOnTheThird) {
  // Tags are 1000 plus the item's index; the step maps below are keyed by them.
  EXPECT_THAT(items[2]->tag(), 1002);
  touchCorner();
  EXPECT_TRUE(menu->isExpanding());
  const auto started = stepsStarting("Expand", 6);
  EXPECT_THAT(started, ElementsAre(std::pair<const int64_t, int>{1000, 1}, std::pair<const int64_t, int>{1001, 2},
                                   std::pair<const int64_t, int>{1002, 3}));
  EXPECT_TRUE(menu->isStepping()) << "three empty steps after the items";
  toStep(7);
  EXPECT_FALSE(menu->isStepping()) << "the seventh step ends the sequence";
  for (const auto& item : items) EXPECT_EQ(item->center(), item->endPoint);
}

// The closing also takes seven steps, but its empty ones come first: nothing starts on steps 1 to
// 3, then the items leave in reverse order. The map is sorted by tag, so the expected steps read
// 6, 5, 4.
TEST_F(FanMenuTest, ClosingStartsTheLastItemOnStepFourAndTheFirstOnStepSix) {
  openFully();
  touchCorner();
  EXPECT_FALSE(menu->isExpanding());
  const auto started = stepsStarting("Close", 6);
  EXPECT_THAT(started, ElementsAre(std::pair<const int64_t, int>{1000, 6}, std::pair<const int64_t, int>{1001, 5},
                                   std::pair<const int64_t, int>{1002, 4}));
  toStep(7);
  EXPECT_FALSE(menu->isStepping());
  for (const auto& item : items) EXPECT_EQ(item->center(), item->startPoint);
}

TEST_F(FanMenuTest, ACornerTouchWhileASequenceRunsOnlyFlipsExpanding) {
  touchCorner();
  // The second touch overwrites start, yet the timer still runs from the first one; putting the
  // old value back keeps toStep(7) on the opening's own last step.
  const double opened = start;
  toStep(2);
  touchCorner();
  start = opened;
  EXPECT_FALSE(menu->isExpanding());
  toStep(7);
  EXPECT_FALSE(menu->isStepping());
  for (const auto& item : items) EXPECT_EQ(item->center(), item->endPoint) << "the opening ran to its end";
  // The menu stands open while it counts as folded; the next touch starts
  // a sequence again (an opening, as it flips to expanding).
  touchCorner();
  EXPECT_TRUE(menu->isExpanding());
  EXPECT_TRUE(menu->isStepping());
}

// At step 2 the first two items are out and the third is due on step 3. The tap folds the two but
// leaves the timer running, so the third still flies out while the menu counts as folded.
TEST_F(FanMenuTest, AnItemTapWhileOpeningFoldsWhatIsOutButLaterItemsStillFly) {
  touchCorner();
  const double opened = start;
  toStep(2);
  const Point first = items[0]->center();
  // The item's center is its end point as soon as it has started, so the tap can be aimed there
  // without waiting for the animation.
  ASSERT_EQ(first, items[0]->endPoint);
  TouchDispatcher::touchDown(first);
  TouchDispatcher::touchUp(first);
  EXPECT_THAT(owner->chosen, ElementsAre(0));
  EXPECT_FALSE(menu->isExpanding());
  EXPECT_TRUE(platform::LayerAnimations::get(items[0].get(), "blowup"));
  EXPECT_TRUE(platform::LayerAnimations::get(items[1].get(), "shrink"));
  EXPECT_EQ(items[0]->center(), items[0]->startPoint);
  EXPECT_EQ(items[1]->center(), items[1]->startPoint);
  start = opened;
  toStep(7);
  EXPECT_EQ(items[2]->center(), items[2]->endPoint) << "the third item still flew out";
  EXPECT_FALSE(menu->isExpanding());
  EXPECT_EQ(menu->addButton()->transform(), platform::AffineTransform()) << "the corner button never turns";
}

TEST_F(FanMenuTest, AReleaseUpToHalfAnItemOutsideItsEdgeStillChoosesIt) {
  const double w = items[1]->bounds().width();
  ASSERT_GT(w, 0);
  struct Case {
    double beyondEdge;  // how far right of the item's right edge the finger lifts
    bool chooses;
  };
  // Measured from the item's centre, the finger may lift up to a whole width away: w - 1 still
  // chooses, w + 1 does not. Each round must leave the menu folded, because openFully starts with
  // a corner touch that flips the state.
  for (const Case& c : {Case{0, true}, Case{w / 2 - 1, true}, Case{w / 2 + 1, false}}) {
    owner->chosen.clear();
    openFully();
    const Point from = items[1]->center();
    const Point to(from.x + w / 2 + c.beyondEdge, from.y);
    TouchDispatcher::touchDown(from);
    TouchDispatcher::touchMove(to);
    TouchDispatcher::touchUp(to);
    EXPECT_EQ(owner->chosen, c.chooses ? std::vector<int>{1} : std::vector<int>{}) << c.beyondEdge;
    if (!c.chooses) {
      EXPECT_FALSE(items[1]->isHighlighted());
      touchCorner();  // closes it
      toStep(7);
    }
    Clock::advance(1.0);
  }
}

TEST_F(FanMenuTest, FoldedItLetsTouchesThroughAndOpenItTakesThemAll) {
  auto under = std::make_shared<platform::View>(platform::Rect(100, 100, 100, 100));
  // Index 0 puts the view beneath the menu, so it can be hit only when the menu lets the touch
  // pass. touchDown returns the view that took the touch.
  window->insertSubview(under, 0);
  EXPECT_EQ(TouchDispatcher::touchDown(Point(150, 150)), under);
  TouchDispatcher::touchUp(Point(150, 150));
  openFully();
  EXPECT_EQ(TouchDispatcher::touchDown(Point(150, 150)), menu);
  TouchDispatcher::touchUp(Point(150, 150));
  EXPECT_FALSE(menu->isExpanding()) << "a touch on the open menu's empty area closes it";
}

TEST_F(FanMenuTest, ANewItemListKeepsIndicesAndChangeIgnoresOtherNames) {
  auto button = menu->addButton();
  ASSERT_TRUE(button->label1);
  EXPECT_EQ(button->label1->text(), platform::localizedString("Peoples"));
  const auto icon = button->bg_group1->image();
  menu->change("somethingElse");
  EXPECT_EQ(button->label1->text(), platform::localizedString("Peoples"));
  EXPECT_EQ(button->bg_group1->image(), icon);
  menu->change(contacts::kOrgTab);
  EXPECT_EQ(button->label1->text(), platform::localizedString("Organization"));
  EXPECT_EQ(button->label1->frame().x(), 7);

  // The fresh items take over the tags from 1000 up, which is how the tap on the last one still
  // reports index 2.
  items = {newItem(), newItem(), newItem()};
  menu->setMenusArray(items);
  menu->layoutIfNeeded();
  EXPECT_EQ(menu->viewWithTag(1002), items[2]);
  openFully();
  ASSERT_EQ(items[2]->center(), items[2]->endPoint) << "the corner button, not a new item resting under it, opened it";
  const Point last = items[2]->center();
  TouchDispatcher::touchDown(last);
  TouchDispatcher::touchUp(last);
  EXPECT_THAT(owner->chosen, ElementsAre(2));
}

}  // namespace
}  // namespace nimbra::test
