/*
 * Sets the pictures and text colours for the normal and pressed states once, at construction, and
 * overrides the two layout rectangles so that arrow and title are placed independently.
 */
#include "widgets/MyBackButton.h"

#include "platform/base/Localization.h"
#include "widgets/BarLook.h"

namespace nimbra {

using platform::Rect;

MyBackButton::MyBackButton(const Rect& frame) : platform::Button(frame, platform::ButtonType::Custom) {
  setImage(platform::Image::named("wexin_backn"), platform::ControlState::Normal);
  setImage(platform::Image::named("wexin_backh"), platform::ControlState::Highlighted);
  setTitle(platform::localizedString("Back"), platform::ControlState::Normal);
  setTitleColor(platform::Color::white(), platform::ControlState::Normal);
  setTitleColor(barlook::pressedText(), platform::ControlState::Highlighted);
  titleLabel()->setTextAlignment(platform::TextAlignment::Center);
  titleLabel()->setFont(barlook::font(barlook::kBackTextSize));
}

// The requested type is ignored: the constructor passes Custom itself, and the frame starts empty.
std::shared_ptr<MyBackButton> MyBackButton::buttonWithType(platform::ButtonType) {
  return std::make_shared<MyBackButton>();
}

// The arrow keeps its size whatever the button's; in a 44-high row, 14 + 16 + 14 centres it.
Rect MyBackButton::imageRectForContentRect(const Rect& r) const {
  return Rect(r.minX() + 10, r.minY() + 14, 8.5, 16);
}

// Full width, shifted by 10: in a 60-wide button the text centres at 40 instead of 30.
Rect MyBackButton::titleRectForContentRect(const Rect& r) const {
  return Rect(r.minX() + 10, r.minY(), r.width(), r.height());
}

}  // namespace nimbra
