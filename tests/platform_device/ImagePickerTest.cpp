// The photo picker stand-in: the library is the pictures of a folder, a tap
// on a thumbnail picks that file (original and edited image, its path as
// the media address), the camera exists only when the setting says so and
// its shots have no media address, and Cancel is told to the delegate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace platform {
namespace {

// Drives the photo picker through taps in a window and checks what its delegate is told. The
// fixture fills a sandbox folder with two pictures, a text file and a broken JPEG, makes it the
// library and shows a window; present() then puts up a picker that reports to the Recorder. The
// library folder, camera availability and camera picture are static settings of
// ImagePickerController, not of one picker.
class Recorder : public ImagePickerControllerDelegate {
 public:
  void didFinishPickingMedia(ImagePickerController&, const PickedMedia& media) override { picked.push_back(media); }
  void didCancel(ImagePickerController&) override { ++cancels; }
  std::vector<PickedMedia> picked;
  int cancels = 0;
};

void writePicture(const std::string& path, Size size, Color color) {
  // At scale 1.0 one unit is one pixel, so the tests can compare pixel sizes with the Size given
  // here.
  auto c = Context::bitmap(size, 1.0, true);
  c->setFillColor(color);
  c->fillRect(Rect(0, 0, size.width, size.height));
  ASSERT_TRUE(c->writePng(path));
}

class ImagePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::join(nimbra::test::sandboxRoot(), "pictures");
    ASSERT_TRUE(fs::makeDir(folder));
    // The files are written in reverse name order, so the sorted listing expected later cannot be
    // mere creation order. Their swapped sizes, 40 by 30 and 30 by 40, tell which one was picked.
    writePicture(fs::join(folder, "b-red.png"), Size(40, 30), Color::rgb255(255, 0, 0));
    writePicture(fs::join(folder, "a-blue.png"), Size(30, 40), Color::rgb255(0, 0, 255));
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "notes.txt"), "not a picture"));
    // The extension alone gets this file listed, unlike notes.txt; its content matters only when
    // it is tapped.
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "broken.jpg"), "not a jpeg either"));
    ImagePickerController::setLibraryFolder(folder);
    window = Window::make();
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
  }

  std::shared_ptr<ImagePickerController> present(ImagePickerSourceType source) {
    auto picker = std::make_shared<ImagePickerController>(source);
    picker->setDelegate(recorder);
    // Not a fatal assertion, because those cannot be used in a function that returns a value.
    EXPECT_TRUE(window->rootViewController()->presentViewController(picker, false));
    return picker;
  }

  std::string folder;
  Window::Ptr window;
  // GoogleTest builds a new fixture for each test, so picks and cancels start from zero.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ImagePickerTest, TheLibraryOffersThePicturesOfTheFolderAndATapPicksOne) {
  auto picker = present(ImagePickerSourceType::SavedPhotosAlbum);
  EXPECT_EQ(picker->libraryImages(), (std::vector<std::string>{fs::join(folder, "a-blue.png"),
                                                               fs::join(folder, "b-red.png"),
                                                               fs::join(folder, "broken.jpg")}));
  ASSERT_EQ(picker->thumbnails().size(), 3u);
  // Index 1 is b-red.png in name order, hence the width of 40, the full red channel and the path
  // checked below.
  TouchDriver(window).tap(picker->thumbnails()[1]);
  ASSERT_EQ(recorder->picked.size(), 1u);
  const PickedMedia& media = recorder->picked[0];
  ASSERT_TRUE(media.editedImage);
  EXPECT_EQ(media.editedImage, media.originalImage);
  EXPECT_EQ(media.editedImage->pixelWidth(), 40);
  EXPECT_EQ(media.editedImage->pixel(5, 5).r, 255);
  EXPECT_EQ(media.mediaURL, fs::join(folder, "b-red.png"));
  // The picker stays up after a pick, which lets the next tap use the same thumbnails.
  EXPECT_EQ(window->rootViewController()->presentedViewController(), picker) << "the presenter dismisses it";

  // A file that is no picture picks nothing.
  TouchDriver(window).tap(picker->thumbnails()[2]);
  EXPECT_EQ(recorder->picked.size(), 1u);
}

TEST_F(ImagePickerTest, TheCameraIsASettingAndItsShotsHaveNoFile) {
  // This must come before the setter below, which changes the answer for the whole class.
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));

  ImagePickerController::setCameraAvailable(true);
  ImagePickerController::setCameraPicture(fs::join(folder, "a-blue.png"));
  auto picker = present(ImagePickerSourceType::Camera);
  ASSERT_TRUE(picker->shutterButton());
  TouchDriver(window).tap(picker->shutterButton());
  ASSERT_EQ(recorder->picked.size(), 1u);
  EXPECT_EQ(recorder->picked[0].mediaURL, "");
  // A height of 40 identifies a-blue.png, since the red picture is 30 high.
  EXPECT_EQ(recorder->picked[0].editedImage->pixelHeight(), 40);

  // Without a picture of its own the camera still delivers a photo.
  ImagePickerController::setCameraPicture("");
  // The picker is already on screen, so the changed setting is read when the shot is taken.
  // Calling takePicture directly reaches the delegate just as the shutter button does.
  EXPECT_TRUE(picker->takePicture());
  ASSERT_EQ(recorder->picked.size(), 2u);
  EXPECT_GT(recorder->picked[1].editedImage->pixelWidth(), 568);
}

TEST_F(ImagePickerTest, CancelIsToldToTheDelegate) {
  for (auto source : {ImagePickerSourceType::PhotoLibrary, ImagePickerSourceType::Camera}) {
    // Set before presenting, because the second pass needs a camera.
    ImagePickerController::setCameraAvailable(true);
    auto picker = present(source);
    TouchDriver(window).tap(picker->cancelButton());
    // Cancel only notifies the delegate, so the test dismisses the picker itself; the next pass
    // presents from the same root controller.
    picker->dismissViewController(false);
  }
  // Both passes share one recorder, so one cancel from each source makes 2.
  EXPECT_EQ(recorder->cancels, 2);
  EXPECT_TRUE(recorder->picked.empty());
}

}  // namespace
}  // namespace platform
