#pragma once
// Ready-made closed outlines built in the largest square that fits a
// rectangle: a heart, a user (head and shoulders), a martini glass, a
// laboratory beaker, a five-pointed star and a row of stars. Each is one
// subpath a view can fill or stroke.
#include <cstddef>

#include "platform/graphics/Path.h"

namespace nimbra::BasicShapes {

// The largest square of the rectangle's size, centred in it. Only the size
// counts: the rectangle's origin is not applied.
platform::Rect maximumSquareFrameThatFits(const platform::Rect& rect);

platform::Path heartShape(const platform::Rect& rect);
platform::Path userShape(const platform::Rect& rect);
platform::Path martiniShape(const platform::Rect& rect);
platform::Path beakerShape(const platform::Rect& rect);
platform::Path starShape(const platform::Rect& rect);
// `count` stars side by side from x 0, each in a cell of width / count;
// an empty path for none.
platform::Path stars(size_t count, const platform::Rect& rect);

}  // namespace nimbra::BasicShapes
