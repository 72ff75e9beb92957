// Alerts, action sheets, the progress HUD, banners, the pop-over list, the
// edit menu and the pasteboard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopoverList.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowFixture.h"

using namespace platform;

namespace {

// Remembers which alert (by tag) got which callbacks.
class AlertLog : public AlertViewDelegate, public ActionSheetDelegate {
 public:
  std::vector<std::string> events;
  void clickedButtonAtIndex(AlertView& a, int i) override { add("click", a.tag(), i); }
  void willDismissWithButtonIndex(AlertView& a, int i) override { add("willDismiss", a.tag(), i); }
  void didDismissWithButtonIndex(AlertView& a, int i) override { add("didDismiss", a.tag(), i); }
  // The two delegate interfaces share this method name, and the first parameter's type keeps them
  // apart. Only clicks are recorded for sheets, so closing a sheet adds nothing to the list.
  void clickedButtonAtIndex(ActionSheet& s, int i) override { add("sheetClick", s.tag(), i); }

 private:
  void add(const char* what, int64_t tag, int i) {
    // An entry reads like "click tag11 #2": the callback, the tag of the alert and the button
    // index. The tag lets one delegate serve several alerts and still tell them apart.
    events.push_back(std::string(what) + " tag" + std::to_string(tag) + " #" + std::to_string(i));
  }
};

class MessagesTest : public nimbra::test::WindowFixture {};

// The button of `alert` whose title is `title` (buttons carry tag index + 1).
View::Ptr buttonOf(const View::Ptr& root, int index) { return root->viewWithTag(index + 1); }

TEST_F(MessagesTest, AlertButtonsReportTheirIndexToTheDelegateOfEachAlert) {
  auto log = std::make_shared<AlertLog>();
  // The cancel title takes index 0 and the others follow, so Delete is 1 and Archive is 2. The
  // tags 11 and 22 set below stay clear of the button tags 1 to 3, so a lookup by tag cannot
  // confuse the two.
  auto first = AlertView::make("Delete?", "The item goes for good.", log, "Cancel", {"Delete", "Archive"});
  first->setTag(11);
  auto second = AlertView::make("", "Saved", log, "OK");
  second->setTag(22);
  EXPECT_EQ(first->numberOfButtons(), 3);
  EXPECT_EQ(first->cancelButtonIndex(), 0);
  EXPECT_EQ(first->firstOtherButtonIndex(), 1);
  EXPECT_EQ(first->buttonTitleAtIndex(2), "Archive");

  first->show();
  second->show();
  EXPECT_EQ(AlertView::visibleAlerts().size(), 1u) << "the second waits its turn";
  EXPECT_EQ(AlertView::topAlert(), first);

  // A tap on the top alert's button goes through hit testing.
  int closureIndex = -1;
  // The closure is set when the alert is already up, which works because it is read at the time of
  // the press. It is told in addition to the delegate, not in its place.
  first->onClick = [&](AlertView&, int i) { closureIndex = i; };
  // Index 2 is found as the view with tag 3. The press is reported first, then the two dismissal
  // steps, all three with the same index.
  driver.tap(buttonOf(first, 2));
  EXPECT_EQ(log->events, (std::vector<std::string>{"click tag11 #2", "willDismiss tag11 #2", "didDismiss tag11 #2"}));
  EXPECT_EQ(closureIndex, 2);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->superview(), nullptr);
  // Closing the first alert brings the waiting one up without another show() call.
  EXPECT_EQ(AlertView::topAlert(), second);

