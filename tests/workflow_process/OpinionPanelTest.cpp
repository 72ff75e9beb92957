// The approval-opinion panel over a loaded form of the demo server: what
// it shows from the form's answers, how the text view takes edits, the
// phrase list, the function menu and what touches close; and that it
// comes back as it was left.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StackMenu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/parts/BinaryValue.h"

namespace workflowtest {
namespace {

using nimbra::workflow::opinions::Border;
using nimbra::workflow::opinions::HandleProcessViewController;
using platform::Value;

// Each call of panelOf opens a new screen and puts it in screen_, so presented() speaks of the
// latest one only. A test that works with two screens has to copy screen_ before the second call.
class OpinionPanelTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
  }
  // The request's form loaded and its panel shown by the pen.
  std::shared_ptr<HandleProcessViewController> panelOf(const std::string& detail) {
    screen_ = open(addressOf(detail));
    // A form that fails to load gives a null panel, which is why callers assert the result before
    // using it.
    if (!waitLoaded(screen_)) return nullptr;
    advance();
    driver.tap(screen_->menuVC->editBtn);
    // One second outlasts the 0.5 s delay of the keyboard, so the text view is already first
    // responder when a test gets the panel and can type at once.
    advance(1);
    return screen_->handleVC;
  }
  bool presented() const { return screen_ && screen_->presentedViewController() == screen_->handleVC; }
  std::shared_ptr<Screen> screen_;
};

TEST_F(OpinionPanelTest, ARequiredOpinionStartsRedAndTypingTurnsItGrey) {
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  ASSERT_TRUE(presented());
  EXPECT_EQ(panel->border, Border::Red);
  EXPECT_FALSE(panel->statusLab->isHidden());
  EXPECT_TRUE(panel->detailView->isFirstResponder()) << "the keyboard comes after 0.5 s";
  // The text view's height is the screen's less 403, here 568 - 403 = 165. The panel keeps the
  // same number in height, and the phrase list is sized from it.
  EXPECT_EQ(panel->detailView->frame(), platform::Rect(10, 44, 300, 568 - 403));
  EXPECT_EQ(panel->height, 165);
  ASSERT_EQ(panel->submitView->buttons.size(), 4u);

  EXPECT_TRUE(driver.typeText("a"));
  EXPECT_EQ(panel->border, Border::Grey);
  EXPECT_TRUE(panel->statusLab->isHidden());
  // Deleting the only character empties a required opinion, so both the red border and the
  // placeholder have to come back.
  EXPECT_TRUE(driver.deleteBackward());
  EXPECT_EQ(panel->border, Border::Red);
  EXPECT_FALSE(panel->statusLab->isHidden());
}

TEST_F(OpinionPanelTest, AnOpinionAlreadyInTheFormShowsGreyAndNoAnswerSetsNoColour) {
  auto panel = panelOf("5030");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->opinionText(), "同意，请人事部备案。");
  EXPECT_TRUE(panel->statusLab->isHidden());
  EXPECT_EQ(panel->border, Border::Grey);

  // This controller is built directly, with no form or screen behind it. The third argument is the
  // required answer, "(null)" standing for a missing one.
  auto unanswered = std::make_shared<HandleProcessViewController>("", "", "(null)");
  (void)unanswered->view();
  EXPECT_EQ(unanswered->border, Border::Unset);
  EXPECT_FALSE(unanswered->statusLab->isHidden());
}

TEST_F(OpinionPanelTest, ReturnHidesTheKeyboardUnlessOneCharacterIsSelected) {
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  ASSERT_TRUE(driver.typeText("ab"));
  // The cursor stands after "ab" with nothing selected, so the return is refused and the text view
  // gives up the keyboard. It must become first responder again before the second press.
  driver.pressReturn();
  EXPECT_EQ(panel->opinionText(), "ab") << "no line break";
  EXPECT_FALSE(panel->detailView->isFirstResponder());
  EXPECT_TRUE(panel->detailView->becomeFirstResponder());
  // Location 1 and length 1 select the "b". The return replaces it, which turns "ab" into "a\n".
  panel->detailView->setSelectedRange({1, 1});
  driver.pressReturn();
  EXPECT_EQ(panel->opinionText(), "a\n");
}

