// The forward picker's ticked login ids, and its entry's arrow (our own
// artwork, drawn below and bundled as an @2x PNG).
#include <gtest/gtest.h>

#include "contacts/forward/SelectForwardViewController.h"
#include "platform/graphics/Context.h"
#include "tests/support/Artwork.h"

namespace nimbra::contacts {
namespace {

// Taps on people become an ordered list of login ids in ForwardSelection, and the bundled arrow is
// compared with a drawing made here. Each toggle is followed by a look at the list or at
// isSelected. The login id is optional because an empty and an absent one are tried separately.
QuelorPersonModePtr person(const std::string& id, const std::optional<std::string>& loginId) {
  auto p = std::make_shared<QuelorPersonMode>();
  p->setUId(id);
  p->setLoginid(loginId);
  return p;
}

TEST(ForwardSelectionTest, TicksCollectLoginIdsInOrderASecondTickRemovesOneAndNoLoginIdAddsNone) {
  ForwardSelection selection;
  const auto a = person("1", "zhangsan"), b = person("2", "lisi"), none = person("3", ""),
             absent = person("4", std::nullopt);
  EXPECT_TRUE(selection.toggle(*b));
  EXPECT_TRUE(selection.toggle(*a));
  EXPECT_EQ(selection.selectLoginIdArr(), (LoginIds{"lisi", "zhangsan"}));
  EXPECT_TRUE(selection.isSelected(*a));
  // True means the tap took effect, not that the person is now ticked: removing lisi returns true
  // as well, while a person without a login id gives false and leaves the list unchanged.
  EXPECT_TRUE(selection.toggle(*b));
  EXPECT_EQ(selection.selectLoginIdArr(), LoginIds{"zhangsan"});
  EXPECT_FALSE(selection.isSelected(*b));
  EXPECT_FALSE(selection.toggle(*none));
  EXPECT_FALSE(selection.toggle(*absent));
  EXPECT_FALSE(selection.isSelected(*none));
  EXPECT_EQ(selection.selectLoginIdArr(), LoginIds{"zhangsan"});
}

TEST(ForwardSelectionTest, TheEntrysArrowIsWhatItsCodeDraws) {
  // The size is in points, so 10 by 14 becomes 20 by 28 pixels at @2x.
  test::expectArtworkBundled({{"cal_ringt.png", {10, 14}, [](platform::Context& c) {
                                 c.setStrokeColor(platform::Color::rgb255(170, 170, 170));
                                 c.setLineWidth(2);
                                 c.setLineCap(platform::LineCap::Round);
                                 c.beginPath();
                                 c.moveTo(platform::Point(2.5, 2));
                                 c.lineTo(platform::Point(7.5, 7));
                                 c.lineTo(platform::Point(2.5, 12));
                                 c.strokePath();
                               }}});
}

}  // namespace
}  // namespace nimbra::contacts
