#pragma once
// The code reader: a screen that looks through the camera until it reads a
// code, then tells its delegate what it read.
//
// There is no camera here. The reader "sees" the pictures given to
// scanImage() (tests, the headless run); where the desktop host installed a
// file chooser (ImageFileChooser), the reader asks it for a picture when it
// appears. Each picture is read with the reader's ImageScanner; a picture
// without a code is passed over, as a camera frame would be, and the reader
// goes on looking. The first picture with codes is reported with all its
// codes, and the reader stays on screen until its presenter dismisses it.
//
// The screen: the camera preview filling the view and, with
// showsZBarControls, the reader's own controls below it (a container whose
// tool bar holds a Cancel and an Info button, two levels below the view).
// A screen that brings its own controls switches them off and lays its
// overlay (cameraOverlayView) over the preview.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/device/Barcode.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class ReaderViewController;

// What the reader read: every code of the picture, and the picture.
struct ReaderResults {
  std::vector<Symbol> symbols;
  Image::Ptr image;
};

class ReaderDelegate {
 public:
  virtual ~ReaderDelegate() = default;
  virtual void readerDidFinishPicking(ReaderViewController& reader, const ReaderResults& results) = 0;
  // The reader's own Cancel button.
  virtual void readerControllerDidCancel(ReaderViewController& reader) {}
};

// Orientation flags of supportedOrientationsMask.
namespace InterfaceOrientationMask {
enum : unsigned {
  Portrait = 1 << 1,
  PortraitUpsideDown = 1 << 2,
  LandscapeRight = 1 << 3,
  LandscapeLeft = 1 << 4,
  All = Portrait | PortraitUpsideDown | LandscapeRight | LandscapeLeft,  // 30
};
}

class ReaderViewController : public ViewController {
 public:
  using Ptr = std::shared_ptr<ReaderViewController>;
  ReaderViewController();
  std::string className() const override { return "ReaderViewController"; }

  void setReaderDelegate(std::weak_ptr<ReaderDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ReaderDelegate> readerDelegate() const { return delegate_.lock(); }
  ImageScanner& scanner() { return scanner_; }

  unsigned supportedOrientationsMask = InterfaceOrientationMask::Portrait;
  // Set before the view loads.
  bool showsZBarControls = true;
  // Laid over the preview, in front of everything else.
  void setCameraOverlayView(View::Ptr overlay);
  View::Ptr cameraOverlayView() const { return overlay_; }

  // The camera sees `image` (or the picture in the file at `path`). True
  // when it held a code and the delegate was told.
  bool scanImage(Image::Ptr image);
  bool scanImageFile(const std::string& path);
  // Pictures looked at so far.
  int framesSeen() const { return frames_; }

  void loadView() override;
  void viewDidAppear(bool animated) override;
  // The camera preview, where the last picture seen shows.
  std::shared_ptr<ImageView> readerView() const { return preview_; }

 private:
  std::weak_ptr<ReaderDelegate> delegate_;
  ImageScanner scanner_;
  View::Ptr overlay_;
  std::shared_ptr<ImageView> preview_;
  std::vector<Subscription> actions_;
  int frames_ = 0;
  bool askedChooser_ = false;
};

}  // namespace platform
