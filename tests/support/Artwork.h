// Our bundled pictures are drawn by code in the tests of the screens that
// use them; the bundle keeps the result under resources/images. These
// helpers keep the two in step: each picture is drawn again and compared,
// pixel by pixel, with the bundled file the screens load. After changing a
// drawing, run its test with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images
// to write the new files instead of hand-editing them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace nimbra::test {

// A drawing must ink more pixels than this, so an empty drawing never
// matches an empty file.
inline constexpr int kInkAbove = 20;

// One bundled picture and the code that draws it.
struct Artwork {
  std::string name;     // as the screens ask for it, e.g. "home" or "setting01.png"
  platform::Size size;  // in points
  std::function<void(platform::Context&)> paint;
  double scale = 2.0;   // pixels a point, as bundled
};

// How closely a fresh drawing must match the bundled file.
struct Match {
  int channel = 2;                  // largest difference of one channel (0-255) in any pixel
  int oneStrayIn = 0;               // when set, one pixel in this many may differ by more
  std::optional<double> meanBelow;  // when set, the mean of each pixel's largest difference stays under
};

struct ArtworkOptions {
  Match png;   // cairo draws the same pixels again, up to rounding
  Match jpeg;  // lossy: set per test what its pictures can keep to
  double jpegQuality = 0.9;
  bool opaqueJpeg = false;  // draw JPEG pictures on a white canvas (a JPEG keeps no alpha)
  int inkAbove = kInkAbove;
};

// The file of `name` in resources/images: the scale suffix ("@2x") before
// the extension, ".png" when the name has none.
std::string bundledFile(const std::string& name, double scale);

// Where NIMBRA_REDRAW_ARTWORK asks for `file` to be written; none when unset.
std::optional<std::string> redrawPath(const std::string& file);

// Compares a drawn image with the bundled `name`: scale, size and every
// pixel, and that the drawing has ink.
void expectLikeBundled(const platform::Image& drawn, const std::string& name, double scale = 2.0,
                       const Match& match = {}, int inkAbove = kInkAbove);

// Draws each picture, writes it when redrawing (PNG, or JPEG for ".jpg" and
// ".jpeg" names), and compares it with the bundle. Failures name the picture.
void expectArtworkBundled(const std::vector<Artwork>& artwork, const ArtworkOptions& options = {});

}  // namespace nimbra::test
