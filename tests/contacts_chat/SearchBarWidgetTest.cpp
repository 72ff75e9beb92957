// The contacts screens' search input: where its parts lie in the normal and
// the small variant, its pictures (our own artwork, drawn below and bundled
// as @2x PNGs; run with NIMBRA_REDRAW_ARTWORK=<repo>/resources/images after
// changing a drawing) and how it looks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "contacts/parts/QuelorSearchBar.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "tests/support/Artwork.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::Color;
using platform::Context;
using platform::Rect;

const Color kField = Color::white();
const Color kFieldLine = Color::rgb255(204, 204, 204);
const Color kGlass = Color::rgb255(140, 140, 140);

// A white field with round ends on the widget's grey, 53 pt high with 4 pt
// of grey above and below.
void input(Context& c, double width) {
  platform::Path field;
  field.addRoundedRect(Rect(0.5, 4.5, width - 1, 44), 22);
  c.fill(field, kField);
  c.setLineWidth(1);
  c.stroke(field, kFieldLine);
}

void magnifier(Context& c) {
  c.setStrokeColor(kGlass);
  c.setLineWidth(2);
  c.strokeEllipseIn(Rect(4, 3.5, 12, 12));
  c.setLineWidth(2.6);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.moveTo(platform::Point(14.3, 14));
  c.lineTo(platform::Point(19, 18.7));
  c.strokePath();
}

TEST(SearchBarWidgetTest, BundledPicturesAreWhatTheirCodeDraws) {
  expectArtworkBundled({
      {"search_input.png", {305, 53}, [](Context& c) { input(c, 305); }},
      {"search_inputsmall.png", {145, 53}, [](Context& c) { input(c, 145); }},
      {"search_btn.png", {24, 24}, magnifier},
  });
}

TEST(SearchBarWidgetTest, PartsLieOnTheInputPictureInBothVariants) {
  struct Case {
    Rect frame;
    bool small;
    Rect input, button;
    double barX, barY, barWidth;
  } cases[] = {
      {Rect(0, 0, 320, 60), false, Rect(7.5, 3.5, 305, 53), Rect(12.5, 18.5, 24, 24), 39.5, 3.5, 270},
      {Rect(0, 0, 320, 60), true, Rect(10, 3.5, 145, 53), Rect(15, 18.5, 24, 24), 42, 3.5, 115},
      // A taller host: everything stays centred on the height.
      {Rect(0, 0, 375, 73), false, Rect(35, 10, 305, 53), Rect(40, 25, 24, 24), 67, 10, 325},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame.width()) + (c.small ? " small" : " normal"));
    auto widget = std::make_shared<QuelorSearchBar>(c.frame);
    widget->setIsSmall(c.small);
    widget->layoutIfNeeded();
    EXPECT_EQ(widget->searchInput()->frame(), c.input);
    EXPECT_EQ(widget->searchButton()->frame(), c.button);
    EXPECT_EQ(widget->searchBar()->frame(), Rect(c.barX, c.barY, c.barWidth, 48));
    ASSERT_TRUE(widget->searchInput()->image());
    EXPECT_DOUBLE_EQ(widget->searchInput()->image()->size().width, c.small ? 145 : 305);
  }
}

TEST(SearchBarWidgetTest, TheBarIsBorderlessAndClearOverThePictureAndTheButtonHasNoActionOfItsOwn) {
  auto widget = std::make_shared<QuelorSearchBar>(Rect(0, 0, 320, 60));
  widget->layoutIfNeeded();
  ASSERT_TRUE(widget->searchText());
  EXPECT_EQ(widget->searchText(), widget->searchBar()->textField());
  EXPECT_EQ(widget->searchText()->borderStyle(), platform::TextBorderStyle::None);
  EXPECT_FALSE(widget->searchBar()->showsCancelButton());
  EXPECT_FALSE(widget->searchBar()->placeholder().empty());
  EXPECT_TRUE(widget->searchButton()->showsTouchWhenHighlighted());
  ASSERT_EQ(widget->subviews().size(), 3u);
  EXPECT_EQ(widget->subviews()[0], widget->searchInput()) << "the picture lies under the button and the bar";

  // Drawn as a user sees it: the white field over the grey strip.
  widget->searchBar()->setText("张");
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), "contacts_search_widget.png");
  EXPECT_TRUE(platform::render(*widget, path, 2)) << path;
  auto image = platform::renderToImage(*widget, 2);
  ASSERT_TRUE(image);
  const auto grey = image->pixel(2, 2), field = image->pixel(2 * 200, 2 * 30);
  EXPECT_EQ(grey.r, 233);
  EXPECT_GT(field.r, 245);
  EXPECT_DOUBLE_EQ(widget->searchText()->alpha(), 1.0) << "the typed text shows";
}

}  // namespace
}  // namespace nimbra::test
