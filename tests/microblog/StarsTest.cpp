// The rating stars: the coloured layer clipped to the score, and touches
// reported to a holder that listens, never scored here.
#include <gtest/gtest.h>

#include <memory>

#include "microblog/entries/StarView.h"
#include "platform/ui/ViewController.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::starView;
using platform::Rect;

// The stars take a view controller as their delegate, and one that is also a judgeScoreDelegate
// gets the call. This one stores a point per call, so a second call for the same touch would show.
class ListeningScreen : public platform::ViewController, public microblog::judgeScoreDelegate {
 public:
  void judgeScoreAction(starView& stars) override { points.push_back(stars.touchPoint); }
  std::vector<platform::Point> points;
};

class StarsTest : public ScreenFixture {
 protected:
  // Five stars of 14 make the width of 70. The origin (200, 100) is what separates the window's
  // points from the view's in the taps below.
  std::shared_ptr<starView> stars() {
    auto s = starView::initWithFrame(Rect(200, 100, 70, 14));
    window->addSubview(s);
    return s;
  }
};

TEST_F(StarsTest, TheColouredLayerShowsTheScore) {
  auto s = stars();
  EXPECT_EQ(s->starLayer->frame(), Rect(0, 0, 70, 14)) << "all coloured before the first score";
  EXPECT_TRUE(s->starLayer->clipsToBounds());
  struct Case {
    double score;
    double width;
  } cases[] = {{5, 70}, {2, 28}, {3.5, 49}, {0, 0}, {7, 70}, {-1, 0}, {std::nan(""), 0}};
  // The width is 70 * score / 5, held between 0 and 70: 3.5 gives 49, 7 gives 70, and -1 and NaN
  // give 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    s->setStar(c.score);
    EXPECT_EQ(s->starLayer->frame(), Rect(0, 0, c.width, 14));
  }
  s->setStar(std::string_view("3.5"));
  EXPECT_EQ(s->starLayer->frame().width(), 49);
  s->setStar(std::string_view("excellent"));
  EXPECT_EQ(s->starLayer->frame().width(), 0) << "a score that is no number colours no star";
  EXPECT_EQ(s->subviews().size(), 3u);
  // The score changes the clipping frame alone: at width 0 the layer still has its five stars, the
  // fifth at 4 * 14 = 56.
  EXPECT_EQ(s->starLayer->subviews().size(), 5u);
  EXPECT_EQ(s->starLayer->subviews()[4]->frame(), Rect(56, 0, 14, 14));
}

TEST_F(StarsTest, ATouchIsStoredAndReportedOnlyToAListener) {
  auto s = stars();
  auto screen = std::make_shared<ListeningScreen>();
  s->setDelegate(screen);
  // Less the view's origin, this is (20, 7) in the stars' own coordinates.
  driver.tapAt(platform::Point(220, 107));
  ASSERT_EQ(screen->points.size(), 1u) << "called once a touch";
  EXPECT_EQ(screen->points[0], platform::Point(20, 7));
  EXPECT_EQ(s->touchPoint, platform::Point(20, 7));
  // A touch 20 points in lies in the second star, yet the layer stays full: setting a score is
  // left to the listener.
  EXPECT_EQ(s->starLayer->frame().width(), 70) << "the view scores nothing itself";

  // A holder that does not listen is not called; the point is kept.
  auto plain = std::make_shared<platform::ViewController>();
  s->setDelegate(plain);
  driver.tapAt(platform::Point(262, 104));
  EXPECT_EQ(s->touchPoint, platform::Point(62, 4));
  EXPECT_EQ(screen->points.size(), 1u);
}

}  // namespace
}  // namespace nimbra::test
