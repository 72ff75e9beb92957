// The item page's loading panel is our own artwork, drawn by the code below;
// the bundle holds it as an @2x PNG and this test keeps the two in step.
// After changing the drawing, run this test with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace {

using namespace platform;

// A white panel with rounded corners, a soft edge and a hairline border,
// behind the "Loading" text, the spinner and the progress bar.
void loadingPanel(Context& c) {
  const Rect outer(0, 0, 250, 65);
  for (int i = 3; i >= 1; --i) {
    c.fill(Path::roundedRect(outer.inset(EdgeInsets(3 - i, 3 - i, 3 - i, 3 - i)), 9), Color::rgba(0, 0, 0, 0.05));
  }
  const Rect panel = outer.inset(EdgeInsets(3, 3, 3, 3));
  c.fill(Path::roundedRect(panel, 7), Color::rgba(1, 1, 1, 0.96));
  c.setStrokeColor(Color::rgb255(205, 210, 218));
  c.setLineWidth(0.5);
  c.beginPath();
  c.addPath(Path::roundedRect(panel.inset(EdgeInsets(0.25, 0.25, 0.25, 0.25)), 7));
  c.strokePath();
}

TEST(ItemPageArtworkTest, LoadingPanelIsWhatItsCodeDraws) {
  const Size size(250, 65);
  auto ctx = Context::bitmap(size, 2.0);
  loadingPanel(*ctx);
  if (const char* redraw = std::getenv("NIMBRA_REDRAW_ARTWORK")) {
    ASSERT_TRUE(ctx->writePng(fs::join(redraw, "loading_bg@2x.png")));
  }
  auto drawn = ctx->makeImage();
  auto bundled = Image::named("loading_bg");
  ASSERT_TRUE(bundled) << "missing from the bundle";
  EXPECT_EQ(bundled->scale(), 2.0);
  ASSERT_EQ(bundled->pixelWidth(), drawn->pixelWidth());
  ASSERT_EQ(bundled->pixelHeight(), drawn->pixelHeight());
  int differing = 0;
  for (int y = 0; y < drawn->pixelHeight(); ++y) {
    for (int x = 0; x < drawn->pixelWidth(); ++x) {
      RGBA8 p = drawn->pixel(x, y), q = bundled->pixel(x, y);
      if (std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2 || std::abs(p.a - q.a) > 2)
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // Opaque white in the middle, transparent in the corners.
  EXPECT_GT(bundled->pixel(250, 65).a, 240);
  EXPECT_LT(bundled->pixel(0, 0).a, 30);
}

}  // namespace
