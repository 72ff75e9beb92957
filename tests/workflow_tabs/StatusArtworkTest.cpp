// The pictures of the status tab (the filter bar's selection and the
// table's header strip) are our own artwork, drawn by the code below and
// bundled as @2x PNGs; this test keeps the two in step. After changing a
// drawing, run it with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "tests/support/Artwork.h"

using namespace platform;
using namespace nimbra::test;

namespace {

std::vector<Artwork> artwork() {
  return {
      // Behind the chosen filter label: a blue pill (stretched to the label).
      {"p41", {85, 50}, [](Context& c) {
         c.setFillColor(Color::rgb255(1, 122, 253));
         c.beginPath();
         c.addPath(Path::roundedRect(Rect(4, 9, 77, 32), 16));
         c.fillPath();
       }},
      // The status table's column titles: a pale strip with a rule under it.
      {"p4", {320, 50}, [](Context& c) {
         c.setFillColor(Color::rgb255(240, 243, 247));
         c.fillRect(Rect(0, 0, 320, 50));
         c.setFillColor(Color::rgb255(214, 218, 224));
         c.fillRect(Rect(0, 49, 320, 1));
       }},
  };
}

}  // namespace

TEST(StatusArtworkTest, BundledPicturesAreWhatTheirCodeDraws) { expectArtworkBundled(artwork()); }
