// Shape layers and what a render shows of running layer animations: a
// stroke drawn up to strokeEnd, "strokeEnd" and "transform.rotation"
// followed on the clock, did-stop when the clock reaches the end; and the
// count badge sizing itself to its text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ShapeLayer.h"

using namespace platform;

namespace {

// Columns (in points, scale 2) holding ink of the stroke's colour in `img`.
int inkedColumns(const Image& img, int y) {
  // The image must be rendered at scale 2: x steps by 2 pixels, so each point column is sampled
  // once, and y is given in points and doubled. Testing alpha as well as red keeps transparent
  // pixels from counting.
  int n = 0;
  for (int x = 0; x < img.pixelWidth(); x += 2) n += img.pixel(x, y * 2).a > 128 && img.pixel(x, y * 2).r > 200;
  return n;
}

// The stroke is as long as the layer is wide, so a strokeEnd of 0.25 should ink about 25 of the
// 100 columns. With a width of 4 around y = 10 it covers y 8 to 12, which puts the sampled row 10
// well inside it.
ShapeLayer::Ptr horizontalStroke() {
  auto layer = ShapeLayer::make(Rect(0, 0, 100, 20));
  Path p;
  p.moveTo(Point(0, 10));
  p.lineTo(Point(100, 10));
  layer->setPath(p);
  layer->setStrokeColor(Color::red());
  layer->setLineWidth(4);
  return layer;
}

}  // namespace

TEST(ShapeLayerTest, PathsTrimToFractionsOfTheirLength) {
  Path line;
  line.moveTo(Point(0, 0));
  line.lineTo(Point(100, 0));
  EXPECT_DOUBLE_EQ(pathLength(line), 100);
  Path middle = trimmedPath(line, 0.25, 0.75);
  ASSERT_FALSE(middle.isEmpty());
  EXPECT_EQ(middle.elements().front().points[0], Point(25, 0));
  EXPECT_EQ(middle.currentPoint(), Point(75, 0));
  // A start beyond the end yields an empty path; the two fractions are not swapped.
  EXPECT_TRUE(trimmedPath(line, 0.6, 0.4).isEmpty());

  Path circle;
  circle.addArc(Point(0, 0), 10, 0, 2 * std::numbers::pi, true);
  // The tolerance leaves room for an arc length that is approximated rather than exact.
  EXPECT_NEAR(pathLength(circle), 2 * std::numbers::pi * 10, 0.05);
  // Half the circle ends on the far side.
  Point half = trimmedPath(circle, 0, 0.5).currentPoint();
  EXPECT_NEAR(half.x, -10, 0.05);
  EXPECT_NEAR(half.y, 0, 0.1);

  // A closed square: three quarters end at its fourth corner.
  Path square = Path::rect(Rect(0, 0, 10, 10));
  EXPECT_DOUBLE_EQ(pathLength(square), 40);
  // The closing side counts towards the length of 40, so 0.75 is 30 units: along the top to (10,
  // 0), down to (10, 10), then back to (0, 10).
  Point corner = trimmedPath(square, 0, 0.75).currentPoint();
  EXPECT_NEAR(corner.x, 0, 1e-9);
  EXPECT_NEAR(corner.y, 10, 1e-9);
}

TEST(ShapeLayerTest, ARenderDrawsTheStrokeUpToItsEnd) {
  auto layer = horizontalStroke();
  EXPECT_FALSE(layer->isUserInteractionEnabled());
  EXPECT_EQ(inkedColumns(*renderToImage(*layer, 2), 10), 100);
  layer->setStrokeEnd(0.5);
  // One column of slack allows for a partly covered pixel at the cut.
  EXPECT_NEAR(inkedColumns(*renderToImage(*layer, 2), 10), 50, 1);
  layer->setStrokeEnd(0);
  EXPECT_EQ(inkedColumns(*renderToImage(*layer, 2), 10), 0);
}

TEST(ShapeLayerTest, AStrokeEndAnimationIsDrawnOnTheClockAndStopsAtItsEnd) {
  auto layer = horizontalStroke();
  auto stroke = BasicAnimation::make("strokeEnd");
  stroke->fromValue = 0.0;
  stroke->toValue = 1.0;
  stroke->duration = 1.0;
  int stops = 0;
  bool finishedFlag = false;
  // The callback captures locals by reference, so the animation has to stop before the test
  // returns.
  stroke->onStop = [&](LayerAnimation&, bool finished) {
    ++stops;
    finishedFlag = finished;
  };
  LayerAnimations::add(layer, stroke, "key");
  // The animation's fromValue shows as soon as it is added, with no clock step needed, and hides
  // the model value of 1.
  EXPECT_EQ(layer->presentationStrokeEnd(), 0);
  Clock::advance(0.25);
  EXPECT_NEAR(layer->presentationStrokeEnd(), 0.25, 1e-9);
  EXPECT_NEAR(inkedColumns(*renderToImage(*layer, 2), 10), 25, 1);
  EXPECT_EQ(stops, 0);
  // The total is now 1.05, past the duration of 1.0; onStop has run by the time advance returns.
  Clock::advance(0.8);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(finishedFlag);
  // Removed on completion: the model value shows again.
  EXPECT_EQ(layer->presentationStrokeEnd(), 1);
  EXPECT_FALSE(LayerAnimations::presentationValue(layer.get(), "strokeEnd"));
}

