// The process screen's media: a form field's picture (the upload flow every
// page screen shares), the pictures the opinion panel has the person take
// or choose, the handwritten review of the form page, a picture or a
// document, the document viewer and the code scanner. Every picture and reviewed document
// goes to the server as one multipart upload; the opinion's upload list
// (UploadList.h) keeps what the server stored, by upload key.
//
// Each upload carries its own key, origin and context in its completion,
// so uploads that overlap each end as their own: the overlay goes when the
// last one is answered.
#include <algorithm>
#include <ctime>

#include "content/DocumentsViewController.h"
#include "content/page/PageAnswer.h"
#include "content/page/PictureUpload.h"
#include "core/FailureWords.h"
#include "core/MobileData.h"
#include "core/Registry.h"
#include "home/QRCodeReader.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/MyBackButton.h"
#include "widgets/PhotoUpload.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/process/BinaryValue.h"
#include "workflow/process/MenuViewController.h"
#include "workflow/process/ParentViewController.h"
#include "workflow/process/WorkflowNotifications.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

constexpr int64_t kPickerViewTag = 1;
constexpr const char* kJpeg = "image/jpeg";
constexpr const char* kPdf = "file/pdf";
const Color kTitleBlue = Color::rgb255(1, 122, 253);

std::string processingLabel() { return platform::localizedString("Processing date"); }

}  // namespace

// Builds a name from the prefix, fourteen digits of local time and the first eight characters of a
// fresh GUID. With prefix "pic" and ending "jpg" that gives "pic_", the digits, "_", the eight
// characters and ".jpg".
std::string ParentViewController::uniqueFileName(const std::string& prefix, const std::string& ending) {
  const auto now = static_cast<std::time_t>(platform::Clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Fourteen digits and the terminator fit well inside 32 bytes; a longer format must still fit,
  // or strftime leaves the buffer's content undefined.
  char date[32];
  std::strftime(date, sizeof date, "%Y%m%d%H%M%S", &local);
  // Two pictures of one second (or of a clock that stands still) still get
  // names of their own.
  std::string unique = MobileData::GUIDString();
  unique.erase(std::remove(unique.begin(), unique.end(), '-'), unique.end());
  return prefix + "_" + date + "_" + unique.substr(0, 8) + "." + ending;
}

// ---------------------------------------------------------------------------
// A form field's picture

void ParentViewController::showUploadView(const Value& info) {
  uploadRequest = info;
  // The flow object is made once and kept, because it is what knows that a field's picture is
  // still under way. A new one per request would lose that.
  if (!pictureUpload) pictureUpload = page::PictureUpload::make(std::static_pointer_cast<page::PictureUploadHost>(self()));
  // One field at a time: the flow ignores the next until this one ends.
  pictureUpload->show(page::command::Upload{platform::stringOf(info, "function"), platform::stringOf(info, "index"),
                                            platform::stringOf(info, "top"),
                                            platform::stringOf(info, "clearAppendix")});
}

// Passes the script on to the form tab. Without that tab the answer is dropped.
void ParentViewController::answerUpload(const std::optional<std::string>& script) {
  if (menuVC) menuVC->answerUpload(script);
}

// Must be paired with uploadEnded(): the count raised here is lowered there, and the overlay waits
// for it to reach zero.
void ParentViewController::uploadStarted() {
  platform::NotificationCenter::defaultCenter().post(note::kShowLoadingView, this, Value{{"label", processingLabel()}});
  ++uploadsInFlight;
}

// With one upload in flight and answered false, the hide notification is posted twice, once by
// oneUploadEnded() and once here, so its observers must bear a repeat.
void ParentViewController::uploadEnded(bool answered) {
  oneUploadEnded();
  // The flow has told the person of the failure: the overlay goes whatever
  // else is still on its way, as for the opinion's own uploads.
  if (!answered) platform::NotificationCenter::defaultCenter().post(note::kHideLoadingView, this);
}

// ---------------------------------------------------------------------------
// Pickers

void ParentViewController::showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                                           const std::shared_ptr<platform::ViewController>& presenter) {
  // Checked before anything changes: an unavailable source or a null presenter leaves the current
  // picker and picStyle as they were.
  if (!platform::ImagePickerController::isSourceTypeAvailable(source) || !presenter) return;
  picStyle = style;
  closePicker();
  auto made = std::make_shared<platform::ImagePickerController>(source);
  made->allowsEditing = true;
  made->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
  made->view()->setTag(kPickerViewTag);
  // The picker is stored only once it is really on screen, so closePicker() has nothing to dismiss
  // after a refused presentation. The earlier picker is gone by then in either case.
  if (!presenter->presentViewController(made, true)) return;
  picker = made;
}

