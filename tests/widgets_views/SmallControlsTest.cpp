// Small controls: the focus-colour field and view, stretchable images by
// name, the strip-image button, row paths on buttons, the star rating and
// the web tool bar.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"
#include "widgets/ButtonIndexPath.h"
#include "widgets/ImageLTL.h"
#include "widgets/MyButton.h"
#include "widgets/PCFocusColorTextField.h"
#include "widgets/Star.h"
#include "widgets/WebViewToolBar.h"

namespace {

using platform::Color;
using platform::Rect;

// The background that both the field and the text view take by default while edited: yellow at 30
// per cent opacity.
const Color kYellowFocus = Color::rgba(1, 1, 0, 0.3);

// Adds nothing to the shared fixture; it gives the tests their own suite name along with the
// fixture's window and driver.
class SmallControlsTest : public nimbra::test::WindowFixture {};

TEST_F(SmallControlsTest, FocusFieldTurnsYellowWhileEditedAndGivesItsColoursBack) {
  auto field = std::make_shared<nimbra::PCFocusColorTextField>(Rect(10, 10, 200, 30));
  window->addSubview(field);
  field->setBackgroundColor(Color::white());
  field->setTextColor(Color::rgb255(10, 20, 30));

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(field->backgroundColor(), kYellowFocus);
  EXPECT_EQ(field->textColor(), Color::rgb255(10, 20, 30));  // no focused text colour by default
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(field->backgroundColor(), Color::white());
  EXPECT_EQ(field->textColor(), Color::rgb255(10, 20, 30));

  // A colour a screen sets while editing is the one that comes back.
  ASSERT_TRUE(field->becomeFirstResponder());
  // Set in the middle of editing, so it must replace the white remembered at the start; otherwise
  // ending the edit would bring back an outdated colour.
  field->setBackgroundColor(Color::rgb255(200, 220, 240));
  // The focused text colour is set in the same edit, but it is checked at the next focus, where
  // the text turns red and then returns to its own colour.
  field->focusedTextColor = Color::red();
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(field->backgroundColor(), Color::rgb255(200, 220, 240));

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(field->textColor(), Color::red());
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(field->textColor(), Color::rgb255(10, 20, 30));

  // No focused background: the background stays as it is.
  field->focusedBackgroundColor.reset();
  // With the optional empty there is nothing to switch to, so gaining focus leaves the background
  // alone.
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(field->backgroundColor(), Color::rgb255(200, 220, 240));
}

TEST_F(SmallControlsTest, TwoFocusTextViewsChangeOnlyTheOneEdited) {
  auto a = std::make_shared<nimbra::PCFocusColorTextView>(Rect(0, 0, 100, 50));
  auto b = std::make_shared<nimbra::PCFocusColorTextView>(Rect(0, 60, 100, 50));
  window->addSubview(a);
  window->addSubview(b);
  // Different starting colours, so that a remembered colour shared between the two views would
  // come back on the wrong one.
  a->setBackgroundColor(Color::white());
  b->setBackgroundColor(Color::lightGray());
  ASSERT_TRUE(a->becomeFirstResponder());
  EXPECT_EQ(a->backgroundColor(), kYellowFocus);
  EXPECT_EQ(b->backgroundColor(), Color::lightGray());
  ASSERT_TRUE(b->becomeFirstResponder());  // a's editing ends
  EXPECT_EQ(a->backgroundColor(), Color::white());
  EXPECT_EQ(b->backgroundColor(), kYellowFocus);
  ASSERT_TRUE(b->resignFirstResponder());
  EXPECT_EQ(b->backgroundColor(), Color::lightGray());
}

TEST_F(SmallControlsTest, StretchableImageCapsAreTruncatedFractions) {
  // A bundle of our own holding one 21 x 9 picture.
  std::string bundle = platform::fs::join(nimbra::test::sandboxRoot(), "bundle");
  // The picture goes into an images folder below the directory that NIMBRA_RESOURCES names, where
  // the lookup by name finds it.
  std::filesystem::create_directories(bundle + "/images");
  // Odd sides on purpose: they make the fractions below come out uneven, so that cutting off and
  // rounding give different results.
  auto ctx = platform::Context::bitmap({21, 9});
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(0, 0, 21, 9));
  ASSERT_TRUE(ctx->writePng(bundle + "/images/caps_probe_21x9.png"));
  ::setenv("NIMBRA_RESOURCES", bundle.c_str(), 1);
  auto half = nimbra::ImageLTL::resizeImage("caps_probe_21x9");
  auto quarter = nimbra::ImageLTL::resizeImage("caps_probe_21x9", 0.25, 0.75);
  auto missing = nimbra::ImageLTL::resizeImage("no_such_picture");
  ::unsetenv("NIMBRA_RESOURCES");

