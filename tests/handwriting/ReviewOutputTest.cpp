// What confirm hands over for a picture: the capture is taken on the main
// thread and keeps the marks as they stood; the PNG is written from it on
// another thread (main-thread checks on) at the page's zoom without the
// room below, and a rubber stroke erases marks but never the picture.
#include <gtest/gtest.h>

#include <thread>

#include "platform/graphics/Image.h"
#include "tests/handwriting/ReviewFixture.h"

namespace nimbra::test {
namespace {

using platform::Point;
using Type = services::ReviewView::Type;
using Tool = DYPaletteToolView;

class ReviewOutputTest : public ReviewFixture {
 protected:
  // Written on a thread of its own, as the process screen's worker does.
  static services::ReviewView::Result writeAside(const std::shared_ptr<const services::ReviewView::Capture>& c) {
    services::ReviewView::Result result;
    std::thread worker([&] { result = c->write(); });
    worker.join();
    return result;
  }
};

TEST_F(ReviewOutputTest, APictureIsWrittenAtItsZoomWithItsMarksAndWithoutTheRoomBelow) {
  review->reviewSV()->pinch(0.5);
  driver.wait(0.4);
  pressMode();
  // A red line across the orange box (page 40..200 × 140..230, shown at
  // half size from y 44).
  stroke(Point(10, 44 + 90), Point(150, 44 + 90));
  auto captured = review->capture();
  ASSERT_EQ(captured->type(), Type::Picture);
  stroke(Point(10, 44 + 200), Point(150, 44 + 200));  // after the capture

  const auto result = writeAside(captured);
  ASSERT_EQ(result.type, Type::Picture);
  auto png = platform::Image::fromData(result.bytes);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), platform::Size(320, 450)) << "640 × 900 at 0.5, no room below";
  auto px = [&](double x, double y) { return png->pixel(static_cast<int>(x), static_cast<int>(y)); };
  EXPECT_TRUE(near(px(60, 90), 255, 0, 0, 30)) << "the mark";
  EXPECT_TRUE(near(px(60, 200), 250, 248, 240, 12)) << "a later mark is not in the capture";
  EXPECT_TRUE(near(px(150, 15), 40, 90, 160, 12)) << "the picture";
}

TEST_F(ReviewOutputTest, TheRubberErasesMarksButNotThePicture) {
  pressMode();
  stroke(Point(20, 44 + 180), Point(300, 44 + 180));  // red over the orange box
  press(Tool::kFourthTag);
  stroke(Point(100, 44 + 150), Point(100, 44 + 210));
  const auto result = writeAside(review->capture());
  auto png = platform::Image::fromData(result.bytes);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), platform::Size(640, 900));
  EXPECT_TRUE(near(png->pixel(60, 180), 255, 0, 0, 30)) << "the mark away from the rubber";
  EXPECT_TRUE(near(png->pixel(100, 180), 230, 160, 60, 12)) << "under the rubber the picture shows";
}

TEST_F(ReviewOutputTest, NothingLoadedWritesNothingAndABadPictureAnEmptyPage) {
  auto bare = handwriting::ReviewView::initWithFrame(platform::Rect(0, 0, 320, 568));
  window->addSubview(bare);
  bare->showView();
  const auto nothing = writeAside(bare->capture());
  EXPECT_EQ(nothing.type, Type::None);
  EXPECT_TRUE(nothing.bytes.empty());

  open("no picture");
  pressMode();
  stroke(Point(40, 150), Point(280, 150));
  const auto empty = writeAside(review->capture());
  auto png = platform::Image::fromData(empty.bytes);
  ASSERT_TRUE(png) << "a white page with the mark";
  EXPECT_TRUE(near(png->pixel(160, 150 - 44), 255, 0, 0, 30));
}

}  // namespace
}  // namespace nimbra::test
