#pragma once
// The chat home's selection bar: "Cancel" on the left and "OK (n)" on the
// right with the number of people ticked, white with a grey border. It
// waits hidden below the bottom edge of the chat home's view and slides up
// while people are ticked. The chat home wires the two buttons; this only
// draws and moves.
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra::im {

class ChatSelectionBar : public platform::ImageView {
 public:
  static constexpr double kHeight = 50;
  static constexpr double kSlide = 0.25;

  // The bar of a view `width` × `height`, hidden, just above its bottom
  // edge until first shown.
  static std::shared_ptr<ChatSelectionBar> make(double width, double height);
  explicit ChatSelectionBar(const platform::Rect& frame) : platform::ImageView(frame) {}

  // Shown and slid up to the bottom of a view `width` × `height`, or slid
  // out of it and hidden.
  void slideUp(double width, double height);
  void slideDown(double width, double height);
  // The count, with a short zoom.
  void showCount(int count);

  std::shared_ptr<platform::Button> cancelButton, okButton;
  std::shared_ptr<platform::Label> numLabel;
};

}  // namespace nimbra::im
