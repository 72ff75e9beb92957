// The review under a finger: the bar's operations reach the page layer,
// the panels' picks reach the page and the pad, typed texts are kept or
// dropped by the way the user leaves, words written in the pad are set on
// the page under the caret, the page zooms and tells of drags past its
// bottom, the keyboard shortens the view, and bad pictures show why.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/WebView.h"
#include "tests/handwriting/ReviewFixture.h"

namespace nimbra::test {
namespace {

using handwriting::DYLiteView;
using handwriting::ReviewModel;
using handwriting::ReviewScrollView;
using platform::Point;
using platform::Rect;
using platform::Size;
using Tool = DYPaletteToolView;

class ReviewViewTest : public ReviewFixture {};

TEST_F(ReviewViewTest, OpensInReadStateUnderTheHostsTitleBar) {
  EXPECT_EQ(host->asked, 1);
  ASSERT_TRUE(review->titleView());
  EXPECT_EQ(review->titleView()->frame(), Rect(0, 0, 320, 44));
  EXPECT_EQ(review->reviewType(), 1);
  EXPECT_EQ(review->reviewSV()->frame(), Rect(0, 44, 320, 469));
  EXPECT_EQ(review->reviewSV()->contentSize(), Size(640, 900 + 150)) << "the page and the room below";
  EXPECT_EQ(review->page()->LState, DYLiteView::kRead);
  // Reading, and saying so under the mode button; the bar's tools stay at
  // hand (one of them chooses to edit).
  EXPECT_EQ(review->modeLabel()->text(), "Read mode");
  EXPECT_TRUE(review->bottomView()->firstBtn->isEnabled());
  EXPECT_TRUE(review->liteView()->isHidden());
  // A second build keeps the one title bar.
  review->showView();
  EXPECT_EQ(host->asked, 1);
}

// The host hears the one mode the round button shows: as the review opens
// and at each change, by the bar or by the round button, and only then.
TEST_F(ReviewViewTest, TheHostHearsEachChangeOfTheModeTheButtonShows) {
  EXPECT_EQ(host->modes, std::vector<bool>{false}) << "opened reading";
  press(Tool::kModeTag);
  EXPECT_EQ(review->modeLabel()->text(), "Edit mode");
  EXPECT_EQ(host->modes, (std::vector<bool>{false, true}));
  press(Tool::kModeTag);  // another tool, the same mode
  EXPECT_EQ(host->modes, (std::vector<bool>{false, true}));
  pressMode();
  EXPECT_EQ(review->modeLabel()->text(), "Read mode");
  EXPECT_EQ(host->modes, (std::vector<bool>{false, true, false}));
  pressMode();
  EXPECT_EQ(host->modes, (std::vector<bool>{false, true, false, true}));
  review->setCanEdit(false);
  EXPECT_EQ(review->modeLabel()->text(), "Read mode");
  EXPECT_EQ(host->modes.back(), false);
}

TEST_F(ReviewViewTest, AHostWithoutATitleBarLeavesItsPlaceEmpty) {
  review->removeFromSuperview();
  review = handwriting::ReviewView::initWithFrame(Rect(0, 0, 320, 568));
  window->addSubview(review);
  review->showView();
  review->loadImage(formPicture());
  review->setRPState(1);
  EXPECT_FALSE(review->titleView());
  EXPECT_EQ(review->reviewSV()->frame().y(), 44);
  pressMode();
  EXPECT_EQ(review->model().state(), 2) << "the rest works as usual";
}

// Reading, the finger scrolls the page; the bar's Pen chooses the pen and
// the next stroke marks the page, and the mode button says so.
TEST_F(ReviewViewTest, ThePenChosenWhileReadingMarksAtTheFirstStroke) {
  stroke(Point(40, 150), Point(280, 150));
  EXPECT_TRUE(review->page()->getData().empty()) << "reading marked the page";
  driver.wait(3);  // the page's glide ends
  press(Tool::kPenTag);
  EXPECT_EQ(review->page()->LState, DYLiteView::kPen);
  EXPECT_EQ(review->modeLabel()->text(), "Edit mode");
  stroke(Point(40, 200), Point(280, 200));
  EXPECT_EQ(review->page()->getData().size(), 1u) << "the first stroke after choosing the pen";
}

TEST_F(ReviewViewTest, PenRubberUndoAndClearReachThePageLayer) {
  pressMode();
  ASSERT_EQ(review->page()->LState, DYLiteView::kPen);
  stroke(Point(40, 150), Point(280, 150));
  ASSERT_EQ(review->page()->getData().size(), 1u);
  EXPECT_EQ(review->reviewSV()->contentOffset(), Point()) << "a pen stroke does not scroll";

  press(Tool::kFourthTag);
  EXPECT_TRUE(review->bottomView()->fourthBtn->isSelected());
  EXPECT_EQ(review->page()->LColor, 7);
  stroke(Point(160, 100), Point(160, 250));
  ASSERT_EQ(review->page()->getData().size(), 2u);
  EXPECT_EQ(review->page()->getData().entries[1].color, 7);
  press(Tool::kFourthTag);
  EXPECT_EQ(review->page()->LColor, 1);

  press(Tool::kUndoTag);
  EXPECT_EQ(review->page()->getData().size(), 1u);
  press(Tool::kClearAllTag);
  EXPECT_TRUE(review->page()->getData().empty());
}

TEST_F(ReviewViewTest, MarksStayOnThePageWhileItIsRead) {
  pressMode();
  stroke(Point(40, 150), Point(280, 150));
  pressMode();  // back to reading
  ASSERT_EQ(review->page()->LState, DYLiteView::kRead);
  auto layer = platform::renderToImage(*review->page(), 1.0);
  EXPECT_GT(layer->pixel(160, 150 - 44).a, 200) << "the pen line is still drawn";
  EXPECT_EQ(layer->pixel(160, 300).a, 0);
}

TEST_F(ReviewViewTest, TheRubberInRegionHandwritingHidesThePadAndKeepsThePageStill) {
  review->setRPState(4);
  EXPECT_FALSE(review->liteView()->isHidden());
  EXPECT_FALSE(review->textFieldDrawView()->isHidden());
  press(Tool::kFourthTag);
  EXPECT_TRUE(review->liteView()->isHidden());
  EXPECT_TRUE(review->liteBgView()->isHidden());
  EXPECT_TRUE(review->focusLine()->isHidden());
  EXPECT_FALSE(review->reviewSV()->scrollEnabled);
  EXPECT_TRUE(review->page()->isUserInteractionEnabled());
  stroke(Point(60, 200), Point(200, 200));
  EXPECT_EQ(review->reviewSV()->contentOffset(), Point()) << "the finger erased, the page stayed";
  press(Tool::kFourthTag);
  EXPECT_FALSE(review->liteView()->isHidden());
  EXPECT_EQ(review->page()->LColor, 1);
}

TEST_F(ReviewViewTest, PanelsSlideInOneAtATimeAndTheirPicksReachTheLayers) {
  const Rect in(0, 568 - 90, 320, 35);
  pressMode();
  press(Tool::kPenTag);
  settle();
  EXPECT_EQ(review->widthView()->frame(), in);
  driver.tap(review->widthView()->viewWithTag(205));
  EXPECT_EQ(review->page()->LWidth, 5);
  EXPECT_EQ(review->liteView()->LWidth, 5);
  press(Tool::kColorTag);
  settle();
  EXPECT_EQ(review->colorView()->frame(), in);
  EXPECT_EQ(review->widthView()->frame().y(), 568) << "one at a time";
  driver.tap(review->colorView()->viewWithTag(103));
  EXPECT_EQ(review->page()->LColor, 3);
  EXPECT_EQ(review->liteView()->LColor, 3);
  EXPECT_TRUE(static_cast<platform::Button&>(*review->colorView()->viewWithTag(103)).isSelected());

  // A stroke on the page slides it out.
  stroke(Point(40, 200), Point(200, 220));
  settle();
  EXPECT_EQ(review->colorView()->frame().y(), 568);

  // Text: the size panel; a size reaches the page only, the pressed one framed.
  press(Tool::kModeTag);  // → region
  press(Tool::kPenTag);
  settle();
  EXPECT_FALSE(review->slider()->isHidden()) << "the slider comes with the width panel in region handwriting";
  press(Tool::kModeTag);  // → text
  settle();
  EXPECT_TRUE(review->slider()->isHidden());
  press(Tool::kPenTag);
  settle();
  EXPECT_EQ(review->sizeView()->frame(), in);
  const int padSize = review->liteView()->LSize;
  driver.tap(review->sizeView()->viewWithTag(403));
  EXPECT_EQ(review->page()->LSize, 3);
  EXPECT_EQ(review->liteView()->LSize, padSize);
  EXPECT_EQ(review->sizeView()->viewWithTag(403)->layer().borderWidth, 1);
  EXPECT_EQ(review->sizeView()->viewWithTag(402)->layer().borderWidth, 0);
}

TEST_F(ReviewViewTest, LeavingTextForPenCommitsItLeavingForReadDropsIt) {
  review->setRPState(3);
  driver.tapAt(Point(40, 200));
  ASSERT_TRUE(driver.typeText("Agreed"));
  // The keyboard covers the bar: the host switches.
  review->setRPState(2);
  ASSERT_EQ(review->page()->getData().size(), 1u);
  EXPECT_EQ(std::get<handwriting::TextItem>(review->page()->getData().entries[0].item).text, "Agreed");
  review->setRPState(3);
  driver.tapAt(Point(40, 250));
  ASSERT_TRUE(driver.typeText("Seen"));
  review->setRPState(4);
  EXPECT_EQ(review->page()->getData().size(), 2u) << "committed entering region handwriting too";

  review->setRPState(3);
  driver.tapAt(Point(40, 300));
  ASSERT_TRUE(driver.typeText("Not this"));
  pressMode();  // → read
  EXPECT_EQ(review->page()->getData().size(), 2u) << "dropped";
  EXPECT_TRUE(review->page()->textField()->isHidden());
  EXPECT_EQ(review->page()->textField()->text(), "");
}

TEST_F(ReviewViewTest, TheKeyboardShortensTheViewAndItsGoingGivesTheFrameBack) {
  review->setRPState(3);
  driver.tapAt(Point(40, 200));
  ASSERT_TRUE(platform::Keyboard::isVisible());
  EXPECT_EQ(review->frame(), Rect(0, 0, 320, 568 - platform::Keyboard::kHeight));
  ASSERT_TRUE(driver.pressReturn());
  driver.wait(0.3);
  EXPECT_EQ(review->frame(), Rect(0, 0, 320, 568));
}

// A word written in the pad, as the pad gives it after its pause.
void writeWord(platform::TouchDriver& driver) {
  driver.drag(Point(40, 400), Point(120, 470), 0.2, 8);
  driver.drag(Point(120, 400), Point(40, 470), 0.2, 8);
  driver.wait(handwriting::DYLiteView::kWordSeconds + 0.1);
}

TEST_F(ReviewViewTest, WordsFromThePadLandUnderTheCaretZoomedAndScrolled) {
  review->setRPState(4);
  review->reviewSV()->pinch(2);
  driver.wait(0.4);
  ASSERT_EQ(review->reviewSV()->zoomScale(), 2);
  review->reviewSV()->setContentOffset(Point(100, 300));
  // The strip to y 150, the caret to x 60.
  driver.drag(Point(160, 80), Point(60, 150), 0.3, 10);
  const double caretX = review->model().currentX();
  const double stripY = review->model().currentY();
  ASSERT_NEAR(caretX, 60, 1);

  writeWord(driver);
  ASSERT_EQ(review->page()->pathModArray().size(), 1u);
  const auto& word = *review->page()->pathModArray()[0];
  // On screen: page point × zoom − offset, and the page area starts at 44.
  EXPECT_NEAR(word.pathRect.x() * 2 - 100, caretX, 1e-9);
  EXPECT_GE(word.pathRect.y() * 2 - 300 + 44, stripY);
  EXPECT_LE(word.pathRect.y() * 2 - 300 + 44, stripY + 50);
  EXPECT_DOUBLE_EQ(word.pathScale, 50.0 / 150 / 2);
  EXPECT_GT(review->model().currentX(), caretX) << "the caret moved on";

  writeWord(driver);
  EXPECT_EQ(review->page()->pathModArray().size(), 2u);
}

TEST_F(ReviewViewTest, APinchEndingBelowHalfSnapsBackWithinTheLimits) {
  auto sv = review->reviewSV();
  sv->pinch(0.05);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 0.1) << "the least while pinching";
  driver.wait(0.35);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 0.5);
  sv->pinch(9);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 3.0);
  driver.wait(0.35);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 3.0) << "within 0.5 to 3.5: stays";
  EXPECT_EQ(sv->contentSize(), Size(640 * 3, 900 * 3 + 150)) << "the room below stays";
}

