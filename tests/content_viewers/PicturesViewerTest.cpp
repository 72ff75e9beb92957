// The paged picture viewer: the pages it shows and keeps in memory, the
// counter after a swipe, rotation, the bars and their fading, and photos
// that finish loading off screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "content/PicturesViewController.h"
#include "content/ShowBigView.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"

namespace {

using nimbra::PicturesViewController;
using platform::Clock;
using platform::Photo;
using platform::Point;
using platform::Rect;
using platform::Size;

// Drives the picture viewer inside a test window with simulated touches and a clock moved by hand,
// then compares frames, offsets, the counter and the images held in memory. Photos load in the
// background, so a test waits for them before it looks at their images; this delegate ignores the
// results where just the loading matters. The expected geometry follows from one rule: the paging
// strip is 20 points wider than the screen, and a page sits 10 points inside its slot. The last
// test turns to the full-size page, whose decoded picture arrives through the main loop.
class Quiet : public platform::PhotoDelegate {
 public:
  void photoDidFinishLoading(Photo&) override {}
  void photoDidFailToLoad(Photo&) override {}
};

class PicturesViewerTest : public nimbra::test::WindowFixture {
 protected:
  // Five pictures of different colours and sizes, as PNG bytes.
  static std::vector<Photo::Ptr> pictures(int count = 5) {
    std::vector<Photo::Ptr> out;
    for (int i = 0; i < count; ++i) {
      // Picture 0 is 200 points wide and picture 4 is 280, so a mixed-up image can be told apart.
      // The colour parts stay within 0 to 255 for up to seven pictures; an eighth would give a red
      // of 280 and a green of -10.
      auto image = platform::Image::withColor(platform::Color::rgb255(40 * i, 200 - 30 * i, 120), {200.0 + 20 * i, 150});
      out.push_back(Photo::photoWithData(image->pngData()));
    }
    return out;
  }

  static bool loadAll(const std::vector<Photo::Ptr>& photos) {
    // Held by this local until the wait is over, so the delegate outlives the loads it is told
    // about.
    auto quiet = std::make_shared<Quiet>();
    for (const auto& p : photos) p->obtainImageInBackgroundAndNotify(quiet);
    // Waits for loading to stop, not for success; a test that needs the image checks
    // underlyingImage() itself.
    return nimbra::test::waitFor([&] {
      for (const auto& p : photos)
        if (p->isLoading()) return false;
      return true;
    });
  }

  // Starts nothing, unlike loadAll(): it waits for loads that the viewer has begun, so the photos
  // it left alone stay unloaded.
  static bool settled(const std::vector<Photo::Ptr>& photos) {
    return nimbra::test::waitFor([&] {
      for (const auto& p : photos)
        if (p->isLoading()) return false;
      return true;
    });
  }

  // Pushed on a navigation controller without its own bar, as the chat
  // and the micro-blog editor push it.
  PicturesViewController::Ptr show(std::vector<Photo::Ptr> photos, size_t index, bool fromMicroBlog = false) {
    auto viewer = PicturesViewController::initWithPhotos(std::move(photos), index);
    // Set before the push puts the viewer on screen, since the flag decides where the title bar
    // sits and whether there is a status view.
    viewer->setIsFormWeiBoView(fromMicroBlog);
    nav = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->pushViewController(viewer, false);
    return viewer;
  }

  static std::string counter(const PicturesViewController& viewer) { return viewer.navView->titleLabel->text(); }

