#include "platform/ui/RichTextLabel.h"

#include "platform/graphics/Context.h"

namespace platform {

RichTextLabel::RichTextLabel() : RichTextLabel(Rect()) {}

RichTextLabel::RichTextLabel(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void RichTextLabel::setText(std::string markup) {
  markup_ = std::move(markup);
  parsed_ = RichText::parse(markup_);
  setNeedsDisplay();
}

void RichTextLabel::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void RichTextLabel::setTextColor(const Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void RichTextLabel::setLinkColor(const Color& color) {
  linkColor_ = color;
  setNeedsDisplay();
}

void RichTextLabel::setLineBreakMode(LineBreakMode mode) {
  lineBreak_ = mode;
  setNeedsDisplay();
}

RichTextStyle RichTextLabel::style() const { return RichTextStyle{font_, textColor_, linkColor_, lineBreak_}; }

std::vector<RichTextLine> RichTextLabel::layout(double width) const {
  return layoutRichText(parsed_, style(), width <= 0 ? bounds().width() : width);
}

Size RichTextLabel::optimumSize(double width) const { return richTextSize(layout(width)); }

void RichTextLabel::draw(Context& context, const Rect&) {
  const Rect b = bounds();
  drawRichText(context, parsed_, style(), b, layout(b.width()));
}

}  // namespace platform
