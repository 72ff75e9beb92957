// Scroll views driven by drags on the clock, zooming, and the
// pull-to-refresh controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

using namespace platform;

namespace {

// Drives a 320 by 480 ScrollView with synthetic touches and a clock moved by hand, then checks
// offsets, states and the order of delegate calls. ScrollLog is the delegate: it turns callbacks
// into strings, names the view to zoom, and passes scrolling and the end of a drag on to a refresh
// control once a test has set one. ScrollTest builds a new view and log for each test. Animations
// and glides need Clock::advance to finish, so a test can look at the state before, during and
// after them.
class ScrollLog : public ScrollViewDelegate {
 public:
  std::vector<std::string> events;
  View::Ptr zoomView;
  std::shared_ptr<RefreshControl> refresh;
  void scrollViewDidScroll(ScrollView& s) override {
    // Runs of scroll callbacks collapse into one entry, so a drag of twenty moves still reads
    // beginDrag, scroll, endDrag, whatever its number of steps.
    if (events.empty() || events.back() != "scroll") events.push_back("scroll");
    if (refresh) refresh->scrollViewDidScroll(s);
  }
  void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("beginDrag"); }
  void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
    events.push_back(decelerate ? "endDrag+decelerate" : "endDrag");
    // The release is what starts a load, so the refresh control has to hear of it here; the tests
    // expect Loading straight after touchUp.
    if (refresh) refresh->scrollViewDidEndDragging(s);
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("endDecelerating"); }
  View::Ptr viewForZooming(ScrollView&) override { return zoomView; }
  void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
    // std::to_string writes six decimals, and the first four characters keep two of them for
    // scales below 10: 1.000000 becomes "1.00".
    events.push_back("endZoom " + std::to_string(scale).substr(0, 4));
  }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("endAnimation"); }
};

class ScrollTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    // With a view 480 high this gives vertical offsets from 0 to 1520 and no room to scroll
    // sideways.
    scroll->setContentSize(Size(320, 2000));
    log = std::make_shared<ScrollLog>();
    scroll->setDelegate(log);
    window->addSubview(scroll);
  }
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<ScrollLog> log;
};

TEST_F(ScrollTest, DragScrollsThenDeceleratesOnTheClock) {
  // The content follows the finger; a finger that rests before lifting
  // leaves it where it is.
  TouchDispatcher::touchDown(Point(160, 400));
  // Twenty moves of 10 points add up to the 200 points expected as the offset.
  for (int y = 390; y >= 200; y -= 10) {
    Clock::advance(0.05);
    TouchDispatcher::touchMove(Point(160, y));
  }
  // The pause with the finger still is what makes this a plain endDrag; lifting right after the
  // last move could count as a flick.
  Clock::advance(0.2);
  TouchDispatcher::touchUp(Point(160, 200));
  EXPECT_EQ(scroll->contentOffset().y, 200);
  EXPECT_EQ(log->events, (std::vector<std::string>{"beginDrag", "scroll", "endDrag"}));

  // A flick keeps going until the clock has run the deceleration.
  log->events.clear();
  // 100 points in 0.1 seconds is 1000 points a second, with no rest before the lift, so the
  // content goes on gliding.
  driver.drag(Point(160, 400), Point(160, 300), 0.1, 5);
  EXPECT_EQ(log->events.back(), "endDrag+decelerate");
  EXPECT_TRUE(scroll->isDecelerating());
  // Taken before the clock moves, so the later comparison proves that the glide itself carried the
  // content further.
  double during = scroll->contentOffset().y;
  Clock::advance(ScrollView::kAnimationDuration);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_EQ(log->events.back(), "endDecelerating");
  EXPECT_GT(scroll->contentOffset().y, during);
  EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y);
}

TEST_F(ScrollTest, PullingPastTheTopSpringsBack) {
  driver.drag(Point(160, 100), Point(160, 300), 1.0, 10);
  // At half speed the 200-point pull would put the offset near -100; the two checks only hold it
  // strictly between -200 and 0.
  EXPECT_LT(scroll->contentOffset().y, 0) << "bouncing lets the content past its edge";
  EXPECT_GT(scroll->contentOffset().y, -200) << "at half the finger's speed";
  Clock::advance(1);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  scroll->bounces = false;
  driver.drag(Point(160, 100), Point(160, 300), 1.0, 10);
  // No clock step is needed here: without bouncing the offset does not leave 0 at all, so there is
  // nothing to spring back.
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollTest, PagingSettlesOnTheNextPage) {
  scroll->pagingEnabled = true;
  // Four pages, each as wide as the view and exactly as high, so only sideways offsets are
  // possible.
  scroll->setContentSize(Size(320 * 4, 480));
  // 200 points is more than half of a 320-point page, and the drag is quick as well, so it settles
  // on the second page.
  driver.drag(Point(300, 200), Point(100, 200), 0.2, 5);
  Clock::advance(1);
  EXPECT_EQ(scroll->contentOffset(), Point(320, 0));
  // A short slow drag falls back to the page it started on.
  driver.drag(Point(200, 200), Point(150, 200), 2.0, 10);
  // The 50-point drag starts from 320 and reaches about 370, far nearer to the page at 320 than to
  // the one at 640.
  Clock::advance(1);
  EXPECT_EQ(scroll->contentOffset(), Point(320, 0));
}

