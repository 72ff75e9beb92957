/*
 * Paints a translucent strip with a half-point line along its top edge.
 */
#include "platform/ui/Toolbar.h"

#include "platform/graphics/Context.h"

namespace platform {

Toolbar::Toolbar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.97, 0.97, 0.97, 0.92));
  // The flexible top margin keeps the bar at the bottom when its superview grows.
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void Toolbar::draw(Context& context, const Rect& rect) {
  // The hairline along the top edge.
  context.setFillColor(Color::white(0.7));
  context.fillRect(Rect(0, 0, bounds().width(), 0.5));
}

}  // namespace platform
