// The process screen's media (see ProcessMedia.h).
#include "workflow/process/ProcessMedia.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "content/page/PageAnswer.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "home/QRCodeReader.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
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
#include "workflow/models/ProcessModel.h"
#include "workflow/parts/BinaryValue.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

constexpr int64_t kPickerViewTag = 1;
constexpr const char* kJpeg = "image/jpeg";
// The registered type: a server that files uploads by type knows it.
constexpr const char* kPdf = "application/pdf";
const Color kTitleBlue = Color::rgb255(1, 122, 253);

std::string processingLabel() { return platform::localizedString("Processing date"); }

}  // namespace

std::shared_ptr<ProcessMedia> ProcessMedia::make(std::weak_ptr<ProcessMediaHost> screen) {
  return std::shared_ptr<ProcessMedia>(new ProcessMedia(std::move(screen)));
}

ProcessMedia::ProcessMedia(std::weak_ptr<ProcessMediaHost> screen) : screen_(std::move(screen)) {}

void ProcessMedia::observe() {
  auto s = screen();
  if (!s) return;
  auto channel = s->channel();
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  using Handler = void (ProcessMedia::*)(const Value&);
  auto on = [&](const char* name, Handler handler) {
    observers_ += channel->observe(name, [weak, handler](const Value& info) {
      if (auto media = weak.lock()) ((*media).*handler)(info);
    });
  };
  on(note::kDownloadAnnex, &ProcessMedia::downloadAnnex);
  on(note::kShowUploadView, &ProcessMedia::showUploadView);
  on(note::kShowQRCodeView, &ProcessMedia::showQRCodeView);
  on(note::kLoadPostilView, &ProcessMedia::loadPostilView);
  on(note::kEditPictureData, &ProcessMedia::editPictureData);
  on(note::kReceivePDFPicIndex, &ProcessMedia::receivePDFPicIndex);
  // A copy an earlier screen of this request could not send.
  offerKeptHandIns();
}

void ProcessMedia::post(const char* name, Value info) {
  if (auto s = screen()) s->channel()->post(name, std::move(info));
}

std::string ProcessMedia::uniqueFileName(const std::string& prefix, const std::string& ending) {
  const auto now = static_cast<std::time_t>(platform::Clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y%m%d%H%M%S", &local);
  // Two pictures of one second (or of a clock that stands still) still get
  // names of their own.
  std::string unique = Session::GUIDString();
  unique.erase(std::remove(unique.begin(), unique.end(), '-'), unique.end());
  return prefix + "_" + date + "_" + unique.substr(0, 8) + "." + ending;
}

// ---------------------------------------------------------------------------
// A form field's picture

void ProcessMedia::showUploadView(const Value& info) {
  uploadRequest = info;
  if (!pictureUpload) pictureUpload = page::PictureUpload::make(std::static_pointer_cast<page::PictureUploadHost>(shared_from_this()));
  // One field at a time: the flow ignores the next until this one ends.
  pictureUpload->show(page::command::Upload{platform::stringOf(info, "function"), platform::stringOf(info, "index"),
                                            platform::stringOf(info, "top"),
                                            platform::stringOf(info, "clearAppendix")});
}

std::shared_ptr<platform::View> ProcessMedia::uploadPanelParent() {
  auto s = screen();
  auto presenter = s ? s->presenter() : nullptr;
  return presenter ? presenter->view() : nullptr;
}

std::shared_ptr<platform::ViewController> ProcessMedia::uploadPresenter() {
  auto s = screen();
  return s ? s->presenter() : nullptr;
}

void ProcessMedia::answerUpload(const std::optional<std::string>& script) {
  if (auto s = screen()) s->answerFormUpload(script);
}

void ProcessMedia::uploadStarted() {
  post(note::kShowLoadingView, Value{{"label", processingLabel()}});
  if (auto s = screen()) ++s->processModel().uploadsInFlight;
}

void ProcessMedia::uploadEnded(bool answered) {
  oneUploadEnded();
  // The flow has told the person of the failure: the overlay goes whatever
  // else is still on its way, as for the opinion's own uploads.
  if (!answered) post(note::kHideLoadingView);
}

// ---------------------------------------------------------------------------
// Pickers

void ProcessMedia::showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                                   const std::shared_ptr<platform::ViewController>& presenter) {
  if (!presenter) return;
  if (!platform::ImagePickerController::isSourceTypeAvailable(source)) {
    // The opinion panel's Photo on a computer without a camera: say so and
    // how to give one rather than leave the tap unanswered.
    platform::ImagePickerController::showNoCameraAlert();
    return;
  }
  picStyle = style;
  closePicker();
  auto made = std::make_shared<platform::ImagePickerController>(source);
  made->allowsEditing = true;
  made->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(shared_from_this()));
  made->view()->setTag(kPickerViewTag);
  if (!presenter->presentViewController(made, true)) return;
  picker = made;
}

