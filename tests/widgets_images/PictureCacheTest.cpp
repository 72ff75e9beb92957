// Server pictures off the main thread and within bounds: decoded and stored
// in the background, kept in memory within a byte budget, refused when they
// declare more than a picture may hold, and loads cut off by their view
// never remembered as failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/ImageView.h"
#include "tests/support/FsyncCounter.h"
#include "tests/support/WaitScale.h"
#include "tests/widgets_images/ServerImageFixture.h"
#include "widgets/ServerImage.h"

namespace {

using nimbra::ServerImageManager;
using nimbra::serverImageCacheKey;
using nimbra::test::pngOf;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::ServerImageTest;
using nimbra::test::waitFor;
using platform::Image;
using platform::ImageView;

Image::Ptr defaultPicture() { return Image::named(nimbra::kDefaultAvatarImage); }

std::shared_ptr<ImageView> viewOf(double w, double h) {
  return std::make_shared<ImageView>(platform::Rect(0, 0, w, h));
}

std::string corpusFile(const std::string& relative) {
  auto bytes = platform::fs::readFile(std::string(NIMBRA_FUZZ_CORPUS) + "/" + relative);
  return bytes ? *bytes : std::string();
}

// A `side` × `side` picture, red and blue halves, as PNG bytes.
std::string picturePng(int side) {
  auto ctx = platform::Context::bitmap(platform::Size(side, side), 1);
  ctx->setFillColor(platform::Color::red());
  ctx->fillRect(platform::Rect(0, 0, side / 2.0, side));
  ctx->setFillColor(platform::Color::blue());
  ctx->fillRect(platform::Rect(side / 2.0, 0, side / 2.0, side));
  return ctx->makeImage()->pngData();
}

}  // namespace

// A load ended because its view went away, or because the view was handed
// another picture (a reused row), is not a failure of the picture: the next
// view that asks for it loads it and shows it.
TEST_F(ServerImageTest, ALoadCutOffWithItsViewIsNotRememberedAsFailed) {
  server.setDelay(0.4);
  struct Case {
    const char* how;
    std::function<void(std::shared_ptr<ImageView>&)> cutOff;
  };
  const Case cases[] = {
      {"the view went away", [](std::shared_ptr<ImageView>& view) { view.reset(); }},
      {"the load was cancelled", [](std::shared_ptr<ImageView>& view) { nimbra::cancelCurrentImageLoad(view); }},
      {"the row was reused", [this](std::shared_ptr<ImageView>& view) {
         nimbra::setImageWithURL(view, avatarUrl(9), placeholder, false, false);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string url = avatarUrl(++n);
    const std::string key = serverImageCacheKey(url);
    server.clearLog();
    auto first = makeView();
    nimbra::setImageWithURL(first, url, placeholder, false, true);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 1; })) << "the download is under way";
    c.cutOff(first);
    settle();  // the cancelled transfer has ended
    EXPECT_FALSE(ServerImageManager::shared().hasFailed(key));

    auto next = makeView();
    nimbra::setImageWithURL(next, url, placeholder, false, false);
    EXPECT_EQ(next->image(), placeholder) << "not answered at once with the default picture";
    ASSERT_TRUE(waitForImage(next, placeholder));
    EXPECT_NE(next->image(), defaultPicture());
    const auto expected = Image::fromData(*server.demo().dataFile("images/avatar" + std::to_string(n) + ".png"));
    EXPECT_EQ(pngOf(next->image()), pngOf(expected));
  }
}