  // Replaced by each show(), so it belongs to the viewer shown last.
  platform::NavigationController::Ptr nav;
};

TEST_F(PicturesViewerTest, OpenedOnTheThirdOfFiveItShowsThatPageAndLoadsItsNeighbours) {
  auto photos = pictures();
  auto viewer = show(photos, 2);
  EXPECT_EQ(counter(*viewer), "3/5");
  // A slot is 320 + 2 * 10 = 340 wide. Five of them make the content 1700, page 2 starts at 2 *
  // 340 = 680, and its view at 680 + 10 = 690.
  EXPECT_EQ(viewer->pagingScrollView->frame(), Rect(-10, 0, 340, 568));
  EXPECT_EQ(viewer->pagingScrollView->contentSize(), Size(1700, 568));
  EXPECT_EQ(viewer->pagingScrollView->contentOffset(), Point(680, 0));
  ASSERT_EQ(viewer->visiblePages().size(), 1u);
  auto page = viewer->visiblePages()[0];
  EXPECT_EQ(page->index(), 2u);
  EXPECT_EQ(page->frame(), Rect(690, 0, 320, 568));

  // Page 2 and its neighbours 1 and 3. This is checked before the wait below, while the loads are
  // still running.
  const bool loading[] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(photos[i]->isLoading(), loading[i]) << i;
  ASSERT_TRUE(settled(photos));
  // The page shows its picture once it has arrived; the neighbours wait
  // in memory, the others were never loaded.
  EXPECT_EQ(page->photoImageView->image(), photos[2]->underlyingImage());
  // The comparison above would also hold for two null images, so the picture's presence is checked
  // separately.
  EXPECT_TRUE(page->photoImageView->image());
  const bool inMemory[] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(photos[i]->underlyingImage() != nullptr, inMemory[i]) << i;
}

TEST_F(PicturesViewerTest, PicturesTwoPagesAwayAreReleased) {
  auto photos = pictures();
  // With all five in memory beforehand, the missing images 0 and 4 below must have been released,
  // not just left unloaded.
  ASSERT_TRUE(loadAll(photos));
  auto viewer = show(photos, 2);
  const bool inMemory[] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(photos[i]->underlyingImage() != nullptr, inMemory[i]) << i;
  // Nothing in memory needs loading again.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(photos[i]->loadCount(), 1) << i;
  EXPECT_EQ(viewer->visiblePages()[0]->photoImageView->image(), photos[2]->underlyingImage());
}

TEST_F(PicturesViewerTest, TheCounterChangesWhenASwipeHasDeceleratedNotWhileDragging) {
  auto photos = pictures();
  ASSERT_TRUE(loadAll(photos));
  auto viewer = show(photos, 2);
  // A finger dragging leftwards across most of the screen.
  platform::TouchDispatcher::touchDown(Point(300, 300));
  // Thirteen moves of 20 points take the finger 260 points left, more than half of a 340-point
  // slot, so page 3 becomes the current one before the finger lifts.
  for (int x = 280; x >= 40; x -= 20) {
    Clock::advance(0.02);
    platform::TouchDispatcher::touchMove(Point(x, 300));
  }
  EXPECT_TRUE(viewer->pagingScrollView->isDragging());
  EXPECT_EQ(viewer->currentPageIndex(), 3u);  // tracked while dragging...
  EXPECT_EQ(counter(*viewer), "3/5");         // ...but not shown yet
  platform::TouchDispatcher::touchUp(Point(40, 300));
  EXPECT_TRUE(viewer->pagingScrollView->isDecelerating());
  EXPECT_EQ(counter(*viewer), "3/5");
  // Long enough for the strip to come to rest on page 3, at 3 * 340 = 1020; the counter follows at
  // that point.
  Clock::advance(0.3);
  EXPECT_EQ(counter(*viewer), "4/5");
  EXPECT_EQ(viewer->pagingScrollView->contentOffset(), Point(1020, 0));

  driver.drag(Point(300, 300), Point(40, 300));
  Clock::advance(0.3);
  EXPECT_EQ(counter(*viewer), "5/5");
  EXPECT_EQ(viewer->currentPageIndex(), 4u);
  ASSERT_TRUE(viewer->pageDisplayedAtIndex(4));
  // Beyond the last page the strip springs back.
  driver.drag(Point(300, 300), Point(40, 300));
  Clock::advance(0.3);
  EXPECT_EQ(counter(*viewer), "5/5");
  // The last offset that still shows a full slot: 1700 - 340 = 1360, which is also 4 * 340.
  EXPECT_EQ(viewer->pagingScrollView->contentOffset(), Point(1360, 0));
  // At most the pages on screen exist; the others wait for reuse.
  EXPECT_EQ(viewer->visiblePages().size(), 1u);
  EXPECT_LE(viewer->recycledPages().size(), 2u);
  // Photo 4 was two pages away from the opening page and had been released, so its image has to be
  // loaded again before it is checked.
  ASSERT_TRUE(settled(photos));
  const bool inMemory[] = {false, false, false, true, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(photos[i]->underlyingImage() != nullptr, inMemory[i]) << i;
}

TEST_F(PicturesViewerTest, ARotationKeepsThePage) {
  auto photos = pictures();
  ASSERT_TRUE(loadAll(photos));
  auto viewer = show(photos, 2);
  // The steps keep the order of a real rotation: announce it, change the sizes, lay out for them,
  // finish. Here the test resizes the window and both views itself.
  viewer->willRotate(0.3);
  platform::Screen::setSize(568, 320);
  for (const auto& v : {platform::View::Ptr(window), nav->view(), viewer->view()}) v->setFrame(Rect(0, 0, 568, 320));
  viewer->willAnimateRotation(0.3);
  viewer->didRotate();
  // The page has to be remembered across the resize: the old offset 680 in slots of 588 would fall
  // on page 1 (680 / 588 = 1.16).
  EXPECT_EQ(viewer->currentPageIndex(), 2u);
  EXPECT_EQ(viewer->pagingScrollView->frame(), Rect(-10, 0, 588, 320));
  // The slot is now 568 + 20 = 588 wide, so page 2 starts at 2 * 588 = 1176 and its view at 1186.
  EXPECT_EQ(viewer->pagingScrollView->contentOffset(), Point(1176, 0));
  ASSERT_TRUE(viewer->pageDisplayedAtIndex(2));
  EXPECT_EQ(viewer->pageDisplayedAtIndex(2)->frame(), Rect(1186, 0, 568, 320));
  EXPECT_EQ(counter(*viewer), "3/5");
  // Paging goes on in the new geometry.
  driver.drag(Point(500, 160), Point(60, 160));
  Clock::advance(0.3);
  EXPECT_EQ(counter(*viewer), "4/5");
  EXPECT_EQ(viewer->pagingScrollView->contentOffset(), Point(1764, 0));
}

TEST_F(PicturesViewerTest, TheTitleBarAndItsTap) {
  struct Case {
    bool fromMicroBlog;
    Rect bar;
  };
  const Case cases[] = {{false, Rect(0, 0, 320, 44)}, {true, Rect(0, 20, 320, 44)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromMicroBlog);
    // The status bar belongs to the shared application, so each case sets it visible instead of
    // relying on what ran before.
    platform::Application::shared().setStatusBarHidden(false);
    auto photos = pictures();
    ASSERT_TRUE(loadAll(photos));
    auto viewer = show(photos, 2, c.fromMicroBlog);
    EXPECT_EQ(viewer->navView->frame(), c.bar);
    EXPECT_EQ(viewer->navView->backLabel->text(), platform::localizedString("Back"));
    EXPECT_TRUE(viewer->navView->selectView->isHidden());
    EXPECT_EQ(viewer->navView->titleLabel->frame(), Rect(47, 0, 226, 44));
    ASSERT_EQ(viewer->statusView != nullptr, c.fromMicroBlog);
    if (viewer->statusView) {
      // The frame is relative to the title bar, which starts at y = 20, so the view covers the
      // window's top 20 points, just behind the status bar.
      EXPECT_EQ(viewer->statusView->frame(), Rect(0, -20, 320, 20));
      EXPECT_EQ(viewer->statusView->superview(), viewer->navView);
      EXPECT_EQ(viewer->statusView->backgroundColor(), platform::Color::rgb255(1, 122, 253));
    }
    // Without the variable the picture goes into the sandbox.
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(),
                                                             c.fromMicroBlog ? "pictures-3of5-microblog.png"
                                                                             : "pictures-3of5.png"),
                                 2));