void ProcessMedia::closePicker() {
  if (!picker) return;
  auto closing = std::exchange(picker, nullptr);
  closing->dismissViewController(true);
}

void ProcessMedia::didCancel(platform::ImagePickerController&) { closePicker(); }

void ProcessMedia::didFinishPickingMedia(platform::ImagePickerController&, const platform::PickedMedia& media) {
  auto keep = shared_from_this();
  auto s = screen();
  if (!media.editedImage || !s) {
    closePicker();
    return;
  }
  // The opinion panel's picture (a form field's goes through the upload flow).
  Upload upload;
  upload.origin = Upload::Origin::PanelPicture;
  upload.contentType = kJpeg;
  upload.fileName = platform::fs::lastComponent(media.mediaURL);
  if (upload.fileName.empty()) upload.fileName = uniqueFileName(picStyle == "camera" ? "camera" : "pic", "jpg");
  post(note::kShowLoadingView, Value{{"label", processingLabel()}});
  closePicker();

  // The form may forbid attachments to the opinion: its words, no upload.
  const FormAnswers& answers = s->processModel().answers;
  const std::string forbidden = !answers.isUplod.empty() ? answers.isUplod : answers.catalog;
  if (!forbidden.empty()) {
    post(note::kHideLoadingView);
    platform::AlertView::make(platform::localizedString("Hints"), forbidden, {}, platform::localizedString("Ok"))
        ->show();
    return;
  }
  // Scaling and compressing a large photo takes a while: off the main thread.
  const double screenHeight = Screen::height();
  ++s->processModel().uploadsInFlight;
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  platform::postTaskAndReply(
      nullptr,
      [image = media.editedImage, screenHeight] {
        auto fitted = photo_upload::fitToScreen(image, screenHeight);
        return std::make_pair(fitted, photo_upload::jpegData(fitted, screenHeight));
      },
      [weak, upload](std::pair<platform::Image::Ptr, std::string> prepared) mutable {
        auto media = weak.lock();
        auto s = media ? media->screen() : nullptr;
        if (!s) return;
        --s->processModel().uploadsInFlight;
        if (prepared.second.empty()) {
          media->uploadFailed("the picture could not be compressed");
          return;
        }
        upload.image = prepared.first;
        media->processData(std::move(upload), prepared.second);
      });
}

// ---------------------------------------------------------------------------
// Upload and its answer

void ProcessMedia::processData(Upload upload, const std::string& data) {
  platform::assertMainThread("ProcessMedia::processData");
  auto s = screen();
  if (!s) return;
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  auto sent = std::make_shared<Upload>(std::move(upload));
  sent->key = s->processModel().upload(UploadFile{"", sent->fileName, sent->contentType, data},
                              [weak, sent](platform::Result<UploadedFile> kept) {
                                if (auto media = weak.lock()) media->uploadAnswered(*sent, kept);
                              });
}

void ProcessMedia::oneUploadEnded() {
  auto s = screen();
  if (!s) return;
  if (s->processModel().uploadsInFlight > 0) --s->processModel().uploadsInFlight;
  if (s->processModel().uploadsInFlight == 0) post(note::kHideLoadingView);
}

