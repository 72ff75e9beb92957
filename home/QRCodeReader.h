#pragma once
// The code reader the main screen opens for pages, the settings and the
// result screen: the platform's reader with its own controls off, reading
// every code but interleaved 2 of 5 (whose short number runs are misread in
// pictures of text), under an overlay of the client's own: four shades
// around a square window with a red scan line across it, a hint in the top
// shade and a Cancel button near the bottom.
//
// Main thread only.
#include <functional>
#include <memory>

#include "platform/base/Subscription.h"
#include "platform/device/Reader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra {

// The reader's overlay; `cancel` runs when its Cancel button is pressed.
class QRReaderOverlay : public platform::View {
 public:
  // The window the code is to be held in: (20, (H - 280) / 2, W - 40, 280).
  static constexpr double kWindowHeight = 280;
  static constexpr double kWindowInset = 20;

  explicit QRReaderOverlay(std::function<void()> cancel);
  std::string className() const override { return "QRReaderOverlay"; }

  std::shared_ptr<platform::View> scanLine, topShade, leftShade, rightShade, bottomShade;
  std::shared_ptr<platform::Label> hintLabel;
  std::shared_ptr<platform::Button> cancelButton;

 private:
  std::function<void()> cancel_;
  platform::Subscription action_;
};

// The view tag of the reader's view (the main screen's pickers use 1).
inline constexpr int64_t kReaderViewTag = 2;

// A new reader told to `delegate`, with the overlay and settings above;
// `cancel` runs for the overlay's Cancel button.
std::shared_ptr<platform::ReaderViewController> makeQRCodeReader(std::weak_ptr<platform::ReaderDelegate> delegate,
                                                                 std::function<void()> cancel);

}  // namespace nimbra
