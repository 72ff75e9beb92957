#pragma once
// A bar of buttons along the bottom of a screen: a translucent strip whose
// items the owner adds as subviews.
#include "platform/ui/View.h"

namespace platform {

class Toolbar : public View {
 public:
  explicit Toolbar(const Rect& frame = Rect());
  std::string className() const override { return "Toolbar"; }
  void draw(Context& context, const Rect& rect) override;
};

}  // namespace platform
