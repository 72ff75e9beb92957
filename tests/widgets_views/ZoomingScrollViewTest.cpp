// The zoomable picture page: fitting, zoom limits, taps on the clock, the
// close notification and the viewer's page reuse.
#include <gtest/gtest.h>

#include <map>

#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "tests/support/WindowFixture.h"
#include "widgets/ZoomingScrollView.h"

namespace {

using nimbra::ZoomingScrollView;
using platform::Clock;
using platform::Image;
using platform::Rect;

Image::Ptr picture(double w, double h) { return Image::withColor(platform::Color::rgb255(200, 120, 40), {w, h}); }

// Stands in for the picture viewer. An index with no entry in the map answers null, which plays a
// picture still loading.
class FakeViewer : public nimbra::services::PicturesViewer {
 public:
  std::shared_ptr<Image> imageAtIndex(size_t index) override {
    // Recorded before the lookup, so failed requests count too; the tests use this to tell whether
    // the page asked again.
    asked.push_back(index);
    auto it = pictures.find(index);
    return it == pictures.end() ? nullptr : it->second;
  }
  void toggleControls() override { ++toggles; }
  std::map<size_t, Image::Ptr> pictures;
  std::vector<size_t> asked;
  int toggles = 0;
};

// Puts a page of 320 by 480 in a real window, so that the driver's taps reach it, and collects the
// user info of each close notification in order.
class ZoomingScrollViewTest : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    page = ZoomingScrollView::initWithFrame(Rect(0, 0, 320, 480));
    window->addSubview(page);
    closes = platform::NotificationCenter::defaultCenter().observe(
        nimbra::services::notification::kShowHandWrittenViewIn,
        [this](const platform::Notification& n) { posted.push_back(n.userInfo); });
  }
  ZoomingScrollView::Ptr page;
  std::vector<platform::Value> posted;
  // The callback writes to posted through this. Members are destroyed in reverse order, so being
  // declared last, the subscription goes before the vector does.
  platform::Subscription closes;
};

TEST_F(ZoomingScrollViewTest, SmallPictureIsNotEnlargedAndSitsInTheMiddle) {
  page->displayImage(picture(100, 100), "picture");
  page->layoutIfNeeded();
  // Fitting alone would give 320 / 100 = 3.2, but the scale stops at 1, which makes both limits
  // equal. The margins are (320 - 100) / 2 = 110 and (480 - 100) / 2 = 190.
  EXPECT_EQ(page->minimumZoomScale, 1);
  EXPECT_EQ(page->maximumZoomScale, 1);
  EXPECT_EQ(page->zoomScale(), 1);
  EXPECT_EQ(page->photoImageView->frame(), Rect(110, 190, 100, 100));
  EXPECT_EQ(page->tapView->frame(), page->bounds());
  EXPECT_EQ(page->tapView->backgroundColor(), platform::Color::black());
  EXPECT_EQ(page->style(), "picture");
  EXPECT_FALSE(page->showsHorizontalScrollIndicator);
}

