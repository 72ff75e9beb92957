/*
 * Keeps one atomic count of pixels in use, raised by each share taken and lowered as shares shrink
 * or die.
 */
#include "platform/graphics/PixelBudget.h"

#include <algorithm>

namespace platform {

PixelBudget::Share::~Share() { used_->fetch_sub(pixels_); }

void PixelBudget::Share::shrinkTo(long long pixels) {
  pixels = std::clamp(pixels, 0LL, pixels_);
  // Shrinking 100 to 30 returns 70 here, leaving 30 for the destructor.
  used_->fetch_sub(pixels_ - pixels);
  pixels_ = pixels;
}

PixelBudget& PixelBudget::pictures() {
  // Process-long: pictures give their shares back whenever they go.
  static auto* budget = new PixelBudget(kPicturesLimit);
  return *budget;
}

std::shared_ptr<PixelBudget::Share> PixelBudget::take(long long pixels) {
  pixels = std::max(0LL, pixels);
  long long used = used_->load();
  do {
    // Subtracting avoids overflow on huge requests; a failed exchange reloads `used`, so this is
    // tested afresh.
    if (pixels > limit_ - used) return nullptr;
  } while (!used_->compare_exchange_weak(used, used + pixels));
  return std::shared_ptr<Share>(new Share(used_, pixels));
}

}  // namespace platform
