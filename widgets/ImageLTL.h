#pragma once
// Stretchable images by name: the column right of the left cap and the row
// below the top cap stretch, the rest is drawn as it is.
#include <string>

#include "platform/graphics/Image.h"

namespace nimbra::ImageLTL {

// Caps at the middle of each side.
platform::Image::Ptr resizeImage(const std::string& name);
// Caps at fractions `xPos` of the width and `yPost` of the height, truncated
// to whole points. Null when the image is missing.
platform::Image::Ptr resizeImage(const std::string& name, double xPos, double yPost);

}  // namespace nimbra::ImageLTL
