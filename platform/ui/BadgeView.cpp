/*
 * Draws a short text in a bordered pill whose size follows the text. Each change of text or font
 * goes through setText, which measures, resizes the frame from its fixed origin and rounds the
 * corners; layoutSubviews then stretches the label over the new bounds.
 */
#include "platform/ui/BadgeView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace platform {

BadgeView::BadgeView(const Rect& frame) : View(frame) {
  setOpaque(false);
  setBackgroundColor(Color::rgb255(255, 59, 48));
  layer().borderColor = Color::white();
  layer().borderWidth = 1;
  setUserInteractionEnabled(false);
  label_ = std::make_shared<Label>(Rect(0, 0, frame.width(), frame.height()));
  label_->setTextAlignment(TextAlignment::Center);
  label_->setTextColor(Color::white());
  label_->setFont(font_);
  label_->setBackgroundColor(Color::clear());
  addSubview(label_);
}

BadgeView::Ptr BadgeView::make(Point origin) {
  auto badge = std::make_shared<BadgeView>(Rect(origin.x, origin.y, kHeight, kHeight));
  badge->setText("");
  return badge;
}

Size BadgeView::sizeThatFits(Size) const {
  double textWidth = text_.empty() ? 0 : std::ceil(measureText(text_, font_).width);
  // Text 7 points wide needs 7 + 10 = 17 and gets the minimum of 18; text 20 wide gets 30.
  return Size(std::max(kHeight, textWidth + 2 * kPadding), kHeight);
}

void BadgeView::setText(std::string text) {
  text_ = std::move(text);
  label_->setText(text_);
  Rect f = frame();
  Size s = sizeThatFits(Size());
  setFrame(Rect(f.minX(), f.minY(), s.width, s.height));
  // Half the height makes the ends semicircles, and a badge of minimum width a circle.
  layer().cornerRadius = s.height / 2;
  setNeedsLayout();
}

void BadgeView::setTextColor(const Color& c) { label_->setTextColor(c); }

void BadgeView::setFont(const Font& font) {
  font_ = font;
  label_->setFont(font);
  // Same text, but the new font changes its measured width.
  setText(text_);
}

void BadgeView::setFrameColor(const Color& c) {
  layer().borderColor = c;
  setNeedsDisplay();
}

void BadgeView::layoutSubviews() { label_->setFrame(bounds()); }

}  // namespace platform