  log->events.clear();
  driver.tap(buttonOf(second, 0));
  EXPECT_EQ(log->events, (std::vector<std::string>{"click tag22 #0", "willDismiss tag22 #0", "didDismiss tag22 #0"}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  // A dismissed alert takes no more presses.
  first->pressButton(1);
  EXPECT_EQ(log->events.size(), 3u);
}

// Questions come one at a time: a second one asked while the first is up
// (the calendar's question over an update offer) waits, off the screen,
// and comes in its turn when the first is answered; a "please wait" alert
// neither waits nor holds one back; a waiting question closed by its owner
// leaves the line, told as if it had been on screen, and never shows.
TEST_F(MessagesTest, QuestionsComeOneAtATimeInTheOrderAsked) {
  auto log = std::make_shared<AlertLog>();
  auto update = AlertView::make("New version", "2.1 is out.", log, "Cancel", {"Update"});
  update->setTag(11);
  auto calendar = AlertView::make("", "Allow the calendar?", log, "Don't Allow", {"Allow"});
  calendar->setTag(22);
  auto dropped = AlertView::make("", "Sync now?", log, "No", {"Yes"});
  dropped->setTag(33);
  // With neither buttons nor a delegate, this alert asks nothing. That is what puts it outside the
  // queue.
  auto wait = AlertView::make("", "Please wait");
  update->show();
  calendar->show();
  dropped->show();
  EXPECT_EQ(AlertView::visibleAlerts(), std::vector<AlertView::Ptr>{update}) << "the later questions wait";
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(calendar->superview(), nullptr);
  EXPECT_EQ(dropped->superview(), nullptr);

  // A wait shows over the question at once.
  wait->show();
  // Both are visible at once, and the list runs from back to front, so the wait counts as the top
  // alert.
  EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<AlertView::Ptr>{update, wait}));
  wait->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(AlertView::topAlert(), update) << "a wait holds no question back";

  // Its owner takes the third question back before its turn.
  dropped->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(log->events, (std::vector<std::string>{"willDismiss tag33 #0", "didDismiss tag33 #0"}));
  log->events.clear();