void ProcessMedia::uploadFailed(const std::string& reason) {
  platform::AlertView::make(platform::localizedString("Failed in upload data"),
                            platform::localizedString("Error Reason") + "(" + reason + ")", {},
                            platform::localizedString("Dismiss"))
      ->show();
  // The overlay goes whatever else is still on its way: the person is told.
  post(note::kHideLoadingView);
}

void ProcessMedia::uploadAnswered(const Upload& upload, const platform::Result<UploadedFile>& kept) {
  auto keep = shared_from_this();
  auto s = screen();
  if (!s) return;
  const bool review = !upload.handIn.empty();
  if (review) handInSending = false;
  // A cancelled upload (the screen closed) says nothing; a review's copy
  // stays kept on disk for the next screen of the request.
  if (!kept.ok() && kept.error().is(platform::Error::Code::Cancelled)) return;
  // Nothing may name a key the server lacks: a failure (what the session
  // recovery left of it) is told.
  if (!kept.ok()) {
    if (review) handInFailed(kept.error().message());
    else uploadFailed(kept.error().message());
    return;
  }
  const UploadedFile& file = kept.value();
  if (review) handInSent(upload.handIn);
  switch (upload.origin) {
    case Upload::Origin::PanelPicture:
      s->processModel().keepUpload(file);
      s->showOpinionPicture(upload.image, "", file.key);
      break;
    case Upload::Origin::ReviewPicture:
      s->processModel().keepUpload(file, upload.replaces);
      s->showOpinionPicture(upload.image, "typeImage", file.key);
      break;
    case Upload::Origin::ReviewPdf:
      s->processModel().keepUpload(file);
      s->showOpinionDocument(upload.pdfData, upload.pdfName, "typePDF", file.key, upload.pdfEditName);
      break;
  }
  // The model counted it answered: the overlay goes with the last.
  if (s->processModel().uploadsInFlight == 0) post(note::kHideLoadingView);
}

// ---------------------------------------------------------------------------
// The upload list

void ProcessMedia::editPictureData(const Value& info) {
  if (auto s = screen()) (void)s->processModel().removeUpload(platform::stringOf(info, "uploadkey"));
}

void ProcessMedia::receivePDFPicIndex(const Value& info) { deleteKey = platform::stringOf(info, "uploadkey"); }

// ---------------------------------------------------------------------------
// Review

void ProcessMedia::startReview(const std::function<void(services::ReviewView&)>& load) {
  closeReview();
  auto s = screen();
  auto views = services::Registry::get<services::ReviewViews>();
  if (!views || !s) return;
  const auto place = s->reviewPlace();
  if (!place.parent) return;
  reviewView = views->makeReviewView();
  if (!reviewView) return;
  auto host = place.parent;
  auto v = reviewView->view();
  v->setFrame(Rect(0, place.top, host->bounds().width(), host->bounds().height() - place.top));
  v->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  reviewView->setDelegate(std::static_pointer_cast<services::ReviewViewDelegate>(shared_from_this()));
  host->addSubview(v);
  // Under the status bar the panel's grey would show above the review's
  // blue title bar: the strip takes the bar's blue, as over the screen.
  if (place.top > 0) {
    reviewStrip_ = std::make_shared<platform::View>(Rect(0, 0, host->bounds().width(), place.top));
    reviewStrip_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
    reviewStrip_->setBackgroundColor(kTitleBlue);
    host->addSubview(reviewStrip_);
  }
  reviewView->showView();
  load(*reviewView);
  reviewView->setRPState(1);
}

void ProcessMedia::closeReview() {
  if (auto strip = std::exchange(reviewStrip_, nullptr)) strip->removeFromSuperview();
  if (!reviewView) return;
  auto closing = std::exchange(reviewView, nullptr);
  if (auto v = closing->view()) v->removeFromSuperview();
}

