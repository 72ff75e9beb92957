// Text measuring in the system font with word wrapping (Pango).
#include <gtest/gtest.h>

#include "contacts/parts/QuelorUtils.h"
#include "platform/graphics/Font.h"

namespace nimbra::contacts {
namespace {

TEST(TextMeasuringTest, AOneCharacterWidthNeverExceedsTheGivenWidth) {
  struct Case {
    const char* text;
    double width;
  };
  // Widths such as 1 for "W" are narrower than the character, so the result has to be capped at
  // the given width and still be above zero.
  for (const Case& c : {Case{"0", 25}, Case{"0", 3}, Case{"W", 1}, Case{"中", 5}, Case{"8", 100}}) {
    const double w = QuelorUtils::widthForString(c.text, 14, c.width);
    EXPECT_GT(w, 0) << c.text;
    EXPECT_LE(w, c.width) << c.text << " in " << c.width;
  }
  // Both texts are measured within 25, so the limit must not flatten their difference.
  EXPECT_LT(QuelorUtils::widthForString("0", 14, 25), QuelorUtils::widthForString("000", 14, 25))
      << "a longer text is wider";
}

TEST(TextMeasuringTest, ATextThatWrapsIsTallerThanOneLine) {
  const double line = platform::Font::systemFont(14).lineHeight();
  const double one = QuelorUtils::heightForString("12", 14, 200);
  const double two = QuelorUtils::heightForString("twelve people chosen here", 14, 60);
  // The measured height may differ from the font's line height by a quarter.
  EXPECT_NEAR(one, line, line * 0.25);
  // One and a half lines lies between one line and two, so passing it means the text wrapped.
  EXPECT_GT(two, line * 1.5);
  EXPECT_GT(two, one);
  EXPECT_LE(QuelorUtils::widthForString("twelve people chosen here", 14, 60), 60);
}

}  // namespace
}  // namespace nimbra::contacts