TEST_F(ReviewViewTest, ADragPastTheBottomTellsOncePerDrag) {
  open(formPicture(320, 300));  // shorter than the page area
  int notices = 0;
  auto seen = platform::NotificationCenter::defaultCenter().observe(
      handwriting::kDragToBottomNotification, [&](const platform::Notification&) { ++notices; },
      review->reviewSV().get());
  driver.drag(Point(160, 480), Point(160, 100), 0.3, 10);
  driver.wait(0.4);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(review->dragsToBottom(), 1);
  driver.wait(1);
  EXPECT_EQ(notices, 1);
  driver.drag(Point(160, 480), Point(160, 100), 0.3, 10);
  driver.wait(0.4);
  EXPECT_EQ(notices, 2) << "a new drag";

  // A short drag tells nothing; neither does a pen stroke.
  driver.drag(Point(160, 300), Point(160, 280), 0.3, 10);
  driver.wait(0.4);
  pressMode();
  driver.drag(Point(160, 480), Point(160, 100), 0.3, 10);
  driver.wait(0.4);
  EXPECT_EQ(notices, 2);
}

TEST_F(ReviewViewTest, PicturesThatDoNotDecodeShowAnEmptyPageSayingWhy) {
  open("not a picture at all");
  EXPECT_FALSE(review->originalImage());
  EXPECT_EQ(review->reviewType(), 1);
  EXPECT_FALSE(review->pageProblem().empty());
  pressMode();
  stroke(Point(40, 150), Point(280, 150));
  EXPECT_EQ(review->page()->getData().size(), 1u) << "the empty page can still be marked";

  // A picture whose header claims more pixels than the budget allows.
  std::string png = formPicture(8, 8);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  };
  put32(16, 20000);
  put32(20, 20000);
  uint32_t crc = 0xffffffffu;  // over the chunk's type and data
  for (size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<uint8_t>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, crc ^ 0xffffffffu);
  open(png);
  EXPECT_FALSE(review->originalImage());
  EXPECT_FALSE(review->pageProblem().empty());
  // Nothing at all: nothing changes.
  review->loadImage("");
  EXPECT_FALSE(review->originalImage());
}

