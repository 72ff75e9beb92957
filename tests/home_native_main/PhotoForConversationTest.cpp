// The photo the module conversation asks the hub for: the camera (when the
// device has one) or the photo library opens as the hub's picker, and the
// picked picture comes back in "getImageFromMain" as JPEG, scaled to the
// screen height when it is larger.
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "tests/home_native_main/NativeHubFixture.h"
#include "tests/support/NoCameraAlert.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::Value;

void writePhoto(const std::string& path, platform::Size size) {
  auto c = platform::Context::bitmap(size, 1.0, true);
  c->setFillColor(platform::Color::rgb255(40, 120, 200));
  c->fillRect(Rect(0, 0, size.width, size.height / 2));
  c->setFillColor(platform::Color::rgb255(230, 180, 40));
  c->fillRect(Rect(0, size.height / 2, size.width, size.height / 2));
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, c->makeImage()->pngData()));
}

class PhotoForConversationTest : public NativeHubFixture {
 protected:
  void SetUp() override {
    NativeHubFixture::SetUp();
    photos = platform::fs::join(sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    platform::ImagePickerController::setLibraryFolder(photos);
    received = platform::NotificationCenter::defaultCenter().observe(
        services::notification::kGetImageFromMain,
        [this](const platform::Notification& n) { posts.push_back({n.sender, n.userInfo}); });
  }

  // Opens the library, picks its only picture and waits for the answer.
  void pickFromLibrary() {
    hub->openPhotoInMain("library");
    settleAnimations();
    auto picker = hub->pageServices().photo().picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::PhotoLibrary);
    EXPECT_TRUE(picker->allowsEditing);
    EXPECT_EQ(picker->view()->tag(), 1);
    EXPECT_EQ(nav->presentedViewController(), picker);
    ASSERT_EQ(picker->thumbnails().size(), 1u);
    driver.tap(picker->thumbnails()[0]);
    ASSERT_TRUE(waitFor([&] { return !posts.empty(); }));
    settleAnimations();
  }

  platform::Image::Ptr sentImage(size_t index = 0) const {
    const Value& data = posts.at(index).info["imageData"];
    if (!data.is_binary()) return nullptr;
    const auto& bytes = data.get_binary();
    return platform::Image::fromData(std::string(bytes.begin(), bytes.end()));
  }

  struct Post {
    const void* sender;
    Value info;
  };
  std::string photos;
  std::vector<Post> posts;
  platform::Subscription received;
};

TEST_F(PhotoForConversationTest, ALibraryPictureComesBackAsJpegScaledToTheScreenHeight) {
  struct Case {
    const char* name;
    platform::Size pixels;
    int width, height;  // of the JPEG sent
  };
  // 3000 × 2000 scaled by 568 / 3000: 568 × 378.67 points, drawn at the
  // screen's scale (2); 400 × 300 fits and is sent as it is.
  const Case cases[] = {{"large", {3000, 2000}, 1136, 757}, {"small", {400, 300}, 400, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posts.clear();
    for (const auto& old : platform::fs::list(photos)) (void)platform::fs::remove(platform::fs::join(photos, old));
    writePhoto(platform::fs::join(photos, std::string(c.name) + ".png"), c.pixels);
    pickFromLibrary();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].sender, hub.get());
    const Value& data = posts[0].info["imageData"];
    ASSERT_TRUE(data.is_binary());
    ASSERT_GE(data.get_binary().size(), 2u);
    EXPECT_EQ(data.get_binary()[0], 0xFF) << "JPEG";
    EXPECT_EQ(data.get_binary()[1], 0xD8);
    auto image = sentImage();
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelWidth(), c.width, 1);
    EXPECT_NEAR(image->pixelHeight(), c.height, 1);
    EXPECT_FALSE(nav->presentedViewController()) << "the picker is dismissed";
    EXPECT_FALSE(hub->pageServices().photo().isOpen());
  }
}

// Without a camera the conversation's request opens nothing and sends
// nothing, but the user reads at once that the computer has none and how
// to give it one, at every request.
TEST_F(PhotoForConversationTest, TheCameraOpensOnlyWhereTheDeviceHasOneAndOtherwiseSaysHowToGiveOne) {
  platform::ImagePickerController::setCameraAvailable(false);
  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    hub->openPhotoInMain("camera");
    settleAnimations();
    EXPECT_FALSE(hub->pageServices().photo().picker());
    EXPECT_FALSE(nav->presentedViewController()) << "no camera: no picker";
    EXPECT_TRUE(closedNoCameraAlert());
    settleAnimations();
  }
  EXPECT_TRUE(posts.empty()) << "nothing is sent";

  platform::ImagePickerController::setCameraAvailable(true);
  hub->openPhotoInMain("camera");
  settleAnimations();
  auto picker = hub->pageServices().photo().picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, platform::ImagePickerSourceType::Camera);
  EXPECT_EQ(nav->presentedViewController(), picker);
  driver.tap(picker->shutterButton());
  ASSERT_TRUE(waitFor([&] { return !posts.empty(); }));
  settleAnimations();
  auto image = sentImage();
  ASSERT_TRUE(image);
  EXPECT_LE(std::max(image->pixelWidth(), image->pixelHeight()), 568 * 2) << "at most the screen height";
  EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(PhotoForConversationTest, OtherSourcesAndACancelledPickerSendNothing) {
  writePhoto(platform::fs::join(photos, "photo.png"), {400, 300});
  for (const char* source : {"video", "", "Library"}) {
    hub->openPhotoInMain(source);
    settleAnimations();
    EXPECT_FALSE(nav->presentedViewController()) << source;
  }
  hub->openPhotoInMain("library");
  settleAnimations();
  ASSERT_TRUE(hub->pageServices().photo().picker());
  driver.tap(hub->pageServices().photo().picker()->cancelButton());
  settleAnimations();
  platform::MainLoop::shared().drainMain();
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_TRUE(posts.empty());
}

}  // namespace
}  // namespace nimbra::test
