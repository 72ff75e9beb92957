// The stroke layer under a finger, mode by mode: what each touch script
// stores (shape, colour and size indexes) and what the layer then shows;
// the typed-text editor; words gathered on the writing pads and placed on
// a page; the timer of a word ending with its layer.
#include <gtest/gtest.h>

#include <variant>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "handwriting/StrokePainter.h"
#include "tests/handwriting/LayerFixture.h"

namespace nimbra::test {
namespace {

using handwriting::DYLiteView;
using handwriting::DYPathModel;
using handwriting::LineItem;
using handwriting::PlacedWord;
using handwriting::PointList;
using handwriting::StrokeEntry;
using handwriting::TextItem;
using platform::Point;
using platform::Rect;

enum class Shape { PointList, Line, Text };

// Anything that is neither a point list nor a line is reported as Text, and that includes a
// PlacedWord, which an entry can also hold. The answer is only telling for entries known not to be
// placed words.
Shape shapeOf(const StrokeEntry& entry) {
  if (std::holds_alternative<PointList>(entry.item)) return Shape::PointList;
  if (std::holds_alternative<LineItem>(entry.item)) return Shape::Line;
  return Shape::Text;
}

// Returns a reference into the entry, so the entry must outlive its use; the callers keep the
// copied data in a local. An entry holding text or a placed word makes std::get throw
// std::bad_variant_access.
const std::vector<Point>& pointsOf(const StrokeEntry& entry) {
  if (auto* list = std::get_if<PointList>(&entry.item)) return list->points;
  return std::get<LineItem>(entry.item).points;
}

class StrokeLayerTest : public LayerFixture {};

// A red pen stroke across the layer at y 100 exists before each script; the
// script's own stroke runs down x 160 from y 40 to y 160, crossing it.
struct TouchCase {
  const char* what;
  int mode;
  int color;
  // False means the finished stroke leaves no entry; `shape` is then not compared, so its value in
  // such a row has no effect.
  bool stores;
  Shape shape;
  bool erases;  // the crossing with the red stroke is cleared
};

TEST_F(StrokeLayerTest, EachModeStoresItsShapeWithTheIndexesOfTheTouch) {
  // In the rows that store and erase, colour 7 is the rubber. The region target refuses a pen
  // stroke but keeps a rubber stroke, while reading stores nothing even with colour 7.
  const TouchCase cases[] = {
      {"whiteboard, pen", DYLiteView::kWhiteboard, 5, true, Shape::PointList, false},
      {"whiteboard, rubber", DYLiteView::kWhiteboard, 7, true, Shape::PointList, true},
      {"writing pad, pen", DYLiteView::kWritingPad, 4, true, Shape::PointList, false},
      {"page pen", DYLiteView::kPen, 6, true, Shape::Line, false},
      {"page pen, rubber", DYLiteView::kPen, 7, true, Shape::Line, true},
      {"typed text, rubber", DYLiteView::kText, 7, true, Shape::Line, true},
      {"region target, pen", DYLiteView::kRegionTarget, 2, false, Shape::Line, false},
      {"region target, rubber", DYLiteView::kRegionTarget, 7, true, Shape::Line, true},
      {"read", DYLiteView::kRead, 7, false, Shape::Line, false},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The modes are compared as numbers: from kRegionPad upwards strokes are point lists, below it
    // they are items. A mode added or renumbered across that border would prepare the red stroke
    // in the wrong shape here.
    const bool pointLists = c.mode >= DYLiteView::kRegionPad;
    // One layer serves all the rows, so the entries of the row before have to go first, or the
    // counts below would add up.
    layer->clearView();
    // The red stroke the script crosses, of the mode's own shape.
    layer->LState = pointLists ? DYLiteView::kWhiteboard : DYLiteView::kPen;
    // The red stroke is drawn in whiteboard or pen mode, not in the row's own mode, because some
    // of those store no pen stroke: the region target and reading would leave nothing to cross.
    layer->LColor = 1;
    layer->LWidth = 4;
    stroke(Point(20, 100), Point(300, 100));
    layer->LState = c.mode;
    layer->LColor = c.color;
    layer->LWidth = 5;
    // Counted after the red stroke, whose own touch may also have called the host, so the
    // difference belongs to the script's touch alone.
    const int hidesBefore = host->hides;
    stroke(Point(160, 40), Point(160, 160));
    EXPECT_EQ(host->hides, hidesBefore + 1) << "the host closes its pickers at every touch";

    const auto data = layer->getData();
    const size_t before = 1;  // the red stroke
    ASSERT_EQ(data.size(), before + (c.stores ? 1 : 0));
    if (c.stores) {
      const StrokeEntry& entry = data.entries.back();
      EXPECT_EQ(shapeOf(entry), c.shape);
      EXPECT_EQ(entry.color, c.color);
      EXPECT_EQ(entry.size, 5);
      const auto& points = pointsOf(entry);
      // Three points at least: the touch down, the end, and something between them, so the moves
      // were gathered too.
      ASSERT_GE(points.size(), 3u);
      EXPECT_EQ(points.front(), Point(160, 40));
      EXPECT_EQ(points.back(), Point(160, 160));
    }
    if (c.mode == DYLiteView::kRead) continue;  // a page being read draws nothing
    auto image = pixels();
    EXPECT_TRUE(near(pixel(image, 60, 100), 255, 0, 0)) << "the red stroke away from the crossing";
    // (160, 100) is where the vertical script stroke meets the red one. (160, 60), used below,
    // lies on the script's stroke only, 40 points above the red one, so it tells new paint from
    // old.
    const auto crossing = pixel(image, 160, 100);
    if (c.erases) {
      EXPECT_EQ(crossing.a, 0) << "the rubber cleared the layer under it";
      EXPECT_EQ(pixel(image, 160, 60).a, 0) << "and paints nothing itself";
    } else if (c.stores) {
      // Only "no longer red" is asked for, within a tolerance of 10, so the check holds for each
      // pen colour in the table without knowing its components.
      EXPECT_FALSE(near(crossing, 255, 0, 0, 10)) << "the new stroke lies over the red one";
      EXPECT_EQ(pixel(image, 160, 60).a, 255);
    } else {
      EXPECT_TRUE(near(crossing, 255, 0, 0)) << "nothing was drawn over it";
      EXPECT_EQ(pixel(image, 160, 60).a, 0);
    }
  }
}

// The layer keeps what it drew of its finished strokes and, while a finger
// moves, draws that and the stroke under the finger only. Whatever happens
// in between, it shows exactly what drawing every stroke again shows; and
// it draws everything again only when it must.
TEST_F(StrokeLayerTest, TheKeptBitmapShowsWhatDrawingEveryStrokeShows) {
  using Paint = handwriting::KeptStrokes::Paint;
  struct Step {
    const char* what;
    std::function<void()> act;
    double scale;  // the layer drawn at
    Paint paint;   // how the finished strokes came to the picture
  };
  // Puts a finger down and leaves it there, so the stroke stays unfinished across draws; the
  // fixture's stroke() would complete it.
  auto begin = [&](Point p) {
    platform::Touch t;
    t.view = layer;
    t.windowLocation = t.previousWindowLocation = at(p);
    layer->touchesBegan({t});
    return t;
  };
  // The touch is taken by value: the caller's copy keeps its phase and place, and the loop below
  // can pass the same one for each move.
  auto moveTo = [&](platform::Touch t, Point p) {
    t.phase = platform::Touch::Phase::Moved;
    t.windowLocation = at(p);
    layer->touchesMoved({t});
  };
  layer->LState = DYLiteView::kWhiteboard;
  // The steps build on each other and cannot be reordered: each act starts from the strokes, mode,
  // scale and kept bitmap that the step before left behind.
  const Step steps[] = {
      {"three strokes", [&] {
         for (int i = 0; i < 3; ++i) {
           layer->LColor = 1 + i;
           layer->LWidth = 2 + i;
           stroke(Point(20, 40 + 60 * i), Point(300, 80 + 60 * i));
         }
       }, 2, Paint::Anew},
      {"nothing new", [] {}, 2, Paint::Copied},
      {"a fourth stroke", [&] { stroke(Point(160, 10), Point(160, 390)); }, 2, Paint::Added},
      {"the rubber across them", [&] {
         // The rubber counts as one more finished stroke. It can be added to the kept pixels
         // because it clears what lies under it at that moment, just as it does when the strokes
         // are drawn in order.
         layer->LColor = 7;
         layer->LWidth = 6;
         stroke(Point(10, 100), Point(310, 100));
       }, 2, Paint::Added},
      {"an undo", [&] { layer->removeLastPath(); }, 2, Paint::Anew},
      {"an undo and a new stroke before the next draw", [&] {
         // The number of strokes is the trap here: four are left after the earlier undo, one goes
         // and one comes, and it is four again. A layer that compared only counts would take the
         // kept bitmap for current and still show the removed stroke.
         layer->removeLastPath();
         layer->LColor = 4;
         stroke(Point(20, 350), Point(300, 20));
       }, 2, Paint::Anew},
      {"a stroke under the finger", [&] {
         // The expected paint is Copied although new ink appears: the unfinished stroke is drawn
         // over the copy and is not kept in it. The six moves run from (70, 310) to (220, 360).
         layer->LColor = 5;
         layer->LWidth = 3;
         auto t = begin(Point(40, 300));
         for (int i = 1; i <= 6; ++i) moveTo(t, Point(40 + 30 * i, 300 + 10 * i));
       }, 2, Paint::Copied},
      {"its next move", [&] {
         platform::Touch t;
         t.view = layer;
         moveTo(t, Point(260, 380));
       }, 2, Paint::Copied},
      {"drawn at another scale", [] {}, 1, Paint::Anew},
      {"another mode's items", [&] {
         // The finger put down three steps earlier is still on the layer, so its touch is
         // cancelled before the mode changes and a new stroke begins.
         layer->touchesCancelled({});
         layer->LState = DYLiteView::kPen;
         layer->LColor = 6;
         stroke(Point(20, 200), Point(300, 260));
       }, 1, Paint::Anew},
      {"cleared", [&] { layer->clearAllMyPaths(); }, 1, Paint::Anew},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    auto shown = platform::renderToImage(*layer, step.scale);
    // lastPaint() tells of the latest draw only, so it is read straight after the render and
    // before anything else can draw the layer.
    EXPECT_EQ(layer->lastPaint(), step.paint);
    // Every finished stroke drawn again, then the one under the finger.
    auto all = platform::Context::bitmap(layer->bounds().size, step.scale);
    // Same border as in the mode table above: the strokes have to be painted as the family that
    // the current mode shows, or the comparison picture would hold other strokes than the layer.
    const bool points = layer->LState >= DYLiteView::kRegionPad;
    handwriting::paintStrokes(*all, layer->getData(),
                              points ? handwriting::StrokeFamily::PointLists : handwriting::StrokeFamily::Items);
    all->setLineCap(platform::LineCap::Round);
    all->setLineJoin(platform::LineJoin::Round);
    // Drawn last, because the layer also lays the unfinished stroke over the finished ones. It
    // takes the layer's present colour and width, since no entry holds them yet.
    handwriting::strokePoints(*all, layer->currentStroke(), layer->LColor, handwriting::penWidthOf(layer->LWidth));
    auto expected = all->makeImage();
    ASSERT_EQ(shown->pixelWidth(), expected->pixelWidth());
    int differing = 0;
    for (int y = 0; y < shown->pixelHeight(); ++y)
      for (int x = 0; x < shown->pixelWidth(); ++x) {
        const auto a = shown->pixel(x, y), b = expected->pixel(x, y);
        // A channel may differ by 1, which leaves room for rounding; from 2 on the pixel counts as
        // different, and a single such pixel fails the step.
        if (std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1 || std::abs(a.a - b.a) > 1)
          ++differing;
      }
    EXPECT_EQ(differing, 0) << "pixels unlike every stroke drawn again";
  }
  (void)platform::render(*layer, renderPath("layer-kept-bitmap"), 2);

  // The window redrawing a part of the layer (a caret blinking over it)
  // draws it clipped to that part: the kept pixels serve, nothing is
  // painted again.
  layer->LState = DYLiteView::kWhiteboard;
  stroke(Point(20, 40), Point(300, 300));
  (void)platform::renderToImage(*layer, 2);
  // The same size and scale 2 as the full draw just before. Another scale would force a repaint,
  // as the steps above show, and the clip could not be judged on its own.
  auto part = platform::Context::bitmap(layer->bounds().size, 2);
  part->clipToRect(Rect(100, 100, 40, 40));
  platform::renderInContext(*layer, *part);
  EXPECT_EQ(layer->lastPaint(), Paint::Copied) << "a part redrawn from the kept pixels";
}

TEST_F(StrokeLayerTest, ATapWithoutMovingIsAStrokeOfTwoEqualPointsDrawnAsADot) {
  layer->LState = DYLiteView::kWhiteboard;
  layer->LColor = 6;
  layer->LWidth = 6;  // 18 points
  tap(Point(100, 100));
  const auto data = layer->getData();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(pointsOf(data.entries[0]), (std::vector<Point>{Point(100, 100), Point(100, 100)}));
  auto image = pixels();
  EXPECT_TRUE(near(pixel(image, 100, 100), 0, 0, 0, 10)) << "a round dot";
  // A width of 18 points gives a dot of radius 9 around x 100, so it reaches x 109: 106 lies
  // inside and 112 outside.
  EXPECT_TRUE(near(pixel(image, 106, 100), 0, 0, 0, 10));
  EXPECT_EQ(pixel(image, 112, 100).a, 0);
}

TEST_F(StrokeLayerTest, TypedTextIsPlacedAtTheTouchMovedByTheNextAndCommittedByReturn) {
  layer->LState = DYLiteView::kText;
  layer->LColor = 5;
  layer->LSize = 2;  // 20 points
  auto editor = layer->textField();
  ASSERT_TRUE(editor->isHidden());

  tap(Point(40, 80));
  EXPECT_FALSE(editor->isHidden());
  EXPECT_TRUE(editor->isFirstResponder());
  EXPECT_EQ(editor->frame(), Rect(40, 80, 180, 25));
  EXPECT_EQ(editor->font().pointSize(), 20);
  ASSERT_TRUE(driver.typeText("批注 note"));
  EXPECT_TRUE(layer->getData().empty()) << "nothing is stored while typing";

  // A second touch only moves the editor; the text stays.
  tap(Point(60, 200));
  EXPECT_EQ(editor->frame(), Rect(60, 200, 180, 25));
  EXPECT_EQ(editor->text(), "批注 note");

  // Taken after both taps, so that only the call made by Return is counted.
  const int hides = host->hides;
  ASSERT_TRUE(driver.pressReturn());
  EXPECT_EQ(host->hides, hides + 1);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(editor->text(), "");
  auto data = layer->getData();
  ASSERT_EQ(data.size(), 1u);
  // The stored frame is the one of the second touch, (60, 200), which shows that the text is
  // placed where the editor stands at Return and not where it first opened.
  EXPECT_EQ(data.entries[0].item, handwriting::StrokeItem(TextItem{"批注 note", Rect(60, 200, 180, 25)}));
  EXPECT_EQ(data.entries[0].color, 5);
  EXPECT_EQ(data.entries[0].size, 2);

  // Drawn in blue 5 points below the editor's frame: nothing above y 205.
  auto image = pixels();
  bool inkAbove = false, inkInside = false;
  for (int x = 60; x < 240; ++x) {
    for (int y = 196; y < 205; ++y) inkAbove = inkAbove || pixel(image, x, y).a > 0;
    // The wide tolerance of 60 is for the softened edges of thin glyphs, where few pixels carry
    // the full blue. The columns 60 to 239 are the frame's 180 points.
    for (int y = 205; y < 235; ++y) inkInside = inkInside || near(pixel(image, x, y), 0, 97, 168, 60);
  }
  EXPECT_FALSE(inkAbove);
  EXPECT_TRUE(inkInside);

  // Return with nothing typed stores nothing.
  tap(Point(40, 300));
  ASSERT_TRUE(driver.pressReturn());
  EXPECT_EQ(layer->getData().size(), 1u);
  EXPECT_TRUE(editor->isHidden());
}

TEST_F(StrokeLayerTest, ATextLongerThanItsFrameIsCutAtTheFramesRightEdge) {
  layer->LState = DYLiteView::kText;
  layer->LColor = 6;
  layer->LSize = 3;  // 28 points: taller than the 25-point frame
  handwriting::StrokeData data;
  data.entries.push_back(
      {TextItem{"WWWWWWWWWWWWWWWWWWWWWWWW", Rect(10, 50, 180, 25)}, 6, 3});
  // The entry is loaded instead of typed, so the text is drawn from stored data alone and the
  // editor plays no part.
  layer->loadData(data);
  auto image = pixels();
  bool inside = false, beyond = false;
  // Text starts 5 points below its frame's top, so at y 55 here. The frame spans x 10 to 190,
  // which is why ink is wanted up to 189 and forbidden from 191.
  for (int y = 55; y < 95; ++y) {
    for (int x = 150; x < 190; ++x) inside = inside || pixel(image, x, y).a > 0;
    for (int x = 191; x < 320; ++x) beyond = beyond || pixel(image, x, y).a > 0;
  }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(beyond);
  // The line shows whole in height although the frame is lower than it.
  bool below = false;
  // The frame ends at y 75, and even moved down by the 5 points of the text it would end at 80.
  // Ink from 81 on therefore proves that the height is not clipped, only the width.
  for (int x = 10; x < 190; ++x)
    for (int y = 81; y < 90; ++y) below = below || pixel(image, x, y).a > 0;
  EXPECT_TRUE(below) << "the glyphs' lower part, under the frame's 25 points";
}

// ---------------------------------------------------------------------------
// Words

TEST_F(StrokeLayerTest, StrokesLessThanASecondApartAreOneWordASecondAfterTheLast) {
  layer->LState = DYLiteView::kWritingPad;
  layer->LColor = 3;
  layer->LWidth = 2;
  stroke(Point(50, 50), Point(90, 50));
  // Two waits of 0.8 make 1.6 seconds since the first stroke, more than the second allowed. No
  // word has come by then only if each stroke starts the wait afresh.
  driver.wait(0.8);
  stroke(Point(70, 30), Point(70, 90));
  driver.wait(0.8);
  stroke(Point(50, 90), Point(90, 90));
  EXPECT_TRUE(host->words.empty());
  EXPECT_TRUE(layer->wordTimerRunning());
  platform::Clock::advance(0.95);
  EXPECT_TRUE(host->words.empty()) << "the second after the last stroke is not up yet";

  // A touch before the second is up starts the wait again.
  stroke(Point(100, 100), Point(110, 110), 0.1);
  platform::Clock::advance(0.95);
  EXPECT_TRUE(host->words.empty());
  // 0.95 and 0.1 make 1.05 seconds after the last stroke, just past the limit, while the 0.95
  // alone was not enough.
  platform::Clock::advance(0.1);
  ASSERT_EQ(host->words.size(), 1u);
  const auto& word = *host->words[0];
  EXPECT_EQ(word.pathColorInt, 3);
  EXPECT_EQ(word.pathWidth, 6.0);
  // A gathered word leaves the pad with scale 0, and a word of scale 0 is not drawn, so a scale
  // has to be set before it is placed on a page.
  EXPECT_EQ(word.pathScale, 0);
  EXPECT_TRUE(layer->getData().empty()) << "the pad is empty for the next word";
  EXPECT_FALSE(layer->wordTimerRunning());
  platform::Clock::advance(3);
  EXPECT_EQ(host->words.size(), 1u) << "one word, once";
}

TEST_F(StrokeLayerTest, OnTheRegionPadAWordsPathHoldsEveryStrokeAndItsBoxBoundsThem) {
  layer->LState = DYLiteView::kRegionPad;
  stroke(Point(40, 60), Point(120, 60));
  driver.wait(0.5);
  strokeThrough({Point(80, 20), Point(80, 140), Point(60, 150)});
  driver.wait(0.5);
  tap(Point(130, 100));
  platform::Clock::advance(1.0);
  ASSERT_EQ(host->words.size(), 1u);
  const auto& word = *host->words[0];
  // The box comes from the points of all three strokes: x from 40 (first stroke) to 130 (the tap)
  // gives 90, y from 20 to 150 (the bent stroke) gives 130. The pen's width is not added.
  EXPECT_EQ(word.pathRect, Rect(40, 20, 90, 130));
  int moves = 0;
  for (const auto& element : word.pathRef->elements())
    if (element.type == platform::PathElement::Type::MoveTo) ++moves;
  EXPECT_EQ(moves, 3) << "each stroke a subpath";
  bool corner = false, tap = false;
  for (const auto& element : word.pathRef->elements()) {
    corner = corner || element.endPoint() == Point(60, 150);
    tap = tap || element.endPoint() == Point(130, 100);
  }
  EXPECT_TRUE(corner && tap) << "the bent stroke's end and the tap are in it";
}

TEST_F(StrokeLayerTest, APlacedWordIsDrawnAtItsScaleWithItsTopLeftOnItsOrigin) {
  // A word written as a 40-point square at (100, 100) with a 6-point pen,
  // placed at half size at (10, 20) of a page.
  auto path = std::make_shared<platform::Path>();
  path->moveTo(Point(100, 100));
  path->lineTo(Point(140, 100));
  path->lineTo(Point(140, 140));
  path->lineTo(Point(100, 140));
  path->lineTo(Point(100, 100));
  auto word = std::make_shared<DYPathModel>();
  word->pathRef = path;
  word->pathWidth = 6;
  word->pathColorInt = 6;
  word->pathScale = 0.5;
  // Only the origin says where the word goes on the page. The size is still the 40 points it was
  // written at; the scale is applied when drawing.
  word->pathRect = Rect(10, 20, 40, 40);
  layer->LState = DYLiteView::kRegionTarget;
  layer->LColor = 6;
  layer->LSize = 2;
  layer->clearPointsArrayAndDisplay(word);

  const auto data = layer->getData();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data.entries[0].item, handwriting::StrokeItem(PlacedWord{word}));
  // The entry's size is the layer's LSize, not the word's pathWidth of 6.
  EXPECT_EQ(data.entries[0].size, 2);
  ASSERT_EQ(layer->pathModArray().size(), 1u);