TEST_F(ReviewViewTest, AWebViewIsTakenAtItsFittingSizeAndPutBackAsItWas) {
  auto web = std::make_shared<platform::WebView>(Rect(0, 64, 320, 400));
  window->addSubview(web);
  web->loadHTMLString("<html><body><p>Form</p></body></html>", "http://127.0.0.1/");
  driver.wait(0.1);
  web->setScriptAnswer("document.width", "700");
  web->setScriptAnswer("window.innerWidth", "320");
  web->scrollView()->setContentOffset(Point(0, 30));
  web->clearScriptLog();
  review->loadImageFromWebview(*web);
  EXPECT_EQ(web->scriptLog(), (std::vector<std::string>{"document.width", "window.innerWidth"}));
  ASSERT_TRUE(review->originalImage());
  EXPECT_EQ(review->originalImage()->size(), Size(320, 400));
  EXPECT_EQ(web->frame(), Rect(0, 64, 320, 400));
  EXPECT_EQ(web->scrollView()->contentOffset(), Point(0, 30));
  EXPECT_EQ(review->reviewType(), 1);

  // A web view with no page: an empty picture of its size.
  auto empty = std::make_shared<platform::WebView>(Rect(0, 0, 300, 200));
  review->loadImageFromWebview(*empty);
  ASSERT_TRUE(review->originalImage());
  EXPECT_EQ(review->originalImage()->size(), Size(300, 200));
}

TEST_F(ReviewViewTest, TheCaretTimerAndObserversEndWithTheView) {
  auto& center = platform::NotificationCenter::defaultCenter();
  const size_t keyboards = center.observerCount(platform::kKeyboardWillShowNotification);
  review->setRPState(4);
  ASSERT_FALSE(review->focusLine()->isHidden());
  driver.wait(0.55);
  EXPECT_TRUE(review->focusLine()->isHidden()) << "the caret blinks";
  driver.wait(0.5);
  EXPECT_FALSE(review->focusLine()->isHidden());

  std::weak_ptr<handwriting::ReviewView> gone = review;
  review->removeFromSuperview();
  review.reset();
  EXPECT_TRUE(gone.expired()) << "neither the timer nor an observer keeps it";
  EXPECT_EQ(center.observerCount(platform::kKeyboardWillShowNotification), keyboards - 1);
  driver.wait(1);
}

}  // namespace
}  // namespace nimbra::test