void ProcessMedia::loadPostilView(const Value& info) {
  pdfEditName = platform::stringOf(info, "pdfName");
  const std::string data = bytesOf(info, "data");
  const bool pdf = platform::stringOf(info, "isPostil") == "typePDF";
  // What is reviewed, for the copy it makes: a document of the panel by
  // its name, the panel's marked-up picture, or the form page itself.
  if (!data.empty() && pdf) reviewed_ = {"panel-document:" + pdfEditName, pdfEditName};
  else if (!data.empty()) reviewed_ = {"marked-up-picture", ""};
  else reviewed_ = {"form", platform::localizedString("Process Form")};
  auto s = screen();
  startReview([&](services::ReviewView& review) {
    if (!data.empty() && !pdf) review.loadImage(data);
    else if (!data.empty()) review.loadPDFData(data);
    else if (auto form = s ? s->formPage() : nullptr) review.loadImageFromWebview(*form);
  });
}

void ProcessMedia::showPDFView(const std::string& fileURL) {
  auto keep = shared_from_this();
  auto s = screen();
  if (!s) return;
  s->setReviewingDocument();
  s->handleProcessVC();
  const std::string path = platform::url::filePath(fileURL).value_or(fileURL);
  // The document by its address on the server (without the session key,
  // whichever it was), else by its file's name.
  const std::string name = platform::fs::lastComponent(path);
  std::string address = platform::stringOf(annexRequest, "url");
  if (!address.empty()) {
    std::optional<std::string> carried;
    address = ServerUrl::fromText(address, &carried).cacheKey();
  }
  reviewed_ = {"document:" + (address.empty() ? name : address), name};
  // The review reads the file while it loads it; then the viewer's copy goes.
  startReview([&](services::ReviewView& review) { review.loadPDF(path); });
  if (reviewView) {
    reviewView->setCanEdit(true);
    reviewView->setCatagorShow(true);
  }
  (void)platform::fs::remove(path);
}