// The probe: pictures downloaded, decoded and kept on disk, then read back
// after memory was cleared, while the main loop runs. Counted, not timed:
// the main thread flushes nothing to disk and decodes nothing.
TEST_F(ServerImageTest, PicturesAreDecodedAndStoredOffTheMainThread) {
  ASSERT_TRUE(defaultPicture());  // a bundled picture, read here before counting
  const nimbra::test::MainThreadFsyncs syncs;
  const long long decodes = Image::decodesOnMainThread();
  auto showAll = [this] {
    std::vector<std::shared_ptr<ImageView>> views;
    for (int n = 1; n <= 3; ++n) {
      views.push_back(makeView());
      nimbra::setImageWithURL(views.back(), avatarUrl(n), placeholder, false, false);
      EXPECT_EQ(views.back()->image(), placeholder) << "answered on a later turn";
    }
    for (const auto& view : views) {
      ASSERT_TRUE(waitForImage(view, placeholder));
      EXPECT_NE(view->image(), defaultPicture());
    }
  };
  showAll();
  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  for (int n = 1; n <= 3; ++n)
    EXPECT_TRUE(platform::DownloadCache::shared().hasCachedResponse(serverImageCacheKey(avatarUrl(n)))) << n;

  ServerImageManager::shared().clearMemory();
  showAll();  // from disk
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 3u);
  EXPECT_EQ(syncs.count(), 0) << "flushes to disk on the main thread:\n" << syncs.where();
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0) << "decodes on the main thread";
}

// Memory keeps pictures within its byte budget; past it the least recently
// used go first, and come back from disk, not from the server.
TEST_F(ServerImageTest, MemoryKeepsTheMostRecentlyUsedPicturesWithinItsBudget) {
  auto& manager = ServerImageManager::shared();
  const size_t one = 48 * 48 * 4;  // an avatar
  manager.setMemoryBudget(2 * one);
  auto key = [this](int n) { return serverImageCacheKey(avatarUrl(n)); };
  auto show = [this](int n) {
    auto view = makeView();
    nimbra::setImageWithURL(view, avatarUrl(n), placeholder, false, false);
    return view;
  };
  for (int n : {1, 2}) ASSERT_TRUE(waitForImage(show(n), placeholder)) << n;
  EXPECT_EQ(manager.memoryBytes(), 2 * one);

  // 1 is used again (from memory, at once), so 2 is now the oldest.
  EXPECT_EQ(pngOf(show(1)->image()), pngOf(avatar1));
  ASSERT_TRUE(waitForImage(show(3), placeholder));
  EXPECT_TRUE(manager.isInMemory(key(1)));
  EXPECT_FALSE(manager.isInMemory(key(2)));
  EXPECT_TRUE(manager.isInMemory(key(3)));
  EXPECT_EQ(manager.memoryBytes(), 2 * one);

  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  auto back = show(2);
  EXPECT_EQ(back->image(), placeholder) << "no longer in memory";
  ASSERT_TRUE(waitForImage(back, placeholder));
  EXPECT_EQ(pngOf(back->image()), pngOf(avatar2));
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 3u) << "read back from disk";
  EXPECT_FALSE(manager.isInMemory(key(1)));

  // A budget smaller than one picture keeps none, and the picture still shows.
  manager.setMemoryBudget(one - 1);
  EXPECT_EQ(manager.memoryBytes(), 0u);
  auto fourth = show(4);
  ASSERT_TRUE(waitForImage(fourth, placeholder));
  EXPECT_NE(fourth->image(), defaultPicture());
  EXPECT_FALSE(manager.isInMemory(key(4)));
}

// A picture decodes to the size of the view that shows it; a larger view
// asking later gets it decoded again from disk, and a smaller one takes
// what memory has.
TEST_F(ServerImageTest, AViewGetsThePictureAtItsOwnSize) {
  const std::string big = picturePng(400);
  server.on("downloadpic.do", [&](const RecordedRequest&) { return Reply::bytes(big, "image/png"); });
  const std::string url = server.url("downloadpic.do") + "?fileid=big";
  auto small = viewOf(20, 20);  // 40 × 40 pixels at scale 2
  nimbra::setImageWithURL(small, url, placeholder, false, false);
  ASSERT_TRUE(waitForImage(small, placeholder));
  EXPECT_EQ(small->image()->pixelWidth(), 40);
  EXPECT_EQ(small->image()->size(), platform::Size(400, 400)) << "its size in points stays";

  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
  auto large = viewOf(200, 200);
  nimbra::setImageWithURL(large, url, placeholder, false, false);
  EXPECT_EQ(large->image(), placeholder);
  ASSERT_TRUE(waitForImage(large, placeholder));
  EXPECT_EQ(large->image()->pixelWidth(), 400);

  auto smallAgain = viewOf(20, 20);
  nimbra::setImageWithURL(smallAgain, url, placeholder, false, false);
  EXPECT_EQ(smallAgain->image(), large->image()) << "at once: the larger one covers it";
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
}

