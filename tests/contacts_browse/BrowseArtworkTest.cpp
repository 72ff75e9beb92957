// The separator of the browse lists' title bars is our own artwork, drawn by
// the code below and bundled as an @2x PNG; this test keeps the two in step.
// After changing the drawing, run it with
// NIMBRA_REDRAW_ARTWORK=<repo>/resources/images to write the new PNG.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

// A thin light line between the bar's buttons and its title, fading out
// towards the bar's edges.
void titleLine(Context& c) {
  c.fill(Path::rect(Rect(0, 10, 1, 29)), Color::white(1.0, 0.45));
  c.fill(Path::rect(Rect(0, 5, 1, 5)), Color::white(1.0, 0.2));
  c.fill(Path::rect(Rect(0, 39, 1, 5)), Color::white(1.0, 0.2));
}

}  // namespace

TEST(BrowseArtworkTest, BundledPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({{"title_line", {1, 49}, titleLine}});
}
