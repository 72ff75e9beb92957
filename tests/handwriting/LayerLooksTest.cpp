// A stroke layer with the palette's bars on a 320 × 568 window, used the way
// a person uses them: picker presses reach the screen that holds the bars,
// which gives the layer its colour, pen and rubber; drags draw and a rubber
// drag erases. And a review page's layer with every kind of item. Each is
// kept as a PNG.
#include <gtest/gtest.h>

#include "handwriting/DYLiteView.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ViewController.h"
#include "tests/handwriting/LayerFixture.h"
#include "widgets/DYPaletteToolView.h"

namespace nimbra::test {
namespace {

using handwriting::DYLiteView;
using platform::Point;
using platform::Rect;
using Operation = DYPaletteToolViewDelegate::Operation;

// The screen holding the bars and the layer, as the palette holds them.
class Holder : public platform::ViewController, public DYPaletteToolViewDelegate {
 public:
  // True for just the three operations that have a handler in this class.
  bool answersToolOperation(Operation operation) const override {
    return operation == Operation::Button || operation == Operation::Color || operation == Operation::Width;
  }
  // The fourth button switches between the rubber, which is colour 7, and colour 1. The colour
  // used before the rubber is not remembered, and the width stays as it was.
  void buttonClick(platform::Button& b) override {
    presses.push_back(b.tag());
    if (b.tag() == DYPaletteToolView::kFourthTag) layer->LColor = layer->LColor == 7 ? 1 : 7;
  }
  // The picker's tag is the base plus the colour number, so tag 105 sets colour 5.
  void colorBtnClick(platform::Button& b) override {
    presses.push_back(b.tag());
    layer->LColor = static_cast<int>(b.tag()) - DYPaletteToolView::kColorTagBase;
  }
  // Same scheme for the pens: tag 205 sets width 5.
  void widthBtnClick(platform::Button& b) override {
    presses.push_back(b.tag());
    layer->LWidth = static_cast<int>(b.tag()) - DYPaletteToolView::kWidthTagBase;
  }
  // Must be set before the first press, since the handlers use it without a null check.
  std::shared_ptr<DYLiteView> layer;
  std::vector<int64_t> presses;
};

class LayerLooksTest : public WindowFixture {};

// No delegate is set on the bars here; they are only placed in the holder's view, and the recorded
// presses show that they reach it from there.
TEST_F(LayerLooksTest, PickerPressesReachTheHolderDragsDrawAndTheRubberErases) {
  auto holder = std::make_shared<Holder>();
  window->setRootViewController(holder);
  auto root = holder->view();
  root->setBackgroundColor(platform::Color::white());
  // The views fill the window below y 20 without overlapping: top bar to 64, layer to 443, pens to
  // 478, colours to 513, bottom bar to 568. No drag or tap can therefore land on the wrong one.
  auto top = DYPaletteToolView::initWithFrame(Rect(0, 20, 320, 44), DYPaletteToolView::kTopBar);
  auto bottom = DYPaletteToolView::initWithFrame(Rect(0, 513, 320, 55), DYPaletteToolView::kBottomBar);
  auto colours = DYPaletteToolView::initWithFrame(Rect(0, 478, 320, 35), DYPaletteToolView::kColors);
  auto pens = DYPaletteToolView::initWithFrame(Rect(0, 443, 320, 35), DYPaletteToolView::kWidths);
  holder->layer = DYLiteView::initWithFrame(Rect(0, 64, 320, 379));
  holder->layer->LState = DYLiteView::kWhiteboard;
  for (const auto& v : std::vector<platform::View::Ptr>{top, bottom, holder->layer, pens, colours}) root->addSubview(v);

  driver.tap(colours->viewWithTag(105));
  driver.tap(pens->viewWithTag(205));
  // Drags are given in window points; the layer starts at y 64, so this line lies at y 86 in the
  // layer.
  driver.drag(Point(30, 150), Point(290, 150));
  driver.drag(std::vector<Point>{Point(40, 200), Point(160, 380), Point(280, 200)});
  driver.tap(colours->viewWithTag(101));
  driver.tap(pens->viewWithTag(202));
  driver.drag(Point(30, 300), Point(290, 260));
  // The colour is 1 at this point, so the press turns it to 7; had it been 7 already, it would
  // have gone back to red.
  driver.tap(bottom->viewWithTag(DYPaletteToolView::kFourthTag));  // the rubber
  driver.tap(pens->viewWithTag(206));
  // Crosses the blue line at y 150 and the red one at about y 280, and stops at 330, short of the
  // V's point at y 380.
  driver.drag(Point(160, 100), Point(160, 330));
  EXPECT_EQ(holder->presses, (std::vector<int64_t>{105, 205, 101, 202, 12, 206}));

  const auto data = holder->layer->getData();
  // Three pen strokes and the rubber's own: erasing adds an entry of colour 7 and leaves the
  // earlier ones in the data.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data.entries[0].color, 5);
  EXPECT_EQ(data.entries[0].size, 5);
  EXPECT_EQ(data.entries[3].color, 7);

  auto picture = platform::renderToImage(*window, 2.0);
  auto at = [&](double x, double y) { return picture->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
  EXPECT_TRUE(near(at(80, 150), 0, 97, 168, 20)) << "the blue stroke";
  EXPECT_TRUE(near(at(160, 150), 255, 255, 255, 10)) << "erased where the rubber went: the page shows through";
  // The red line rises 40 points over 260, so at x 60 it has come from y 300 to about 295.
  EXPECT_TRUE(near(at(60, 296), 255, 0, 0, 20)) << "the red stroke";
  EXPECT_TRUE(near(at(250, 24), 1, 122, 253, 10)) << "the top bar";
  (void)platform::render(*window, renderPath("layer-with-bars"), 2);
}

// Puts one item of each kind on a single page layer, switching LState, colour and width between
// them as a screen would.
TEST_F(LayerLooksTest, APageLayerWithPenRubberTextAndAPlacedWord) {
  auto page = DYLiteView::initWithFrame(Rect(0, 20, 320, 548));
  page->setBackgroundColor(platform::Color::white(0.96));
  window->addSubview(page);
  page->LState = DYLiteView::kPen;
  page->LColor = 1;
  page->LWidth = 3;
  // The page starts at y 20, so window y 120 is y 100 in the page, where the pixels are read
  // below.
  driver.drag(Point(20, 120), Point(300, 120));
  driver.drag(Point(20, 180), Point(300, 220));
  page->LColor = 7;
  page->LWidth = 4;
  driver.drag(Point(160, 90), Point(160, 250));  // the rubber across both

  page->LState = DYLiteView::kText;
  page->LColor = 5;
  page->LSize = 2;
  // The tap has to come first, as it gives the typing a place to go; Return then ends the entry.
  driver.tapAt(Point(30, 290));
  ASSERT_TRUE(driver.typeText("同意 Agreed"));
  ASSERT_TRUE(driver.pressReturn());

  // A word written on a pad, placed at half size.
  auto path = std::make_shared<platform::Path>();
  // Each moveTo starts a new stroke: a bar, an upright and a slanted base, together spanning x 100
  // to 200 and y 60 to 200.
  path->moveTo(Point(100, 100));
  path->lineTo(Point(200, 100));
  path->moveTo(Point(150, 60));
  path->lineTo(Point(150, 200));
  path->moveTo(Point(100, 200));
  path->lineTo(Point(200, 180));
  auto word = std::make_shared<handwriting::DYPathModel>();
  word->pathRef = path;
  word->pathWidth = 6;
  word->pathColorInt = 6;
  word->pathScale = 0.5;
  // Half of the path's 100 × 140 extent is 50 × 70, so the size here has to agree with pathScale.
  word->pathRect = Rect(40, 380, 50, 70);
  page->LState = DYLiteView::kRegionTarget;
  page->LColor = 6;
  page->clearPointsArrayAndDisplay(word);
  // Two pen strokes, the rubber's, the text and the placed word.
  EXPECT_EQ(page->getData().size(), 5u);

  auto picture = platform::renderToImage(*page, 2.0);
  auto at = [&](double x, double y) { return picture->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
  EXPECT_TRUE(near(at(60, 100), 255, 0, 0, 20));
  EXPECT_TRUE(near(at(160, 100), 245, 245, 245, 10)) << "the rubber shows the page";
  // The upright at x 150 is 50 from the path's left edge, so 25 at half size, and 40 + 25 gives
  // 65. At y 420 neither the bar (400) nor the base (about 445) is near.
  EXPECT_TRUE(near(at(65, 420), 0, 0, 0, 40)) << "the word's upright stroke, at half size";
  (void)platform::render(*page, renderPath("layer-page-items"), 2);
}

}  // namespace
}  // namespace nimbra::test
