/*
 * Looks up a named image and marks it stretchable, with caps worked out from the image's own size.
 */
#include "widgets/ImageLTL.h"

namespace nimbra::ImageLTL {

platform::Image::Ptr resizeImage(const std::string& name) { return resizeImage(name, 0.5, 0.5); }

platform::Image::Ptr resizeImage(const std::string& name, double xPos, double yPost) {
  auto image = platform::Image::named(name);
  if (!image) return nullptr;
  auto size = image->size();
  // A width of 25 at 0.5 is 12.5, so the left cap becomes 12.
  int left = static_cast<int>(size.width * xPos);
  int top = static_cast<int>(size.height * yPost);
  return image->stretchable(left, top);
}

}  // namespace nimbra::ImageLTL