TEST_F(ScrollTest, AnimatedOffsetsAndRectsToVisible) {
  scroll->setContentOffset(Point(0, 300), true);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  Clock::advance(ScrollView::kAnimationDuration);
  EXPECT_EQ(scroll->contentOffset().y, 300);
  EXPECT_EQ(log->events.back(), "endAnimation");
  // The rectangle ends at 1000, below the screen, so its bottom edge is brought to the bottom of
  // the view: 1000 - 480 = 520.
  scroll->scrollRectToVisible(Rect(0, 900, 10, 100), false);
  EXPECT_EQ(scroll->contentOffset().y, 1000 - 480);
  scroll->scrollRectToVisible(Rect(0, 600, 10, 10), false);
  EXPECT_EQ(scroll->contentOffset().y, 520) << "already visible";
  // The view now shows 520 to 1000, so this rectangle lies above it and its top edge is aligned
  // instead.
  scroll->scrollRectToVisible(Rect(0, 300, 10, 10), false);
  EXPECT_EQ(scroll->contentOffset().y, 300) << "only as far as needed";
  scroll->scrollRectToVisible(Rect(0, 5000, 10, 10), false);
  EXPECT_EQ(scroll->contentOffset().y, 2000 - 480) << "never past the content";
}

TEST_F(ScrollTest, ZoomStaysWithinItsLimits) {
  auto picture = std::make_shared<View>(Rect(0, 0, 640, 960));
  scroll->addSubview(picture);
  // Has to be set before the scale changes, since the scroll view learns from its delegate which
  // view to scale.
  log->zoomView = picture;
  scroll->setContentSize(Size(640, 960));
  scroll->minimumZoomScale = 0.5;
  scroll->maximumZoomScale = 1;
  scroll->setZoomScale(0.5);
  EXPECT_EQ(scroll->zoomScale(), 0.5);
  EXPECT_EQ(picture->frame(), Rect(0, 0, 320, 480));
  EXPECT_EQ(scroll->contentSize(), Size(320, 480));
  scroll->setZoomScale(3);
  EXPECT_EQ(scroll->zoomScale(), 1) << "clamped to the maximum";

  // A 1 x 1 rectangle zooms to the maximum around that point, animated.
  scroll->setZoomScale(0.5);
  // Drops whatever the direct scale changes logged, so front() below belongs to the animated zoom.
  log->events.clear();
  scroll->zoomToRect(Rect(100, 100, 1, 1), true);
  EXPECT_EQ(scroll->zoomScale(), 0.5);
  Clock::advance(ScrollView::kAnimationDuration);
  EXPECT_EQ(scroll->zoomScale(), 1);
  EXPECT_EQ(log->events.front(), "endZoom 1.00");
  // At scale 1, centring the point at 100.5 would take offsets of 100.5 - 160 = -59.5 across and
  // 100.5 - 240 = -139.5 down; both are held at 0.
  EXPECT_EQ(scroll->contentOffset(), Point(0, 0)) << "centred on the point as far as the edges allow";
}

TEST_F(ScrollTest, ALaterZoomReplacesAnAnimatedZoomStillRunning) {
  auto picture = std::make_shared<View>(Rect(0, 0, 640, 960));
  scroll->addSubview(picture);
  log->zoomView = picture;
  scroll->setContentSize(Size(640, 960));
  scroll->minimumZoomScale = 0.5;
  // The maximum differs from the 0.75 set later, so an old zoom that still landed would show up as
  // a scale of 2.
  scroll->maximumZoomScale = 2;
  scroll->setZoomScale(0.5);
  // A double tap zooms in, animated; the person sets the scale back at once.
  scroll->zoomToRect(Rect(100, 100, 1, 1), true);
  scroll->setZoomScale(0.75, false);
  scroll->setContentOffset(Point(0, 40), false);
  // Twice the duration takes the clock well past the moment when the replaced zoom would have
  // ended.
  Clock::advance(ScrollView::kAnimationDuration * 2);
  EXPECT_EQ(scroll->zoomScale(), 0.75) << "the earlier animated zoom ended over the newer scale";
  EXPECT_EQ(scroll->contentOffset(), Point(0, 40));
  EXPECT_FALSE(scroll->isZooming());
}

