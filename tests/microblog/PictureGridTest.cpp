// An entry's pictures as a grid: its size, how it fills and numbers its
// ten thumbnails, where a tap leads, and pictures from the demo server.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "microblog/entries/ImageListView.h"
#include "microblog/models/Records.h"
#include "server/DemoMicroBlog.h"
#include "tests/support/ScreenFixture.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {
namespace {

using microblog::ImageListView;
using platform::Rect;
using platform::Size;

// Delegate double for the grid. It copies the tag and the address at the moment of the tap, so a
// test can check them later even if the grid has been filled anew.
class RecordingEntryScreen : public microblog::ImageListViewDelegate {
 public:
  void imageListViewDeleate(ImageListView& grid, platform::ImageView& tapped) override {
    tags.push_back(tapped.tag());
    const auto index = static_cast<size_t>(tapped.tag() - 1);
    urls.push_back(index < grid.imageURLs().size() ? grid.imageURLs()[index] : "<none>");
  }
  std::vector<int64_t> tags;
  std::vector<std::string> urls;
};

// The sizes follow from 50-point squares with gaps of 5, five to a row: three pictures take 3 * 55
// - 5 = 160 across, six take two rows, 2 * 55 - 5 = 105 high. Eleven open a third row although the
// grid shows ten, so this size does not stop at the number of thumbnails.
TEST(PictureGridSizes, RoomForEveryPicture) {
  struct Case {
    int count;
    Size size;
  } cases[] = {
      {0, Size(0, 0)},     {1, Size(50, 50)},    {3, Size(160, 50)},   {5, Size(270, 50)},
      {6, Size(270, 105)}, {7, Size(270, 105)},  {10, Size(270, 105)}, {11, Size(270, 160)},
      {12, Size(270, 160)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(ImageListView::imageListSizeWithCount(c.count), c.size);
  }
}

class PictureGridTest : public ScreenFixture {
 protected:
  // The window holds the grid as well as the returned pointer, so a test that wants it gone must
  // drop both. The default origin (10, 100) is part of the tap arithmetic below.
  std::shared_ptr<ImageListView> grid(const std::vector<std::string>& urls, Rect frame = Rect(10, 100, 270, 160)) {
    auto g = ImageListView::initWithFrame();
    g->setFrame(frame);
    g->setDelegate(screen);
    window->addSubview(g);
    g->setImageUrls(urls);
    return g;
  }
  // Builds a comma-joined id list and lets the grid's own parser make the addresses: a count of 3
  // gives "2001,2002,2003". Ids start over after 2012.
  static std::vector<std::string> pictures(int count) {
    std::string ids;
    for (int i = 0; i < count; ++i) ids += (i ? "," : "") + std::to_string(2001 + i % 12);
    return ImageListView::addressesForIds(ids);
  }
  // Waits until each shown thumbnail has an image and no subview left on it. Hidden ones are
  // skipped, since they have nothing to wait for.
  bool loaded(const ImageListView& g) {
    return waitFor([&] {
      for (const auto& t : g.thumbnails())
        if (!t->isHidden() && (!t->image() || !t->subviews().empty())) return false;
      return true;
    });
  }
  std::shared_ptr<RecordingEntryScreen> screen = std::make_shared<RecordingEntryScreen>();
};

TEST_F(PictureGridTest, ThreeInARowTheOtherSevenHidden) {
  auto g = grid(pictures(3));
  ASSERT_EQ(g->thumbnails().size(), 10u);
  EXPECT_EQ(g->subviews().size(), 10u) << "made once, ten";
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto& t = g->thumbnails()[static_cast<size_t>(i)];
    EXPECT_EQ(t->tag(), i + 1);
    EXPECT_EQ(t->isHidden(), i >= 3);
    if (i < 3) {
      EXPECT_EQ(t->frame(), Rect(55 * i, 0, 50, 50));
      EXPECT_EQ(t->contentMode(), platform::ContentMode::ScaleAspectFill);
      EXPECT_TRUE(t->clipsToBounds());
    }
  }
  EXPECT_EQ(g->imageURLs().size(), 3u);
  // Filled again: still ten, still numbered from 1.
  g->setImageUrls(pictures(7));
  EXPECT_EQ(g->subviews().size(), 10u);
  EXPECT_EQ(g->thumbnails()[5]->frame(), Rect(0, 55, 50, 50));
  EXPECT_EQ(g->thumbnails()[6]->frame(), Rect(55, 55, 50, 50));
  EXPECT_TRUE(g->thumbnails()[7]->isHidden());
  EXPECT_EQ(g->imageURLs().size(), 7u) << "the browser's list is this entry's";
}

TEST_F(PictureGridTest, PastTenTheFirstTenShow) {
  auto g = grid(pictures(12));
  for (const auto& t : g->thumbnails()) EXPECT_FALSE(t->isHidden());
  EXPECT_EQ(g->thumbnails()[9]->frame(), Rect(220, 55, 50, 50));
  // The addresses past the tenth are dropped from the list too, so it stays as long as the row of
  // thumbnails.
  EXPECT_EQ(g->imageURLs().size(), 10u);
}

TEST_F(PictureGridTest, ATapOnTheFourthReachesTheScreenWithItsTag) {
  auto g = grid(pictures(7));
  driver.tap(g->thumbnails()[3]);
  ASSERT_EQ(screen->tags, (std::vector<int64_t>{4}));
  EXPECT_EQ(screen->urls[0], g->imageURLs()[3]) << "the browser opens at index 3";
  EXPECT_NE(screen->urls[0].find("fileid=2004"), std::string::npos);
  // Column 3 of the second row is index 8, the ninth place. Its centre in the window is (200,
  // 180), and with seven pictures no shown thumbnail lies there.
  driver.tapAt(platform::Point(10 + 3 * 55 + 25, 100 + 55 + 25));  // where a ninth would be: hidden

  EXPECT_EQ(screen->tags.size(), 1u);
}

TEST_F(PictureGridTest, IdsEscapedOnceAndABadOneKeepsItsPlace) {
  // Four commas make five entries, and the blank before the 7 is trimmed. The empty entry and
  // "(null)" become empty addresses instead of being left out; dropping them would shift the tags
  // of the later pictures.
  const auto addresses = ImageListView::addressesForIds("2001, 7&x=1,,(null),2003");
  ASSERT_EQ(addresses.size(), 5u);
  EXPECT_NE(addresses[0].find("/quelor/quelor.file.FileDownload?fileid=2001"), std::string::npos);
  EXPECT_NE(addresses[1].find("fileid=7%26x%3D1"), std::string::npos) << "a value, not more of the query";
  EXPECT_EQ(addresses[2], "");
  EXPECT_EQ(addresses[3], "");

  auto g = grid(addresses);
  EXPECT_EQ(g->imageURLs().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(g->thumbnails()[static_cast<size_t>(i)]->isHidden());
    EXPECT_EQ(g->thumbnails()[static_cast<size_t>(i)]->tag(), i + 1);
  }
  EXPECT_EQ(g->thumbnails()[2]->image(), platform::Image::named(kDefaultAvatarImage)) << "the placeholder";
  driver.tap(g->thumbnails()[4]);
  ASSERT_EQ(screen->tags, (std::vector<int64_t>{5}));
  EXPECT_NE(screen->urls[0].find("fileid=2003"), std::string::npos) << "the last still points at its own picture";
}

TEST_F(PictureGridTest, ItsLoadsEndWithTheGrid) {
  // The delay keeps the three downloads under way while they are counted; a quick answer could
  // lower the count first.
  server.setDelay(0.5);
  auto g = grid(pictures(3));
  ASSERT_EQ(nimbra::ServerImageManager::shared().loadingCount(), 3u);
  // Removal ends the window's hold and reset() the test's, so the grid goes here and its loads
  // must leave the shared manager with it.
  g->removeFromSuperview();
  g.reset();
  EXPECT_EQ(nimbra::ServerImageManager::shared().loadingCount(), 0u) << "nobody waits for them any more";
  server.setDelay(0);
}

TEST_F(PictureGridTest, ADemoEntrysPicturesComeFromTheDemoServer) {
  const auto entries = server::microBlogEntries(server.demo());
  ASSERT_FALSE(entries.empty());
  microblog::Status entry;
  for (const auto& dict : entries) {
    auto s = microblog::Status::initWithDict(dict);
    if (s.Id == "3002") entry = s;
  }
  ASSERT_EQ(entry.Id, "3002");
  const auto addresses = ImageListView::addressesForIds(platform::stringOf(entry.contents, "imageids"));
  ASSERT_EQ(addresses.size(), 7u);
  // From here the log holds only what the grid asks for.
  server.clearLog();
  auto g = grid(addresses, Rect(10, 100, 270, 105));
  ASSERT_TRUE(loaded(*g)) << "the pictures never came";
  std::vector<std::string> asked;
  for (const auto& r : server.requestsTo("quelor.file.FileDownload")) asked.push_back(r.paramOr("fileid"));
  // Downloads may reach the server in any order. The ids are equally long, so sorting them as text
  // sorts them as numbers.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"2004", "2005", "2006", "2007", "2008", "2009", "2010"}));
  for (size_t i = 0; i < 7; ++i) {
    auto image = g->thumbnails()[i]->image();
    ASSERT_TRUE(image);
    // The placeholder is an image too, so a non-null image alone would not prove a download.
    EXPECT_NE(image, platform::Image::named(kDefaultAvatarImage)) << i;
    EXPECT_LE(image->pixelWidth(), 100 * 8) << "decoded within the thumbnail's size";
  }
  driver.tap(g->thumbnails()[6]);
  EXPECT_EQ(screen->tags, (std::vector<int64_t>{7}));
}

}  // namespace
}  // namespace nimbra::test