void ParentViewController::closePicker() {
  if (!picker) return;
  // The member is emptied before the dismissal, so a call that comes back in here finds no picker,
  // while the local keeps the object alive until the dismissal call returns.
  auto closing = std::exchange(picker, nullptr);
  closing->dismissViewController(true);
}

void ParentViewController::didCancel(platform::ImagePickerController&) { closePicker(); }

// Takes the edited picture through name, overlay, the form's veto and background compression, then
// hands the bytes to processData(). The veto comes before any count is raised or work is posted.
void ParentViewController::didFinishPickingMedia(platform::ImagePickerController&, const platform::PickedMedia& media) {
  // Closing the picker and posting notifications can run code that lets go of the screen; this
  // reference keeps it alive to the end of the method.
  auto keep = self();
  if (!media.editedImage) {
    closePicker();
    return;
  }
  // The opinion panel's picture (a form field's goes through the upload flow).
  Upload upload;
  upload.origin = Upload::Origin::PanelPicture;
  upload.contentType = kJpeg;
  upload.fileName = platform::fs::lastComponent(media.mediaURL);
  // Only a medium without a usable last path component gets a made-up name, starting "camera" for
  // the camera style and "pic" for any other.
  if (upload.fileName.empty()) upload.fileName = uniqueFileName(picStyle == "camera" ? "camera" : "pic", "jpg");
  platform::NotificationCenter::defaultCenter().post(note::kShowLoadingView, this, Value{{"label", processingLabel()}});
  closePicker();

  // The form may forbid attachments to the opinion: its words, no upload.
  const std::string forbidden = !model.answers.isUplod.empty() ? model.answers.isUplod : model.answers.catalog;
  // The text is both the flag and the message. A non-empty isUplod wins; with isUplod empty and
  // catalog filled, the catalog text is shown. Only when both are empty does the upload go on.
  if (!forbidden.empty()) {
    // Posted directly and not through oneUploadEnded(), since this picture has not been counted
    // yet and the call would take away another upload's count.
    platform::NotificationCenter::defaultCenter().post(note::kHideLoadingView, this);
    platform::AlertView::make(platform::localizedString("Hints"), forbidden, {}, platform::localizedString("Ok"))
        ->show();
    return;
  }
  // Scaling and compressing a large photo takes a while: off the main thread.
  const double screenHeight = Screen::height();
  // Preparing the picture counts as an upload in flight, so another upload that ends meanwhile
  // does not take the overlay away.
  ++uploadsInFlight;
  std::weak_ptr<ParentViewController> weak = self();
  platform::postTaskAndReply(
      nullptr,
      [image = media.editedImage, screenHeight] {
        // Runs on a worker thread, so it uses only the captured picture and the screen height read
        // beforehand, and touches nothing of the screen.
        auto fitted = photo_upload::fitToScreen(image, screenHeight);
        return std::make_pair(fitted, photo_upload::jpegData(fitted, screenHeight));
      },
      [weak, upload](std::pair<platform::Image::Ptr, std::string> prepared) mutable {
        auto s = weak.lock();
        if (!s) return;
        // Lowered directly, without oneUploadEnded(), because processData() raises the count again
        // at once. For a single picture it goes 1, 0, 1 and the overlay does not flicker.
        --s->uploadsInFlight;
        if (prepared.second.empty()) {
          s->uploadFailed("the picture could not be compressed");
          return;
        }
        upload.image = prepared.first;
        s->processData(std::move(upload), prepared.second);
      });
}

// ---------------------------------------------------------------------------
// Upload and its answer

void ParentViewController::processData(Upload upload, const std::string& data) {
  // Sends one prepared picture or document as a multipart request. Called on the main thread only,
  // since the count and the screen's state have no lock.
  platform::assertMainThread("ParentViewController::processData");
  // A fresh key for this upload: it goes out in the request, the reply is read against it, and the
  // upload list and the panel later know the item by it.
  upload.key = MobileData::GUIDString();
  auto& mobile = MobileData::sharedInstance();
  ServerRequest request = ServerRequest::postMultipart(mobile.getUploadServerURL());
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", upload.key)
      .field("uploadFileName", upload.fileName)
      .field("uploadContentType", upload.contentType);
  request.file("uploadFile", data, std::nullopt, upload.contentType);
  request.http.persistentConnection = false;
  ++uploadsInFlight;
  std::weak_ptr<ParentViewController> weak = self();
  // The upload is copied into the completion, picture and PDF bytes included, so the reply needs
  // no member of the screen to know what it belongs to. If the screen is gone, the reply is
  // dropped.
  const uint64_t id = mobile.addOperation(std::move(request), [weak, upload](const ServerReply& reply) {
    if (auto s = weak.lock()) s->processDataFinish(upload, reply);
  });
  ownRequest(id);
}

