// What the upload flow tells its host along a picture's way, against the
// demo server: a host that shows a busy state of its own (the workflow
// form's overlay) hears when a picked picture starts its way and when that
// way ended, answered or failed, exactly once, and hears nothing of a
// picker that was cancelled or of a cleared field.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/page/PictureUpload.h"
#include "core/ServerCall.h"
#include "platform/base/Files.h"
#include "platform/device/ImagePicker.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "tests/support/DetailFixture.h"
#include "tests/support/TestEnvironment.h"

namespace detailtest {
namespace {

using nimbra::DYPaletteToolView;
namespace page = nimbra::page;

class RecordingUploadHost : public page::PictureUploadHost {
 public:
  explicit RecordingUploadHost(std::shared_ptr<platform::ViewController> presenter)
      : presenter_(std::move(presenter)) {}
  std::shared_ptr<platform::View> uploadPanelParent() override { return presenter_->view(); }
  std::shared_ptr<platform::ViewController> uploadPresenter() override { return presenter_; }
  void answerUpload(const std::optional<std::string>& script) override { events.push_back("answer " + script.value_or("-")); }
  void uploadStarted() override { events.push_back("started"); }
  void uploadReplied() override { events.push_back("replied"); }
  void uploadEnded(bool answered) override { events.push_back(answered ? "ended answered" : "ended failed"); }

  std::vector<std::string> events;

 private:
  std::shared_ptr<platform::ViewController> presenter_;
};

class PictureUploadFlowTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    const std::string photos = platform::fs::join(nimbra::test::sandboxRoot(), "photos");
    ASSERT_TRUE(platform::fs::makeDir(photos));
    auto c = platform::Context::bitmap({200, 150}, 1.0, true);
    c->setFillColor(platform::Color::rgb255(40, 120, 200));
    c->fillRect(platform::Rect(0, 0, 200, 150));
    ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "photo.png"), c->makeImage()->pngData()));
    platform::ImagePickerController::setLibraryFolder(photos);
    host = std::make_shared<RecordingUploadHost>(root);
    upload = page::PictureUpload::make(host);
    upload->show(page::command::Upload{"setUpload", "1", "300", "clearUpload"});
    ASSERT_TRUE(upload->panelShown());
  }
  // A press of the panel's button `tag` (on a screen the press reaches the
  // flow through its host).
  void press(int tag) {
    auto button = std::dynamic_pointer_cast<platform::Button>(upload->panel()->viewWithTag(tag));
    ASSERT_TRUE(button);
    upload->uploadBtnClick(*button);
  }
  void waitEnded() {
    ASSERT_TRUE(nimbra::test::waitFor([&] {
      platform::Clock::advance(0.1);
      return !upload->isShowUpload() && nimbra::ServerCall::shared().pending() == 0;
    }));
    platform::Clock::advance(0.5);
  }

  std::shared_ptr<RecordingUploadHost> host;
  std::shared_ptr<page::PictureUpload> upload;
};

TEST_F(PictureUploadFlowTest, TheHostHearsEachPicturesWayStartAndEndOnce) {
  struct Case {
    const char* name;
    bool keep;  // the server keeps the picture under the sent key
    bool pick;  // a picture is picked (else the picker is cancelled)
  };
  const Case cases[] = {{"kept", true, true}, {"another key", false, true}, {"cancelled", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->events.clear();
    if (!c.keep)
      server.onMethod("upload", [](const nimbra::test::RecordedRequest&) {
        return nimbra::server::Reply::json(
            platform::Value{{"upload", platform::Value::array({platform::Value{{"uploadKey", "else"}, {"fileName", "x.jpg"}}})}});
      });
    upload->show(page::command::Upload{"setUpload", "1", "300", "clearUpload"});
    press(DYPaletteToolView::kPhotoAlbumTag);
    platform::Clock::advance(0.5);
    auto picker = upload->picker();
    ASSERT_TRUE(picker);
    ASSERT_FALSE(picker->thumbnails().empty());
    if (!c.pick) {
      picker->cancel();
      platform::Clock::advance(0.5);
      EXPECT_TRUE(host->events.empty()) << "no picture, no way";
      continue;
    }
    driver.tap(picker->thumbnails()[0]);
    ASSERT_NO_FATAL_FAILURE(waitEnded());
    std::vector<std::string> expected{"started", "replied"};
    if (c.keep)
      expected.push_back("answer setUpload('photo.png','nimbra:upload:" + upload->uploadKey() + "','1')");
    expected.push_back(c.keep ? "ended answered" : "ended failed");
    EXPECT_EQ(host->events, expected);
    if (auto alert = platform::AlertView::topAlert()) alert->pressButton(0);
    server.clearScripts();
  }
}

TEST_F(PictureUploadFlowTest, ClearingAFieldAnswersThePageAndStartsNoWay) {
  press(DYPaletteToolView::kClearTag);
  EXPECT_EQ(host->events, std::vector<std::string>{"answer clearUpload('1')"});
  EXPECT_FALSE(upload->panelShown());
}

}  // namespace
}  // namespace detailtest