  // The assertions wait until the variable is unset again. A failing ASSERT leaves the test at
  // once, and would otherwise leave later tests with the wrong bundle.
  ASSERT_TRUE(half);
  // The default fraction is a half: 21 * 0.5 = 10.5 becomes 10, and 9 * 0.5 = 4.5 becomes 4.
  EXPECT_EQ(half->leftCapWidth(), 10);
  EXPECT_EQ(half->topCapHeight(), 4);
  ASSERT_TRUE(quarter);
  // The first fraction goes with the width and the second with the height: 21 * 0.25 = 5.25
  // becomes 5, and 9 * 0.75 = 6.75 becomes 6, where rounding would give 7.
  EXPECT_EQ(quarter->leftCapWidth(), 5);
  EXPECT_EQ(quarter->topCapHeight(), 6);
  EXPECT_FALSE(missing);
}

TEST_F(SmallControlsTest, MyButtonDrawsAThinImageStripAboveItsTitle) {
  nimbra::MyButton button(Rect(0, 0, 120, 50));
  // The expected height is written as the same expression, because 1 - 0.96 is not exact in
  // floating point and an exact comparison with 2 could fail. The lines after it compare with a
  // tolerance instead.
  EXPECT_EQ(button.imageRectForContentRect(Rect(0, 0, 120, 50)), Rect(0, 0, 120, 50 * (1 - 0.96)));
  EXPECT_NEAR(button.imageRectForContentRect(Rect(0, 0, 120, 50)).height(), 2, 1e-9);
  Rect title = button.titleRectForContentRect(Rect(0, 0, 120, 50));
  EXPECT_NEAR(title.minY(), 2, 1e-9);
  EXPECT_NEAR(title.height(), 48, 1e-9);
  EXPECT_EQ(title.width(), 120);
  EXPECT_EQ(button.titleLabel()->backgroundColor(), Color::white());
}

TEST_F(SmallControlsTest, ButtonsCarryTheirOwnRowPath) {
  auto a = std::make_shared<platform::Button>(Rect(0, 0, 10, 10));
  auto b = std::make_shared<platform::Button>(Rect(0, 0, 10, 10));
  // A button that was given no path reports an empty optional, which differs from a path of row 0
  // in section 0.
  EXPECT_FALSE(nimbra::indexpath(*a));
  nimbra::setIndexpath(*a, platform::IndexPath(3, 1));
  ASSERT_TRUE(nimbra::indexpath(*a));
  EXPECT_EQ(*nimbra::indexpath(*a), platform::IndexPath(3, 1));
  EXPECT_FALSE(nimbra::indexpath(*b));
  // An empty optional clears the path again, and the getter then answers as for an untouched
  // button.
  nimbra::setIndexpath(*a, std::nullopt);
  EXPECT_FALSE(nimbra::indexpath(*a));

  // A new button never inherits the path of one that is gone.
  nimbra::setIndexpath(*b, platform::IndexPath(7, 0));
  b.reset();
  // Each new button is destroyed before the next is made, right after b was freed, so memory is
  // likely to be used again. A path stored by address and not removed with its button would then
  // turn up on a new one.
  for (int i = 0; i < 20; ++i) {
    auto fresh = std::make_shared<platform::Button>(Rect(0, 0, 10, 10));
    EXPECT_FALSE(nimbra::indexpath(*fresh));
  }
}

// ---- Star ----

// Full-colour pixels (orange) in the left and right halves of the row.
std::pair<int, int> orangeHalves(const nimbra::Star& star, const platform::Image& image) {
  // The middle is that of the star row, not of the picture, which can be wider than the row.
  double w = star.starsSize().width;
  int left = 0, right = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      auto p = image.pixel(x, y);
      // Only nearly opaque pixels in a band around orange count. Blended edges mostly fall outside
      // it, which is why the tests ask for more than 50 pixels and not for an exact number.
      bool orange = p.a > 200 && p.r > 230 && p.g > 90 && p.g < 150 && p.b < 60;
      if (!orange) continue;
      (x / 2.0 < w / 2 ? left : right)++;
    }
  }
  return {left, right};
}

TEST_F(SmallControlsTest, StarFillsItsShareAndNothingForAZeroMaximum) {
  auto star = std::make_shared<nimbra::Star>(Rect(0, 0, 120, 24));
  // Drawn at scale 2, which orangeHalves relies on when it halves pixel columns to get points;
  // change both together.
  auto draw = [&] { return platform::renderToImage(*star, 2); };
  star->show_star = 50;
  auto half = draw();
  auto [left, right] = orangeHalves(*star, *half);
  EXPECT_GT(left, 50);
  // At 50 of 100 the fill must stop by the middle of the row. The same half gains colour at 100,
  // which shows that the empty result is not a fault of the counting.
  EXPECT_EQ(right, 0);

  star->show_star = 100;
  auto [fullLeft, fullRight] = orangeHalves(*star, *draw());
  EXPECT_GT(fullRight, 50);

  // A maximum of 0 used to divide by zero; it now fills nothing.
  star->max_star = 0;
  auto [zl, zr] = orangeHalves(*star, *draw());
  EXPECT_EQ(zl + zr, 0);
  EXPECT_EQ(star->filledWidth(), 0);
  star->max_star = -5;
  // A negative maximum is treated like 0. Both are checked while show_star is still 100, so the
  // zero width comes from the maximum alone.
  EXPECT_EQ(star->filledWidth(), 0);
  // A value below zero draws no filled part either.
  star->max_star = 100;
  star->show_star = -20;
  // Clamped at the lower end: -20 of 100 would otherwise give a negative width.
  EXPECT_EQ(star->filledWidth(), 0);
}

