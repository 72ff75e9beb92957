// The native services the hub offers the server page of an item: the busy
// indicator, the handwriting palette, the voice-clip panel, the position,
// the QR reader, the attachment viewer and the photo for the module
// conversation. A page asks through the bridge's notifications; the hub
// keeps the page's function from the request and hands the result to the
// item page, which runs the function in the page with its own escaping.
// Every service is on the main thread; the photo is compressed on a
// background queue.
#include <cstdio>
#include <string>
#include <utility>

#include "core/Registry.h"
#include "home/LoadingIndicator.h"
#include "home/MainView.h"
#include "home/QRCodeReader.h"
#include "home/ScanQRcodeViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/PhotoUpload.h"
#include "widgets/WorkCenterUtility.h"

namespace nimbra {

using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

// A flag as the palette writes it: a boolean, a number or "1"/"YES"/"true".
bool isTrue(const Value& flag) {
  if (flag.is_boolean()) return flag.get<bool>();
  if (flag.is_number()) return flag.get<double>() != 0;
  if (flag.is_string()) {
    const std::string text = flag.get<std::string>();
    return text == "YES" || text == "true" || platform::intValue(text) != 0;
  }
  return false;
}

bool isEmptyState(const Value& value) { return value.is_null() || value.empty(); }

std::string degrees(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// What a payload holds under `key` as text; nullopt when it has no text
// there.
std::optional<std::string> optionalText(const Value& info, const char* key) {
  if (!info.is_object() || !info.contains(key) || !info[key].is_string()) return std::nullopt;
  return info[key].get<std::string>();
}

}  // namespace

// ---------------------------------------------------------------------------
// Busy indicator

std::shared_ptr<LoadingIndicator> MainView::loadingIndicator() {
  if (!loadingView_) {
    loadingView_ = std::make_shared<LoadingIndicator>(view()->bounds());
    view()->addSubview(loadingView_);
  }
  return loadingView_;
}

void MainView::showLoading(const Value& userInfo) {
  loadingIndicator()->show(platform::stringOf(userInfo, "label"));
}

// Also posted by the directory cache from its own threads.
void MainView::hideLoading() {
  if (!runsOnMainThread(&MainView::hideLoading)) return;
  if (loadingView_) loadingView_->hide();
}

// ---------------------------------------------------------------------------
// Handwriting palette

void MainView::showPalette(const Value& userInfo) {
  paletteCallFunc_ = platform::stringOf(userInfo, "function");
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return;  // no handwriting in this client
  palette->setDelegate(std::static_pointer_cast<services::PaletteDelegate>(self()));
  palette->setIsShowPaletteView(isShowPaletteView_);
  // Copies: the palette edits its state while it is open, and what the hub
  // keeps changes only when the palette hands its state back on closing.
  // The palette keeps copies (a Value is copied whole by assignment, its
  // bytes too): its edits never reach the state the hub keeps, nor the
  // other way round.
  if (!isEmptyState(paletteDic_)) palette->setPaletteDic(paletteDic_);
  if (!isEmptyState(setDic_)) palette->setSetDic(setDic_);
  if (!isEmptyState(wordImgArray_)) palette->setWordImgArray(wordImgArray_);
  paletteVC_ = palette;
  presentViewController(palette->viewController(), true);
}

void MainView::paletteVCForOld(const Value& userInfo) {
  if (!userInfo.is_object()) return;
  if (userInfo.contains("isShowPaletteView")) isShowPaletteView_ = isTrue(userInfo["isShowPaletteView"]);
  if (userInfo.contains("paletteDic")) paletteDic_ = userInfo["paletteDic"];
  if (userInfo.contains("setDic")) setDic_ = userInfo["setDic"];
  if (userInfo.contains("wordImgArray")) wordImgArray_ = userInfo["wordImgArray"];
}

void MainView::emptyKeptPaletteState() {
  paletteDic_ = Value::object();
  setDic_ = Value::object();
  wordImgArray_ = Value::array();
}

void MainView::processPalette(const Value& userInfo) {
  if (detailView_) detailView_->processPalette(platform::stringOf(userInfo, "uploadkey"), paletteCallFunc_);
}

// The palette's upload reply goes to the page function of its request, as
// the item page answers its own palette: without this the page never
// learnt the key of the drawing it had asked for.
void MainView::processDataFinished(const std::string& reply) {
  if (!runsOnMainThread(&MainView::processDataFinished, reply)) return;
  if (auto page = std::dynamic_pointer_cast<services::PaletteReplyPage>(detailView_))
    page->answerPaletteReply(reply, paletteCallFunc_);
}

void MainView::show(const std::shared_ptr<platform::Image>&) {}

// ---------------------------------------------------------------------------
// Voice-clip panel

void MainView::prepareSpeechPanel() {
  if (!speechView_) {
    const double W = platform::Screen::width(), H = platform::Screen::height();
    speechMask_ = std::make_shared<platform::View>(view()->frame());
    speechMask_->setBackgroundColor(platform::Color::clear());
    view()->addSubview(speechMask_);
    speechView_ = SpeechView::create();
    speechView_->view()->setFrame(platform::Rect(10, (H - 20 - 300) / 2, W - 20, (W - 20) / 320 * 259));
    speechMask_->addSubview(speechView_->view());
  }
  speechView_->showView();
  speechMask_->setHidden(!isShowSpeech_);
  if (isShowSpeech_) view()->bringSubviewToFront(speechMask_);
}

void MainView::showSpeechMask() {
  if (!speechView_) prepareSpeechPanel();
  isShowSpeech_ = true;
  speechMask_->setHidden(false);
  view()->bringSubviewToFront(speechMask_);
}

void MainView::showSpeech(const Value& userInfo) {
  speechCallFunc_ = platform::stringOf(userInfo, "function");
  showSpeechMask();
  speechView_->start(optionalText(userInfo, "uploadkey"));
}

void MainView::playSpeech(const Value& userInfo) {
  showSpeechMask();
  speechView_->play(optionalText(userInfo, "data"), optionalText(userInfo, "uploadkey"), "play");
}

void MainView::hideSpeech(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::hideSpeech, userInfo)) return;
  isShowSpeech_ = false;
  if (speechMask_) speechMask_->setHidden(true);
}