TEST_F(OpinionPanelTest, ThePhraseListOnTheTallScreenAndAPhraseAppended) {
  NotificationLog opinions({"setOpinions"});
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  // The log can watch the channel only now, because the screen that owns it is made inside
  // panelOf.
  opinions.watch(screen_->channel());
  ASSERT_EQ(panel->phrasesArray.size(), 3u);
  ASSERT_TRUE(driver.typeText("好"));
  driver.tap(panel->phrasesBtn);
  ASSERT_TRUE(panel->flag);
  ASSERT_TRUE(panel->phraseTable);
  const double T = panel->height;
  EXPECT_EQ(panel->phraseTable->frame(), platform::Rect(0, 44, 180, T));
  EXPECT_TRUE(panel->phraseTable->scrollEnabled);
  // With T at 165 a row is 41.25 high. Three rows need only 123.75 of the list's 165, yet
  // scrolling is on at this screen size.
  EXPECT_DOUBLE_EQ(panel->phraseTable->rectForRow(platform::IndexPath(0, 0)).height(), T / 4);
  // While the list is open the text can't be edited and the function and shut buttons are off;
  // picking a phrase has to undo this.
  EXPECT_FALSE(panel->detailView->isEditable());
  EXPECT_FALSE(panel->functionBtn->isEnabled());
  EXPECT_FALSE(panel->shutBtn->isEnabled());

  // Drops whatever was posted up to here, so the count of one below belongs to the chosen phrase
  // alone.
  opinions.clear();
  panel->phraseTable->userSelectRow(platform::IndexPath(2, 0));
  EXPECT_EQ(panel->opinionText(), "好情况属实，拟同意。") << "appended without a separator";
  EXPECT_FALSE(panel->flag);
  EXPECT_TRUE(panel->detailView->isEditable());
  EXPECT_TRUE(panel->functionBtn->isEnabled());
  ASSERT_EQ(opinions.count("setOpinions"), 1u);
  EXPECT_EQ(opinions.named("setOpinions")[0].info, (Value{{"opinions", "好情况属实，拟同意。"}}));
  EXPECT_EQ(opinions.named("setOpinions")[0].sender, screen_->channel().get()) << "to its own screen";
}

TEST_F(OpinionPanelTest, ThePhraseListOnTheSmallScreen) {
  // The size must be set before the panel is made, since its height comes from the screen: 480 -
  // 403 = 77. The list is then 115.5 high with rows of 38.5.
  platform::Screen::setSize(320, 480);
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  const double T = panel->height;
  EXPECT_EQ(T, 480 - 403);
  panel->setCommonStatement();
  ASSERT_TRUE(panel->phraseTable);
  EXPECT_DOUBLE_EQ(panel->phraseTable->frame().height(), 1.5 * T) << "three phrases";
  EXPECT_FALSE(panel->phraseTable->scrollEnabled);
  EXPECT_DOUBLE_EQ(panel->phraseTable->rectForRow(platform::IndexPath(0, 0)).height(), T / 2);
  // The same call opens and closes the list. Closing also drops statementView, unlike a panel that
  // is dismissed with its list still open.
  panel->setCommonStatement();
  EXPECT_FALSE(panel->flag);
  EXPECT_EQ(panel->statementView, nullptr);
}

