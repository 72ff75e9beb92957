// The full-screen photo browser: which pages it places and reuses, how it
// fits pictures, its zoom and taps on the virtual clock, and pictures from
// the demo server, early and late.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "microblog/models/HttpTool.h"
#include "microblog/entries/PhotoBrowser.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Gestures.h"
#include "tests/support/ScreenFixture.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {
namespace {

using microblog::PhotoBowserViewController;
using microblog::PhotoModel;
using microblog::PhotoView;
using platform::Point;
using platform::Rect;
using platform::Size;

// A plain filled picture at scale 1.0. The tests look only at its size, which decides how it is
// fitted.
platform::Image::Ptr picture(double width, double height) {
  auto context = platform::Context::bitmap(Size(width, height), 1.0, true);
  context->setFillColor(platform::Color::rgb255(60, 120, 200));
  context->fillRect(Rect(0, 0, width, height));
  return context->makeImage();
}

// The first page is the offset divided by the page width, rounded down: 800 / 320 = 2.5 gives page
// 2, with 3 as its neighbour. At 1280 page 4 is the last of five and has no neighbour, and -100 is
// held at page 0. An empty list gives a last page of -1, below the first, so a loop from first to
// last doesn't run.
TEST(PhotoPages, TheCurrentPageAndItsRightNeighbour) {
  struct Case {
    double x;
    size_t count;
    int first, last;
  } cases[] = {
      {0, 1, 0, 0},       {0, 5, 0, 1},   {640, 5, 2, 3},   {1280, 5, 4, 4}, {800, 5, 2, 3},
      {-100, 5, 0, 1},  // bouncing past the first page
      {0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const auto span = microblog::pagesInView(c.x, 320, c.count);
    EXPECT_EQ(span.first, c.first);
    EXPECT_EQ(span.last, c.last);
  }
  // A page counts as reached only at its full offset: 960 / 320 is 3, while 959 still belongs to
  // page 2.
  EXPECT_EQ(microblog::settledPage(960, 320), 3);
  EXPECT_EQ(microblog::settledPage(959, 320), 2);
}

// A picture wider than the page is scaled to its width: 640 x 480 becomes 320 x 240, with its top
// at (568 - 240) / 2 = 164. A narrower one keeps its height though the frame spans the page, so
// 200 x 100 sits at (568 - 100) / 2 = 234. Higher than 568, as with 640 x 2000 scaled to 1000, it
// starts at the top.
TEST(PhotoPages, WideSmallAndTallPicturesFitted) {
  const Size page(320, 568);
  struct Case {
    const char* name;
    Size image;
    Rect frame;
    // Set only where the fitted picture is higher than the page and has to scroll.
    std::optional<double> contentHeight;
  } cases[] = {
      {"wider than the page", Size(640, 480), Rect(0, 164, 320, 240), std::nullopt},
      {"small: its own height, centred", Size(200, 100), Rect(0, 234, 320, 100), std::nullopt},
      {"tall: from the top, scrolling", Size(300, 900), Rect(0, 0, 320, 900), 900},
      {"wide and tall", Size(640, 2000), Rect(0, 0, 320, 1000), 1000},
      {"nothing yet", Size(0, 0), Rect(0, 284, 320, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fit = microblog::fitPhoto(page, c.image);
    EXPECT_EQ(fit.frame, c.frame);
    EXPECT_EQ(fit.contentHeight, c.contentHeight);
  }
}

// Tests open a browser over a list of photos, touch it through `driver` and move the virtual clock
// by hand, so waits and animations end at exact times. What is checked is the browser's own
// bookkeeping: pages placed by index, pages waiting for reuse, and the frame of each picture.
class PhotoBrowserTest : public ScreenFixture {
 protected:
  // Photos of pictures at hand (none to load), thumbnails in a row.
  static std::vector<std::shared_ptr<PhotoModel>> photos(int count) {
    std::vector<std::shared_ptr<PhotoModel>> list;
    for (int i = 0; i < count; ++i) {
      auto photo = PhotoModel::photoWithURL("", i + 1, Rect(10 + 55 * i, 100, 50, 50));
      // With the picture already set, the empty address is never needed, so tests of paging and
      // zoom don't depend on the server.
      photo->image = picture(640, 480);
      list.push_back(photo);
    }
    return list;
  }
  std::shared_ptr<PhotoBowserViewController> open(std::vector<std::shared_ptr<PhotoModel>> list, int64_t index) {
    auto browser = PhotoBowserViewController::create();
    // List and index are set before show(), which places the pages from them.
    browser->setPhotoList(std::move(list));
    browser->setCurrentIndex(index);
    browser->show();
    platform::Clock::advance(0.5);  // the pictures have grown in
    return browser;
  }
  static std::vector<int64_t> placed(const PhotoBowserViewController& b) {
    std::vector<int64_t> out;
    // Expected lists are written in ascending order, so this relies on the dictionary giving its
    // indices that way.
    for (const auto& [index, page] : b.visiblePhotoViewDict) out.push_back(index);
    return out;
  }
  // A finger's swipe to the next (or previous) page, and the settling.
  void swipe(const PhotoBowserViewController& b, bool next) {
    // The finger moves 240 points, well over half of the 320-point page: leftwards for the next
    // page, rightwards for the previous one.
    driver.drag(Point(next ? 280 : 40, 300), Point(next ? 40 : 280, 300), 0.15, 6);
    platform::Clock::advance(0.5);
    // The next swipe or check must start from a scroll view at rest.
    ASSERT_FALSE(b.scroll->isDecelerating());
  }
  // A picture the demo server draws.
  static std::string pictureUrl(const std::string& id) {
    return microblog::HttpTool::getBaseURLSring() + "/quelor/quelor.file.FileDownload?fileid=" + id;
  }
};

TEST_F(PhotoBrowserTest, OnePhotoCannotBePagedAndCoversTheWindow) {
  auto browser = open(photos(1), 0);
  EXPECT_EQ(browser->scroll->superview(), window);
  EXPECT_EQ(browser->scroll->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(browser->scroll->contentSize(), Size(320, 568)) << "one page: nothing to page to";
  EXPECT_TRUE(browser->scroll->pagingEnabled);
  EXPECT_EQ(placed(*browser), (std::vector<int64_t>{0}));
  auto page = browser->visiblePhotoViewDict.at(0);
  EXPECT_EQ(page->imageView->frame(), Rect(0, 164, 320, 240));
  // With content no wider than the window, the swipe has to end where it began.
  swipe(*browser, true);
  EXPECT_EQ(browser->scroll->contentOffset(), Point(0, 0));
}

// Five pages of 320 make 1600, and page 2 starts at 640. Only it and page 3 are placed, the latter
// at 960.
TEST_F(PhotoBrowserTest, OpenedMidListItPlacesThatPageAndTheNextAndASwipeReusesTheOldPage) {
  auto browser = open(photos(5), 2);
  EXPECT_EQ(browser->scroll->contentSize(), Size(1600, 568));
  EXPECT_EQ(browser->scroll->contentOffset(), Point(640, 0));
  EXPECT_EQ(placed(*browser), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(browser->visiblePhotoViewDict.at(3)->frame(), Rect(960, 0, 320, 568));
  EXPECT_EQ(browser->pagesMade(), 2);

  swipe(*browser, true);
  EXPECT_EQ(browser->currentIndex(), 3);
  EXPECT_EQ(placed(*browser), (std::vector<int64_t>{3, 4}));
  ASSERT_EQ(browser->reusablePhotoViewSet.size(), 1u) << "the page left behind waits to be reused";
  // Holds the page itself, so that the later check can tell the same object from a new one that
  // merely looks alike.
  auto old = *browser->reusablePhotoViewSet.begin();
  EXPECT_FALSE(old->superview());

  swipe(*browser, false);
  EXPECT_EQ(browser->currentIndex(), 2);
  ASSERT_TRUE(browser->visiblePhotoViewDict.count(2));
  EXPECT_EQ(browser->visiblePhotoViewDict.at(2), old) << "page 2 came back on the recycled page";
  // A recycled page has to be given the photo of its new index, or it would go on showing an
  // earlier one.
  EXPECT_EQ(browser->visiblePhotoViewDict.at(2)->photo(), browser->photoList()[2]);
  // Two placed and one waiting after the first swipe make three; the swipe back is served from
  // those.
  EXPECT_EQ(browser->pagesMade(), 3);
}

TEST_F(PhotoBrowserTest, DoubleTapZoomsInAroundThePointAndOutAgainWithoutClosing) {
  auto browser = open(photos(2), 0);
  auto page = browser->visiblePhotoViewDict.at(0);
  EXPECT_EQ(page->minimumZoomScale, 1.0);
  EXPECT_EQ(page->maximumZoomScale, 2.0);
  driver.doubleTapAt(Point(100, 250));
  // Longer than the 1.2 seconds in which a single tap closes the browser, so a double tap also
  // taken for a single one would show in the last check.
  platform::Clock::advance(1.5);
  EXPECT_DOUBLE_EQ(page->zoomScale(), 2.0);
  EXPECT_GT(page->contentOffset().x, 0) << "zoomed around the tapped point, left of the middle";
  // At zoom 2 the content is 640 wide, and zooming around the middle would give an offset of (640
  // - 320) / 2 = 160. A tap at x = 100 must therefore end below that.
  EXPECT_LT(page->contentOffset().x, 160);
  driver.doubleTapAt(Point(160, 284));
  platform::Clock::advance(1.5);
  EXPECT_DOUBLE_EQ(page->zoomScale(), 1.0);
  EXPECT_EQ(browser->scroll->superview(), window) << "a double tap never closes the browser";
}

TEST_F(PhotoBrowserTest, SingleTapFliesBackAndClosesAfterOnePointTwoSecondsStatusBarAsBefore) {
  auto& app = platform::Application::shared();
  // Run with the bar shown and with it hidden, so that simply showing it on closing would fail the
  // second time.
  for (const bool hiddenBefore : {false, true}) {
    SCOPED_TRACE(hiddenBefore);
    app.setStatusBarHidden(hiddenBefore);
    auto list = photos(3);
    auto browser = open(list, 1);
    EXPECT_TRUE(app.isStatusBarHidden());
    auto page = browser->visiblePhotoViewDict.at(1);
    driver.tapAt(Point(160, 284));
    // The clock passes 0.2 seconds for a possible second tap, then 1.0 for the flight. Checks fall
    // just before and after each limit: at 0.19 nothing has moved, at 1.19 the browser is still
    // there, at 1.21 it is gone.
    platform::Clock::advance(0.19);
    EXPECT_EQ(page->imageView->frame(), Rect(0, 164, 320, 240)) << "waits for a second tap";
    platform::Clock::advance(0.02);
    platform::Clock::advance(0.98);
    EXPECT_EQ(browser->scroll->superview(), window) << "still flying";
    platform::Clock::advance(0.02);
    EXPECT_FALSE(browser->scroll->superview()) << "gone after 0.2 s and 1.0 s";
    EXPECT_EQ(page->imageView->frame(), list[1]->srcFrame) << "back where its thumbnail is";
    EXPECT_EQ(app.isStatusBarHidden(), hiddenBefore);
  }
}

TEST_F(PhotoBrowserTest, PicturesFromTheServerAtOnceOrLateAreFitted) {
  // Late: the server takes its time; the page is placed before it answers.
  server.setDelay(0.3);
  auto late = PhotoModel::photoWithURL(pictureUrl("2003"), 1, Rect(10, 100, 50, 50));
  auto wide = PhotoModel::photoWithURL(pictureUrl("2001"), 2, Rect(65, 100, 50, 50));
  auto browser = open({late, wide}, 0);
  auto page = browser->visiblePhotoViewDict.at(0);
  EXPECT_TRUE(page->isLoading());
  // Without a picture the fit is that of an empty size, which has no height.
  EXPECT_EQ(page->imageView->frame().height(), 0) << "nothing to show yet";
  ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }))
      << server.requestsTo("quelor.file.FileDownload").size() << " asked; "
      << (nimbra::ServerImageManager::shared().failure(nimbra::serverImageCacheKey(late->imageUrl))
              ? nimbra::ServerImageManager::shared().failure(nimbra::serverImageCacheKey(late->imageUrl))->describe()
              : "no failure");
  platform::Clock::advance(0.5);
  // The picture is higher than the page, so it starts at the top and the content size grows to 900
  // for scrolling.
  EXPECT_EQ(page->imageView->frame(), Rect(0, 0, 320, 900)) << "fitted when the picture came";
  EXPECT_EQ(page->contentSize(), Size(320, 900));
  ASSERT_TRUE(late->image) << "kept for the next visit";
  std::vector<std::string> asked;
  for (const auto& r : server.requestsTo("quelor.file.FileDownload")) asked.push_back(r.paramOr("fileid"));
  // The two requests don't depend on each other and may reach the server in either order, so the
  // ids are sorted before comparing.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"2001", "2003"})) << "the page and its right neighbour, once each";

  // At once: a picture already in memory is fitted as the page is placed.
  server.setDelay(0);
  // Picture 2001 was loaded as the neighbour's. The new PhotoModel below has the same address but
  // no picture of its own, so showing it without loading proves that it is found by address.
  ASSERT_TRUE(waitFor([&] { return !browser->visiblePhotoViewDict.at(1)->isLoading(); }));
  auto again = PhotoModel::photoWithURL(pictureUrl("2001"), 1, Rect(10, 100, 50, 50));
  auto second = open({again}, 0);
  auto shown = second->visiblePhotoViewDict.at(0);
  EXPECT_FALSE(shown->isLoading());
  EXPECT_EQ(shown->imageView->frame(), Rect(0, 164, 320, 240));
}

// Covers two ways to fail, a reply whose bytes can't be read as a picture and a 404. Both must end
// the loading state, or the page would wait for ever.
TEST_F(PhotoBrowserTest, APictureThatCannotBeHadShowsTheDefaultPictureAndIsNotKept) {
  server.on("quelor.file.FileDownload", [](const RecordedRequest& r) {
    // Bytes that call themselves a picture and are none; or nothing at all.
    if (r.paramOr("fileid") == "broken") return Reply::bytes("not a picture", "image/png");
    return Reply::withStatus(404, "no such picture");
  });
  auto broken = PhotoModel::photoWithURL(pictureUrl("broken"), 1, Rect(10, 100, 50, 50));
  auto missing = PhotoModel::photoWithURL(pictureUrl("9999"), 2, Rect(65, 100, 50, 50));
  auto browser = open({broken, missing}, 0);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    auto page = browser->visiblePhotoViewDict.at(index);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    platform::Clock::advance(0.5);
    EXPECT_EQ(page->imageView->image(), platform::Image::named(nimbra::kDefaultAvatarImage));
    EXPECT_GT(page->imageView->frame().height(), 0) << "fitted to what it shows";
  }
  // The default picture belongs to the view only. Stored in the model, it would pass for the real
  // one on the next visit.
  EXPECT_FALSE(broken->image) << "a later visit asks again";
  EXPECT_FALSE(missing->image);
  EXPECT_EQ(browser->scroll->superview(), window);
}

// Unlike the models from photos(), this one has neither address nor picture, so the page has to
// settle on the default at once.
TEST_F(PhotoBrowserTest, APhotoWithoutAnAddressShowsTheDefaultPictureAndAsksNothing) {
  auto nowhere = PhotoModel::photoWithURL("", 1, Rect(10, 100, 50, 50));
  auto browser = open({nowhere}, 0);
  auto page = browser->visiblePhotoViewDict.at(0);
  EXPECT_FALSE(page->isLoading()) << "nothing to wait for";
  EXPECT_EQ(page->imageView->image(), platform::Image::named(nimbra::kDefaultAvatarImage));
  EXPECT_GT(page->imageView->frame().height(), 0) << "fitted to what it shows";
  EXPECT_TRUE(server.requestsTo("quelor.file.FileDownload").empty());
}

TEST_F(PhotoBrowserTest, AnEmptyListShowsNothing) {
  auto& app = platform::Application::shared();
  // Set to a known state first, because the last checks need to tell that an empty list leaves the
  // bar alone.
  app.setStatusBarHidden(false);
  const size_t before = window->subviews().size();
  auto browser = open({}, 0);
  EXPECT_EQ(window->subviews().size(), before);
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_TRUE(browser->visiblePhotoViewDict.empty());
}

}  // namespace
}  // namespace nimbra::test
