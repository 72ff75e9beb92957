/*
 * Builds a code reader whose own controls are replaced by an overlay with shades, a scan line, a
 * hint and a Cancel button. The maker sets up the reader, strips its controls and then puts the
 * overlay on; the caller's cancel function passes through the maker into the overlay, which runs
 * it on a press. What the reader finds goes to the delegate instead.
 */
#include "home/QRCodeReader.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using platform::Screen;

namespace {

std::shared_ptr<platform::View> shade(const Rect& frame) {
  auto view = std::make_shared<platform::View>(frame);
  view->setBackgroundColor(Color::rgba(0, 0, 0, 0.3));
  return view;
}

// The reader's own controls, where a reader still has them: every button
// and tool bar two levels below its view goes (tool bars hidden first).
void removeReaderControls(platform::View& root) {
  // Both loops walk copies of the subview lists, because removing a view changes the list it is
  // in.
  for (const auto& child : std::vector<platform::View::Ptr>(root.subviews())) {
    for (const auto& grandchild : std::vector<platform::View::Ptr>(child->subviews())) {
      if (std::dynamic_pointer_cast<platform::Toolbar>(grandchild)) {
        grandchild->setHidden(true);
        grandchild->removeFromSuperview();
      } else if (std::dynamic_pointer_cast<platform::Button>(grandchild)) {
        grandchild->removeFromSuperview();
      }
    }
  }
}

}  // namespace

QRReaderOverlay::QRReaderOverlay(std::function<void()> cancel)
    : View(Screen::bounds()), cancel_(std::move(cancel)) {
  const double w = Screen::width(), h = Screen::height();
  // The window is centred vertically: on a screen 568 high, top is (568 - 280) / 2 = 144, the
  // window ends at 424 and the bottom shade takes the remaining 144.
  const double top = (h - kWindowHeight) / 2;
  setBackgroundColor(Color::clear());

  // On a screen 320 wide the line starts at 40 and ends at 280, which leaves 20 to each side of
  // the window.
  scanLine = std::make_shared<platform::View>(Rect((w - 240) / 2, h / 2 - 1, 240, 1));
  scanLine->setBackgroundColor(Color::rgb255(255, 0, 0));
  addSubview(scanLine);

  topShade = shade(Rect(0, 0, w, top));
  addSubview(topShade);
  leftShade = shade(Rect(0, top, kWindowInset, kWindowHeight));
  addSubview(leftShade);
  rightShade = shade(Rect(w - kWindowInset, top, kWindowInset, kWindowHeight));
  addSubview(rightShade);
  bottomShade = shade(Rect(0, top + kWindowHeight, w, h - top - kWindowHeight));
  addSubview(bottomShade);

  // The frame is in the top shade's coordinates and fills its height, so the hint moves with the
  // shade.
  hintLabel = std::make_shared<platform::Label>(Rect(10, 0, w - 20, top));
  hintLabel->setBackgroundColor(Color::clear());
  hintLabel->setTextAlignment(platform::TextAlignment::Center);
  hintLabel->setNumberOfLines(2);
  hintLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
  hintLabel->setTextColor(Color::white());
  hintLabel->setText(platform::localizedString("Qr code Introduction"));
  topShade->addSubview(hintLabel);

  cancelButton = std::make_shared<platform::Button>(Rect(20, h - 70, 280, 40), platform::ButtonType::System);
  cancelButton->setAlpha(0.4);
  cancelButton->setTitle(platform::localizedString("Cancel"));
  cancelButton->titleLabel()->setFont(platform::Font::boldSystemFont(20));
  // The handler holds a bare this, so its subscription is kept in a member and goes with the
  // overlay.
  action_ = cancelButton->addTarget(
      [this](platform::Control&) {
        // An empty function is allowed; the button then does nothing.
        if (cancel_) cancel_();
      },
      platform::ControlEvent::TouchUpInside);
  addSubview(cancelButton);
}

std::shared_ptr<platform::ReaderViewController> makeQRCodeReader(std::weak_ptr<platform::ReaderDelegate> delegate,
                                                                 std::function<void()> cancel) {
  auto reader = std::make_shared<platform::ReaderViewController>();
  reader->setReaderDelegate(std::move(delegate));
  reader->supportedOrientationsMask = platform::InterfaceOrientationMask::All;
  reader->showsZBarControls = false;
  auto root = reader->view();
  // This must come before the overlay is set: with the overlay directly on the reader's view, its
  // Cancel button would lie two levels down and be removed too.
  removeReaderControls(*root);
  reader->setCameraOverlayView(std::make_shared<QRReaderOverlay>(std::move(cancel)));
  root->setTag(kReaderViewTag);
  // The value 0 turns this one symbology off; the settings of the others are not touched.
  reader->scanner().setSymbology(platform::SymbolType::I25, platform::SymbolConfig::Enable, 0);
  return reader;
}

}  // namespace nimbra
