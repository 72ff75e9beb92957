#pragma once
// How a photo the person took or picked is made ready to send: a picture
// whose width or height in pixels exceeds the screen's height in points is
// scaled down by the smaller of the two ratios (its longer side then fits
// the screen height; drawn at the screen's scale), and the result is
// compressed as JPEG at quality 0.5.
//
// Any thread (the drawing context is the calling thread's own).
#include <string>

#include "platform/graphics/Image.h"

namespace nimbra::photo_upload {

inline constexpr double kJpegQuality = 0.5;

// The factor the picture is scaled by: 1 when it fits.
double scaleFactor(int pixelWidth, int pixelHeight, double screenHeight);

// The picture scaled when needed (the same picture when not).
platform::Image::Ptr fitToScreen(const platform::Image::Ptr& image, double screenHeight);

// The JPEG bytes to send ("" when there is no picture or it cannot be
// encoded).
std::string jpegData(const platform::Image::Ptr& image, double screenHeight);

// The name a picture without a file name of its own is sent under:
// "<milliseconds since 1970>.jpg" at `now` (seconds since 1970).
std::string timeFileName(double now);

}  // namespace nimbra::photo_upload
