// Writing a micro-blog entry as a user does it, by taps only, against the
// demo server: logged in on the login screen, the personal centre's write
// button opens the editor; a text typed, two pictures picked from the photo
// folder, confirm: the server hears two uploads, two registrations and the
// save, and the editor closes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "home/RightViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "platform/base/Files.h"
#include "platform/device/PhotoPicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "server/DemoMicroBlogEntries.h"
#include "tests/support/HomeFixture.h"
#include "tests/support/MicroBlogStandIn.h"

namespace nimbra::test {
namespace {

using microblog::NewBlogViewController;

class EntryEditorEndToEndTest : public HomeFixture {
 protected:
  bool buildsHomeInSetUp() const override { return false; }
  void registerScreens() override { MicroBlogStandIn::registerAs(); }
  void TearDown() override {
    MicroBlogStandIn::unregister();
    HomeFixture::TearDown();
  }
  std::shared_ptr<RightViewController> panel() const {
    return drawer ? std::dynamic_pointer_cast<RightViewController>(drawer->RightVC()) : nullptr;
  }
  std::vector<RecordedRequest> blog(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // The menu's entry labelled `label`, tapped where it is on the screen.
  void photos() {
    const std::string folder = platform::fs::join(sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(folder));
    for (int i = 0; i < 2; ++i) {
      auto c = platform::Context::bitmap({120, 90}, 1.0, true);
      c->setFillColor(i == 0 ? platform::Color::rgb255(40, 120, 200) : platform::Color::rgb255(220, 120, 40));
      c->fillRect(platform::Rect(0, 0, 120, 90));
      ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(folder, "p" + std::to_string(i) + ".png"),
                                                c->makeImage()->pngData()));
    }
    platform::ImagePickerController::setLibraryFolder(folder);
  }
  // "Select from Album" of the source sheet, then every photo of the
  // folder tapped and Done.
  void pickAll(const std::shared_ptr<NewBlogViewController>& editor) {
    auto sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet) << "no source sheet";
    sheet->pressButton(0);  // "Select from Album"
    advance();
    auto picker = std::dynamic_pointer_cast<platform::PhotoPickerController>(editor->presentedViewController());
    ASSERT_TRUE(picker);
    window->layoutIfNeeded();
    for (const auto& thumbnail : picker->thumbnails()) driver.tap(thumbnail);
    driver.tap(picker->doneButton());
    platform::Animation::finishAll();
    advance();
  }
};

TEST_F(EntryEditorEndToEndTest, TheWriteButtonOpensTheEditorWhichSavesTextAndTwoPicturesAndCloses) {
  photos();
  ASSERT_FALSE(HasFatalFailure());
  loginOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitFor(idle));
  auto right = panel();
  ASSERT_TRUE(right);
  // The micro-blog in the centre gives the personal centre its area.
  tapMenuEntry("工作微博");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(tapBarButton(2));
  advance();
  std::shared_ptr<platform::View> write;
  ASSERT_TRUE(waitFor([&] {
    write = right->functionView() ? right->functionView()->viewWithTag(RightViewController::kWriteBlogTag) : nullptr;
    return idle() && write;
  })) << "the micro-blog area has no write button";
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), "centre-write-button.png"), 2));
  server.clearLog();
  driver.tap(write);
  platform::Animation::finishAll();
  advance();
  auto editor = std::dynamic_pointer_cast<NewBlogViewController>(loginStack->topViewController());
  ASSERT_TRUE(editor) << "the write button opened no editor";
  window->layoutIfNeeded();

  driver.tap(editor->textView());
  ASSERT_TRUE(driver.typeText("整理了周报"));
  driver.tap(editor->funcView()->viewWithTag(NewBlogViewController::kAlbumTag));
  advance();
  pickAll(editor);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(editor->tiles().size(), 2u);

  driver.tap(editor->confirmButton());
  ASSERT_TRUE(waitFor([&] { return idle() && !editor->draft().isSaving(); }));
  EXPECT_EQ(server.requestsTo("client.do", "upload").size(), 2u);
  EXPECT_EQ(blog("uploadFile").size(), 2u);
  const auto saves = blog("saveBlog");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].paramOr("content"), "整理了周报\n</br>");
  EXPECT_EQ(saves[0].paramOr("imageids").size(), std::string("9001,9002").size());
  advance(1.5);
  platform::Animation::finishAll();
  advance();
  EXPECT_NE(loginStack->topViewController(), editor) << "the editor stays open";
}

}  // namespace
}  // namespace nimbra::test
