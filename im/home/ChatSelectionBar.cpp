/*
 * Builds the selection bar once and afterwards only moves it, hides it or changes its number. make
 * returns it hidden with both buttons filled; slideUp and slideDown take the view's current size
 * on each call, so the bar stores none, and showCount touches numLabel alone.
 */
#include "im/home/ChatSelectionBar.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"

namespace nimbra::im {

using platform::Color;
using platform::Rect;

namespace {

const Color kGreyText = Color::rgb255(161, 161, 161);
const Color kBorder = Color::rgb255(168, 168, 168);

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, const Color& colour) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(platform::TextAlignment::Center);
  l->setFont(platform::Font::named("MicrosoftYaHei", 17));
  l->setTextColor(colour);
  l->setText(text);
  return l;
}

}  // namespace

// The starting frame is 20 above the bottom edge, so the first slideUp travels 30 points; after a
// slideDown it travels the full 50.
std::shared_ptr<ChatSelectionBar> ChatSelectionBar::make(double W, double VH) {
  const double h = kHeight;
  auto bar = std::make_shared<ChatSelectionBar>(Rect(0, VH - 20, W, h));
  bar->setBackgroundColor(Color::white());
  bar->setUserInteractionEnabled(true);
  bar->setClipsToBounds(true);
  bar->layer().borderWidth = 0.5;
  bar->layer().borderColor = kBorder;
  bar->setHidden(true);

  auto divider = std::make_shared<platform::View>(Rect(W / 2, 0.5, 0.5, h - 0.5));
  divider->setBackgroundColor(kGreyText);
  bar->addSubview(divider);

  // With a height of 50 this gives 10, which centres the 30-high labels.
  const double y = (h - 24) / 2 - 3;
  bar->cancelButton = std::make_shared<platform::Button>(Rect(0, 0, W / 2 - 1, h - 1));
  // Our font is wider than the phone's: the words get the button's width.
  bar->cancelButton->addSubview(label(Rect(0, y, W / 2 - 1, 30), platform::localizedString("Cancel", ""), kGreyText));
  bar->addSubview(bar->cancelButton);

  bar->okButton = std::make_shared<platform::Button>(Rect(W / 2 + 1, 0, W / 2, h - 1));
  // The "OK (n)" text is three labels side by side, placed within the button. For W = 320, x is
  // 40, the number starts at 85 and the closing bracket at 115.
  const double x = (W / 2 - 80) / 2;
  bar->okButton->addSubview(label(Rect(x, y, 45, 30), platform::localizedString("OK", "") + " (", kGreyText));
  bar->numLabel = label(Rect(x + 45, y, 30, 30), "0", Color::rgba(3 / 255.0, 121 / 255.0, 1.0));
  bar->numLabel->setClipsToBounds(true);
  bar->okButton->addSubview(bar->numLabel);
  bar->okButton->addSubview(label(Rect(x + 75, y, 12, 30), ")", kGreyText));
  bar->addSubview(bar->okButton);
  return bar;
}

// The bar is unhidden first so that the slide can be seen, and the animation holds a shared_ptr
// that keeps the bar alive meanwhile.
void ChatSelectionBar::slideUp(double W, double VH) {
  setHidden(false);
  auto self = std::static_pointer_cast<ChatSelectionBar>(shared_from_this());
  platform::Animation::animate(kSlide, [self, W, VH] { self->setFrame(Rect(0, VH - kHeight, W, kHeight)); });
}

// Ends with the top edge at VH, just outside the view, where the next slideUp starts.
void ChatSelectionBar::slideDown(double W, double VH) {
  auto self = std::static_pointer_cast<ChatSelectionBar>(shared_from_this());
  platform::Animation::animate(kSlide, [self, W, VH] { self->setFrame(Rect(0, VH, W, kHeight)); });
  setHidden(true);
}

// The completion ignores its flag, so the label returns to normal size however the zoom ended.
void ChatSelectionBar::showCount(int count) {
  auto shown = numLabel;
  platform::Animation::animate(
      0.3, [shown, count] {
        shown->setTransform(platform::AffineTransform::scale(1.5, 1.5));
        shown->setText(std::to_string(count));
      },
      [shown](bool) { shown->setTransform(platform::AffineTransform()); });
}

}  // namespace nimbra::im
