// The search strip lays out its five parts for the height it is given and
// only moves them when laid out again.
#include <gtest/gtest.h>

#include "home/SearchView.h"
#include "platform/ui/ImageView.h"

namespace nimbra::test {
namespace {

using platform::Rect;

TEST(SearchViewTest, PartsFollowTheStripsSizeAndAreMadeOnce) {
  auto strip = std::make_shared<SearchView>();
  strip->view()->setFrame(Rect(0, 0, 320, 50));
  strip->showView();
  // Fatal on a wrong count, since the loop below indexes the subviews by position.
  ASSERT_EQ(strip->view()->subviews().size(), 5u);
  // Kept across both layouts: the second loop compares against these same pointers, so a part
  // rebuilt by showView() fails even if its frame is right.
  const std::vector<platform::View::Ptr> parts = {strip->bg(), strip->searchInputLeft(), strip->searchInput(),
                                                  strip->searchInputRight(), strip->searchButton()};
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(strip->view()->subviews()[i], parts[i]);
  EXPECT_EQ(strip->bg()->frame(), Rect(0, 0, 320, 50));
  EXPECT_EQ(strip->searchInputLeft()->frame(), Rect(6, 9, 26, 32));
  // The middle takes what the 6-point margins and 26-point caps leave: 320 - 2 * (6 + 26) = 256.
  // The 32-point field is centred in the height: (50 - 32) / 2 = 9.
  EXPECT_EQ(strip->searchInput()->frame(), Rect(32, 9, 256, 32));
  EXPECT_EQ(strip->searchInputRight()->frame(), Rect(288, 9, 26, 32));
  // Starts 35 points from the strip's right edge, so it overlaps the right cap and the middle's
  // last 3 points.
  EXPECT_EQ(strip->searchButton()->frame(), Rect(285, 10, 30, 30));
  for (const auto& image : {strip->bg(), strip->searchInputLeft(), strip->searchInput(), strip->searchInputRight()})
    EXPECT_TRUE(image->image()) << "a picture is missing from the bundle";
  EXPECT_TRUE(strip->searchButton()->imageForState(platform::ControlState::Normal));

  strip->view()->setFrame(Rect(0, 0, 375, 40));
  strip->showView();
  ASSERT_EQ(strip->view()->subviews().size(), 5u);
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(strip->view()->subviews()[i], parts[i]);
  EXPECT_EQ(strip->bg()->frame(), Rect(0, 0, 375, 40));
  EXPECT_EQ(strip->searchInputLeft()->frame(), Rect(6, 4, 26, 32));
  // Only the middle stretches, 375 - 64 = 311; the top becomes (40 - 32) / 2 = 4.
  EXPECT_EQ(strip->searchInput()->frame(), Rect(32, 4, 311, 32));
  EXPECT_EQ(strip->searchInputRight()->frame(), Rect(343, 4, 26, 32));
  // Unlike the field, the button keeps its top at 10 in the lower strip, so its bottom meets the
  // strip's edge at 40.
  EXPECT_EQ(strip->searchButton()->frame(), Rect(340, 10, 30, 30));
}

}  // namespace
}  // namespace nimbra::test