TEST_F(ScrollTest, PullToRefreshArmsLoadsAndFinishes) {
  auto header = std::make_shared<RefreshHeaderView>(320.0);
  header->attach(scroll);
  // The header gets its scroll and release callbacks through the log, which stays the scroll
  // view's delegate.
  log->refresh = header;
  int refreshes = 0;
  header->onRefresh = [&] { ++refreshes; };
  EXPECT_EQ(header->frame(), Rect(0, -60, 320, 60));

  // Not far enough: back to normal, nothing loads.
  driver.drag(Point(160, 100), Point(160, 180), 1.0, 8);
  // The 80-point pull moved the content only about 40 points, less than the header's height of 60;
  // this step lets it spring back.
  Clock::advance(1);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(header->state(), RefreshState::Normal);

  // Far enough: the text changes while pulling, loading starts on release.
  TouchDispatcher::touchDown(Point(160, 100));
  // 200 points of finger travel show about 100 points above the content, enough to arm the header.
  for (int y = 110; y <= 300; y += 10) {
    Clock::advance(0.05);
    TouchDispatcher::touchMove(Point(160, y));
  }
  // Checked with the finger still down: pulling only arms the header, and the load waits for the
  // release.
  EXPECT_EQ(header->state(), RefreshState::Pulling);
  EXPECT_EQ(header->statusLabel()->text(), header->pullingText);
  TouchDispatcher::touchUp(Point(160, 300));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(header->state(), RefreshState::Loading);
  Clock::advance(1);
  EXPECT_EQ(scroll->contentOffset().y, -60) << "held open while loading";

  header->finishLoading(*scroll);
  Clock::advance(1);
  EXPECT_EQ(header->state(), RefreshState::Normal);
  EXPECT_EQ(scroll->contentInset().top, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

// A scroll asked for while the content glides ends the glide: the list is
// no longer gliding, and its delegate hears the glide end once. A pull whose
// load finishes before its spring-back has run is such a case (the header
// scrolls the content back); left gliding, the list would count as moving
// for ever.
TEST_F(ScrollTest, AScrollAskedForDuringAGlideEndsIt) {
  struct Case {
    const char* what;
    bool animated;
  };
  for (const Case& c : {Case{"at once", false}, Case{"animated", true}}) {
    SCOPED_TRACE(c.what);
    // Both cases share one scroll view, so each starts again from 600, which leaves room for the
    // flick below and the jump back to 100.
    scroll->setContentOffset(Point(0, 600), false);
    log->events.clear();
    driver.drag(Point(160, 400), Point(160, 300), 0.1, 5);
    // Without a glide under way the checks below would pass without proving anything, so the test
    // stops here.
    ASSERT_TRUE(scroll->isDecelerating());
    scroll->setContentOffset(Point(0, 100), c.animated);
    Clock::advance(ScrollView::kAnimationDuration * 2);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(scroll->contentOffset().y, 100) << "the glide's end moved the content after the scroll asked for";
    EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "endDecelerating"), 1);
  }

  auto header = std::make_shared<RefreshHeaderView>(320.0);
  header->attach(scroll);
  log->refresh = header;
  scroll->setContentOffset(Point(0, 0), false);
  TouchDispatcher::touchDown(Point(160, 100));
  for (int y = 110; y <= 300; y += 10) {
    Clock::advance(0.05);
    TouchDispatcher::touchMove(Point(160, y));
  }
  TouchDispatcher::touchUp(Point(160, 300));
  ASSERT_EQ(header->state(), RefreshState::Loading);
  // Called before the clock moves again, while the spring-back from the pull is still to run.
  header->finishLoading(*scroll);
  Clock::advance(1);
  EXPECT_FALSE(scroll->isDragging());
  EXPECT_FALSE(scroll->isDecelerating()) << "the pull left the list gliding";
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

// A load that ends before the header's own scroll into view has landed:
// the content still goes back to its top (else it stays pulled down, the
// header's room gone, for good).
TEST_F(ScrollTest, ALoadEndingBeforeTheHeaderScrolledIntoViewLeavesTheContentAtItsTop) {
  auto header = std::make_shared<RefreshHeaderView>(320.0);
  header->attach(scroll);
  header->beginLoading();
  // No clock step comes between the two calls, so the scroll that beginLoading started has not
  // landed yet.
  header->finishLoading(*scroll);
  Clock::advance(1);
  EXPECT_EQ(header->state(), RefreshState::Normal);
  EXPECT_EQ(scroll->contentInset().top, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_FALSE(scroll->isScrollAnimating());
}

TEST_F(ScrollTest, FooterLoadsMoreAtTheBottom) {
  auto footer = std::make_shared<RefreshFooterView>(320.0);
  footer->attach(scroll);
  log->refresh = footer;
  int more = 0;
  footer->onRefresh = [&] { ++more; };
  EXPECT_EQ(footer->frame().y(), 2000);
  scroll->setContentOffset(scroll->maximumContentOffset());
  // Starting at the largest offset, 1520, the upward drag pulls the content past its bottom edge,
  // where the footer sits.
  driver.drag(Point(160, 400), Point(160, 200), 1.0, 20);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(footer->state(), RefreshState::Loading);
  // The content grows before the load is declared finished, so the footer has to end up below the
  // new rows, at 3000 and not at 2000.
  scroll->setContentSize(Size(320, 3000));  // the next page arrived
  footer->finishLoading(*scroll);
  EXPECT_EQ(footer->frame().y(), 3000);
  EXPECT_EQ(scroll->contentInset().bottom, 0);
}

}  // namespace
