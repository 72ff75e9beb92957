// Pictures from the plus panel: "Take photos" (only with a camera) and
// "Open photo album" open the picker; the picked picture is scaled to the
// screen's height and compressed on a worker, then stored and sent under a
// unique name.
#include "chat/MessageView.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "widgets/PhotoUpload.h"

namespace nimbra::chat {

namespace {

platform::SerialQueue& photoQueue() {
  static auto* queue = new platform::SerialQueue("chat photos");
  return *queue;
}

}  // namespace

void MessageView::showPicker(platform::ImagePickerSourceType source, int tag) {
  auto picker = std::make_shared<platform::ImagePickerController>(source);
  picker->setDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(self()));
  picker->allowsEditing = true;
  picker->view()->setTag(tag);
  (void)presentViewController(picker, true);
}

void MessageView::showCameraPickerController() {
  if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) return;
  showPicker(platform::ImagePickerSourceType::Camera, kCameraPickerTag);
}

void MessageView::showPhotothPickerController() {
  showPicker(platform::ImagePickerSourceType::PhotoLibrary, kAlbumPickerTag);
}

void MessageView::didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) {
  const int tag = picker.view()->tag();
  picker.dismissViewController(true);
  if (tag != kCameraPickerTag && tag != kAlbumPickerTag) return;
  sendPhotoInfomation(media);
}

void MessageView::didCancel(platform::ImagePickerController& picker) { picker.dismissViewController(true); }

void MessageView::sendPhotoInfomation(const platform::PickedMedia& media) {
  // No edited picture: the original goes.
  platform::Image::Ptr picture = media.editedImage ? media.editedImage : media.originalImage;
  const std::string name = im::voiceFileName(".jpg");
  const double screenHeight = platform::Screen::height();
  std::weak_ptr<MessageView> weak = self();
  platform::postTaskAndReply(
      &photoQueue(), [picture, screenHeight]() { return photo_upload::jpegData(picture, screenHeight); },
      [weak, name](std::string jpeg) {
        if (auto s = weak.lock()) s->sendImgeData(jpeg, name);
      });
}

void MessageView::show(const std::shared_ptr<platform::Image>& drawing) {
  // The drawing is sent as drawn (no scaling), compressed on the worker
  // like a photo; a drawing that cannot be encoded is refused by
  // sendImgeData with its reason.
  const std::string name = im::voiceFileName(".jpg");
  std::weak_ptr<MessageView> weak = self();
  platform::postTaskAndReply(
      &photoQueue(), [drawing]() { return drawing ? drawing->jpegData(0.5) : std::string(); },
      [weak, name](std::string jpeg) {
        if (auto s = weak.lock()) s->sendImgeData(jpeg, name);
      });
}

void MessageView::sendImgeData(const std::string& jpeg, const std::string& fileName) {
  if (auto sent = model_.sendPicture(*chat_, jpeg, fileName, im::getSendTime()); !sent)
    platform::AlertView::make(platform::localizedString("Message"), sent.error().message(), {},
                              platform::localizedString("Dismiss"))
        ->show();
}

bool MessageView::waitForPhotos(double timeout) { return photoQueue().waitIdle(timeout); }

}  // namespace nimbra::chat
