/*
 * Scales a picture down to the screen height when it is larger, encodes it as JPEG and makes a
 * time-based file name.
 */
#include "widgets/PhotoUpload.h"

#include <algorithm>
#include <cmath>

#include "core/MobileUtils.h"

namespace nimbra::photo_upload {

double scaleFactor(int pixelWidth, int pixelHeight, double screenHeight) {
  // Also keeps zero out of the divisions below.
  if (pixelWidth <= 0 || pixelHeight <= 0) return 1;
  if (pixelWidth <= screenHeight && pixelHeight <= screenHeight) return 1;
  // For 2000 x 3000 pixels and a height of 1000, the smaller of 1/3 and 1/2 gives about 667 x
  // 1000.
  return std::min(screenHeight / pixelHeight, screenHeight / pixelWidth);
}

platform::Image::Ptr fitToScreen(const platform::Image::Ptr& image, double screenHeight) {
  if (!image) return nullptr;
  const double factor = scaleFactor(image->pixelWidth(), image->pixelHeight(), screenHeight);
  // The exact comparison works because a fitting picture gets the literal 1.
  if (factor == 1) return image;
  return MobileUtils::scaleImage(image, factor);
}

std::string jpegData(const platform::Image::Ptr& image, double screenHeight) {
  auto fitted = fitToScreen(image, screenHeight);
  return fitted ? fitted->jpegData(kJpegQuality) : std::string();
}

std::string timeFileName(double now) {
  return std::to_string(static_cast<long long>(std::floor(now * 1000))) + ".jpg";
}

}  // namespace nimbra::photo_upload
