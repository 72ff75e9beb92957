#pragma once
// A button that draws its image as a thin strip (4 % of its height) above
// its title, which takes the remaining 96 % on a white background.
#include <memory>

#include "platform/ui/Button.h"

namespace nimbra {

class MyButton : public platform::Button {
 public:
  explicit MyButton(const platform::Rect& frame = platform::Rect());
  static std::shared_ptr<MyButton> buttonWithType(platform::ButtonType type = platform::ButtonType::Custom);
  std::string className() const override { return "MyButton"; }

  platform::Rect imageRectForContentRect(const platform::Rect& contentRect) const override;
  platform::Rect titleRectForContentRect(const platform::Rect& contentRect) const override;
};

}  // namespace nimbra