TEST_F(SmallControlsTest, StarTouchCountsUpToFivePointsRightOfTheRow) {
  auto star = std::make_shared<nimbra::Star>(Rect(0, 100, 200, 30));
  window->addSubview(star);
  // Touch places are worked out from the measured row, so the test holds for whatever size the
  // stars have. The guard stops it if the row is too small for the places to mean anything.
  double w = star->starsSize().width;
  ASSERT_GT(w, 20);

  driver.tapAt(platform::Point(w * 0.505, 110));
  EXPECT_EQ(star->show_star, 0);  // isSelect off: touches change nothing

  star->isSelect = true;
  driver.tapAt(platform::Point(w * 0.505, 110));
  // The value is the touch's share of the row in whole per cent, cut off: 50.5 becomes 50. Aiming
  // half a per cent past the mark keeps small floating-point errors from tipping it to 49.
  EXPECT_EQ(star->show_star, 50);
  driver.tapAt(platform::Point(w + 5, 110));
  // The last place that counts, 5 points past the row, is not clamped to the maximum. With a row
  // 100 wide it would give 105.
  EXPECT_EQ(star->show_star, static_cast<int64_t>((w + 5) * 100 / w));
  EXPECT_GT(star->show_star, 100);
  star->show_star = 40;
  driver.tapAt(platform::Point(w + 6, 110));
  // One point further the touch is ignored, so the value set just before stays.
  EXPECT_EQ(star->show_star, 40);
  // A drag that leaves the view on the left gives a negative value.
  driver.drag(platform::Point(10, 110), platform::Point(-20, 110));
  // There is no such limit on the left: the drag ends at x -20, the value follows it below zero,
  // and filledWidth turns that into an empty fill.
  EXPECT_LT(star->show_star, 0);
  EXPECT_EQ(star->filledWidth(), 0);
}

// ---- Web tool bar ----

class ToolBarRecorder : public nimbra::WebViewToolBarDelegate {
 public:
  // The button's address is kept with the word, so the test can check that the very button pressed
  // was passed on and not just the right method called.
  void webBackClick(platform::Button& b) override { log.push_back({"back", &b}); }
  void webRefreshClick(platform::Button& b) override { log.push_back({"refresh", &b}); }
  std::vector<std::pair<std::string, platform::Button*>> log;
};

TEST_F(SmallControlsTest, WebToolBarSplitsTheWidthAndPassesEachButtonOn) {
  auto bar = std::make_shared<nimbra::WebViewToolBar>(Rect(0, 524, 320, 44));
  auto recorder = std::make_shared<ToolBarRecorder>();
  bar->delegate = recorder;
  window->addSubview(bar);

  EXPECT_EQ(bar->backbutton->frame(), Rect(0, 0, 160, 44));
  EXPECT_EQ(bar->refreshButton->frame(), Rect(160, 0, 160, 44));
  // The insets mirror each other. Each leaves a picture area 160 - 35 - 95 = 30 wide and 44 - 5 -
  // 5 = 34 high, set 35 points in from the outer edge of the bar.
  EXPECT_EQ(bar->backbutton->imageEdgeInsets(), platform::EdgeInsets(5, 35, 5, 95));
  EXPECT_EQ(bar->refreshButton->imageEdgeInsets(), platform::EdgeInsets(5, 95, 5, 35));
  auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicator>(bar->viewWithTag(1));
  ASSERT_TRUE(spinner);
  EXPECT_FALSE(spinner->isAnimating());
  // Centred over the seam between the two buttons: (320 - 40) / 2 = 140. It has tag 1 and stands
  // still until started.
  EXPECT_EQ(spinner->frame(), Rect(140, 0, 40, 40));
  EXPECT_EQ(bar->hairline->frame(), Rect(0, 0, 320, 0.5));
  // The last subview is drawn on top, so the line must be added after the buttons or they could
  // cover it.
  EXPECT_EQ(bar->subviews().back(), bar->hairline);

  // Window coordinates: the bar covers y 524 to 568, so 546 is its middle, and x 50 and 270 fall
  // on either side of the seam at 160.
  driver.tapAt(platform::Point(50, 546));
  driver.tapAt(platform::Point(270, 546));
  ASSERT_EQ(recorder->log.size(), 2u);
  EXPECT_EQ(recorder->log[0], std::make_pair(std::string("back"), bar->backbutton.get()));
  EXPECT_EQ(recorder->log[1], std::make_pair(std::string("refresh"), bar->refreshButton.get()));
}

}  // namespace