    // A single tap on the picture: the bars fade out together, 0.2 s later.
    driver.tapAt(Point(160, 300));
    // Checked on both sides of the 0.2 s delay: at 0.1 s the status bar is still there, at 0.3 s
    // it is gone. The title bar needs the fade time on top to reach an alpha of 0.
    Clock::advance(0.1);
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
    Clock::advance(0.2);
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    Clock::advance(PicturesViewController::kControlsFade);
    EXPECT_EQ(viewer->navView->alpha(), 0);
    if (viewer->statusView) { EXPECT_EQ(viewer->statusView->alpha(), 0); }
    // Another brings them back.
    driver.tapAt(Point(160, 300));
    Clock::advance(0.3 + PicturesViewController::kControlsFade);
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
    EXPECT_EQ(viewer->navView->alpha(), 1);
    if (viewer->statusView) { EXPECT_EQ(viewer->statusView->alpha(), 1); }
  }
}

TEST_F(PicturesViewerTest, APhotoThatLoadsOffScreenChangesNothingOnScreen) {
  auto photos = pictures();
  // Opened on the first page, the viewer has no reason to load photo 4, which leaves it free to
  // arrive later.
  auto viewer = show(photos, 0);
  ASSERT_TRUE(settled(photos));
  auto page = viewer->visiblePages().at(0);
  auto shown = page->photoImageView->image();
  ASSERT_EQ(shown, photos[0]->underlyingImage());
  const size_t recycled = viewer->recycledPages().size();

  // The last picture arrives while the first page is shown.
  photos[4]->obtainImageInBackgroundAndNotify(std::shared_ptr<platform::PhotoDelegate>(viewer, viewer.get()));
  ASSERT_TRUE(settled(photos));
  ASSERT_TRUE(photos[4]->underlyingImage());
  ASSERT_EQ(viewer->visiblePages().size(), 1u);
  EXPECT_EQ(viewer->visiblePages()[0], page);
  EXPECT_EQ(page->index(), 0u);
  EXPECT_EQ(page->photoImageView->image(), shown);
  EXPECT_EQ(viewer->recycledPages().size(), recycled);
  EXPECT_EQ(counter(*viewer), "1/5");
}

