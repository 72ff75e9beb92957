// A layer's content handed out and taken back: the dictionary form and its
// reading of damaged input (item by item, indexes clamped), loading that
// adds, and the three ways of clearing.
#include <gtest/gtest.h>

#include "handwriting/StrokeData.h"
#include "tests/handwriting/LayerFixture.h"

namespace nimbra::test {
namespace {

using handwriting::DYLiteView;
using handwriting::DYPathModel;
using handwriting::LineItem;
using handwriting::PlacedWord;
using handwriting::PointList;
using handwriting::StrokeData;
using handwriting::StrokeItem;
using handwriting::TextItem;
using platform::Point;
using platform::Rect;
using platform::Value;

// Checks a layer's content on its way out and back: getData gives StrokeData, toValue turns that
// into three parallel arrays of items, colours and sizes, and fromValue or loadData reads them
// again. One position across the three arrays makes one entry, so a bad item has to take its
// colour and size with it or the later entries would shift. Strokes are drawn through the
// fixture's layer, and results are judged by entries, by rendered pixels and by the separate list
// of placed words.
class StrokeDataTest : public LayerFixture {};

// Each call builds a new record, so a pointer comparison can tell one word from another. The path
// is two separate strokes, four elements in all, spanning x 1 to 7 and y 2 to 8; its box is
// therefore 6 by 6, the size given to pathRect.
std::shared_ptr<DYPathModel> placedWord() {
  auto path = std::make_shared<platform::Path>();
  path->moveTo(Point(1, 2));
  path->lineTo(Point(3, 4));
  path->moveTo(Point(5, 6));
  path->lineTo(Point(7, 8));
  auto word = std::make_shared<DYPathModel>();
  word->pathRef = path;
  word->pathWidth = 9;
  word->pathColorInt = 4;
  word->pathRect = Rect(20, 30, 6, 6);
  word->pathScale = 0.25;
  return word;
}

TEST_F(StrokeDataTest, TheDictionaryFormHoldsEveryShapeAndReadsBackTheSame) {
  StrokeData data;
  // The numbers after the item are colour, then size; the four entries use different pairs so that
  // swapped or shifted arrays show up below.
  data.entries.push_back({PointList{{Point(1, 2), Point(3.5, 4)}}, 1, 3});
  data.entries.push_back({LineItem{{Point(0, 0), Point(10, 10)}}, 7, 6});
  data.entries.push_back({TextItem{"意见", Rect(5, 6, 180, 25)}, 5, 2});
  data.entries.push_back({PlacedWord{placedWord()}, 6, 1});

  const Value value = data.toValue();
  // A point list is written as a bare array without a type tag, while lines, texts and placed
  // words are wrapped in a tagged object.
  EXPECT_EQ(value[handwriting::kPathsKey][0], Value::parse("[[1.0, 2.0], [3.5, 4.0]]"));
  EXPECT_EQ(value[handwriting::kPathsKey][1],
            Value::parse(R"({"LITE_TYPE": "LITE_TYPE_LINE", "LITE_PATH": [[0.0, 0.0], [10.0, 10.0]]})"));
  EXPECT_EQ(value[handwriting::kPathsKey][2],
            Value::parse(R"({"LITE_TYPE": "LITE_TYPE_TEXT", "LITE_PATH": ["意见", [5.0, 6.0, 180.0, 25.0]]})"));
  EXPECT_EQ(value[handwriting::kColorsKey], Value::parse("[1, 7, 5, 6]"));
  EXPECT_EQ(value[handwriting::kSizesKey], Value::parse("[3, 6, 2, 1]"));

  // Starts at a wrong value so that the zero below proves fromValue sets the count itself.
  size_t skipped = 99;
  const StrokeData back = StrokeData::fromValue(value, &skipped);
  EXPECT_EQ(skipped, 0u);
  ASSERT_EQ(back.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.entries[i], data.entries[i]) << i;
  // The word sits behind a shared pointer, so its fields are compared one by one instead of the
  // entry as a whole.
  const auto& word = *std::get<PlacedWord>(back.entries[3].item).word;
  EXPECT_EQ(word.pathRect, Rect(20, 30, 6, 6));
  EXPECT_EQ(word.pathScale, 0.25);
  EXPECT_EQ(word.pathWidth, 9);
  EXPECT_EQ(word.pathColorInt, 4);
  EXPECT_EQ(word.pathRef->boundingBox(), Rect(1, 2, 6, 6));
  EXPECT_EQ(word.pathRef->elements().size(), 4u);
}

TEST_F(StrokeDataTest, ItemsOfTheWrongShapeAreLeftOutWholeAndIndexesClamped) {
  // Each row: one item's three entries; the good ones are read, the rest
  // left out without costing their neighbours.
  const Value value = Value::parse(R"({
    "LITE_DATA_PATHS": [
      [[1, 1], [2, 2]],
      [[1, 1], [2]],
      [[1, 1], ["x", 2]],
      {"LITE_TYPE": "LITE_TYPE_TEXT", "LITE_PATH": ["a", [1, 2, 3]]},
      {"LITE_TYPE": "LITE_TYPE_TEXT", "LITE_PATH": [7, [1, 2, 3, 4]]},
      {"LITE_TYPE": "LITE_TYPE_CIRCLE", "LITE_PATH": []},
      {"LITE_TYPE": "LITE_TYPE_PATH", "LITE_PATH": {"path": [], "pathWidth": 3}},
      [[5, 5], [6, 6]],
      [[7, 7], [8, 8]],
      {"LITE_TYPE": "LITE_TYPE_LINE", "LITE_PATH": [[0, 0], [1, 1]]},
      "text",
      [[9, 9], [9, 9]],
      [[null, 0], [1, 1]]
    ],
    "LITE_DATA_COLORS": [1, 1, 1, 1, 1, 1, 1, 0, 99, "2", 3, 2.5, 1, 4],
    "LITE_DATA_SIZES":  [1, 1, 1, 1, 1, 1, 1, -4, 40, 2, 3, 2, 1, 1, 1]
  })");
  // The arrays hold 13 items, 14 colours and 15 sizes. Three items are read and ten left out; the
  // surplus is counted by position, not by value, so positions 13 and 14 add two, which makes 12.
  size_t skipped = 0;
  const StrokeData data = StrokeData::fromValue(value, &skipped);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data.entries[0], (handwriting::StrokeEntry{PointList{{Point(1, 1), Point(2, 2)}}, 1, 1}));
  // Out-of-range whole numbers are clamped and keep the item, unlike a colour of the wrong kind,
  // which costs the item.
  EXPECT_EQ(data.entries[1], (handwriting::StrokeEntry{PointList{{Point(5, 5), Point(6, 6)}}, 1, 1}))
      << "colour 0 and size -4 read as the first entries";
  EXPECT_EQ(data.entries[2], (handwriting::StrokeEntry{PointList{{Point(7, 7), Point(8, 8)}}, 7, 6}))
      << "colour 99 and size 40 read as the last entries";
  // Left out: a point of one number, a point of a text, two texts, a
  // circle, a record without its fields, colour "2", a text as an item,
  // colour 2.5, a null coordinate, and the colours' and sizes' extras.
  EXPECT_EQ(skipped, 10u + 2u);