  // Drawn: a 20-point square from (10, 20) with a 3-point line.
  auto context = platform::Context::recording(platform::Size(320, 400));
  layer->draw(*context, layer->bounds());
  ASSERT_EQ(context->marks().size(), 1u);
  const auto& mark = context->marks()[0];
  // The recorded line width is in the path's own units, so it is multiplied by the transform's
  // horizontal scale: 6 × 0.5 = 3 points on the page.
  EXPECT_EQ(mark.lineWidth * mark.transform.a, 3.0);
  const Point topLeft = mark.transform.apply(Point(100, 100));
  const Point bottomRight = mark.transform.apply(Point(140, 140));
  // The transform takes the box's corner (100, 100) to (10, 20) and halves distances from it:
  // (140, 140) is 40 away, hence 20 on the page, at (30, 40).
  EXPECT_EQ(topLeft, Point(10, 20));
  EXPECT_EQ(bottomRight, Point(30, 40));

  auto image = pixels();
  EXPECT_TRUE(near(pixel(image, 20, 20), 0, 0, 0, 30)) << "the top edge";
  // A 3-point line centred on y 20 covers 18.5 to 21.5, so y 19 is inked and y 23 is clear. The
  // right edge at x 30 works alike with x 34.
  EXPECT_GT(pixel(image, 20, 19).a, 200);
  EXPECT_EQ(pixel(image, 20, 23).a, 0) << "a 3-point line, not 6";
  EXPECT_GT(pixel(image, 30, 30).a, 200) << "the right edge at half size";
  EXPECT_EQ(pixel(image, 34, 30).a, 0);
  EXPECT_EQ(pixel(image, 70, 70).a, 0) << "not drawn at full size";

