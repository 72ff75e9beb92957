/*
 * Splits the button's height between image and title by one constant, through the two layout
 * overrides.
 */
#include "widgets/MyButton.h"

namespace nimbra {

using platform::Rect;

namespace {
// Both rectangles derive from this share, so they meet without a gap: at height 50 the image takes
// 2 and the title starts at 2, 48 high.
constexpr double kTitleShare = 0.96;
}

MyButton::MyButton(const Rect& frame) : platform::Button(frame, platform::ButtonType::Custom) {
  setBackgroundColor(platform::Color::clear());
  titleLabel()->setBackgroundColor(platform::Color::white());
  titleLabel()->setTextAlignment(platform::TextAlignment::Center);
}

std::shared_ptr<MyButton> MyButton::buttonWithType(platform::ButtonType) { return std::make_shared<MyButton>(); }

Rect MyButton::imageRectForContentRect(const Rect& r) const {
  return Rect(0, 0, r.width(), r.height() * (1 - kTitleShare));
}

Rect MyButton::titleRectForContentRect(const Rect& r) const {
  return Rect(0, r.height() - r.height() * kTitleShare, r.width(), r.height() * kTitleShare);
}

}  // namespace nimbra