// After a deletion ("from" "clear") the panel stays for a new recording;
// after an upload the item page closes it.
void MainView::processSpeech(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::processSpeech, userInfo)) return;
  if (!detailView_) return;
  detailView_->processSpeech(platform::stringOf(userInfo, "uploadkey"), speechCallFunc_,
                             platform::stringOf(userInfo, "from") != "clear");
}

// ---------------------------------------------------------------------------
// Position

void MainView::startLocationManager() {
  if (locationManager_) return;
  locationManager_ = platform::LocationManager::make();
  locationManager_->setDelegate(std::static_pointer_cast<platform::LocationManagerDelegate>(self()));
  if (!platform::LocationManager::locationServicesEnabled()) {
    didNotAllowLocation_ = true;
    return;
  }
  locationManager_->desiredAccuracy = platform::kLocationAccuracyBest;
  locationManager_->distanceFilter = 5.0;
  locationManager_->requestAlwaysAuthorization();
  locationManager_->startUpdatingLocation();
}

void MainView::stopLocationManager() {
  if (!locationManager_) return;
  locationManager_->setDelegate({});
  locationManager_->stopUpdatingLocation();
  locationManager_.reset();
}

void MainView::didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                                   const std::optional<platform::Location>&) {
  if (&manager != locationManager_.get()) return;
  didNotAllowLocation_ = false;
  const Coordinate mars = WorkCenterUtility::transformToMars(
      Coordinate{newLocation.coordinate.latitude, newLocation.coordinate.longitude});
  mobileLat_ = degrees(mars.latitude);
  mobileLon_ = degrees(mars.longitude);
}

void MainView::didFailWithError(platform::LocationManager& manager, const platform::Error&) {
  if (&manager != locationManager_.get()) return;
  didNotAllowLocation_ = true;
}

void MainView::showGetGps(const Value& userInfo) {
  if (didNotAllowLocation_) {
    platform::dispatchMain([] {
      platform::AlertView::make(tr("Message"), tr("cannot save weibo"), {}, tr("Dismiss"))->show();
    });
    return;
  }
  if (mobileLon_.empty() || mobileLat_.empty()) return;  // no fix yet
  if (!detailView_) return;
  loadingIndicator()->show(tr("Processing date"));
  detailView_->processLocation(mobileLon_ + "," + mobileLat_, platform::stringOf(userInfo, "doSaveBlog"), true);
}

