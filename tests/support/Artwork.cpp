/*
 * Draws pictures through their paint functions and checks the pixels against the bundled images.
 * Each picture goes through a fresh bitmap context, is optionally written out when a redraw folder
 * is set, and is then compared under the PNG or JPEG tolerances its name selects. The only outside
 * state is that environment variable, read anew for each picture.
 */
#include "tests/support/Artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/Files.h"

namespace nimbra::test {

using namespace platform;

namespace {

bool isJpeg(const std::string& name) {
  const std::string ext = fs::extension(name);
  return ext == "jpg" || ext == "jpeg";
}

}  // namespace

std::string bundledFile(const std::string& name, double scale) {
  const std::string suffix = scale == 1 ? "" : "@" + std::to_string(int(std::lround(scale))) + "x";
  if (fs::extension(name).empty()) return name + suffix + ".png";
  const auto dot = name.rfind('.');
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::optional<std::string> redrawPath(const std::string& file) {
  const char* redraw = std::getenv("NIMBRA_REDRAW_ARTWORK");
  if (!redraw) return std::nullopt;
  return fs::join(redraw, file);
}

void expectLikeBundled(const Image& drawn, const std::string& name, double scale, const Match& match,
                       int inkAbove) {
  auto bundled = Image::named(name);
  ASSERT_TRUE(bundled) << "missing from the bundle";
  EXPECT_EQ(bundled->scale(), scale);
  // Both sizes must agree before the loop, which reads the two images at the same coordinates.
  ASSERT_EQ(bundled->pixelWidth(), drawn.pixelWidth());
  ASSERT_EQ(bundled->pixelHeight(), drawn.pixelHeight());
  const int pixels = drawn.pixelWidth() * drawn.pixelHeight();
  long long total = 0;
  int differing = 0, inked = 0;
  for (int y = 0; y < drawn.pixelHeight(); ++y) {
    for (int x = 0; x < drawn.pixelWidth(); ++x) {
      const RGBA8 p = drawn.pixel(x, y), q = bundled->pixel(x, y);
      inked += p.a > 0;
      // A pixel counts by its worst channel: differences of 1, 0, 4 and 0 give 4, which is stray
      // when the limit is 2.
      const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
      total += d;
      if (d > match.channel) ++differing;
    }
  }
  // Zero allows no strays and also avoids dividing by zero. The division rounds down: 10000 pixels
  // at one in 3000 allow 3.
  EXPECT_LE(differing, match.oneStrayIn ? pixels / match.oneStrayIn : 0)
      << "pixels differing by more than " << match.channel << " in a channel";
  if (match.meanBelow) {
    EXPECT_LT(double(total) / pixels, *match.meanBelow);
  }
  EXPECT_GT(inked, inkAbove) << "the drawing is (nearly) empty";
}

namespace {

void expectOne(const Artwork& a, const ArtworkOptions& options) {
  const bool jpeg = isJpeg(a.name);
  auto ctx = Context::bitmap(a.size, a.scale, /*opaque=*/jpeg && options.opaqueJpeg);
  a.paint(*ctx);
  auto drawn = ctx->makeImage();
  ASSERT_TRUE(drawn);
  if (auto path = redrawPath(bundledFile(a.name, a.scale))) {
    if (jpeg) {
      ASSERT_TRUE(fs::writeFileAtomic(*path, drawn->jpegData(options.jpegQuality), 0644));
    } else {
      ASSERT_TRUE(ctx->writePng(*path));
    }
  }
  expectLikeBundled(*drawn, a.name, a.scale, jpeg ? options.jpeg : options.png, options.inkAbove);
}

}  // namespace

void expectArtworkBundled(const std::vector<Artwork>& artwork, const ArtworkOptions& options) {
  for (const Artwork& a : artwork) {
    SCOPED_TRACE(a.name);
    // A failed ASSERT returns from expectOne alone, so the remaining pictures are still checked.
    expectOne(a, options);
  }
}

}  // namespace nimbra::test
