// Photo records of the picture browser: where their pictures come from,
// how a load ends, and releasing them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Photo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace {

using platform::Photo;

// Each case starts one load, lets it end, checks the outcome and then releases the photo. The
// server is declared before the cases, so it outlives the photos that ask it for pictures.
TEST(PhotoRecordTest, LoadsFromBytesFilesAndImagesAndTellsHowItEnded) {
  struct Recorder : platform::PhotoDelegate {
    void photoDidFinishLoading(Photo&) override { ++finished; }
    void photoDidFailToLoad(Photo&) override { ++failed; }
    int finished = 0, failed = 0;
  };
  const std::string png = platform::Image::withColor(platform::Color::white(), {4, 4})->pngData();
  const std::string path = platform::fs::join(nimbra::test::sandboxRoot(), "p.png");
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, png));
  nimbra::test::TestServer server;
  // The handler captures the bytes by value and so keeps its own copy. Nothing is registered for
  // none.png, which makes that address the failing one.
  server.on("p.png", [png](const nimbra::test::RecordedRequest&) { return nimbra::test::Reply::bytes(png, "image/png"); });
  struct Case {
    const char* name;
    Photo::Ptr photo;
    bool loads;
  };
  const Case cases[] = {
      {"bytes", Photo::photoWithData(png), true},
      {"file", Photo::photoWithFilePath(path), true},
      {"missing file", Photo::photoWithFilePath(path + ".none"), false},
      {"not a picture", Photo::photoWithData("GIF89a but not really"), false},
      {"image", Photo::photoWithImage(platform::Image::withColor(platform::Color::black())), true},
      {"url", Photo::photoWithURL(server.url("p.png")), true},
      {"url answered 404", Photo::photoWithURL(server.url("none.png")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case starts both counts at zero, so a callback from an earlier case
    // can't be counted here.
    auto recorder = std::make_shared<Recorder>();
    c.photo->obtainImageInBackgroundAndNotify(recorder);
    EXPECT_EQ(recorder->finished + recorder->failed, 0);  // never while asking
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !c.photo->isLoading(); }));
    // Both counts are compared, so a second callback or one of the wrong kind fails the case as
    // surely as a missing one.
    EXPECT_EQ(recorder->finished, c.loads ? 1 : 0);
    EXPECT_EQ(recorder->failed, c.loads ? 0 : 1);
    EXPECT_EQ(c.photo->hasFailed(), !c.loads);
    EXPECT_EQ(c.photo->underlyingImage() != nullptr, c.loads);
    // Released, it loads again; an image the caller gave stays.
    c.photo->releasePhoto();
    // The name is wrapped in a std::string because comparing two char pointers would compare
    // addresses, not letters. Cases that failed had no image before the release and must still
    // have none.
    EXPECT_EQ(c.photo->underlyingImage() != nullptr, std::string(c.name) == "image");
  }
}

// Both callbacks raise the same count, so neither a success nor a failure may be heard after the
// release.
TEST(PhotoRecordTest, AReleaseDuringALoadDropsItsAnswer) {
  struct Recorder : platform::PhotoDelegate {
    void photoDidFinishLoading(Photo&) override { ++heard; }
    void photoDidFailToLoad(Photo&) override { ++heard; }
    int heard = 0;
  };
  auto photo = Photo::photoWithData(platform::Image::withColor(platform::Color::white(), {4, 4})->pngData());
  auto recorder = std::make_shared<Recorder>();
  photo->obtainImageInBackgroundAndNotify(recorder);
  // The release follows the request with no wait between them, so the load has not been reported
  // yet. The loading flag must drop at once, not when the dropped work ends.
  photo->releasePhoto();
  EXPECT_FALSE(photo->isLoading());
  // Without this wait the count would be zero simply because no answer had had time to arrive.
  ASSERT_TRUE(nimbra::test::waitUntilQuiet());
  EXPECT_EQ(recorder->heard, 0);
  EXPECT_FALSE(photo->underlyingImage());
}

}  // namespace
