#pragma once
// The back button: an arrow image with the text "Back", the arrow at the
// left and the text centred a little right of the button's middle.
#include <memory>

#include "platform/ui/Button.h"

namespace nimbra {

class MyBackButton : public platform::Button {
 public:
  explicit MyBackButton(const platform::Rect& frame = platform::Rect());
  // The custom-type button (the only type it is made with).
  static std::shared_ptr<MyBackButton> buttonWithType(platform::ButtonType type = platform::ButtonType::Custom);
  std::string className() const override { return "MyBackButton"; }

  platform::Rect imageRectForContentRect(const platform::Rect& contentRect) const override;
  platform::Rect titleRectForContentRect(const platform::Rect& contentRect) const override;
};

}  // namespace nimbra
