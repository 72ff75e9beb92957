#pragma once
// A count badge: a short text (a number, "99+") in a rounded, framed pill
// that sizes itself to the text, at least as wide as it is high. It keeps
// its frame's origin and grows to the right.
#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

class Label;

class BadgeView : public View {
 public:
  using Ptr = std::shared_ptr<BadgeView>;
  static constexpr double kHeight = 18;
  static constexpr double kPadding = 5;  // each side of the text

  explicit BadgeView(const Rect& frame = Rect());
  static Ptr make(Point origin);
  std::string className() const override { return "BadgeView"; }

  const std::string& text() const { return text_; }
  // Sets the text and sizes the badge to it.
  void setText(std::string text);
  void setBadgeColor(const Color& c) { setBackgroundColor(c); }
  void setTextColor(const Color& c);
  void setFont(const Font& font);
  // The frame drawn around the pill (white, 1 point, by default).
  void setFrameColor(const Color& c);

  std::shared_ptr<Label> label() const { return label_; }
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;

 private:
  std::string text_;
  Font font_ = Font::boldSystemFont(12);
  std::shared_ptr<Label> label_;
};

}  // namespace platform
