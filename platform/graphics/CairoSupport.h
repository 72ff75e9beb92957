#pragma once
// Internal helpers shared by the cairo-backed graphics sources.
#include <cairo.h>

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace platform::detail {

// Replays a path's elements onto cairo's current path.
void appendPath(cairo_t* cr, const Path& path);
void appendElements(cairo_t* cr, const std::vector<PathElement>& elements, size_t from);
// Sets the source to a colour, scaled by `alpha` (pattern colours tile the image).
void setSource(cairo_t* cr, const Color& color, double alpha = 1.0);
cairo_line_cap_t toCairo(LineCap cap);
cairo_line_join_t toCairo(LineJoin join);

}  // namespace platform::detail