// ---------------------------------------------------------------------------
// Map of a micro-blog entry's position

void MainView::showMapView(const Value& userInfo) {
  if (!userInfo.is_object() || !userInfo.contains("showBlogLocation")) return;
  showView(std::nullopt, std::string("1001"), std::nullopt, std::nullopt, std::string("2"), std::nullopt,
           Value(userInfo));
}

// ---------------------------------------------------------------------------
// QR reader

void MainView::showGetQRCode(const Value& userInfo) {
  if (!runsOnMainThread(&MainView::showGetQRCode, userInfo)) return;
  if (isShowQRCode_) return;
  auto nav = navigationController();
  if (!nav) return;
  if (!reader_) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    reader_ = makeQRCodeReader(std::static_pointer_cast<platform::ReaderDelegate>(self()), [weak] {
      if (auto me = std::static_pointer_cast<MainView>(weak.lock())) me->dismissOverlayView();
    });
  }
  QRCodeCallFunc_ = optionalText(userInfo, "function");
  // A screen already presented over the main screen keeps the reader out:
  // the flag stays clear so that a later request can open it.
  if (nav->presentViewController(reader_, true)) isShowQRCode_ = true;
}

void MainView::dismissOverlayView() {
  if (reader_) reader_->dismissViewController(true);
  isShowQRCode_ = false;
}

void MainView::readerDidFinishPicking(platform::ReaderViewController&, const platform::ReaderResults& results) {
  const std::string text = results.symbols.empty() ? std::string() : results.symbols.front().data;
  if (!text.empty() && QRCodeCallFunc_ && !QRCodeCallFunc_->empty()) {
    if (detailView_) detailView_->processQRCode(text, *QRCodeCallFunc_);
  } else if (!text.empty() && !QRCodeCallFunc_) {
    auto result = std::make_shared<ScanQRcodeViewController>();
    result->setQRcodeString(text);
    if (auto nav = navigationController()) nav->pushViewController(result, false);
  }
  dismissOverlayView();
}

void MainView::readerControllerDidCancel(platform::ReaderViewController&) { dismissOverlayView(); }

// ---------------------------------------------------------------------------
// Attachment viewer

void MainView::showAttachmentByWeb(const Value& userInfo) {
  auto viewer = platform::ClassRegistry::shared().create<services::DocumentViewer>(
      services::classname::kDocumentsViewController);
  if (!viewer) return;
  viewer->setDownloadDict(Value(userInfo));
  presentViewController(platform::NavigationController::withRoot(viewer->viewController()), true);
}

// ---------------------------------------------------------------------------
// Photo for the module conversation

void MainView::openPhotoInMain(const std::string& source) {
  using Source = platform::ImagePickerSourceType;
  Source type;
  if (source == "camera") {
    type = Source::Camera;
  } else if (source == "library") {
    type = Source::PhotoLibrary;
  } else {
    return;
  }
  openPhotoFromMessage_ = true;
  if (!platform::ImagePickerController::isSourceTypeAvailable(type)) return;
  auto picker = std::make_shared<platform::ImagePickerController>(type);
  picker->allowsEditing = true;
  picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
  picker->view()->setTag(kPhotoPickerTag);
  photoPicker_ = picker;
  presentViewController(picker, true);
}

void MainView::didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) {
  picker.dismissViewController(true);
  photoPicker_.reset();
  if (!media.editedImage) return;
  // Scaling and compressing a large photo takes a while: off the main thread.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::postTaskAndReply(
      nullptr,
      [image = media.editedImage, screenHeight = platform::Screen::height()] {
        return photo_upload::jpegData(image, screenHeight);
      },
      [weak](std::string jpeg) {
        auto me = std::static_pointer_cast<MainView>(weak.lock());
        if (!me || me->tornDown_ || jpeg.empty()) return;
        me->openPhotoFromMessage_ = false;
        Value info = Value::object();
        info["imageData"] = Value::binary(Value::binary_t::container_type(jpeg.begin(), jpeg.end()));
        platform::NotificationCenter::defaultCenter().post(services::notification::kGetImageFromMain, me.get(),
                                                           info);
      });
}

void MainView::didCancel(platform::ImagePickerController& picker) {
  picker.dismissViewController(true);
  photoPicker_.reset();
}

}  // namespace nimbra