TEST_F(ZoomingScrollViewTest, LargePictureIsFittedAtTheMinimum) {
  page->displayImage(picture(640, 960), "signature");
  page->layoutIfNeeded();
  // Both sides give the same ratio, 320 / 640 and 480 / 960, so the fitted picture fills the page
  // with no margin.
  EXPECT_EQ(page->minimumZoomScale, 0.5);
  EXPECT_EQ(page->maximumZoomScale, 1);
  EXPECT_EQ(page->zoomScale(), 0.5);
  EXPECT_EQ(page->photoImageView->frame(), Rect(0, 0, 320, 480));
  // The grow-in ran on the picture.
  auto keys = platform::LayerAnimations::keys(page->photoImageView.get());
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(ZoomingScrollViewTest, DoubleTapAtMaximumReturnsToTheMinimumAndPostsNothing) {
  page->displayImage(picture(640, 960), "writtensign");
  page->layoutIfNeeded();
  page->setZoomScale(page->maximumZoomScale);
  page->layoutIfNeeded();
  ASSERT_EQ(page->zoomScale(), 1);
  driver.doubleTapAt(platform::Point(160, 240));
  // Half a second is longer than the 0.3 a close waits, so an empty list means the close was
  // cancelled and not just still pending.
  Clock::advance(0.5);
  EXPECT_EQ(page->zoomScale(), 0.5);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(page->selectIndex(), 0);  // the cancelled close put it back

  // From the minimum a double tap zooms in to the maximum.
  driver.doubleTapAt(platform::Point(160, 240));
  Clock::advance(0.5);
  EXPECT_EQ(page->zoomScale(), 1);
  EXPECT_TRUE(posted.empty());
}

TEST_F(ZoomingScrollViewTest, SingleOrDoubleTapOnTheBackgroundPostsTheStyleAfterThreeTenths) {
  page->displayImage(picture(100, 100), "customSignature");
  page->layoutIfNeeded();
  // The picture covers x 110 to 210 and y 190 to 290, so this point misses it.
  driver.tapAt(platform::Point(20, 20));  // the black background
  Clock::advance(0.29);
  EXPECT_TRUE(posted.empty());
  // The two steps bracket the delay: nothing at 0.29 seconds, the post by 0.31.
  Clock::advance(0.02);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (platform::Value{{"style", "customSignature"}}));

  // The background reports no double taps: its first tap closes.
  posted.clear();
  Clock::advance(1.0);  // well apart from the tap before
  driver.doubleTapAt(platform::Point(20, 20));
  Clock::advance(0.4);
  // Two taps give one post, so the second tap does not add another close.
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ZoomingScrollViewTest, ATapScheduledBeforeThePageIsGoneDoesNothing) {
  page->displayImage(picture(100, 100), "picture");
  page->layoutIfNeeded();
  driver.tapAt(platform::Point(20, 20));
  // The window holds the page as well as the fixture, so both references are dropped while the tap
  // is still waiting on the clock.
  page->removeFromSuperview();
  page.reset();
  Clock::advance(0.5);
  EXPECT_TRUE(posted.empty());
}

TEST_F(ZoomingScrollViewTest, WithoutAStyleTheDictionaryIsEmpty) {
  // Called directly, the close posts at once; the clock is not moved. No picture was shown, so no
  // style was set.
  page->hiddenZoomView();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], platform::Value::object());
}

TEST_F(ZoomingScrollViewTest, ShowingAgainOnAShownPageChangesNothing) {
  auto first = picture(100, 100);
  page->displayImage(first, "picture");
  // The second picture differs in size and style, and would bring a minimum of 0.5, so taking over
  // any of the three would show.
  page->displayImage(picture(640, 960), "signature");
  EXPECT_EQ(page->photoImageView->image(), first);
  EXPECT_EQ(page->style(), "picture");
  EXPECT_EQ(page->minimumZoomScale, 1);
}

TEST_F(ZoomingScrollViewTest, ViewerPagesLoadLateToggleControlsAndAreReused) {
  auto viewer = std::make_shared<FakeViewer>();
  page->setPicturesVC(viewer);
  // Setting the index asks the viewer straight away; the null answer leaves the picture view
  // hidden.
  page->setIndex(4);  // still loading
  EXPECT_EQ(viewer->asked, std::vector<size_t>{4});
  EXPECT_TRUE(page->photoImageView->isHidden());

  viewer->pictures[4] = picture(640, 960);
  // Without arguments the page asks the viewer again for its stored index. That is the second
  // request, and the count below stays at 2 after the next call.
  page->displayImage();  // the viewer's call once loaded
  EXPECT_FALSE(page->photoImageView->isHidden());
  EXPECT_EQ(page->photoImageView->image(), viewer->pictures[4]);
  page->displayImage();  // shown: not asked again
  EXPECT_EQ(viewer->asked.size(), 2u);

  page->layoutIfNeeded();
  driver.tapAt(platform::Point(160, 240));
  // With a viewer set, a single tap on the picture toggles the controls after 0.2 seconds: not yet
  // at 0.19, done by 0.21.
  Clock::advance(0.19);
  EXPECT_EQ(viewer->toggles, 0);
  Clock::advance(0.02);
  EXPECT_EQ(viewer->toggles, 1);
  EXPECT_TRUE(posted.empty());

  // The not-found index empties the page and keeps the old index.
  page->setIndex(ZoomingScrollView::kNotFound);
  EXPECT_FALSE(page->photoImageView->image());
  EXPECT_EQ(page->index(), 4u);
  viewer->pictures[5] = picture(100, 100);
  page->setIndex(5);
  EXPECT_EQ(page->photoImageView->image(), viewer->pictures[5]);
  // The reused page takes its limits from the new picture; the 0.5 of the earlier large one must
  // not remain.
  EXPECT_EQ(page->minimumZoomScale, 1);
}

}  // namespace