TEST_F(OpinionPanelTest, TheFunctionMenuFollowsTheFormsSignatureAnswer) {
  struct Case {
    const char* detail;
    size_t items;
  };
  // The three forms stand for the three signature answers: six items with the signature, five
  // without it, and none where the answer is missing.
  for (const Case c : {Case{"5030", 6}, Case{"5034", 5}, Case{"5029", 0}}) {
    auto panel = panelOf(c.detail);
    ASSERT_TRUE(panel) << c.detail;
    NotificationLog closes({platform::kStackMenuDidCloseNotification});
    driver.tap(panel->functionBtn);
    advance();
    // The button turns even when no menu follows, so this check comes before the split on the
    // number of items.
    EXPECT_NE(panel->functionBtn->transform(), platform::AffineTransform::identity()) << "turned: " << c.detail;
    if (c.items == 0) {
      EXPECT_FALSE(panel->stackMenu) << "no menu for a form without the function";
    } else {
      ASSERT_TRUE(panel->stackMenu);
      ASSERT_EQ(panel->stackMenu->itemButtons().size(), c.items) << c.detail;
      // Upwards from 15 points left of the button's top-left corner.
      const auto f = panel->functionBtn->frame();
      for (size_t i = 0; i < c.items; ++i) {
        const auto item = panel->stackMenu->itemFrame(i);
        EXPECT_LE(item.maxX(), f.minX() - 15) << i;
        // Items are stacked 50 points apart, the first 50 above the button's top and the sixth 300
        // above it.
        EXPECT_DOUBLE_EQ(item.minY(), f.minY() - 50.0 * static_cast<double>(i + 1)) << i;
      }
      // A tap beside the items closes the menu and restores the button.
      driver.tapAt(panel->coverView->convertPoint(platform::Point(20, f.minY() + 10), nullptr));
      advance();
      EXPECT_EQ(closes.count(platform::kStackMenuDidCloseNotification), 1u);
      EXPECT_EQ(panel->functionBtn->transform(), platform::AffineTransform::identity());
      EXPECT_FALSE(panel->stackMenu);
    }
    // Closes the panel and goes back to the main view, so the next pass opens its form from the
    // same starting point.
    panel->goProcessVC();
    screen_->goMainView();
    advance();
  }
}

TEST_F(OpinionPanelTest, MenuItemsPostTheirNotifications) {
  NotificationLog posts({"showSpeechView", "loadPostilView", "showSignature"});
  auto panel = panelOf("5030");
  ASSERT_TRUE(panel);
  posts.watch(screen_->channel());
  driver.tap(panel->functionBtn);
  advance();
  ASSERT_TRUE(panel->stackMenu);
  // Index 2 is the speech item. Tapping it marks the voice attachment as recording speech and
  // posts showSpeechView with the name of the function that is to take the result.
  driver.tap(panel->stackMenu->itemButtons()[2]);
  advance();
  EXPECT_TRUE(panel->attachments->voice->speech);
  ASSERT_EQ(posts.count("showSpeechView"), 1u);
  EXPECT_EQ(posts.named("showSpeechView")[0].info, (Value{{"function", "setSpeechAttachment"}}));
  panel->functionSelect(4);
  EXPECT_EQ(posts.count("loadPostilView"), 1u);
  EXPECT_TRUE(posts.named("loadPostilView")[0].info.is_null());
  // This form's menu has indices 0 to 5, so 9 is out of range and must be ignored.
  panel->functionSelect(9);
  EXPECT_EQ(posts.count("showSignature"), 0u) << "an index the menu lacks does nothing";
}

TEST_F(OpinionPanelTest, TouchesAboveTheSheetCloseTheListFirstAndNeverTheRecorder) {
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  panel->setCommonStatement();
  ASSERT_TRUE(panel->flag);
  // At y 40 the touch is above the limit of 75 and could close the panel, but the open list takes
  // it first. The keyboard goes as well.
  driver.tapAt(platform::Point(160, 40));
  advance();
  EXPECT_FALSE(panel->flag) << "the list closed";
  EXPECT_TRUE(presented()) << "the panel stays";
  EXPECT_FALSE(panel->detailView->isFirstResponder());

  panel->functionSelect(2);  // the recorder is up
  driver.tapAt(platform::Point(160, 40));
  advance();
  EXPECT_TRUE(presented());
  // Posted on the default centre without a sender, this still reaches the panel and ends its
  // recorder state, so the same tap that did nothing before now closes the panel.
  platform::NotificationCenter::defaultCenter().post("hideSpeechView", nullptr);
  driver.tapAt(platform::Point(160, 40));
  advance();
  EXPECT_FALSE(presented()) << "closed once the recorder went";
}

