// Ink that an earlier review stored in a document: the annotation
// dictionaries read into strokes (points, width, colour), entries of the
// wrong shape skipped, and the strokes drawn on the page picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handwriting/PdfPages.h"
#include "tests/handwriting/InkPdf.h"
#include "tests/handwriting/LayerFixture.h"

namespace nimbra::test {
namespace {

using handwriting::InkStroke;
using handwriting::readInk;
using platform::Color;
using platform::Point;
using platform::Value;

// A stroke as readInk should return it; width 0 and an empty colour mean that no annotation up to
// that point has set one.
struct Expected {
  std::vector<Point> points;
  double width;
  std::optional<Color> color;
};

// Keys of `extra` are written last, so one that repeats a base key replaces it. A nested brace
// list becomes an object when each element is a pair led by a string, as in {{"W", 3}}, and an
// array otherwise.
Value ink(Value list, Value extra = Value::object()) {
  Value a = {{"Type", "Annot"}, {"Subtype", "Ink"}, {"InkList", std::move(list)}};
  for (auto& [k, v] : extra.items()) a[k] = v;
  return a;
}

// Width and colour last from one annotation to the next within a call, but not between calls: the
// second case expects 0 and no colour although the first one set 3 and red.
TEST(InkAnnotationsTest, NumbersBecomePointsAndWidthAndColourCarryOver) {
  const Color red(1, 0, 0, 1), grey(0.5, 0.5, 0.5, 1), blue(0, 0, 1, 1);
  struct Case {
    const char* name;
    Value annots;
    std::vector<Expected> strokes;
  };
  // A number's position in its list decides whether it is an x or a y, and a skipped entry still
  // takes up its position. In 10, 20, "x", 30, 40 the 30 stands fourth, so it is a y and pairs
  // with the earlier x as (10, 30); the closing 40 is an x and takes the last y, giving (40, 30).
  // CMYK 1 1 0 0 comes out as blue because red and green are fully taken away.
  const Case cases[] = {
      {"an odd count ends with the last x and the y before it",
       Value::array({ink({{10, 20, 30, 40, 50}}, {{"BS", {{"W", 3}}}, {"C", {1, 0, 0}}})}),
       {{{{10, 20}, {30, 40}, {50, 40}}, 3, red}}},
      {"an even count", Value::array({ink({{1, 2, 3, 4}})}), {{{{1, 2}, {3, 4}}, 0, std::nullopt}}},
      {"pairs at zero or below both are dropped, one below is kept",
       Value::array({ink({{0, 0, 5, 6, -3, -4, -3, 4, 7, 0}})}), {{{{5, 6}, {-3, 4}, {7, 0}}, 0, std::nullopt}}},
      {"what is not a number is skipped", Value::array({ink({{10, 20, "x", 30, 40}})}),
       {{{{10, 20}, {10, 30}, {40, 30}}, 0, std::nullopt}}},
      {"strokes that are not lists, empty or without points draw nothing",
       Value::array({ink({"12", Value::array(), {0, 0}, {-1}, {8, 9}})}), {{{{8, 9}}, 0, std::nullopt}}},
      {"width and colour carry over to the next annotation",
       Value::array({ink({{1, 1, 2, 2}}, {{"BS", {{"W", 4}}}, {"C", {1, 0, 0}}}), ink({{3, 3, 4, 4}})}),
       {{{{1, 1}, {2, 2}}, 4, red}, {{{3, 3}, {4, 4}}, 4, red}}},
      {"a grey of one number, CMYK of four; other lengths keep the colour",
       Value::array({ink({{1, 1}}, {{"C", {0.5}}}), ink({{2, 2}}, {{"C", {1, 1, 0, 0}}}),
                     ink({{3, 3}}, {{"C", Value::array()}}), ink({{4, 4}}, {{"C", {0.1, 0.2}}}),
                     ink({{5, 5}}, {{"C", {0, "x", 1}}})}),
       {{{{1, 1}}, 0, grey}, {{{2, 2}}, 0, blue}, {{{3, 3}}, 0, blue}, {{{4, 4}}, 0, blue}, {{{5, 5}}, 0, blue}}},
      {"a width that is not a number keeps the last",
       Value::array({ink({{1, 1}}, {{"BS", {{"W", 2}}}}), ink({{2, 2}}, {{"BS", {{"W", "thick"}}}}),
                     ink({{3, 3}}, {{"BS", 7}})}),
       {{{{1, 1}}, 2, std::nullopt}, {{{2, 2}}, 2, std::nullopt}, {{{3, 3}}, 2, std::nullopt}}},
      {"other subtypes and entries that are not dictionaries are skipped, their width unread",
       Value::array({5, "Ink", {{"Subtype", "Square"}, {"InkList", {{1, 1, 2, 2}}}, {"BS", {{"W", 9}}}},
                     {{"InkList", {{1, 1}}}}, ink({{6, 6}})}),
       {{{{6, 6}}, 0, std::nullopt}}},
      {"a Rect with a non-number ends the page's annotations",
       Value::array({ink({{1, 1}}), ink({{2, 2}}, {{"Rect", {0, 0, "wide", 10}}}), ink({{3, 3}})}),
       {{{{1, 1}}, 0, std::nullopt}}},
      {"a Rect of numbers is read past", Value::array({ink({{1, 1}}, {{"Rect", {0, 0, 5.5, 10}}})}),
       {{{{1, 1}}, 0, std::nullopt}}},
      {"no annotations", Value(), {}},
      {"an InkList that is not a list", Value::array({ink("10 20")}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strokes = readInk(c.annots);
    // The loop indexes both lists by the same i, so a differing count has to stop here; the cases
    // after it are then not run.
    ASSERT_EQ(strokes.size(), c.strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i) {
      EXPECT_EQ(strokes[i].points, c.strokes[i].points) << i;
      EXPECT_EQ(strokes[i].width, c.strokes[i].width) << i;
      // Checked with ASSERT because the colour is dereferenced below as soon as the expected one
      // is present.
      ASSERT_EQ(strokes[i].color.has_value(), c.strokes[i].color.has_value()) << i;
      if (c.strokes[i].color) {
        // Colours get a tolerance since they may be computed, as from CMYK, while points and
        // widths are compared exactly.
        EXPECT_NEAR(strokes[i].color->r, c.strokes[i].color->r, 1e-9);
        EXPECT_NEAR(strokes[i].color->g, c.strokes[i].color->g, 1e-9);
        EXPECT_NEAR(strokes[i].color->b, c.strokes[i].color->b, 1e-9);
      }
    }
  }
}

// Checks the whole way from PDF bytes through the raw annotations to pixels, by sampling single
// spots of the finished picture.
TEST(InkAnnotationsTest, TheInkOfTheFileIsDrawnOnThePagePictureAndNotTwice) {
  // A 300 × 400 page with a thick blue stroke across y = 200 (200 from
  // the bottom in the file is 200 from the top on the picture) and a
  // second stroke without width or colour of its own, upright at x = 40.
  const std::string bytes = inkPdf({{platform::Size(300, 400), bandOf(0),
                                     {inkAnnot("20 200 280 200", 12, "0 0 1"),
                                      "<< /Type /Annot /Subtype /Ink /InkList [[40 100 40 300]] >>"}}});
  auto document = platform::PdfDocument::fromData(bytes);
  ASSERT_TRUE(document) << "the fixture reads";
  ASSERT_EQ(document->pageCount(), 1);
  // One stroke from each of the two annotations; the first carries a Rect of numbers, which does
  // not end the reading.
  ASSERT_EQ(handwriting::readInk(document->rawAnnotations(0)).size(), 2u);
  auto picture = handwriting::pagePicture(*document, 0);
  ASSERT_TRUE(picture);
  // The samples below use page points as pixel indexes, which fits a picture of one pixel a point.
  EXPECT_EQ(picture->size(), platform::Size(300, 400));
  EXPECT_TRUE(near(picture->pixel(150, 200), 0, 0, 255, 12)) << "the ink, y flipped from the file's";
  // The stroke is 12 wide and covers rows 194 to 206, so row 220 is clear of it. The pale fill
  // 0.9608 0.9608 0.9216 times 255 gives 245 245 235.
  EXPECT_TRUE(near(picture->pixel(150, 220), 245, 245, 235, 12)) << "the page beside it";
  // The band fills y 340 to 400 in the file, counted from the bottom, and so rows 0 to 60 here;
  // row 20 would be pale if the page were not flipped.
  EXPECT_TRUE(near(picture->pixel(150, 20), 30, 120, 60, 12)) << "the page's own drawing at its top";
  // Row 150 lies within the upright stroke (100 to 300) but above the first one, so the blue can
  // only come from the second annotation.
  EXPECT_TRUE(near(picture->pixel(40, 150), 0, 0, 255, 12)) << "the second annotation in the first one's colour";
}

}  // namespace
}  // namespace nimbra::test
