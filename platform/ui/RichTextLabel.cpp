/*
 * Shows parsed markup, laying it out only when lines are needed. Setters replace an input and mark
 * the kept lines stale by setting their width to -1; measuring and drawing both go through
 * layout(), which rebuilds the lines when the width asked for differs from the kept one.
 */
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
  linesWidth_ = -1;
  setNeedsDisplay();
}

void RichTextLabel::setRichText(RichText text) {
  // The parsed text did not come from markup, so text() is empty afterwards while plainText()
  // still answers.
  markup_.clear();
  parsed_ = std::move(text);
  linesWidth_ = -1;
  setNeedsDisplay();
}

void RichTextLabel::setFont(const Font& font) {
  font_ = font;
  linesWidth_ = -1;
  setNeedsDisplay();
}

void RichTextLabel::setTextColor(const Color& color) {
  textColor_ = color;
  linesWidth_ = -1;
  setNeedsDisplay();
}

void RichTextLabel::setLinkColor(const Color& color) {
  linkColor_ = color;
  linesWidth_ = -1;
  setNeedsDisplay();
}

void RichTextLabel::setLineBreakMode(LineBreakMode mode) {
  lineBreak_ = mode;
  linesWidth_ = -1;
  setNeedsDisplay();
}

RichTextStyle RichTextLabel::style() const { return RichTextStyle{font_, textColor_, linkColor_, lineBreak_}; }

const std::vector<RichTextLine>& RichTextLabel::layout(double width) const {
  if (width <= 0) width = bounds().width();
  // One width is kept at a time: measuring at 200 and then drawing at 320 lays out twice, and the
  // second call overwrites the lines the first returned by reference.
  if (width != linesWidth_) {
    lines_ = layoutRichText(parsed_, style(), width);
    linesWidth_ = width;
  }
  return lines_;
}

Size RichTextLabel::optimumSize(double width) const { return richTextSize(layout(width)); }

void RichTextLabel::draw(Context& context, const Rect& rect) {
  const Rect b = bounds();
  // Only what the clip lets through is drawn (a tall label in a table
  // shows a few of its lines).
  const Rect visible = rect.intersection(context.clipBounds());
  // An empty intersection falls back to the whole rect passed in.
  drawRichText(context, parsed_, style(), b, layout(b.width()), visible.isEmpty() ? rect : visible);
}

}  // namespace platform