// Going from 2 to 1 leaves the overlay up; going from 1 to 0 hides it. The guard keeps the count
// from dropping below zero, where an unsigned value would wrap, and a call at zero still posts the
// hide.
void ParentViewController::oneUploadEnded() {
  if (uploadsInFlight > 0) --uploadsInFlight;
  if (uploadsInFlight == 0) platform::NotificationCenter::defaultCenter().post(note::kHideLoadingView, this);
}

// Tells the person and hides the overlay but leaves uploadsInFlight alone: callers lower the count
// themselves before they come here.
void ParentViewController::uploadFailed(const std::string& reason) {
  platform::AlertView::make(platform::localizedString("Failed in upload data"),
                            platform::localizedString("Error Reason") + "(" + reason + ")", {},
                            platform::localizedString("Dismiss"))
      ->show();
  // The overlay goes whatever else is still on its way: the person is told.
  platform::NotificationCenter::defaultCenter().post(note::kHideLoadingView, this);
}

// Files a stored upload under its key: first in the upload list, then in the panel if there is
// one, and last in the model's text. A failed upload changes none of the three.
void ParentViewController::processDataFinish(const Upload& upload, const ServerReply& reply) {
  auto keep = self();
  // Read as every page screen reads an upload's reply: a failure (what the
  // session recovery left of it), or the entry the server kept under this
  // upload's key. Nothing may name a key the server lacks.
  auto read = page::readUploadReply(reply, upload.key);
  if (!read) {
    oneUploadEnded();
    // A reply can arrive in order and still not hold this upload's entry; then there are no
    // failure words to take from it, and the general text is used.
    uploadFailed(reply.ok() ? platform::localizedString("Failed in upload data") : failureWords(reply));
    return;
  }
  const std::string fileName = read.value().fileName;
  switch (upload.origin) {
    case Upload::Origin::PanelPicture:
      uploadList.add(upload.key, fileName);
      if (handleVC) handleVC->showSelectImages(upload.image, "", upload.key);
      break;
    case Upload::Origin::ReviewPicture:
      // A reviewed picture takes the place of the entry it was made from, whereas a panel picture
      // or a reviewed PDF is added as a new one.
      uploadList.replace(upload.replaces, upload.key, fileName);
      if (handleVC) handleVC->showSelectImages(upload.image, "typeImage", upload.key);
      break;
    case Upload::Origin::ReviewPdf:
      uploadList.add(upload.key, fileName);
      if (handleVC) handleVC->showPdfFiles(upload.pdfData, upload.pdfName, "typePDF", upload.key, upload.pdfEditName);
      break;
  }
  // The model's text is written anew from the whole list after a change, so the two stay in step.
  // Code that changes uploadList must do this too.
  model.imageStr = uploadList.text();
  // Comes last, so that the overlay goes only after the list, the panel and the model show the new
  // item.
  oneUploadEnded();
}

// ---------------------------------------------------------------------------
// The upload list

void ParentViewController::editPictureData(const Value& info) {
  // The model's text is rewritten only when the list really held the key; an unknown key changes
  // nothing.
  if (uploadList.remove(platform::stringOf(info, "uploadkey"))) model.imageStr = uploadList.text();
}

// Remembers which listed picture is being marked. rightBtnPressed() reads it as the key that the
// reviewed picture replaces.
void ParentViewController::receivePDFPicIndex(const Value& info) { deleteKey = platform::stringOf(info, "uploadkey"); }

// ---------------------------------------------------------------------------
// Review

void ParentViewController::startReview(const std::function<void(services::ReviewView&)>& load) {
  // Any open review is closed first. If no new one can be made, reviewView stays null, which is
  // how a caller learns that nothing opened.
  closeReview();
  auto views = services::Registry::get<services::ReviewViews>();
  // The review lies inside the opinion panel's view, so the panel must exist before this is
  // called.
  if (!views || !handleVC) return;
  reviewView = views->makeReviewView();
  if (!reviewView) return;
  auto host = handleVC->view();
  auto v = reviewView->view();
  // The review fills the panel below reviewY. With a panel 600 high and reviewY 44 it starts at 44
  // and is 556 high.
  v->setFrame(Rect(0, reviewY, host->bounds().width(), host->bounds().height() - reviewY));
  v->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  reviewView->setDelegate(std::static_pointer_cast<services::ReviewViewDelegate>(self()));
  host->addSubview(v);
  reviewView->showView();
  // Called before this method returns, so a loader may capture its caller's locals by reference.
  // Storing it for later would leave those references dangling.
  load(*reviewView);
  reviewView->setRPState(1);
}

