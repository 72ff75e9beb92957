// The several-photo picker stand-in: the library's photos of the folder,
// taps that select up to the maximum and take out again, Done reporting
// the selection in picking order with each file decoded (a file that is no
// picture reported without an image), and Cancel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/PhotoPicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace platform {
namespace {

// Fills a folder with real pictures and files that only look like them, presents the picker over a
// window and works it by taps. SetUp names the folder as the library before a test makes its
// picker, and present() routes the picker's callbacks into finished and cancels, which the tests
// read after tapping. Thumbnails follow the photos in name order (0 blue, 1 broken, 2 red), and
// selection() holds those indexes in the order they were picked. Pictures are drawn at scale 1.0,
// so the size given here is also the size in pixels that is checked later.
void writePicture(const std::string& path, Size size, Color color) {
  auto c = Context::bitmap(size, 1.0, true);
  c->setFillColor(color);
  c->fillRect(Rect(0, 0, size.width, size.height));
  ASSERT_TRUE(c->writePng(path));
}

class PhotoPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::join(nimbra::test::sandboxRoot(), "photos");
    ASSERT_TRUE(fs::makeDir(folder));
    // Written out of name order, so the sorted list in the test is not just the order of writing.
    // The two pictures swap width and height, which lets a decoded width tell them apart.
    writePicture(fs::join(folder, "c-red.png"), Size(40, 30), Color::rgb255(255, 0, 0));
    writePicture(fs::join(folder, "a-blue.png"), Size(30, 40), Color::rgb255(0, 0, 255));
    // Listed as a photo in spite of its content, so it can be picked and only fails when it is
    // decoded.
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "b-broken.jpg"), "not a jpeg"));
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "clip.mov"), "a video"));
    ASSERT_TRUE(fs::writeFileAtomic(fs::join(folder, "notes.txt"), "not a photo"));
    ImagePickerController::setLibraryFolder(folder);
    window = Window::make();
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
  }

  std::shared_ptr<PhotoPickerController> present(size_t maximum) {
    auto picker = std::make_shared<PhotoPickerController>(maximum);
    picker->onFinish = [this](PhotoPickerController&, std::vector<PickedPhoto> photos) { finished.push_back(photos); };
    picker->onCancel = [this](PhotoPickerController&) { ++cancels; };
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(window->rootViewController()->presentViewController(picker, false));
    return picker;
  }

  std::string folder;
  Window::Ptr window;
  std::vector<std::vector<PickedPhoto>> finished;
  int cancels = 0;
};

TEST_F(PhotoPickerTest, TapsSelectUpToTheMaximumAndDoneReportsThemInPickingOrder) {
  auto picker = present(2);
  EXPECT_EQ(PhotoPickerController::libraryPhotos(),
            (std::vector<std::string>{fs::join(folder, "a-blue.png"), fs::join(folder, "b-broken.jpg"),
                                      fs::join(folder, "c-red.png")}))
      << "photos only";
  ASSERT_EQ(picker->thumbnails().size(), 3u);
  EXPECT_FALSE(picker->doneButton()->isEnabled()) << "nothing chosen yet";
  TouchDriver driver(window);
  driver.tap(picker->thumbnails()[2]);
  driver.tap(picker->thumbnails()[0]);
  driver.tap(picker->thumbnails()[1]);  // a third, beyond the maximum: nothing
  EXPECT_EQ(picker->selection(), (std::vector<size_t>{2, 0}));
  EXPECT_EQ(picker->countLabel()->text(), "2/2");
  // Taking out 2 leaves {0} and frees a place, so the next tap, refused a moment ago, now adds 1
  // after it.
  driver.tap(picker->thumbnails()[2]);  // taken out again
  driver.tap(picker->thumbnails()[1]);
  EXPECT_EQ(picker->selection(), (std::vector<size_t>{0, 1}));
  driver.tap(picker->doneButton());
  ASSERT_EQ(finished.size(), 1u);
  ASSERT_EQ(finished[0].size(), 2u);
  EXPECT_EQ(finished[0][0].path, fs::join(folder, "a-blue.png"));
  ASSERT_TRUE(finished[0][0].image);
  // Width 30 is the blue picture; the red one is 40 wide.
  EXPECT_EQ(finished[0][0].image->pixelWidth(), 30);
  EXPECT_EQ(finished[0][1].path, fs::join(folder, "b-broken.jpg"));
  EXPECT_FALSE(finished[0][1].image) << "a file that is no picture comes without an image";
  EXPECT_EQ(window->rootViewController()->presentedViewController(), picker) << "the presenter dismisses it";
}

TEST_F(PhotoPickerTest, CancelIsToldAndAMaximumOfNoneSelectsNothing) {
  // A maximum of 0 means that nothing can be picked, not that there is no limit.
  auto picker = present(0);
  TouchDriver driver(window);
  driver.tap(picker->thumbnails()[0]);
  EXPECT_TRUE(picker->selection().empty());
  driver.tap(picker->cancelButton());
  EXPECT_EQ(cancels, 1);
  // Cancelling does not also report an empty selection through onFinish.
  EXPECT_TRUE(finished.empty());
}

}  // namespace
}  // namespace platform