  // Input that is no dictionary, or whose paths are no array, must read as empty; the skipped
  // count may be left out of the call.
  for (const Value& bad : {Value(), Value::array(), Value("x"), Value::parse(R"({"LITE_DATA_PATHS": 3})")}) {
    EXPECT_TRUE(StrokeData::fromValue(bad).empty()) << bad.dump();
  }
}

TEST_F(StrokeDataTest, AnEmptyLayersDataIsThreeEmptyArrays) {
  EXPECT_EQ(layer->getData().toValue(),
            Value::parse(R"({"LITE_DATA_PATHS": [], "LITE_DATA_COLORS": [], "LITE_DATA_SIZES": []})"));
}

TEST_F(StrokeDataTest, LoadingAddsSoTheSameDataTwiceDoublesEveryItem) {
  layer->LState = DYLiteView::kWhiteboard;
  layer->LColor = 4;
  stroke(Point(10, 10), Point(100, 10));
  stroke(Point(10, 50), Point(100, 50));
  const StrokeData drawn = layer->getData();
  // Taken once, before any loading: two strokes, then two loads of two, make six. Taking it again
  // after the first load would hand over four and end at eight.
  const Value handed = drawn.toValue();
  layer->loadData(handed);
  layer->loadData(handed);
  const StrokeData now = layer->getData();
  ASSERT_EQ(now.size(), 6u);
  // Loaded entries go behind those already there in their own order, so entry 4 equals drawn entry
  // 0 and entry 5 equals drawn entry 1.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(now.entries[i], drawn.entries[i % 2]) << i;
  // Missing or empty keys add nothing.
  layer->loadData(Value::parse(R"({"LITE_DATA_PATHS": []})"));
  layer->loadData(Value());
  EXPECT_EQ(layer->getData().size(), 6u);
}

