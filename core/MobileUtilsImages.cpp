// The small image helpers of MobileUtils, drawn with the platform's graphics.
#include <vector>

#include "core/MobileUtils.h"
#include "platform/graphics/Context.h"

namespace nimbra {

platform::Image::Ptr MobileUtils::scaleImage(const platform::Image::Ptr& image, double scale) {
  if (!image) return nullptr;
  const platform::Size size = image->size();
  const platform::Size target{size.width * scale, size.height * scale};
  // A transparent context at the screen's scale keeps the edges crisp.
  platform::beginImageContext(target, false, 0);
  if (platform::Context* context = platform::currentContext()) {
    image->draw(*context, platform::Rect(platform::Point{0, 0}, target));
  }
  platform::Image::Ptr scaled = platform::imageFromCurrentImageContext();
  platform::endImageContext();
  return scaled;
}

platform::Image::Ptr MobileUtils::getGrayImage(const platform::Image::Ptr& image) {
  if (!image) return nullptr;
  const int width = image->pixelWidth();
  const int height = image->pixelHeight();
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const platform::RGBA8 pixel = image->pixel(x, y);
      // Luma of the device grey space; the alpha stays as it was.
      const auto grey =
          static_cast<unsigned char>((299 * pixel.r + 587 * pixel.g + 114 * pixel.b + 500) / 1000);
      rgba[at++] = grey;
      rgba[at++] = grey;
      rgba[at++] = grey;
      rgba[at++] = pixel.a;
    }
  }
  return platform::Image::fromRGBA(rgba, width, height, image->scale());
}

platform::Image::Ptr MobileUtils::imageFromColor(const platform::Color& color,
                                                 const platform::Rect& rect) {
  return platform::Image::withColor(color, rect.size);
}

}  // namespace nimbra
