/*
 * Takes pictures one at a time, looks for codes in each and tells the delegate when it finds some.
 * Whether a picture comes from a caller or from the host's file chooser, it ends in scanImage(),
 * which shows it, scans it and reports it. The reader does not stop itself after a hit: a later
 * picture with a code is reported too.
 */
#include "platform/device/Reader.h"

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

namespace platform {

namespace {
// A 44-point button with 5 points above and below.
constexpr double kControlsHeight = 54;
}

ReaderViewController::ReaderViewController() = default;

// Before the view loads the overlay is only stored, and loadView() places it; null takes the
// current one away.
void ReaderViewController::setCameraOverlayView(View::Ptr overlay) {
  if (overlay_) overlay_->removeFromSuperview();
  overlay_ = std::move(overlay);
  if (overlay_ && isViewLoaded()) {
    overlay_->setFrame(view()->bounds());
    view()->addSubview(overlay_);
  }
}

void ReaderViewController::loadView() {
  auto root = std::make_shared<View>(Screen::bounds());
  root->setBackgroundColor(Color::black());
  setView(root);
  const double w = root->bounds().width(), h = root->bounds().height();

  preview_ = std::make_shared<ImageView>(root->bounds());
  preview_->setContentMode(ContentMode::ScaleAspectFit);
  preview_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  root->addSubview(preview_);

  // Read only here, so changing it on a loaded view has no effect.
  if (showsZBarControls) {
    auto controls = std::make_shared<View>(Rect(0, h - kControlsHeight, w, kControlsHeight));
    controls->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    auto bar = std::make_shared<Toolbar>(controls->bounds());
    controls->addSubview(bar);
    auto cancel = std::make_shared<Button>(Rect(8, 5, 70, 44));
    cancel->setTitle(localizedString("Cancel", "Cancel"));
    cancel->setTitleColor(Color::rgb255(0, 122, 255));
    actions_.push_back(cancel->addTarget(
        [this](Control&) {
          if (auto d = readerDelegate()) d->readerControllerDidCancel(*this);
        },
        ControlEvent::TouchUpInside));
    controls->addSubview(cancel);
    auto info = std::make_shared<Button>(Rect(w - 52, 5, 44, 44), ButtonType::InfoLight);
    controls->addSubview(info);
    root->addSubview(controls);
  }
  // Added last, so it lies over both the preview and the controls.
  if (overlay_) {
    overlay_->setFrame(root->bounds());
    root->addSubview(overlay_);
  }
}

bool ReaderViewController::scanImage(Image::Ptr image) {
  assertMainThread("ReaderViewController::scanImage");
  if (!image) return false;
  // Counted before scanning, so a picture without a code counts and a null one does not.
  ++frames_;
  // There is no preview before loadView(), yet scanning works.
  if (preview_) preview_->setImage(image);
  ReaderResults results;
  results.symbols = scanner_.scanImage(*image);
  if (results.symbols.empty()) return false;
  results.image = std::move(image);
  if (auto d = readerDelegate()) d->readerDidFinishPicking(*this, results);
  return true;
}

bool ReaderViewController::scanImageFile(const std::string& path) { return scanImage(Image::fromFile(path)); }

void ReaderViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (askedChooser_ || !ImageFileChooser::isInstalled()) return;
  // Marks a question still open: appearing again meanwhile does not open a second chooser. The
  // answer clears it, so the next appearance asks anew.
  askedChooser_ = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  (void)ImageFileChooser::choose([weak](std::optional<std::string> path) {
    auto self = std::static_pointer_cast<ReaderViewController>(weak.lock());
    if (!self) return;
    self->askedChooser_ = false;
    // A picture without a code is passed over; the reader keeps looking
    // until the person cancels it.
    if (path) (void)self->scanImageFile(*path);
  });
  // (choose() answers false only without a chooser, checked above.)
}

}  // namespace platform