void ParentViewController::closeReview() {
  if (!reviewView) return;
  auto closing = std::exchange(reviewView, nullptr);
  // Only the screen's hold on the review ends here; a rendering begun by rightBtnPressed() has its
  // own reference and can finish.
  if (auto v = closing->view()) v->removeFromSuperview();
}

void ParentViewController::loadPostilView(const Value& info) {
  // Kept until the review is confirmed, when it goes along with the reviewed PDF to the panel.
  pdfEditName = platform::stringOf(info, "pdfName");
  const std::string data = bytesOf(info, "data");
  const bool pdf = platform::stringOf(info, "isPostil") == "typePDF";
  std::weak_ptr<ParentViewController> weak = self();
  startReview([&](services::ReviewView& review) {
    // The data decides first: bytes load as a picture, or as a PDF when isPostil is "typePDF".
    // Without bytes the form page itself is taken for review, whatever isPostil says.
    if (!data.empty() && !pdf) review.loadImage(data);
    else if (!data.empty()) review.loadPDFData(data);
    else if (menuVC && menuVC->menuWebView) review.loadImageFromWebview(*menuVC->menuWebView);
  });
}

// Uses up the file it is given: it is removed at the end even when no review opened, so a caller
// must not count on it afterwards.
void ParentViewController::showPDFView(const std::string& fileURL) {
  auto keep = self();
  isShowPDFView = true;
  // Comes after the flag, which the panel heeds when it opens, and before startReview(), which
  // does nothing without a panel.
  handleProcessVC();
  const std::string path = platform::url::filePath(fileURL).value_or(fileURL);
  // The review reads the file while it loads it; then the viewer's copy goes.
  startReview([&](services::ReviewView& review) { review.loadPDF(path); });
  if (reviewView) {
    reviewView->setCanEdit(true);
    reviewView->setCatagorShow(true);
  }
  (void)platform::fs::remove(path);
}

std::shared_ptr<platform::View> ParentViewController::titleViewForReviewView() {
  // With a width of 375 the label spans 60 to 315 and the confirm button starts at 321, so the
  // title keeps clear of both 54-point buttons.
  const double W = Screen::width();
  auto bar = std::make_shared<platform::View>(Rect(0, 0, W, 44));
  bar->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
  bar->setBackgroundColor(kTitleBlue);
  std::weak_ptr<ParentViewController> weak = self();
  auto back = MyBackButton::buttonWithType();
  back->setFrame(Rect(0, 0, 54, 44));
  back->setTag(1);
  // The handlers hold the screen weakly, so a bar that outlives it does not keep it alive, and a
  // late tap does nothing.
  controls_ += back->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->backBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  bar->addSubview(back);
  auto label = std::make_shared<platform::Label>(Rect(60, 7, W - 120, 30));
  label->setTag(2);
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setText(platform::localizedString("Approved [Edit mode]"));
  label->setTextColor(Color::white());
  label->setFont(platform::Font::named("MicrosoftYaHei", 19));
  bar->addSubview(label);
  auto sure = std::make_shared<platform::Button>(Rect(W - 54, 0, 54, 44));
  sure->setTag(3);
  auto half = [](const char* name) {
    auto image = platform::Image::named(name);
    // A missing picture stays null and is not scaled. One of 108 by 88 becomes 54 by 44, the size
    // of the button.
    return image ? image->scaledTo(platform::Size(image->size().width * 0.5, image->size().height * 0.5)) : image;
  };
  sure->setImage(half("sure_normal.png"));
  sure->setImage(half("sure_pressed.png"), platform::ControlState::Highlighted);
  controls_ += sure->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->rightBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  bar->addSubview(sure);
  return bar;
}

// Leaves the review without sending its marks; the upload list is not touched.
void ParentViewController::backBtnPressed() { closeReview(); }

