/*
 * Prints the stored fields unnormalised, so a negative width or height stays visible.
 */
#include "platform/graphics/Geometry.h"

#include <cstdio>

namespace platform {

std::string Rect::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "{{%g, %g}, {%g, %g}}", origin.x, origin.y, size.width, size.height);
  return buf;
}


}  // namespace platform
