/*
 * Paints the same text row twice, first in the empty colour and then in the full colour under a
 * clip, so a star can be partly filled. A touch goes through follow(), which stores a new value
 * and asks for a redraw; draw() then gets the clip width from filledWidth(). Measuring and drawing
 * use the same bold font, so clip and touch positions match the stars.
 */
#include "widgets/Star.h"

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace nimbra {

using platform::Color;

namespace {
// The colours were given in single precision; keep them as they were.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }
}  // namespace

Star::Star(const platform::Rect& frame)
    : platform::View(frame),
      empty_color(Color::rgba(single(167.0 / 255), single(167.0 / 255), single(167.0 / 255), 1)),
      full_color(Color::rgba(1, single(121.0 / 255), single(22.0 / 255), 1)) {
  setBackgroundColor(Color::clear());
}

platform::Size Star::starsSize() const {
  return platform::measureText(kStars, platform::Font::boldSystemFont(font_size));
}

double Star::filledWidth() const {
  // A row worth nothing (max_star 0 or below) has no filled part rather than
  // a width divided by zero.
  if (max_star <= 0) return 0;
  // With a row 65 wide, 40 of 100 gives 26. A value above max_star gives a clip wider than the
  // text, which simply shows the whole row full.
  double w = starsSize().width * static_cast<double>(show_star) / static_cast<double>(max_star);
  return w > 0 ? w : 0;
}

void Star::draw(platform::Context& context, const platform::Rect&) {
  platform::Font font = platform::Font::boldSystemFont(font_size);
  platform::Size size = starsSize();
  platform::Point origin = bounds().origin;
  platform::drawText(context, kStars, origin, font, empty_color);
  double filled = filledWidth();
  if (filled <= 0) return;
  context.save();
  context.clipToRect(platform::Rect(origin.x, origin.y, filled, size.height));
  platform::drawText(context, kStars, origin, font, full_color);
  context.restore();
}

void Star::follow(const platform::Touches& touches) {
  if (!isSelect || touches.empty()) return;
  double x = touches.front().locationIn(this).x;
  double w = starsSize().width;
  if (w <= 0 || x > w + 5) return;
  // Cut toward zero to a whole percent: x 26 on a row 65 wide stores 40.
  show_star = static_cast<int64_t>(std::trunc(x * 100 / w));
  setNeedsDisplay();
}

void Star::touchesBegan(const platform::Touches& touches) { follow(touches); }
void Star::touchesMoved(const platform::Touches& touches) { follow(touches); }
void Star::touchesEnded(const platform::Touches&) {}

}  // namespace nimbra