  (void)platform::render(*layer, renderPath("layer-placed-word"), 2);
}

TEST_F(StrokeLayerTest, AWordOfScaleZeroIsNotDrawn) {
  auto path = std::make_shared<platform::Path>();
  path->moveTo(Point(0, 0));
  path->lineTo(Point(30, 30));
  auto word = std::make_shared<DYPathModel>();
  word->pathRef = path;
  word->pathWidth = 6;
  word->pathRect = Rect(10, 10, 30, 30);  // pathScale stays 0
  layer->LState = DYLiteView::kRegionTarget;
  layer->clearPointsArrayAndDisplay(word);
  // Recorded marks are checked and not pixels: a path shrunk to nothing could leave the picture
  // empty as well, and only the marks show that the word was skipped.
  auto context = platform::Context::recording(platform::Size(320, 400));
  layer->draw(*context, layer->bounds());
  EXPECT_TRUE(context->marks().empty());
}

// A palette closed within the second after its last stroke: the timer
// neither keeps the layer nor hands a word to a closed screen.
TEST_F(StrokeLayerTest, TheWordTimerEndsWithItsLayer) {
  layer->LState = DYLiteView::kWritingPad;
  stroke(Point(50, 50), Point(150, 150));
  ASSERT_TRUE(layer->wordTimerRunning());
  std::weak_ptr<DYLiteView> weak = layer;
  // Both owners have to let go, the view tree here and the fixture's pointer in the next line;
  // after that only a timer holding the layer could keep the weak pointer alive.
  layer->removeFromSuperview();
  layer.reset();
  EXPECT_TRUE(weak.expired()) << "nothing holds the layer for its word";
  platform::Clock::advance(2);
  EXPECT_TRUE(host->words.empty());
}

TEST_F(StrokeLayerTest, APadSwitchedToAnotherModeWithinTheSecondGathersNoWord) {
  layer->LState = DYLiteView::kWritingPad;
  stroke(Point(50, 50), Point(150, 150));
  layer->LState = DYLiteView::kPen;
  // This second stroke is finished in pen mode while the pad's wait is still running. Both entries
  // must outlast that second, the pad's own and the page's, which makes the two counted below.
  stroke(Point(50, 200), Point(150, 200));
  platform::Clock::advance(2);
  EXPECT_TRUE(host->words.empty());
  EXPECT_EQ(layer->getData().size(), 2u) << "the page's stroke is not swept away as a word";
  EXPECT_FALSE(layer->wordTimerRunning());
}

TEST_F(StrokeLayerTest, FinishingAWordEarlyHandsItOverAtOnce) {
  layer->LState = DYLiteView::kWritingPad;
  // With no stroke on the pad finishWord() returns false and hands over nothing, so it may be
  // called without asking first whether something was written.
  EXPECT_FALSE(layer->finishWord()) << "nothing written, no word";
  stroke(Point(50, 50), Point(150, 150));
  EXPECT_TRUE(layer->finishWord());
  EXPECT_EQ(host->words.size(), 1u);
  EXPECT_FALSE(layer->wordTimerRunning());
  // Two seconds pass the moment at which the timer would have fired; still one word shows that
  // finishing early also ended the wait.
  platform::Clock::advance(2);
  EXPECT_EQ(host->words.size(), 1u);
}

}  // namespace
}  // namespace nimbra::test