// Confirms the review: the marks are rendered on a worker thread, then the review closes and the
// result goes to processData() as a picture or a PDF.
void ParentViewController::rightBtnPressed() {
  auto keep = self();
  if (!reviewView) return;
  platform::NotificationCenter::defaultCenter().post(note::kShowLoadingView, this, Value{{"label", processingLabel()}});
  auto review = reviewView;
  // Both values are copied at the press, because another item may be chosen while the marks are
  // being rendered and would overwrite the members.
  const std::string replaces = deleteKey;
  const std::string editName = pdfEditName;
  ++uploadsInFlight;
  std::weak_ptr<ParentViewController> weak = self();
  // Rendering the marks and encoding them takes a while: off the main thread.
  platform::postTaskAndReply(
      nullptr,
      [review] {
        // The worker uses its own shared reference to the review, so closing the review meanwhile
        // does not destroy it under the rendering.
        services::ReviewView::Result result = review->reviewed();
        platform::Image::Ptr image;
        if (result.type == services::ReviewView::Type::Picture) {
          // Sent as what its name and type say: a JPEG.
          image = platform::Image::fromData(result.bytes);
          // Bytes that cannot be decoded become an empty string, which the reply below treats as a
          // failure.
          result.bytes = image ? image->jpegData(1.0) : std::string();
        }
        return std::make_pair(result, image);
      },
      [weak, replaces, editName](std::pair<services::ReviewView::Result, platform::Image::Ptr> done) {
        auto s = weak.lock();
        if (!s) return;
        // As with a picked picture, the count is lowered without hiding the overlay, since
        // processData() raises it again; the failure branch hides it itself.
        --s->uploadsInFlight;
        s->closeReview();
        if (s->loadingView) s->view()->bringSubviewToFront(s->loadingView);
        Upload upload;
        const auto& result = done.first;
        // A result without bytes fits neither this branch nor the PDF one and ends in the failure
        // message, so an empty file is not sent.
        if (result.type == services::ReviewView::Type::Picture && !result.bytes.empty()) {
          upload.origin = Upload::Origin::ReviewPicture;
          upload.fileName = uniqueFileName("pic", "jpg");
          upload.contentType = kJpeg;
          upload.image = done.second;
          upload.replaces = replaces;
        } else if (result.type == services::ReviewView::Type::Pdf && !result.bytes.empty()) {
          upload.origin = Upload::Origin::ReviewPdf;
          upload.fileName = uniqueFileName("review", "pdf");
          upload.contentType = kPdf;
          upload.pdfData = result.bytes;
          upload.pdfName = upload.fileName;
          upload.pdfEditName = editName;
        } else {
          s->uploadFailed(platform::localizedString("Failed in upload data"));
          return;
        }
        s->processData(std::move(upload), result.bytes);
      });
}

// ---------------------------------------------------------------------------
// Documents

void ParentViewController::downloadAnnex(const Value& info) {
  annexRequest = info;
  auto viewer = std::make_shared<DocumentsViewController>();
  viewer->myDelegate = std::static_pointer_cast<DocumentsViewControllerDelegate>(self());
  viewer->setDownloadDict(info);
  auto navigation = platform::NavigationController::withRoot(viewer);
  // The viewer is remembered only if it was really presented.
  if (presentViewController(navigation, true)) documentsVC = viewer;
}

// ---------------------------------------------------------------------------
// Code scanner

void ParentViewController::showQRCodeView(const Value& info) {
  if (isShowQRCode) return;
  // Set before the scanner is made, so a second request is ignored until dismissOverlayView() or a
  // refused presentation clears it.
  isShowQRCode = true;
  QRCodeCallFunc = platform::stringOf(info, "function");
  std::weak_ptr<ParentViewController> weak = self();
  reader = makeQRCodeReader(std::static_pointer_cast<platform::ReaderDelegate>(self()), [weak] {
    if (auto s = weak.lock()) s->dismissOverlayView();
  });
  if (!presentViewController(reader, true)) {
    reader.reset();
    isShowQRCode = false;
  }
}

void ParentViewController::dismissOverlayView() {
  // The member is emptied before the dismissal, so calling this twice, or without a scanner, does
  // no harm.
  if (reader) std::exchange(reader, nullptr)->dismissViewController(true);
  isShowQRCode = false;
}

void ParentViewController::readerDidFinishPicking(platform::ReaderViewController&,
                                                  const platform::ReaderResults& results) {
  auto keep = self();
  // Only the first symbol is used, even if several were read. Without a symbol or a form tab the
  // scanner simply closes and the form gets no answer.
  if (!results.symbols.empty() && menuVC) menuVC->processQRCode(results.symbols.front().data, QRCodeCallFunc);
  dismissOverlayView();
}

}  // namespace nimbra::workflow