// Pictures that declare far more than they hold are refused with their
// reason and drawn as the default picture, three at once as one: nothing
// of them is decoded on the main thread or kept.
TEST_F(ServerImageTest, BombsAreRefusedAndDrawnAsTheDefaultPicture) {
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
    platform::Error::Code code = platform::Error::Code::RefusedInput;
    const char* reason = "pixels";
  };
  const Case cases[] = {
      {"151-byte progressive JPEG of 6912 × 6912", corpusFile("image_jpeg/bomb-progressive-6912x6912-151-bytes.jpg"),
       true},
      {"interlaced PNG of 6912 × 6912", corpusFile("image_png/bomb-interlaced-6912x6912.png"), true},
      {"35-byte GIF of 8192 × 8192", corpusFile("image_gif/image-gif-8192x8192-1frame.gif"), true},
      // Its rows hold no data: refused as damaged where the data runs out.
      {"150-byte baseline JPEG of 6912 × 6912", corpusFile("image_jpeg/bomb-baseline-6912x6912.jpg"), true,
       platform::Error::Code::BadReply, "ends before its last row"},
  };
  server.on("downloadpic.do", [&](const RecordedRequest& r) {
    return Reply::bytes(cases[std::stoi(r.paramOr("fileid"))].bytes, "image/jpeg");
  });
  auto url = [&](size_t i) { return server.url("downloadpic.do") + "?fileid=" + std::to_string(i); };
  ASSERT_TRUE(defaultPicture());  // a bundled picture, read here before counting
  const long long decodes = Image::decodesOnMainThread();
  std::vector<std::shared_ptr<ImageView>> views;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(cases[i].bytes.empty()) << cases[i].name;
    views.push_back(makeView());
    nimbra::setImageWithURL(views.back(), url(i), placeholder, false, true);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(waitForImage(views[i], placeholder));
    EXPECT_TRUE(views[i]->subviews().empty()) << "the spinner went with the answer";
    const std::string key = serverImageCacheKey(url(i));
    auto failure = ServerImageManager::shared().failure(key);
    if (c.refused) {
      EXPECT_EQ(views[i]->image(), defaultPicture());
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->code(), c.code) << failure->describe();
      EXPECT_NE(failure->message().find(c.reason), std::string::npos) << failure->message();
    } else {
      EXPECT_FALSE(failure);
      EXPECT_NE(views[i]->image(), defaultPicture());
      EXPECT_LE(views[i]->image()->pixelWidth(), 120);  // the view is 120 × 80 pixels
      EXPECT_LE(views[i]->image()->pixelHeight(), 120);
    }
    ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));
    EXPECT_EQ(platform::DownloadCache::shared().hasCachedResponse(key), !c.refused) << "kept on disk";
  }
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0);

  // Remembered: a refused picture is not downloaded again.
  auto again = makeView();
  nimbra::setImageWithURL(again, url(0), placeholder, false, false);
  EXPECT_EQ(again->image(), defaultPicture());
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), std::size(cases));
}

// A picture refused only because the pictures shown now hold the budget
// the process shares is not remembered as failed: once they are gone it
// shows.
TEST_F(ServerImageTest, APictureRefusedForTheSharedBudgetShowsWhenThereIsRoom) {
  platform::PixelBudget& budget = ServerImageManager::pixelBudget();
  auto others = budget.take(budget.limit() - budget.inUse() - 100);
  ASSERT_TRUE(others);
  auto view = makeView();
  nimbra::setImageWithURL(view, avatarUrl(1), placeholder, false, false);
  ASSERT_TRUE(waitForImage(view, placeholder));
  EXPECT_EQ(view->image(), defaultPicture());
  EXPECT_FALSE(ServerImageManager::shared().hasFailed(serverImageCacheKey(avatarUrl(1))));

  others.reset();
  auto later = makeView();
  nimbra::setImageWithURL(later, avatarUrl(1), placeholder, false, false);
  ASSERT_TRUE(waitForImage(later, placeholder));
  EXPECT_EQ(pngOf(later->image()), pngOf(avatar1));
}
