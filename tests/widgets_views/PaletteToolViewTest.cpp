// The tool strip's photo upload panel: four buttons at their places with
// their tags, and a press that goes up the responder chain to the first
// object taking upload presses (skipping those that take other kinds),
// ending unanswered when nobody does. Marks without a panel here are empty.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/Localization.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "widgets/DYPaletteToolView.h"

namespace {

using nimbra::DYPaletteToolView;
using nimbra::DYPaletteToolViewDelegate;
using platform::Rect;

// A screen that takes the presses of one kind.
class Host : public platform::ViewController, public DYPaletteToolViewDelegate {
 public:
  // Takes exactly one kind, so the same class serves as the taker in one test and as the object to
  // be passed over in another.
  explicit Host(Operation takes) : takes_(takes) {}
  bool answersToolOperation(Operation operation) const override { return operation == takes_; }
  // Records the sender's tag, while buttonClick records -1. A press that arrived through the wrong
  // method would therefore leave a -1 that no button here has as its tag.
  void uploadBtnClick(platform::Button& sender) override { tags.push_back(static_cast<int>(sender.tag())); }
  void buttonClick(platform::Button& sender) override { tags.push_back(-1); }
  std::vector<int> tags;

 private:
  Operation takes_;
};

// A view between the strip and its screen that takes upload presses too.
class TakingView : public platform::View, public DYPaletteToolViewDelegate {
 public:
  using View::View;
  // Counts presses and keeps no tags, since the test needs to know only that the press stopped
  // here.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Upload; }
  void uploadBtnClick(platform::Button& sender) override { ++presses; }
  int presses = 0;
};

TEST(PaletteToolViewTest, TheUploadPanelHasItsFourButtons) {
  auto strip = DYPaletteToolView::initWithFrame(Rect(10, 300, 300, 70), DYPaletteToolView::kUpload);
  const std::pair<int, const char*> buttons[] = {
      {301, "Take photos"}, {302, "Open photo album"}, {303, "Clear"}, {304, "Cancel"}};
  // Each button is 62 wide with a gap of 10, so x takes the values 10, 82, 154 and 226, and the
  // last button ends at 288 within the strip's 300.
  double x = 10;
  for (auto [tag, title] : buttons) {
    SCOPED_TRACE(tag);
    auto button = std::dynamic_pointer_cast<platform::Button>(strip->viewWithTag(tag));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(x, 0, 62, 62));
    EXPECT_TRUE(button->backgroundImageForState(platform::ControlState::Highlighted));
    // The title is looked for in a label among the button's subviews, not in the button's own
    // title. One label must have both the right text and the right frame; it fills the lowest 20
    // points, from 42 to 62.
    bool titled = false;
    for (const auto& sub : button->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::Label>(sub))
        titled = titled || (label->text() == platform::localizedString(title) && label->frame() == Rect(0, 42, 62, 20));
    EXPECT_TRUE(titled);
    x += 72;
  }
}

TEST(PaletteToolViewTest, APressGoesToTheFirstTakerUpTheChain) {
  auto window = platform::Window::make();
  // The host becomes the root controller, so the chain from a button runs through the strip and
  // the host's view to the host itself.
  auto host = std::make_shared<Host>(DYPaletteToolViewDelegate::Operation::Upload);
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  auto strip = DYPaletteToolView::initWithFrame(Rect(10, 300, 300, 70), DYPaletteToolView::kUpload);
  host->view()->addSubview(strip);
  platform::TouchDriver driver(window);

  driver.tap(strip->viewWithTag(302));
  driver.tap(strip->viewWithTag(304));
  // Compares the whole list, which also shows that each tap was reported once.
  EXPECT_EQ(host->tags, (std::vector<int>{302, 304}));

  // A nearer view that takes upload presses gets them first.
  auto between = std::make_shared<TakingView>(host->view()->bounds());
  host->view()->addSubview(between);
  // Moves the strip into the nearer view. That view covers the host view's bounds, so the strip
  // keeps its frame and its place on screen; only the chain grows longer by one taker.
  between->addSubview(strip);
  driver.tap(strip->viewWithTag(301));
  EXPECT_EQ(between->presses, 1);
  // Still the two tags from the earlier taps: the first taker ends the journey, and the host does
  // not hear of the third press.
  EXPECT_EQ(host->tags.size(), 2u);
}

TEST(PaletteToolViewTest, APressNobodyTakesEndsUnanswered) {
  auto window = platform::Window::make();
  // The host implements uploadBtnClick but answers only for Button, so this separates having the
  // method from accepting the kind. Routing must ask answersToolOperation before it delivers.
  auto host = std::make_shared<Host>(DYPaletteToolViewDelegate::Operation::Button);
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  auto strip = DYPaletteToolView::initWithFrame(Rect(10, 300, 300, 70), DYPaletteToolView::kUpload);
  host->view()->addSubview(strip);
  auto button = std::dynamic_pointer_cast<platform::Button>(strip->viewWithTag(303));
  // The direct call shows the result, false for nobody found; the tap that follows shows that
  // neither handler of the host ran.
  EXPECT_FALSE(DYPaletteToolView::route(*button, DYPaletteToolViewDelegate::Operation::Upload));
  platform::TouchDriver(window).tap(button);
  EXPECT_TRUE(host->tags.empty()) << "a taker of other presses is passed over";
}

TEST(PaletteToolViewTest, MarksWithoutAPanelHereAreEmpty) {
  // A negative number and two positive ones. An unknown mark still gives a usable view that
  // remembers the mark it was made with, not a null pointer.
  for (int mark : {-1, 6, 42}) {
    auto view = DYPaletteToolView::initWithFrame(Rect(0, 0, 320, 44), mark);
    EXPECT_TRUE(view->subviews().empty()) << mark;
    EXPECT_EQ(view->mark(), mark);
  }
}

TEST(PaletteToolViewTest, ScaleImageDrawsAtTheFactor) {
  // The sides differ so that swapped width and height would be noticed: 40 × 20 at a factor of 0.5
  // must give 20 × 10.
  auto image = platform::Image::withColor(platform::Color::rgb255(10, 20, 30), platform::Size(40, 20));
  auto half = DYPaletteToolView::scaleImage(image, 0.5);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->size().width, 20);
  EXPECT_EQ(half->size().height, 10);
}

}  // namespace
