#pragma once
// A label that can show its text from its top edge or its bottom edge
// instead of in the middle (the platform's labels always centre it).
#include "platform/ui/Label.h"

namespace nimbra {

class VerticallyAlignedLabel : public platform::Label {
 public:
  enum VerticalAlignment { kTop = 0, kMiddle = 1, kBottom = 2 };

  // The text in the middle, as a plain label.
  explicit VerticallyAlignedLabel(const platform::Rect& frame);
  std::string className() const override { return "VerticallyAlignedLabel"; }

  int verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int alignment);

  // The plain label's text rectangle moved up or down by the alignment:
  // 0 the bounds' top, 2 their bottom, any other value the middle.
  platform::Rect textRectForBounds(const platform::Rect& bounds, int lines) const;
  void draw(platform::Context& context, const platform::Rect& rect) override;

 private:
  int verticalAlignment_ = kMiddle;
};

}  // namespace nimbra
