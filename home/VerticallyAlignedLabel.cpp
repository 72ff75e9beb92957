/*
 * Places a label's text at the top, middle or bottom of its bounds. The plain label measures the
 * text, textRectForBounds moves that rectangle vertically, and draw paints into the result.
 */
#include "home/VerticallyAlignedLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Font.h"

namespace nimbra {

using platform::Rect;

VerticallyAlignedLabel::VerticallyAlignedLabel(const Rect& frame) : Label(frame) {}

void VerticallyAlignedLabel::setVerticalAlignment(int alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

// Only the vertical origin changes. With bounds at y 10, 100 high, and text 20 high, the text
// starts at 10, 90 or 50.
Rect VerticallyAlignedLabel::textRectForBounds(const Rect& bounds, int lines) const {
  Rect text = Label::textRectForBounds(bounds, lines);
  switch (verticalAlignment_) {
    case kTop:
      text.origin.y = bounds.minY();
      break;
    case kBottom:
      text.origin.y = bounds.minY() + bounds.height() - text.height();
      break;
    default:
      text.origin.y = bounds.minY() + (bounds.height() - text.height()) / 2;
      break;
  }
  return text;
}

void VerticallyAlignedLabel::draw(platform::Context& context, const Rect&) {
  if (text().empty()) return;
  platform::TextStyle style = textStyle();
  const Rect b = bounds();
  // Whole lines that fit, at least one, as the plain label shows them.
  const double lineHeight = style.font.lineHeight();
  // The half point absorbs rounding: 39.6 points at a line height of 20 still gives two lines.
  const int fit = std::max(1, static_cast<int>(std::floor((b.height() + 0.5) / lineHeight)));
  const int lines = numberOfLines() == 0 ? fit : std::min(numberOfLines(), fit);
  style.numberOfLines = lines;
  platform::drawText(context, text(), textRectForBounds(b, lines), style);
}

}  // namespace nimbra
