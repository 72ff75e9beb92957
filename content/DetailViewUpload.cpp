// The item page's picture upload: a page asks for a picture with
// "nimbra:upload:<function>:<index>:<top>:<clear function>"; the page shows
// the upload strip near <top>, the person takes a photo, picks one from the
// album, clears the page's picture or cancels, and a picture goes to the
// server as a JPEG. The page is told the file name and the key text
// ("nimbra:upload:<key>") it keeps for its form.
//
// One command is served at a time; it ends when the upload was answered
// (or failed), or by Clear or Cancel. A failed upload is said so, and the
// strip then goes, so the page can ask again.
#include "content/DetailView.h"
#include "content/page/PageAnswer.h"
#include "core/FailureWords.h"
#include "core/MobileData.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "widgets/PhotoUpload.h"

namespace nimbra {

using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {

constexpr double kStripWidth = 300;
constexpr double kStripHeight = 70;
// The strip stands this far above the page position it was asked for, and
// keeps clear of the title bar and of the screen's bottom edge.
constexpr double kStripLift = 20;
constexpr double kStripTopMost = 50;
constexpr double kStripBottomMargin = 70;
// What the page's picker views are tagged with.
constexpr int64_t kPickerViewTag = 1;
constexpr const char* kContentType = "image/jpeg";

// What travels with an upload request (also through a replay after a
// re-login): the answer it owes the page.

}  // namespace

void DetailView::buildUploadStrip() {
  if (uploadPaletteToolView) return;
  uploadPaletteToolView = DYPaletteToolView::initWithFrame(
      Rect((Screen::width() - kStripWidth) / 2, 300, kStripWidth, kStripHeight), DYPaletteToolView::kUpload);
  uploadPaletteToolView->setBackgroundColor(platform::Color::clear());
  uploadPaletteToolView->delegate = std::static_pointer_cast<DYPaletteToolViewDelegate>(self());
  uploadPaletteToolView->setHidden(true);
  view()->addSubview(uploadPaletteToolView);
}

void DetailView::showUploadView(const Value& info) {
  platform::assertMainThread("DetailView::showUploadView");
  if (isShowUpload) return;
  isShowUpload = true;
  ++uploadGeneration_;
  uploadCallFunc = platform::stringOf(info, "function");
  uploadIndex = platform::stringOf(info, "index");
  uploadTop = platform::stringOf(info, "top");
  uploadClearFunc = platform::stringOf(info, "clearAppendix");

  buildUploadStrip();
  double y = platform::intValue(uploadTop) - kStripLift;
  const double lowest = Screen::height() - kStripBottomMargin - kStripHeight;
  if (y > lowest) y = lowest;
  if (y < kStripTopMost) y = kStripTopMost;
  uploadPaletteToolView->setFrame(Rect((Screen::width() - kStripWidth) / 2, y, kStripWidth, kStripHeight));
  uploadPaletteToolView->setHidden(false);
  view()->bringSubviewToFront(uploadPaletteToolView);
}

void DetailView::uploadBtnClick(platform::Button& sender) {
  switch (sender.tag()) {
    case DYPaletteToolView::kTakePhotosTag:
      if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) {
        // No camera: the strip stays for the album, and a new command may
        // place it again.
        isShowUpload = false;
        return;
      }
      openUploadPicker(platform::ImagePickerSourceType::Camera);
      break;
    case DYPaletteToolView::kPhotoAlbumTag:
      openUploadPicker(platform::ImagePickerSourceType::SavedPhotosAlbum);
      break;
    case DYPaletteToolView::kClearTag:
      clearData();
      uploadPaletteToolView->setHidden(true);
      isShowUpload = false;
      break;
    case DYPaletteToolView::kCancelTag:
      uploadPaletteToolView->setHidden(true);
      isShowUpload = false;
      break;
    default:
      break;
  }
}

void DetailView::openUploadPicker(platform::ImagePickerSourceType source) {
  closeUploadPicker();
  auto picker = std::make_shared<platform::ImagePickerController>(source);
  picker->allowsEditing = true;
  picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
  picker->view()->setTag(kPickerViewTag);
  if (!presenter()->presentViewController(picker, true)) return;  // something else is presented
  uploadPicker_ = picker;
}

void DetailView::closeUploadPicker() {
  if (!uploadPicker_) return;
  auto picker = std::exchange(uploadPicker_, nullptr);
  picker->dismissViewController(true);
}