TEST_F(OpinionPanelTest, ShownAgainWithItsTextAndListAndNoKeyboard) {
  auto panel = panelOf("5030");
  ASSERT_TRUE(panel);
  panel->detailView->setText("改过的意见");
  panel->setCommonStatement();
  ASSERT_TRUE(panel->flag);
  // An operation pressed with the list open closes the panel as it is.
  driver.tap(panel->submitView->buttons[2]);
  advance();
  EXPECT_FALSE(presented());
  auto kept = screen_->handleVC;
  screen_->handleProcessVC();
  // Waits beyond the keyboard's 0.5 s delay; otherwise the last check would pass merely because
  // the keyboard had not come yet.
  advance(1);
  EXPECT_EQ(screen_->handleVC, kept) << "made once";
  EXPECT_TRUE(presented());
  EXPECT_EQ(kept->opinionText(), "改过的意见");
  EXPECT_TRUE(kept->flag);
  // Having the view is not enough: it must still sit in a superview, or the flag would say open
  // with no list on show.
  EXPECT_TRUE(kept->statementView && kept->statementView->superview());
  EXPECT_FALSE(kept->detailView->isFirstResponder());
}

TEST_F(OpinionPanelTest, ThePanelsBarForwardsPressesWithTheOpinion) {
  auto panel = panelOf("5034");
  ASSERT_TRUE(panel);
  // The quotes are there to check the escaping when the opinion is put into a script.
  ASSERT_TRUE(driver.typeText("同意 \"可以\""));
  screen_->model.paletteUploadkey = "H";
  // Clears the scripts run while the form loaded, so index 0 below is the first one caused by the
  // press.
  screen_->menuVC->menuWebView->clearScriptLog();
  driver.tap(panel->submitView->buttons[2]);
  advance();
  const auto scripts = this->scripts(screen_);
  ASSERT_GE(scripts.size(), 2u);
  // The opinion goes to the form before doForward runs, so the form has it when it forwards. Each
  // double quote arrives with a backslash before it, and the key "H" comes after the upload
  // prefix.
  EXPECT_EQ(scripts[0], "setSign2Form('同意 \\\"可以\\\"','nimbra:upload:H','',null,'');");
  EXPECT_EQ(scripts[1], "doForward();");
  EXPECT_FALSE(presented()) << "the panel closed";
}

}  // namespace
}  // namespace workflowtest

namespace workflowtest {
namespace {

// Two process screens, each with its panel (a next step over its parent
// has one too): what one screen's form hands its panel reaches that panel
// only, and the recorder closing for one panel leaves the other's open.
TEST_F(OpinionPanelTest, APanelHearsOnlyItsOwnScreen) {
  auto first = panelOf("5034");
  ASSERT_TRUE(first);
  // Copied because the next panelOf replaces screen_, and the first screen's channel is needed at
  // the end.
  auto firstScreen = screen_;
  auto second = panelOf("5030");
  ASSERT_TRUE(second);
  auto secondScreen = screen_;
  first->functionSelect(2);  // the recorder is up over the first panel
  ASSERT_TRUE(first->attachments->voice->speech);

  // Draws a real image, so that the signature arrives as PNG data the panel can turn into a view.
  auto c = platform::Context::bitmap(platform::Size(300, 100), 1.0, true);
  c->setFillColor(platform::Color::rgb255(200, 30, 30));
  c->fillRect(platform::Rect(0, 0, 300, 100));
  secondScreen->channel()->post("showSignatureView",
                                Value{{"signatureView", nimbra::workflow::binaryValue(c->makeImage()->pngData())}});
  // The second panel has no recorder up. This post shows that the first panel's recorder survives
  // a message from another channel, before its own channel closes it below.
  secondScreen->channel()->post("hideSpeechView");
  EXPECT_TRUE(second->attachments->signatureView) << "its own screen's signature";
  EXPECT_FALSE(first->attachments->signatureView) << "not another screen's";
  EXPECT_TRUE(first->attachments->voice->speech) << "another screen's form closed no recorder here";
  firstScreen->channel()->post("hideSpeechView");
  EXPECT_FALSE(first->attachments->voice->speech);
}

}  // namespace
}  // namespace workflowtest