std::shared_ptr<platform::View> ProcessMedia::titleViewForReviewView() {
  const double W = Screen::width();
  auto bar = std::make_shared<platform::View>(Rect(0, 0, W, 44));
  bar->setAutoresizingMask(platform::Autoresizing::FlexibleWidth);
  bar->setBackgroundColor(kTitleBlue);
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  auto back = MyBackButton::buttonWithType();
  back->setFrame(Rect(0, 0, 54, 44));
  back->setTag(1);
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
  // Reading until the review says otherwise (it does as it shows).
  label->setText(platform::localizedString("Approved [Read mode]"));
  label->setTextColor(Color::white());
  label->setFont(platform::Font::named("MicrosoftYaHei", 19));
  // "[Read mode]" is the wider of the two: it shrinks a little rather than
  // lose the mode it names.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.75);
  bar->addSubview(label);
  reviewTitle_ = label;
  auto sure = std::make_shared<platform::Button>(Rect(W - 54, 0, 54, 44));
  sure->setTag(3);
  auto half = [](const char* name) {
    auto image = platform::Image::named(name);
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

void ProcessMedia::reviewViewModeChanged(bool editing) {
  if (auto title = reviewTitle_.lock())
    title->setText(platform::localizedString(editing ? "Approved [Edit mode]" : "Approved [Read mode]"));
}

void ProcessMedia::backBtnPressed() {
  auto review = reviewView;
  // The copy of this review did not reach the server: kept for later, or
  // let go, as the person says.
  if (handIn && review && handInReview_.lock() == review && !handInSending) {
    const std::string id = handIn->id;
    // A form that is not a request yet has nothing to be opened again by:
    // its copies go with the screen, so keeping one for later would lose
    // it. The person stays in the review with his marks, or lets them go.
    const bool keepable = hasOwnRequest();
    auto question = platform::AlertView::make(
        platform::localizedString("HandInNotSent"),
        platform::localizedString(keepable ? "HandInNotSentMessage" : "HandInNotSentOnNewFormMessage"), {},
        platform::localizedString(keepable ? "HandInKeep" : "HandInStay"), {platform::localizedString("HandInDiscard")});
    question->setButtonStyle(1, platform::AlertButtonStyle::Destructive);
    std::weak_ptr<ProcessMedia> weak = shared_from_this();
    question->onClick = [weak, id, keepable](platform::AlertView& alert, int index) {
      auto media = weak.lock();
      if (!media) return;
      if (!keepable && index == alert.cancelButtonIndex()) return;  // the review stays as it is
      if (index != alert.cancelButtonIndex() && media->handIn && media->handIn->id == id) {
        const HandInFolder folder = media->handInFolder();
        platform::postTaskAndReply(
            nullptr, [folder, id] { (void)folder.remove(id); }, [] {});
        media->handIn.reset();
      }
      media->closeReview();
    };
    question->show();
    return;
  }
  closeReview();
}

HandInFolder ProcessMedia::handInFolder() const {
  auto s = screen();
  auto& data = Session::current();
  if (!s) return HandInFolder::of(data.getBaseServerURL(), data.login().loginID(), ModuleAddress{});
  // The page the screen was opened on names the request too; its session
  // key, whichever it was, is left out.
  std::string page;
  if (const std::string& web = s->processModel().webURL(); !web.empty()) {
    std::optional<std::string> carried;
    page = ServerUrl::fromText(web, &carried).cacheKey();
  }
  // A form without a request of its own (a new request, from the picker or
  // by voice; a form opened from a link) has the address of every other
  // form of its process type: what it keeps is this screen's alone.
  if (!hasOwnRequest()) page += "\n" + opening_;
  return HandInFolder::of(data.getBaseServerURL(), data.login().loginID(), s->processModel().address(), page);
}

bool ProcessMedia::hasOwnRequest() const {
  auto s = screen();
  return s && !s->processModel().address().detail.value_or("").empty();
}

void ProcessMedia::end() {
  // Nothing but this screen could ever offer the copies of a form without
  // a request of its own: they go with it.
  if (hasOwnRequest() || !screen()) return;
  const HandInFolder folder = handInFolder();
  platform::postTaskAndReply(
      nullptr, [folder] { (void)platform::fs::remove(folder.path()); }, [] {});
}

void ProcessMedia::rightBtnPressed() {
  auto keep = shared_from_this();
  auto s = screen();
  // One copy at a time: a confirm while the last is being sent makes none.
  if (!reviewView || !s || handInSending) return;
  // The marks as they stand now, taken here where the views live; the
  // copy is written from them on the worker, and kept on disk there
  // before it is sent.
  auto captured = reviewView->capture();
  // Nothing drawn is nothing to send (as on the palette): an unmarked copy
  // would go up as a reviewed document. The review stays open.
  if (!captured || !captured->marked()) {
    platform::AlertView::make(platform::localizedString("ReviewNothingMarked"),
                              platform::localizedString("ReviewNothingMarkedMessage"), {},
                              platform::localizedString("Dismiss"), {})
        ->show();
    return;
  }
  post(note::kShowLoadingView, Value{{"label", processingLabel()}});
  HandIn made;
  made.id = Session::GUIDString();
  made.replaces = deleteKey;
  made.pdfEditName = pdfEditName;
  made.made = platform::Clock::now();
  made.document = reviewed_.first;
  made.documentName = reviewed_.second;
  const std::string pictureName = uniqueFileName("pic", "jpg");
  const std::string documentName = uniqueFileName("review", "pdf");
  const HandInFolder folder = handInFolder();
  handInSending = true;
  handInReview_ = reviewView;
  ++s->processModel().uploadsInFlight;
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  // Rendering the marks and encoding them takes a while: off the main thread.
  platform::postTaskAndReply(
      nullptr,
      [captured, made, folder, pictureName, documentName]() mutable {
        services::ReviewView::Result result = captured->write();
        platform::Image::Ptr image;
        if (result.type == services::ReviewView::Type::Picture && !result.bytes.empty()) {
          // Sent as what its name and type say: a JPEG.
          image = platform::Image::fromData(result.bytes);
          made.kind = HandIn::Kind::Picture;
          made.fileName = pictureName;
          made.contentType = kJpeg;
          made.bytes = image ? image->jpegData(1.0) : std::string();
        } else if (result.type == services::ReviewView::Type::Pdf && !result.bytes.empty()) {
          made.kind = HandIn::Kind::Document;
          made.fileName = documentName;
          made.contentType = kPdf;
          made.bytes = std::move(result.bytes);
        }
        if (!made.bytes.empty()) {
          if (auto kept = folder.keep(made); !kept)
            std::fprintf(stderr, "review: the copy could not be kept aside: %s\n", kept.error().describe().c_str());
          else
            // This confirm's marks replace every copy an earlier one of
            // this document left unsent: only the newest may ever reach
            // the server. Another document's copy is not this one's.
            folder.supersede(made);
        }
        return std::make_pair(made, image);
      },
      [weak](std::pair<HandIn, platform::Image::Ptr> done) {
        auto media = weak.lock();
        auto s = media ? media->screen() : nullptr;
        if (!s) return;
        --s->processModel().uploadsInFlight;
        media->handInSending = false;
        if (done.first.bytes.empty()) {
          media->uploadFailed(platform::localizedString("Failed in upload data"));
          return;
        }
        // A copy of this document found kept earlier is superseded: it is
        // never offered after these marks.
        std::erase_if(media->offers_, [&](const HandIn& kept) { return kept.document == done.first.document; });
        media->handIn = std::move(done.first);
        media->handInImage_ = done.second;
        media->sendHandIn();
      });
}

void ProcessMedia::sendHandIn() {
  if (!handIn || handInSending) return;
  const HandIn& copy = *handIn;
  Upload upload;
  upload.handIn = copy.id;
  upload.fileName = copy.fileName;
  upload.contentType = copy.contentType;
  if (copy.kind == HandIn::Kind::Picture) {
    upload.origin = Upload::Origin::ReviewPicture;
    upload.image = handInImage_;
    upload.replaces = copy.replaces;
  } else {
    upload.origin = Upload::Origin::ReviewPdf;
    upload.pdfData = copy.bytes;
    upload.pdfName = copy.fileName;
    upload.pdfEditName = copy.pdfEditName;
  }
  handInSending = true;
  post(note::kShowLoadingView, Value{{"label", processingLabel()}});
  if (auto s = screen()) s->bringLoadingToFront();
  processData(std::move(upload), copy.bytes);
}

void ProcessMedia::handInFailed(const std::string& reason) {
  post(note::kHideLoadingView);
  // The review stays with every page's marks, and the copy with it.
  auto alert = platform::AlertView::make(
      platform::localizedString("Failed in upload data"),
      platform::localizedString("Error Reason") + "(" + reason + ")\n" + platform::localizedString("HandInKeptMessage"),
      {}, platform::localizedString("Dismiss"), {platform::localizedString("HandInSendAgain")});
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  alert->onClick = [weak](platform::AlertView& shown, int index) {
    if (auto media = weak.lock(); media && index != shown.cancelButtonIndex()) media->sendHandIn();
  };
  alert->show();
}

void ProcessMedia::handInSent(const std::string& id) {
  const HandInFolder folder = handInFolder();
  // The server has these marks: no copy of the document made before them
  // is sent any more (one that could not be replaced when this was made
  // included). The other documents' copies stay.
  HandIn sent;
  sent.id = id;
  if (handIn && handIn->id == id) {
    sent.document = handIn->document;
    sent.made = handIn->made;
  }
  platform::postTaskAndReply(
      nullptr, [folder, sent] { folder.removeSent(sent); }, [] {});
  std::erase_if(offers_, [&](const HandIn& kept) { return kept.document == sent.document && kept.made <= sent.made; });
  if (!handIn || handIn->id != id) return;
  handIn.reset();
  handInImage_.reset();
  // The server has the copy: the review it came from closes.
  if (reviewView && handInReview_.lock() == reviewView) closeReview();
  // Another document's copy this screen found kept is offered next.
  offerNext();
}

void ProcessMedia::offerKeptHandIns() {
  if (handIn) return;
  const HandInFolder folder = handInFolder();
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  platform::postTaskAndReply(
      nullptr,
      [folder] {
        // The newest marks of each document, newest first: a copy left from
        // before them is never offered.
        std::vector<HandIn> newest;
        for (HandIn& kept : folder.read()) {
          auto same = std::find_if(newest.begin(), newest.end(),
                                   [&](const HandIn& other) { return other.document == kept.document; });
          if (same == newest.end()) newest.push_back(std::move(kept));
          else *same = std::move(kept);
        }
        std::stable_sort(newest.begin(), newest.end(),
                         [](const HandIn& a, const HandIn& b) { return a.made > b.made; });
        return newest;
      },
      [weak](std::vector<HandIn> found) {
        auto media = weak.lock();
        if (!media || media->handIn || found.empty()) return;
        media->offers_ = std::move(found);
        media->offerNext();
      });
}

void ProcessMedia::offerNext() {
  if (handIn || offers_.empty()) return;
  handIn = std::move(offers_.front());
  offers_.erase(offers_.begin());
  handInImage_ = handIn->kind == HandIn::Kind::Picture ? platform::Image::fromData(handIn->bytes) : nullptr;
  handInReview_.reset();
  std::string message = platform::localizedString("HandInWaitingMessage");
  if (!handIn->documentName.empty()) message += "\n" + handIn->documentName;
  auto offer = platform::AlertView::make(platform::localizedString("HandInWaiting"), message, {},
                                         platform::localizedString("HandInLater"),
                                         {platform::localizedString("Send")});
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  const std::string id = handIn->id;
  offer->onClick = [weak, id](platform::AlertView& shown, int index) {
    auto m = weak.lock();
    if (!m || !m->handIn || m->handIn->id != id) return;
    if (index == shown.cancelButtonIndex()) {
      // Later: it stays kept; the next document's copy is offered.
      if (!m->offers_.empty()) {
        m->handIn.reset();
        m->handInImage_.reset();
        m->offerNext();
      }
      return;
    }
    // The panel shows what the server kept of it.
    if (auto s = m->screen()) s->handleProcessVC();
    m->sendHandIn();
  };
  offer->show();
}

// ---------------------------------------------------------------------------
// Documents

void ProcessMedia::downloadAnnex(const Value& info) {
  auto s = screen();
  auto presenter = s ? s->presenter() : nullptr;
  if (!presenter) return;
  annexRequest = info;
  auto viewer = std::make_shared<DocumentsViewController>();
  viewer->myDelegate = std::static_pointer_cast<DocumentsViewControllerDelegate>(shared_from_this());
  viewer->setDownloadDict(info);
  auto navigation = platform::NavigationController::withRoot(viewer);
  if (presenter->presentViewController(navigation, true)) documentsVC = viewer;
}

// ---------------------------------------------------------------------------
// Code scanner

void ProcessMedia::showQRCodeView(const Value& info) {
  auto s = screen();
  auto presenter = s ? s->presenter() : nullptr;
  if (isShowQRCode || !presenter) return;
  isShowQRCode = true;
  QRCodeCallFunc = platform::stringOf(info, "function");
  std::weak_ptr<ProcessMedia> weak = shared_from_this();
  reader = makeQRCodeReader(std::static_pointer_cast<platform::ReaderDelegate>(shared_from_this()), [weak] {
    if (auto media = weak.lock()) media->dismissOverlayView();
  });
  if (!presenter->presentViewController(reader, true)) {
    reader.reset();
    isShowQRCode = false;
  }
}

void ProcessMedia::dismissOverlayView() {
  if (reader) std::exchange(reader, nullptr)->dismissViewController(true);
  isShowQRCode = false;
}

void ProcessMedia::readerDidFinishPicking(platform::ReaderViewController&, const platform::ReaderResults& results) {
  auto keep = shared_from_this();
  auto s = screen();
  if (!results.symbols.empty() && s) s->answerFormCode(results.symbols.front().data, QRCodeCallFunc);
  dismissOverlayView();
}

}  // namespace nimbra::workflow