TEST(ShapeLayerTest, PresentationValuesFollowTimingRepeatsAndFill) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto make = [](double from, double to) {
    auto a = BasicAnimation::make("opacity");
    a->fromValue = from;
    a->toValue = to;
    a->duration = 1.0;
    return a;
  };
  auto reversing = make(0, 10);
  // Reversing doubles the running time to 2 seconds: 0 to 10 in the first, 10 back to 0 in the
  // second.
  reversing->autoreverses = true;
  LayerAnimations::add(view, reversing, "r");
  Clock::advance(1.5);  // half-way back
  EXPECT_NEAR(*LayerAnimations::presentationValue(view.get(), "opacity"), 5, 1e-9);
  // At 2.1 seconds both legs are over and the animation no longer supplies a value, so the result
  // is empty.
  Clock::advance(0.6);
  EXPECT_FALSE(LayerAnimations::presentationValue(view.get(), "opacity"));

  auto kept = make(2, 4);
  kept->removedOnCompletion = false;
  kept->fillMode = FillMode::Forwards;
  // The begin time acts as a delay counted from when the animation is added.
  kept->beginTime = 0.5;
  LayerAnimations::add(view, kept, "k");
  EXPECT_FALSE(LayerAnimations::presentationValue(view.get(), "opacity"));  // not begun, no backwards fill
  // The animation ends 1.5 seconds after being added, so at 2.0 the 4 is a held end value. It
  // stays until the removal by key below.
  Clock::advance(2.0);
  EXPECT_EQ(*LayerAnimations::presentationValue(view.get(), "opacity"), 4);
  LayerAnimations::remove(view.get(), "k");
  EXPECT_FALSE(LayerAnimations::presentationValue(view.get(), "opacity"));
}

TEST(ShapeLayerTest, ATurningViewIsDrawnTurnedAboutItsCentre) {
  auto root = std::make_shared<View>(Rect(0, 0, 40, 40));
  root->setBackgroundColor(Color::white());
  auto turning = std::make_shared<View>(Rect(0, 0, 40, 40));
  auto bar = std::make_shared<View>(Rect(16, 0, 8, 8));  // at the top
  bar->setBackgroundColor(Color::red());
  turning->addSubview(bar);
  root->addSubview(turning);
  auto spin = BasicAnimation::make("transform.rotation");
  spin->fromValue = 0.0;
  spin->toValue = 2 * std::numbers::pi;
  spin->duration = 1.0;
  LayerAnimations::add(turning, spin);
  // Green is checked too because the white root also has a high red value.
  auto red = [](RGBA8 p) { return p.r > 200 && p.g < 80; };
  EXPECT_TRUE(red(renderToImage(*root, 2)->pixel(40, 8)));  // top
  Clock::advance(0.25);                                     // a quarter turn, clockwise
  auto img = renderToImage(*root, 2);
  // The bar's centre (20, 4) lies 16 points above the view's centre (20, 20). A quarter turn puts
  // it 16 points to the right, at (36, 20), which is pixel (72, 40).
  EXPECT_TRUE(red(img->pixel(72, 40)));  // right
  EXPECT_FALSE(red(img->pixel(40, 8)));
  // The view's own transform is left alone.
  EXPECT_TRUE(turning->transform().isIdentity());
}

TEST(ShapeLayerTest, ABadgeSizesItselfToItsText) {
  auto badge = BadgeView::make(Point(135, 10));
  badge->setText("3");
  EXPECT_EQ(badge->frame(), Rect(135, 10, 18, 18));  // never narrower than high
  // Half the 18-point height, which makes the one-digit badge a circle.
  EXPECT_EQ(badge->layer().cornerRadius, 9);
  badge->setText("99+");
  // The left edge stays put, so longer text widens the badge to the right.
  EXPECT_EQ(badge->frame().minX(), 135);
  EXPECT_GT(badge->frame().width(), 24);
  // Layout has to run before the label's frame is read. That frame is in the badge's own
  // coordinates, hence the comparison with bounds rather than frame.
  badge->layoutIfNeeded();
  EXPECT_EQ(badge->label()->frame(), badge->bounds());
}
