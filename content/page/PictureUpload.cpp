#include "content/page/PictureUpload.h"

#include <cmath>

#include "content/page/PageAnswer.h"
#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace nimbra::page {

using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {

// The panel stands this far above the page position it was asked for, and
// keeps clear of the title bar and of the screen's bottom edge.
constexpr double kPanelLift = 20;
constexpr double kPanelTopMost = 50;
constexpr double kPanelBottomMargin = 70;
// What the picker's view is tagged with.
constexpr int64_t kPickerViewTag = 1;
constexpr const char* kContentType = "image/jpeg";

}  // namespace

double uploadPanelY(std::string_view top, double screenHeight) {
  double y = platform::intValue(std::string(top)) - kPanelLift;
  const double lowest = screenHeight - kPanelBottomMargin - kUploadPanelHeight;
  if (y > lowest) y = lowest;
  if (y < kPanelTopMost) y = kPanelTopMost;
  return y;
}

std::string uploadFileName(std::string_view mediaPath, double now) {
  std::string name = platform::fs::lastComponent(std::string(mediaPath));
  // A camera shot has no file: milliseconds since 1970 at the moment.
  return name.empty() ? std::to_string(static_cast<long long>(std::floor(now * 1000))) + ".jpg" : name;
}

platform::Result<UploadedPicture> readUploadReply(const ServerReply& reply, std::string_view key) {
  return ContentServer::readUploadReply(reply, key);
}

std::shared_ptr<PictureUpload> PictureUpload::make(std::weak_ptr<PictureUploadHost> host,
                                                   std::unique_ptr<UploadPanel> panel) {
  return std::shared_ptr<PictureUpload>(new PictureUpload(std::move(host), std::move(panel)));
}

void PictureUpload::buildPanel() {
  if (panel_->isBuilt()) return;
  auto host = host_.lock();
  auto parent = host ? host->uploadPanelParent() : nullptr;
  if (!parent) return;
  panel_->build(parent);
}

void PictureUpload::show(const command::Upload& command) {
  platform::assertMainThread("PictureUpload::show");
  if (active_) return;
  buildPanel();
  if (!panel_->isBuilt()) return;
  active_ = true;
  ++generation_;
  command_ = command;
  panel_->showAt(uploadPanelY(command.top, Screen::height()));
}

void PictureUpload::finish() {
  panel_->hide();
  active_ = false;
}

void PictureUpload::uploadBtnClick(platform::Button& sender) {
  using Choice = UploadPanel::Choice;
  switch (panel_->choiceOf(sender)) {
    case Choice::TakePhoto:
      if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) {
        // No camera: the user reads so and how to give one; the panel
        // stays for the album, and a new command may place it again.
        active_ = false;
        platform::ImagePickerController::showNoCameraAlert();
        return;
      }
      openPicker(platform::ImagePickerSourceType::Camera);
      break;
    case Choice::Album:
      openPicker(platform::ImagePickerSourceType::SavedPhotosAlbum);
      break;
    case Choice::Clear: {
      const auto script = uploadClearedAnswer(command_.clear, command_.index);
      finish();
      if (auto host = host_.lock()) host->answerUpload(script);
      break;
    }
    case Choice::Cancel:
      finish();
      break;
    case Choice::None:
      break;
  }
}

void PictureUpload::openPicker(platform::ImagePickerSourceType source) {
  closePicker();
  auto host = host_.lock();
  auto presenter = host ? host->uploadPresenter() : nullptr;
  if (!presenter) return;
  auto picker = std::make_shared<platform::ImagePickerController>(source);
  picker->allowsEditing = true;
  picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(shared_from_this()));
  picker->view()->setTag(kPickerViewTag);
  if (!presenter->presentViewController(picker, true)) return;  // something else is presented
  picker_ = picker;
}

void PictureUpload::closePicker() {
  if (!picker_) return;
  auto picker = std::exchange(picker_, nullptr);
  picker->dismissViewController(true);
}

void PictureUpload::didCancel(platform::ImagePickerController&) {
  closePicker();
  // The panel stays; the next command places it again.
  active_ = false;
}

void PictureUpload::didFinishPickingMedia(platform::ImagePickerController&, const platform::PickedMedia& media) {
  if (!media.editedImage) {
    closePicker();  // the panel stays for another try
    return;
  }
  const std::string fileName = uploadFileName(media.mediaURL, platform::Clock::now());
  closePicker();
  if (auto host = host_.lock()) host->uploadStarted();

  // Scaling and compressing a large photo takes a while: off the main thread.
  std::weak_ptr<PictureUpload> weak = weak_from_this();
  platform::postTaskAndReply(
      nullptr, [image = media.editedImage, prepare = panel_->photoPreparer()] { return prepare(image); },
      [weak, fileName](std::string jpeg) {
        auto upload = weak.lock();
        if (!upload) return;
        if (jpeg.empty()) {
          upload->failed("the picture could not be compressed");
          return;
        }
        upload->send(fileName, kContentType, std::move(jpeg));
      });
}

void PictureUpload::send(const std::string& fileName, const std::string& contentType, std::string data) {
  platform::assertMainThread("PictureUpload::send");
  key_ = Session::GUIDString();
  ContentServer::UploadFile file;
  file.key = key_;
  file.fileName = fileName;
  file.contentType = contentType;
  file.bytes = std::move(data);
  // The answer is the one this command owes, whatever the page asks later.
  const Sent sent{key_, command_.function, command_.index, generation_};
  std::weak_ptr<PictureUpload> weak = weak_from_this();
  (void)server_.upload(file, [weak, sent](platform::Result<UploadedPicture> read) {
    if (auto upload = weak.lock()) upload->replied(sent, std::move(read));
  });
}

void PictureUpload::replied(const Sent& sent, platform::Result<UploadedPicture> read) {
  auto host = host_.lock();
  if (host) host->uploadReplied();
  if (!read) {
    failed(read.error().message());
    return;
  }
  // A later command has the panel now: it is not this upload's to close.
  if (sent.generation == generation_) finish();
  // The panel is gone before the page hears of the picture.
  if (host) host->answerUpload(uploadDoneAnswer(sent.function, read.value().fileName, read.value().key, sent.index));
  if (host) host->uploadEnded(true);
}

void PictureUpload::failed(const std::string& reason) {
  auto alert = platform::AlertView::make(platform::localizedString("Failed in upload data"),
                                         platform::localizedString("Error Reason") + "(" + reason + ")", {},
                                         platform::localizedString("Dismiss"));
  alert->show();
  finish();
  if (auto host = host_.lock()) host->uploadEnded(false);
}

}  // namespace nimbra::page
