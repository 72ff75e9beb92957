// Kept apart so that users of the other helpers do not pull in the drawing
// code.
#include "widgets/WorkCenterUtility.h"

namespace nimbra {

platform::Image::Ptr WorkCenterUtility::createImageWithColor(const platform::Color& color) {
  return platform::Image::withColor(color, {1, 1});
}

}  // namespace nimbra
