/*
 * Measures, styles and draws a block of text centred vertically in the view. The setters store a
 * property and ask for a redraw; textStyle gathers the properties into one TextStyle, and draw
 * adjusts that copy to the room there is, so the label's own font, line limit and break mode stay
 * as set.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace platform {

Label::Label() : Label(Rect()) {}

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void Label::setText(std::string text) {
  text_ = std::move(text);
  setNeedsDisplay();
}

void Label::setTextRuns(std::vector<TextRun> runs) {
  runs_ = std::move(runs);
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // Negative counts become 0, which stands for no fixed limit.
  lines_ = std::max(0, lines);
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreak_ = mode;
  setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return Size(0, 0);
  if (lines_ == 1) {
    Size s = measureText(text_, font_);
    // One line stays one line: paragraph breaks beyond the first are cut.
    s.height = std::min(s.height, font_.lineHeight());
    if (size.width > 0) s.width = std::min(s.width, size.width);
    return Size(std::ceil(s.width), std::ceil(s.height));
  }
  // Measured with word wrapping whatever the label's break mode is; rounding up keeps the last
  // fraction of a point from being lost.
  Size s = boundingSize(text_, font_, size.width, LineBreakMode::WordWrap, lines_);
  return Size(std::ceil(s.width), std::ceil(s.height));
}

TextStyle Label::textStyle() const {
  TextStyle style;
  style.font = font_;
  style.color = (highlighted_ && highlightedTextColor_) ? *highlightedTextColor_ : textColor_;
  // Dimming scales the alpha the colour already has: 0.8 becomes 0.36.
  if (!enabled_) style.color = style.color.withAlpha(style.color.a * 0.45);
  style.alignment = alignment_;
  style.lineBreak = lineBreak_;
  style.numberOfLines = lines_;
  style.shadowColor = shadowColor_;
  style.shadowOffset = shadowOffset_;
  style.runs = runs_;
  return style;
}

namespace {
// The block of `lines` lines of text centred vertically in `b`.
Rect centredTextRect(const std::string& text, const Font& font, const Rect& b, int lines) {
  Size s = lines == 1 ? Size(measureText(text, font).width, font.lineHeight())
                      : boundingSize(text, font, b.width(), LineBreakMode::WordWrap, lines);
  // Text taller than the bounds is held to their height, so the rect starts at the top edge and
  // not above it.
  double h = std::min(s.height, b.height());
  return Rect(b.minX(), b.minY() + (b.height() - h) / 2, b.width(), h);
}
}  // namespace

Rect Label::textRectForBounds(const Rect& b, int lines) const { return centredTextRect(text_, font_, b, lines); }

void Label::draw(Context& context, const Rect&) {
  if (text_.empty()) return;
  TextStyle style = textStyle();
  Rect b = bounds();
  // Only whole lines that fit are shown (at least one).
  double lh = style.font.lineHeight();
  // With 20 point lines, a height of 50 gives 50.5 / 20, so 2 lines. The extra half point lets a
  // height of 59.6 still count as 3.
  int fit = std::max(1, static_cast<int>(std::floor((b.height() + 0.5) / lh)));
  int lines = lines_ == 0 ? fit : std::min(lines_, fit);
  if (adjustsFontSize_ && lines_ == 1) {
    double w = measureText(text_, style.font).width;
    if (w > b.width() && w > 0) {
      // Text 200 wide in 150 points gives 0.75, so a 17 point font is drawn at 12.75. A minimum
      // scale of 0.8 would stop at 13.6 and leave the rest to the break mode.
      double f = std::max(minimumScale_, b.width() / w);
      style.font = style.font.withSize(style.font.pointSize() * f);
    }
  }
  style.numberOfLines = lines;
  // Measured again with the style's font, which may have just shrunk, so that the smaller text is
  // centred too.
  Rect r = centredTextRect(text_, style.font, b, lines);
  if (lines == 1 && (lineBreak_ == LineBreakMode::WordWrap || lineBreak_ == LineBreakMode::CharWrap)) {
    // A single line never wraps; it is cut at the edge.
    style.lineBreak = LineBreakMode::Clip;
  }
  drawText(context, text_, r, style);
}

}  // namespace platform