TEST_F(PicturesViewerTest, BackPopsTheViewer) {
  auto viewer = show(pictures(2), 1);
  EXPECT_EQ(counter(*viewer), "2/2");
  driver.tapAt(Point(20, 22));  // the back label
  // Gives the pop time to finish; after it the root controller alone is left on the stack.
  Clock::advance(0.5);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}


// The full-size picture page decodes handed-over bytes on a worker; bytes
// that are no picture leave the page empty (no address to load), and only
// the newest showing's picture lands.
TEST_F(PicturesViewerTest, TheBigPictureIsDecodedAsideAndOnlyTheNewestLands) {
  auto page = std::make_shared<nimbra::ShowBigView>();
  window->setRootViewController(page);
  auto bytesOf = [](const std::string& s) { return platform::Value::binary_t(std::vector<uint8_t>(s.begin(), s.end())); };
  // The two pictures differ in size, so a width of 120 later proves that the second one landed and
  // not the first.
  const std::string wide = platform::Image::withColor(platform::Color::rgb255(200, 40, 40), {300, 200})->pngData();
  const std::string tall = platform::Image::withColor(platform::Color::rgb255(40, 40, 200), {120, 260})->jpegData(0.8);
  page->showView(1, platform::Value());  // the page built (its bar's artwork is decoded here)
  // Taken after the first showing, so that the bar's artwork does not count as a decode of the
  // pictures under test.
  const long long onMain = platform::Image::decodesOnMainThread();

  page->showView(1, platform::Value{{"image", bytesOf(wide)}});
  page->showView(1, platform::Value{{"image", bytesOf(tall)}});
  EXPECT_FALSE(page->imageView()->image()) << "nothing is decoded here";
  // Two steps are needed: the worker has to finish, then the main loop has to run what it handed
  // over. Before that the image view stays empty.
  ASSERT_TRUE(nimbra::ShowBigView::waitForPictures());
  platform::MainLoop::shared().drainMain();
  ASSERT_TRUE(page->imageView()->image());
  EXPECT_EQ(page->imageView()->image()->pixelWidth(), 120);
  EXPECT_EQ(platform::Image::decodesOnMainThread(), onMain);

  // The tall picture is still on the page at this point, so an empty view afterwards shows that it
  // was removed and not kept as a fallback.
  page->showView(1, platform::Value{{"image", bytesOf("not a picture")}});
  ASSERT_TRUE(nimbra::ShowBigView::waitForPictures());
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(page->imageView()->image());
}

}  // namespace
