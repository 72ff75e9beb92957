// The small image helpers of MobileUtils.
#include <gtest/gtest.h>

#include "core/MobileUtils.h"

namespace nimbra {
namespace {

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::Size;

TEST(ImageHelpersTest, ColourImagesScaledCopiesAndGreyCopiesKeepTransparency) {
  Image::Ptr red = MobileUtils::imageFromColor(Color(1, 0, 0, 1), Rect(5, 5, 10, 20));
  ASSERT_TRUE(red);
  EXPECT_EQ(red->size(), Size(10, 20));  // the rectangle's size, not its place
  EXPECT_EQ(red->scale(), 1.0);
  EXPECT_EQ(red->pixel(3, 3), (platform::RGBA8{255, 0, 0, 255}));

  Image::Ptr half = MobileUtils::scaleImage(red, 0.5);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->size(), Size(5, 10));
  EXPECT_EQ(half->pixel(1, 1), (platform::RGBA8{255, 0, 0, 255}));
  EXPECT_FALSE(MobileUtils::scaleImage(nullptr, 2));

  // Half-transparent green: grey by luma, the alpha kept.
  Image::Ptr green = MobileUtils::imageFromColor(Color(0, 1, 0, 0.5), Rect(0, 0, 4, 4));
  Image::Ptr grey = MobileUtils::getGrayImage(green);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->size(), Size(4, 4));
  const platform::RGBA8 pixel = grey->pixel(2, 2);
  EXPECT_EQ(pixel.r, pixel.g);
  EXPECT_EQ(pixel.g, pixel.b);
  EXPECT_NEAR(pixel.r, 150, 2);  // 0.587 of full green
  EXPECT_NEAR(pixel.a, 128, 1);
  EXPECT_FALSE(MobileUtils::getGrayImage(nullptr));
}

}  // namespace
}  // namespace nimbra