TEST_F(StrokeDataTest, DataOfOneLayerLoadedIntoAFreshOneGivesTheSamePixels) {
  layer->LState = DYLiteView::kWhiteboard;
  layer->LColor = 5;
  layer->LWidth = 4;
  stroke(Point(20, 20), Point(200, 200));
  layer->LColor = 7;
  stroke(Point(200, 20), Point(20, 200));
  layer->LColor = 2;
  tap(Point(250, 300));

  auto fresh = DYLiteView::initWithFrame(layer->frame());
  // Only the state is set here, not colour or width, so matching pixels must come from what each
  // entry carries.
  fresh->LState = DYLiteView::kWhiteboard;
  fresh->loadData(layer->getData().toValue());
  auto a = platform::renderToImage(*layer, 1.0);
  auto b = platform::renderToImage(*fresh, 1.0);
  ASSERT_EQ(a->pixelWidth(), b->pixelWidth());
  int differ = 0;
  // Every second pixel in both directions is compared, and differences are summed so that a
  // mismatch reports once.
  for (int y = 0; y < a->pixelHeight(); y += 2)
    for (int x = 0; x < a->pixelWidth(); x += 2) differ += a->pixel(x, y) == b->pixel(x, y) ? 0 : 1;
  EXPECT_EQ(differ, 0);
  // The two diagonals meet at (110, 110). The rubber stroke came second, so the order of entries
  // must survive loading for this point to be clear.
  EXPECT_EQ(pixel(a, 110, 110).a, 0) << "the rubber's crossing comes back cleared";
}

TEST_F(StrokeDataTest, HandedOutDataIsACopyAndAPlacedWordKeepsItsPath) {
  layer->LState = DYLiteView::kRegionTarget;
  auto word = placedWord();
  layer->clearPointsArrayAndDisplay(word);
  // The list of entries is copied but a word's record is shared: clearing the copy leaves the
  // layer alone, whereas changing a word through it would reach the layer.
  StrokeData copy = layer->getData();
  copy.entries.clear();
  EXPECT_EQ(layer->getData().size(), 1u);
  const auto kept = std::get<PlacedWord>(layer->getData().entries[0].item).word;
  EXPECT_EQ(kept, word) << "the record itself, its path with it";
  EXPECT_EQ(kept->pathRef->elements().size(), 4u);
}

TEST_F(StrokeDataTest, UndoAndClearAllKeepThePlacedWordsClearViewEmptiesThem) {
  layer->LState = DYLiteView::kRegionTarget;
  layer->LColor = 7;
  stroke(Point(10, 10), Point(100, 10));  // a rubber line item
  layer->clearPointsArrayAndDisplay(placedWord());
  layer->clearPointsArrayAndDisplay(placedWord());
  // One line and two words: a placed word counts as an entry here and is also held in
  // pathModArray.
  ASSERT_EQ(layer->getData().size(), 3u);

  layer->removeLastPath();
  EXPECT_EQ(layer->getData().size(), 2u);
  // Undo takes the entry only; the word's record stays in the list, so the two counts may differ
  // from here on.
  EXPECT_EQ(layer->pathModArray().size(), 2u);
  layer->clearAllMyPaths();
  EXPECT_TRUE(layer->getData().empty());
  EXPECT_EQ(layer->pathModArray().size(), 2u);
  // Puts an entry back after clearAllMyPaths, so that clearView has something to empty in both
  // places.
  layer->clearPointsArrayAndDisplay(placedWord());
  layer->clearView();
  EXPECT_TRUE(layer->getData().empty());
  EXPECT_TRUE(layer->pathModArray().empty());

  // On an empty layer none of the three changes anything.
  layer->removeLastPath();
  layer->clearAllMyPaths();
  layer->clearView();
  EXPECT_TRUE(layer->getData().empty());
  EXPECT_TRUE(layer->pathModArray().empty());
  auto image = pixels();
  EXPECT_EQ(pixel(image, 50, 10).a, 0);
}

}  // namespace
}  // namespace nimbra::test