  // Answered by a tap, the offer makes room for the calendar's question.
  driver.tap(buttonOf(update, 1));
  EXPECT_EQ(log->events, (std::vector<std::string>{"click tag11 #1", "willDismiss tag11 #1", "didDismiss tag11 #1"}));
  // The next in line is calendar. Dropped was asked later and has already left the queue, so it
  // must not turn up here or after calendar's answer.
  EXPECT_EQ(AlertView::visibleAlerts(), std::vector<AlertView::Ptr>{calendar});
  ASSERT_TRUE(calendar->superview());
  log->events.clear();
  driver.tap(buttonOf(calendar, 1));
  EXPECT_EQ(log->events, (std::vector<std::string>{"click tag22 #1", "willDismiss tag22 #1", "didDismiss tag22 #1"}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "the question taken back never shows";
  EXPECT_EQ(dropped->superview(), nullptr);
}

// Each button is drawn in its own style; the style changes the face only,
// never which index a tap reports.
TEST_F(MessagesTest, AlertButtonsAreDrawnInTheirOwnStyle) {
  // A temporary alert is built just to read the default tint, so the expected colours follow the
  // default instead of repeating its value.
  const Color tint = AlertView().tintColor();
  const Color teal = Color::rgb255(0, 150, 136);
  auto alert = AlertView::make("Close the case?", "", {}, "Cancel", {"Keep"});
  // Added buttons go to the end: Cancel is 0, Keep 1, Remove 2 and Close it 3. The table of cases
  // below relies on these indices.
  alert->addButtonWithTitle("Remove", AlertButtonStyle::Destructive);
  alert->addButtonWithTitle("Close it", AlertButtonStyle::Custom);
  alert->setButtonStyle(1, AlertButtonStyle::Default);
  alert->setButtonStyle(9, AlertButtonStyle::Custom);  // no such button: ignored
  alert->customButtonColor = teal;
  EXPECT_EQ(alert->buttonStyleAtIndex(3), AlertButtonStyle::Custom);
  // Asking for the style of a button that does not exist gives Default, so a caller needs no range
  // check of its own.
  EXPECT_EQ(alert->buttonStyleAtIndex(9), AlertButtonStyle::Default);
  int pressed = -1;
  alert->onClick = [&](AlertView&, int i) { pressed = i; };
  alert->show();

  struct Case {
    int index;
    Color title;
    bool bold;
    Color face;
  };
  const Case cases[] = {
      {0, tint, true, Color::clear()},                     // cancel: bold tint
      {1, tint, false, Color::clear()},                    // default
      {2, Color::rgb255(255, 59, 48), false, Color::clear()},  // destructive: red
      {3, Color::white(), true, teal},                     // custom: white on the alert's colour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // The lookup returns a plain View. The cast gives access to the label, and the assertion after
    // it stops the test before a null pointer is used.
    auto b = std::dynamic_pointer_cast<parts::TextButton>(buttonOf(alert, c.index));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->titleLabel()->text(), alert->buttonTitleAtIndex(c.index));
    EXPECT_EQ(b->titleLabel()->textColor(), c.title);
    EXPECT_EQ(b->titleLabel()->font().bold(), c.bold);
    EXPECT_EQ(b->backgroundColor(), c.face);
  }
  // The tap goes to the button with the custom look, to check that the restyled face still reports
  // index 3 and closes the alert.
  driver.tap(buttonOf(alert, 3));
  EXPECT_EQ(pressed, 3);
  EXPECT_FALSE(alert->isVisible());
}

TEST_F(MessagesTest, ButtonlessAlertsCloseProgrammatically) {
  auto log = std::make_shared<AlertLog>();
  auto wait = AlertView::make("", "Please wait", log);
  wait->setTag(5);
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  spinner->startAnimating();
  // The accessory view is set before show(), so it is in place when the alert is laid out.
  wait->accessoryView = spinner;
  wait->show();
  EXPECT_EQ(wait->numberOfButtons(), 0);
  EXPECT_TRUE(spinner->isDescendantOf(wait.get()));
  // An index out of range neither reports a press nor closes the alert. With no buttons, even 0 is
  // out of range.
  wait->pressButton(0);  // no such button
  EXPECT_TRUE(wait->isVisible());
  // Closing "as if button 0 were pressed" without the click callback.
  wait->dismissWithClickedButtonIndex(0, true);
  // Although animation was asked for, both events are expected without advancing the clock.
  EXPECT_EQ(log->events, (std::vector<std::string>{"willDismiss tag5 #0", "didDismiss tag5 #0"}));
  // The list of shown messages keeps the text after the alert has closed. As it is compared whole,
  // it must be empty when this test starts.
  EXPECT_EQ(AlertView::shownMessages(), (std::vector<std::string>{"Please wait"}));
}

TEST_F(MessagesTest, ActionSheetOrdersDestructiveOthersCancel) {
  auto log = std::make_shared<AlertLog>();
  auto sheet = ActionSheet::make("Share", log, "Cancel", "Delete", {"Mail", "Message"});
  sheet->setTag(30);
  // The destructive button comes first at 0, the others follow as 1 and 2, and cancel is last at
  // 3. In an alert, by contrast, cancel has index 0.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Mail");
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->showInView(window);
  EXPECT_EQ(ActionSheet::visibleSheet(), sheet);
  driver.tap(buttonOf(sheet, 2));
  EXPECT_EQ(log->events, (std::vector<std::string>{"sheetClick tag30 #2"}));
  EXPECT_EQ(ActionSheet::visibleSheet(), nullptr);
}

// A title that is a sentence wraps whole, and the buttons move down under
// it; a one-word title keeps the height of a button row.
TEST_F(MessagesTest, ActionSheetTitleShowsItsWholeSentence) {
  const std::string sentence = "Once dissolved, nobody receives this group's messages any more.";
  struct Case {
    std::string title;
    bool wraps;
  } cases[] = {{"Share", false}, {sentence, true}, {sentence + " " + sentence, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // With no delegate and no other titles, "OK" is the destructive button and has index 0, which
    // the lookup below uses.
    auto sheet = ActionSheet::make(c.title, {}, "Cancel", "OK", {});
    sheet->showInView(window);
    std::shared_ptr<Label> label;
    // The search walks the whole view tree and keeps the label with the exact title. It is held in
    // a std::function so that it can call itself through the captured reference.
    std::function<void(const View::Ptr&)> find = [&](const View::Ptr& v) {
      if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == c.title) label = l;
      for (const auto& sub : v->subviews()) find(sub);
    };
    find(sheet);
    ASSERT_TRUE(label);
    const double width = label->bounds().width();
    // The lines are counted at the width the label really got, so the check follows the sheet's
    // layout instead of assuming a width.
    const int lines = lineCount(c.title, label->font(), width);
    EXPECT_EQ(lines > 1, c.wraps);
    EXPECT_LE(boundingSize(c.title, label->font(), width).height, label->bounds().height());
    // A limit of 0 stands for any number of lines. Any other limit must be at least the count
    // needed, or the text would be cut off.
    EXPECT_TRUE(label->numberOfLines() == 0 || label->numberOfLines() >= lines);
    // The destructive button lies under the whole title.
    auto ok = buttonOf(sheet, 0);
    ASSERT_TRUE(ok);
    // The two views need not share a superview, so both rectangles are converted to window
    // coordinates before their edges are compared.
    EXPECT_GE(ok->convertRect(ok->bounds(), nullptr).minY(), label->convertRect(label->bounds(), nullptr).maxY());
    // The sheet is closed at the end of each round so that the next case starts with none on
    // screen.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  }
}

TEST_F(MessagesTest, TextHUDHidesAfterItsDelayAndLeavesItsHost) {
  auto host = std::make_shared<View>(Rect(0, 0, 320, 568));
  window->addSubview(host);
  auto hud = ProgressHUD::showHUDAddedTo(host, true);
  hud->mode = ProgressHUDMode::Text;
  hud->labelText = "Network unavailable";
  hud->color = Color(0.231, 0.231, 0.231, 0.8);
  hud->cornerRadius = 3;
  hud->removeFromSuperViewOnHide = true;
  bool completed = false;
  hud->completion = [&] { completed = true; };
  // The settings above are plain fields, and assigning them does not lay the box out again. Layout
  // is requested and forced here so that boxFrame() reflects the text.
  hud->setNeedsLayout();
  hud->layoutIfNeeded();
  EXPECT_EQ(ProgressHUD::HUDForView(host), hud);
  Rect box = hud->boxFrame();
  // The box is centred in the host: 320 / 2 = 160 across and 568 / 2 = 284 down.
  EXPECT_NEAR(box.midX(), 160, 1);
  EXPECT_NEAR(box.midY(), 284, 1);
  // The margins on both sides alone take up twice the margin, so a wider box shows that room was
  // made for the text.
  EXPECT_GT(box.width(), 2 * hud->margin);

  hud->hide(true, 2.0);
  Clock::advance(1.9);
  EXPECT_TRUE(hud->isShowing());
  EXPECT_EQ(hud->superview(), host);
  // At 1.9 + 0.1 = 2.0 s the delay ends. The HUD stops counting as showing when the fade starts,
  // not when it ends.
  Clock::advance(0.1);
  EXPECT_FALSE(hud->isShowing());
  EXPECT_FALSE(completed) << "the fade-out still runs";
  // After the fade both the completion and the removal from the host have taken place, so the
  // lookup by host finds nothing.
  Clock::advance(0.3);
  EXPECT_TRUE(completed);
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_EQ(ProgressHUD::HUDForView(host), nullptr);
}

TEST_F(MessagesTest, SpinnerHUDAndHideForView) {
  auto hud = ProgressHUD::showHUDAddedTo(window, false);
  hud->labelText = "Loading";
  hud->yOffset = -40;
  hud->setNeedsLayout();
  hud->layoutIfNeeded();
  // A negative offset moves the box up from the centre, so the middle lies at 284 - 40 = 244.
  EXPECT_NEAR(hud->boxFrame().midY(), 284 - 40, 1);
  // The return value tells whether there was a HUD to hide, so the repeat below gives false.
  // Hiding this way also takes the HUD off its host, without the test having set
  // removeFromSuperViewOnHide.
  EXPECT_TRUE(ProgressHUD::hideHUDForView(window, false));
  EXPECT_EQ(hud->superview(), nullptr);
  EXPECT_FALSE(ProgressHUD::hideHUDForView(window, false));
}

TEST_F(MessagesTest, BannersQueueAndHideOnTimeOrTap) {
  int tapped = 0;
  auto first = Banner::show(window, BannerStyle::Success, BannerPosition::Top, "Sent", "", 2.0);
  // A duration of 0 means the banner stays until tapped. It is asked for while the first is up, so
  // it is created and returned but waits.
  auto second = Banner::show(window, BannerStyle::Failure, BannerPosition::Top, "Failed", "Try again", 0,
                             [&] { ++tapped; });
  EXPECT_TRUE(first->isShowing());
  EXPECT_FALSE(second->isShowing()) << "one banner at a time";
  EXPECT_EQ(first->frame().y(), 20);
  // The first banner's 2 s run out, and the second takes its place in the same clock step, with no
  // further call.
  Clock::advance(2.0);
  EXPECT_FALSE(first->isShowing());
  EXPECT_TRUE(second->isShowing());
  Clock::advance(60);
  EXPECT_TRUE(second->isShowing()) << "no time limit";
  // The tap both runs the callback and closes the banner, which the two checks below confirm.
  driver.tap(second);
  EXPECT_EQ(tapped, 1);
  EXPECT_TRUE(Banner::visibleBanners().empty());
}

TEST_F(MessagesTest, PopoverListPicksAndHighlights) {
  std::vector<std::pair<int, std::string>> picks;
  std::vector<std::string> groups{"All", "Friends", "Colleagues", "Family"};
  auto list = PopoverList::showAt(Point(160, 64), groups, [&](int i, const std::string& s) { picks.push_back({i, s}); });
  ASSERT_TRUE(list);
  // The list is 190 wide and centred on x 160, so it starts at 160 - 95 = 65. Its top is 8 points
  // below the given y of 64, and four rows of 35 make its height 140.
  EXPECT_EQ(list->frame(), Rect(65, 72, 190, 4 * 35));
  // The row comes first and the section second, so this is the fourth row, "Family".
  auto cell = list->tableView()->cellForRow(IndexPath(3, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], (std::pair<int, std::string>{3, "Family"}));
  EXPECT_FALSE(list->isShowing());
  EXPECT_EQ(list->selectedIndex, 3);

  // A tap outside closes a list without a pick.
  auto again = PopoverList::showAt(Point(160, 64), groups, [&](int i, const std::string& s) { picks.push_back({i, s}); });
  // The list ends at y 72 + 140 = 212, so a tap at y 500 is well outside it. It closes the list
  // and leaves the callback uncalled, so the count of picks stays at 1.
  driver.tapAt(Point(160, 500));
  EXPECT_FALSE(again->isShowing());
  EXPECT_EQ(picks.size(), 1u);
  EXPECT_EQ(PopoverList::visibleList(), nullptr);
}

TEST_F(MessagesTest, EditMenuCopiesToThePasteboard) {
  auto label = std::make_shared<Label>(Rect(20, 200, 200, 30));
  label->setText("room 301");
  window->addSubview(label);
  // The menu is one shared object, so what is set here acts on the same menu that other code would
  // see.
  auto& menu = EditMenu::shared();
  menu.onCopy = [&] { Pasteboard::general().setString(label->text()); };
  menu.menuItems.push_back({"Forward", [] {}});
  // The rectangle is given in the label's own coordinates, which is why the label is passed along
  // with it.
  menu.setTargetRect(label->bounds(), label);
  menu.setMenuVisible(true);
  // Copy comes ahead of the added item, so custom entries follow the built-in one.
  EXPECT_EQ(menu.visibleTitles(), (std::vector<std::string>{"Copy", "Forward"}));
  // The pasteboard is shared and may have been written to before, so the count is compared with
  // its earlier value and not with a fixed number.
  uint64_t before = Pasteboard::general().changeCount();
  // Pressing by title runs the action and closes the menu. The return value tells whether such an
  // item was there to press.
  EXPECT_TRUE(menu.press("Copy"));
  EXPECT_FALSE(menu.isMenuVisible());
  EXPECT_EQ(Pasteboard::general().string(), "room 301");
  EXPECT_EQ(Pasteboard::general().changeCount(), before + 1);
  EXPECT_FALSE(menu.press("Paste")) << "not offered";

  Pasteboard::general().setURL("http://example.org/a");
  EXPECT_EQ(Pasteboard::general().url(), "http://example.org/a");
  Pasteboard::general().setImageData(Bytes{1, 2, 3});
  // Writing an image replaces what was there, so the earlier text is no longer returned.
  EXPECT_FALSE(Pasteboard::general().string());
  EXPECT_TRUE(Pasteboard::general().hasImages());
}

}  // namespace
