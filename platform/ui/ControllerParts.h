#pragma once
// Small pieces shared by the controller-layer widgets (not a public API):
// labels with one call and a tappable box with a closure.
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

namespace platform::parts {

inline std::shared_ptr<Label> label(const Rect& frame, const std::string& text, const Font& font, const Color& color,
                                    TextAlignment align = TextAlignment::Center, int lines = 1) {
  auto l = std::make_shared<Label>(frame);
  l->setText(text);
  l->setFont(font);
  l->setTextColor(color);
  l->setTextAlignment(align);
  l->setNumberOfLines(lines);
  l->setBackgroundColor(Color::clear());
  return l;
}

// A control showing one line of text that runs `action` on touch-up-inside.
// Made with textButton(): a view can only take subviews once a shared
// pointer owns it.
class TextButton : public Control {
 public:
  using Control::Control;
  std::string className() const override { return "TextButton"; }
  std::shared_ptr<Label> titleLabel() const { return title_; }

 private:
  friend std::shared_ptr<TextButton> textButton(const Rect&, const std::string&, const Font&, const Color&,
                                                std::function<void()>);
  std::shared_ptr<Label> title_;
  Subscription action_;  // the button's own action, for its lifetime
};

inline std::shared_ptr<TextButton> textButton(const Rect& frame, const std::string& title, const Font& font,
                                              const Color& color, std::function<void()> action) {
  auto b = std::make_shared<TextButton>(frame);
  b->title_ = label(Rect(0, 0, frame.width(), frame.height()), title, font, color);
  b->title_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  b->addSubview(b->title_);
  if (action) b->action_ = b->addTarget([action](Control&) { action(); }, ControlEvent::TouchUpInside);
  return b;
}

}  // namespace platform::parts