void DetailView::didCancel(platform::ImagePickerController&) {
  closeUploadPicker();
  // The strip stays; the next command places it again.
  isShowUpload = false;
}

void DetailView::didFinishPickingMedia(platform::ImagePickerController&, const platform::PickedMedia& media) {
  if (!media.editedImage) {
    closeUploadPicker();  // the strip stays for another try
    return;
  }
  std::string fileName = platform::fs::lastComponent(media.mediaURL);
  if (fileName.empty()) fileName = photo_upload::timeFileName(platform::Clock::now());
  closeUploadPicker();

  // Scaling and compressing a large photo takes a while: off the main thread.
  const double screenHeight = Screen::height();
  platform::postTaskAndReply(
      nullptr, weakFactory_.weak(),
      [image = media.editedImage, screenHeight] { return photo_upload::jpegData(image, screenHeight); },
      [fileName](DetailView& page, std::string jpeg) {
        if (jpeg.empty()) {
          page.processDataFailed("the picture could not be compressed");
          return;
        }
        page.processData(fileName, kContentType, jpeg);
      });
}

void DetailView::processData(const std::string& fileName, const std::string& contentType, const std::string& data) {
  platform::assertMainThread("DetailView::processData");
  uploadKey = MobileData::GUIDString();
  auto& mobile = MobileData::sharedInstance();
  ServerRequest request = ServerRequest::postMultipart(mobile.getUploadServerURL());
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", contentType);
  request.file("uploadFile", data, std::nullopt, contentType);
  request.http.persistentConnection = false;
  // The answer is the one this command owes, whatever the page asks later.
  const Upload upload{uploadKey, uploadCallFunc, uploadIndex, uploadGeneration_};
  auto weak = weakFactory_.weak();
  mobile.addOperation(std::move(request), [weak, upload](const ServerReply& reply) {
    if (DetailView* page = weak.get()) page->processDataFinish(upload, reply);
  });
}

void DetailView::processDataFinish(const Upload& upload, const ServerReply& reply) {
  if (detailViewFrame_.height() > 0) view()->setFrame(detailViewFrame_);
  // An expired session was renewed and the upload sent again already; what
  // is left of a failure is told as it is.
  if (!reply.ok()) {
    processDataFailed(failureWords(reply));
    return;
  }
  const Value& answer = *reply.result;
  const std::string& key = upload.key;
  const Value* stored = nullptr;
  if (answer.is_object() && answer.contains("upload") && answer["upload"].is_array())
    for (const Value& entry : answer["upload"])
      if (entry.is_object() && !key.empty() && platform::stringOf(entry, "uploadKey") == key) {
        stored = &entry;
        break;
      }
  if (!stored) {
    // The server did not keep this picture: the page must not get a key
    // that names nothing.
    processDataFailed("the server did not keep the picture");
    return;
  }
  this->answer(page::uploadDoneAnswer(upload.function, platform::stringOf(*stored, "fileName"),
                                      platform::stringOf(*stored, "uploadKey"), upload.index));
  // A later command has the strip now: it is not this upload's to close.
  if (upload.generation == uploadGeneration_) processFinish();
}

void DetailView::processDataFailed(const std::string& reason) {
  auto alert = platform::AlertView::make(
      platform::localizedString("Failed in upload data"),
      platform::localizedString("Error Reason") + "(" + reason + ")", {}, platform::localizedString("Dismiss"));
  alert->show();
  processFinish();
}

void DetailView::processFinish() {
  if (uploadPaletteToolView) uploadPaletteToolView->setHidden(true);
  isShowUpload = false;
}

void DetailView::clearData() { answer(page::uploadClearedAnswer(uploadClearFunc, uploadIndex)); }

void DetailView::processUpload(const std::string& fileName, const std::string& key, const std::string& function,
                               const std::string& index, const std::string& /*top*/, const std::string& clear) {
  if (!clear.empty()) {
    answer(page::uploadClearedAnswer(clear, index));
  } else {
    auto script = page::uploadDoneAnswer(function, fileName, key, index);
    auto weak = weakFactory_.weak();
    platform::dispatchMain([weak, script] {
      if (DetailView* page = weak.get()) page->answer(script);
    });
  }
  platform::NotificationCenter::defaultCenter().post(services::notification::kHideLoading);
}

void DetailView::loadWebView(const std::string& script) { answer(script); }

}  // namespace nimbra
