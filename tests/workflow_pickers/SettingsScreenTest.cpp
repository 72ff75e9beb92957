// The workflow alert settings against the demo server on loopback: the
// saved list applied to the directory's tree, boxes tapped, "select all",
// saving and its answers (an expired session among them), leaving, and an
// empty tree.
#include <gtest/gtest.h>

#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "server/DemoNewProcess.h"
#include "server/ServerTypes.h"
#include "tests/workflow_pickers/PickerFixture.h"

namespace pickertest {
namespace {

using nimbra::server::BlackWorkFlowAnswer;
using nimbra::server::Reply;
using nimbra::test::RecordedRequest;
using platform::Value;

std::string tr(const char* key) { return platform::localizedString(key); }

// Each test pushes the settings screen into `settings`, taps it as a user would, and compares what
// it shows with what the demo server received. The directory's tree is loaded before the screen
// opens, because the screen works on the shared nodes themselves. `look` reads the model's rows,
// `box` and `shownTicked` read the drawn buttons, and the two HUD helpers read the progress text,
// so the model and the picture are checked separately.
class SettingsScreenTest : public PickerFixture {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before the tree is loaded into a home that was not set up.
    if (HasFatalFailure()) return;
    loadDirectoryTree();
  }

  // "name:tick" of each row, "+" before an open type.
  static std::vector<std::string> look(const Settings& s) {
    // An open type whose tick is off reads "+财务流程:0"; a value that is not set leaves its place in
    // the text empty.
    std::vector<std::string> out;
    for (const auto& n : s.settings.rows())
      out.push_back((n->isOpen() == "1" ? "+" : "") + n->name().value_or("") + ":" + n->isChoosen().value_or(""));
    return out;
  }
  // The check box drawn on row `row`.
  static std::shared_ptr<platform::Button> box(const std::shared_ptr<Settings>& s, int row) {
    // Gives null when the row has no cell or no row view, and otherwise the first button among the
    // row's subviews.
    auto cell = s->tableView->cellForRow(platform::IndexPath::forRow(row, 0));
    auto rowView = cell ? cell->contentView()->viewWithTag(Settings::kRowViewTag) : nullptr;
    if (!rowView) return nullptr;
    for (const auto& v : rowView->subviews())
      if (auto b = std::dynamic_pointer_cast<platform::Button>(v)) return b;
    return nullptr;
  }
  static bool shownTicked(const std::shared_ptr<platform::Button>& b) {
    return b && b->imageForState(platform::ControlState::Normal) == platform::Image::named("workfClick");
  }
  // Answers the question on screen with button `index` (1 "OK").
  void answer(int index) {
    // Fatal, since the alert is used on the next line; it leaves this helper only, and the calling
    // test goes on.
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    alert->pressButton(index);
    advance();
  }
  // Goes through the confirmation as well: the tap on the right button brings up the question, and
  // the save follows from answering it with "OK".
  void save() {
    driver.tap(std::static_pointer_cast<platform::View>(settings->rightButton));
    advance();
    auto alert = platform::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, tr("Are you sure you want to save?"));
    answer(1);
  }
  // Returns an empty text when no HUD is on the table, which the tests use to check that it has
  // gone.
  std::string hudText() const {
    auto hud = platform::ProgressHUD::HUDForView(settings->tableView);
    return hud ? hud->labelText : "";
  }
  // Why, under the HUD's text.
  std::string hudDetails() const {
    auto hud = platform::ProgressHUD::HUDForView(settings->tableView);
    return hud ? hud->detailsLabelText : "";
  }
  // Loading the list uses the same endpoint and method, so the type field picks out the saves. A
  // save that was sent twice appears twice.
  std::vector<std::string> savedTexts() const {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("client.do", "syncData"))
      if (r.paramOr("type") == "setBlackWorkFlow") out.push_back(r.paramOr("workflow"));
    return out;
  }

  // Set by each test before it calls `save` or the HUD helpers, which use it without a check.
  std::shared_ptr<Settings> settings;
};

TEST_F(SettingsScreenTest, TheSavedListUnticksItsWorkflowsOnTheSharedTree) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  // The demo user's list names 202 (财务流程).
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "财务流程:0"}));
  // Not everything is ticked, so "select all" is off: unticking 202 turned off its type as well as
  // this box.
  EXPECT_FALSE(settings->IsClickImage);
  EXPECT_FALSE(shownTicked(settings->objectbtn));
  EXPECT_TRUE(settings->rightButton->isEnabled());
  EXPECT_EQ(hudText(), "");
  EXPECT_EQ(settings->tableView->frame(), platform::Rect(0, 64, 320, 568 - 64));
  // The 504 points below the 64-point bar are divided into twelve rows of 42 points.
  EXPECT_DOUBLE_EQ(settings->heightForRow(*settings->tableView, platform::IndexPath::forRow(0, 0)), (568.0 - 64) / 12);
  // The nodes are the shared tree's.
  EXPECT_EQ(settings->settings.rows()[1], nimbra::PersonLists::sharedInstance()->workFlowArray()[1]);
  // Opening row 1 puts its two workflows at rows 2 and 3. Just 借款申请 is unticked there, which shows
  // that one workflow is enough to untick its type.
  tapRow(settings->tableView, 1);
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "+财务流程:0", "费用报销:1", "借款申请:0"}));
  EXPECT_FALSE(shownTicked(box(settings, 3)));
  EXPECT_TRUE(shownTicked(box(settings, 2)));
}

TEST_F(SettingsScreenTest, BoxesFollowTapsAndSelectAllAsksFirst) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  tapRow(settings->tableView, 1);  // 财务流程 open
  // This was the last unticked workflow, so one tap completes its type and then the whole tree.
  driver.tap(box(settings, 3));   // 借款申请 ticked again: the type and the box with it
  advance();
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "+财务流程:1", "费用报销:1", "借款申请:1"}));
  EXPECT_TRUE(shownTicked(box(settings, 1)));
  EXPECT_TRUE(shownTicked(settings->objectbtn));
  // "select all" while ticked asks to clear; "Cancel" changes nothing.
  driver.tap(settings->objectbtn);
  advance();
  ASSERT_TRUE(platform::AlertView::topAlert());
  EXPECT_EQ(platform::AlertView::topAlert()->message, tr("Whether to clear all the process to remind"));
  EXPECT_EQ(platform::AlertView::topAlert()->title, tr("Hints"));
  answer(0);
  EXPECT_TRUE(settings->IsClickImage);
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "+财务流程:1", "费用报销:1", "借款申请:1"}));
  driver.tap(settings->objectbtn);
  advance();
  // Clearing reaches the closed type too, and 财务流程 stays open: ticks change, the open state does
  // not.
  answer(1);
  EXPECT_FALSE(settings->IsClickImage);
  EXPECT_FALSE(shownTicked(settings->objectbtn));
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:0", "+财务流程:0", "费用报销:0", "借款申请:0"}));
  EXPECT_FALSE(shownTicked(box(settings, 2)));
  // Nothing was sent.
  EXPECT_TRUE(savedTexts().empty());
}

TEST_F(SettingsScreenTest, SavingSendsTheUntickedIdsAndShowsTheAnswer) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  tapRow(settings->tableView, 0);  // 人事流程 open: 101, 102
  driver.tap(box(settings, 1));    // 101 unticked
  advance();
  // Holds the answer back long enough to see the saving text and the disabled button; the delay is
  // taken away again before the wait.
  server.setDelay(0.3);
  save();
  EXPECT_EQ(hudText(), tr("Saving data"));
  EXPECT_FALSE(settings->rightButton->isEnabled());
  server.setDelay(0);
  ASSERT_TRUE(idle());
  advance(0.1);
  // The ids are joined with commas in tree order. 202 is among them although its type is closed,
  // so what is sent comes from the tree and not from the rows on screen.
  EXPECT_EQ(savedTexts(), std::vector<std::string>{"101,202"});
  EXPECT_EQ(hudText(), tr("Save success"));
  EXPECT_TRUE(settings->rightButton->isEnabled());
  // The result text goes away by itself; the short advance before it was needed to read the text
  // while it was still up.
  advance(1);
  EXPECT_EQ(hudText(), "");
  EXPECT_EQ(nimbra::server::blackWorkFlowOf(server.demo(), "demo"), (std::vector<std::string>{"101", "202"}));
}

TEST_F(SettingsScreenTest, ASaveNotStoredShowsFailureAndKeepsTheChoice) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  // The first two answers carry no words of the server, so the localized status text is expected.
  // The error number brings the server's own message, and an unreadable reply has its own text.
  struct Case {
    const char* what;
    BlackWorkFlowAnswer answer;
    std::string why;
  } cases[] = {{"result 0", BlackWorkFlowAnswer::NotStored, tr("FailureServerStatus")},
               {"no result", BlackWorkFlowAnswer::NoResult, tr("FailureServerStatus")},
               {"error number", BlackWorkFlowAnswer::Error, "服务器错误"},
               {"unreadable", BlackWorkFlowAnswer::Unreadable, tr("FailureBadReply")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set after the screen has loaded, so the answer affects the save and not the first reading of
    // the list.
    nimbra::server::setBlackWorkFlowAnswer(server.demo(), c.answer);
    save();
    ASSERT_TRUE(idle());
    advance(0.1);
    EXPECT_EQ(hudText(), tr("Save failure"));
    EXPECT_EQ(hudDetails(), c.why);
    EXPECT_TRUE(settings->rightButton->isEnabled());
    // The failure text must be gone before the next case, or that case could read the old one.
    advance(1);
    EXPECT_EQ(hudText(), "");
    EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "财务流程:0"}));
  }
  nimbra::server::setBlackWorkFlowAnswer(server.demo(), BlackWorkFlowAnswer::Normal);
}

// An expired session: the session is renewed, the POST goes again with the
// new key in its body, and the screen hears one answer.
TEST_F(SettingsScreenTest, AnExpiredSessionOnSaveIsRenewedAndTheSaveReplayed) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  // Leaves out the requests of the login and the first load, so that the posts and the login
  // counted below belong to the save.
  server.clearLog();
  nimbra::server::setBlackWorkFlowAnswer(server.demo(), BlackWorkFlowAnswer::Expired);
  save();
  ASSERT_TRUE(nimbra::test::waitFor([&] { return savedTexts().size() >= 2; }));
  ASSERT_TRUE(idle());
  advance(0.1);
  std::vector<RecordedRequest> posts;
  for (const auto& r : server.requestsTo("client.do", "syncData"))
    if (r.paramOr("type") == "setBlackWorkFlow") posts.push_back(r);
  // Fatal, because both entries are read by index: the first was turned down for its old key, the
  // second is its repeat.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_FALSE(server.requestsTo("client.do", "login").empty());
  EXPECT_NE(posts[1].paramOr("sessionkey"), posts[0].paramOr("sessionkey"));
  EXPECT_EQ(posts[1].paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(posts[1].paramOr("workflow"), "202");
  EXPECT_EQ(hudText(), tr("Save success"));
  EXPECT_TRUE(settings->rightButton->isEnabled());
  advance(1);
  EXPECT_EQ(hudText(), "");
}

TEST_F(SettingsScreenTest, LeavingResetsTheTreeAndTheNextOpeningAppliesTheListAfresh) {
  settings = pushSettings();
  ASSERT_TRUE(settings);
  tapRow(settings->tableView, 0);
  driver.tap(box(settings, 1));
  advance();
  // Back without saving.
  driver.tap(settings->navBar->viewWithTag(nimbra::MyNavBar::kLeftTag));
  advance();
  // The nodes belong to the shared tree and outlive the screen, so without this reset the unsaved
  // choice would still be there at the next opening.
  for (const auto& type : nimbra::PersonLists::sharedInstance()->workFlowArray()) {
    EXPECT_EQ(type->isOpen(), "0");
    EXPECT_EQ(type->isChoosen(), "1");
    for (const auto& w : type->sonModeArray()) EXPECT_EQ(w->isChoosen(), "1");
  }
  // Takes the old stack out of the window before the second screen is pushed.
  settingsStack->view()->removeFromSuperview();
  settings = pushSettings();
  ASSERT_TRUE(settings);
  // 101, unticked but never saved, is ticked again, while 202 is off because the server's list
  // still names it.
  EXPECT_EQ(look(*settings), (std::vector<std::string>{"人事流程:1", "财务流程:0"}));
}

TEST_F(SettingsScreenTest, TheLoadFailsOrTheTreeIsEmpty) {
  // A load answered with an error: "Loading Failed", no rows, no saving.
  nimbra::server::setBlackWorkFlowAnswer(server.demo(), BlackWorkFlowAnswer::Error);
  // Long enough that a loaded machine still shows the waiting state first.
  server.setDelay(2.0);
  // Opened without waiting for the first answer, so that the loading text can be read.
  settings = pushSettings(false);
  ASSERT_TRUE(settings);
  EXPECT_EQ(hudText(), tr("Loading Data"));
  server.setDelay(0);
  ASSERT_TRUE(idle());
  advance(0.1);
  EXPECT_EQ(hudText(), tr("Loading Failed"));
  EXPECT_EQ(hudDetails(), "服务器错误");
  // The shared tree is loaded, but without the saved list no rows are shown and the save button
  // stays off.
  EXPECT_TRUE(settings->settings.rows().empty());
  EXPECT_FALSE(settings->rightButton->isEnabled());
  settingsStack->view()->removeFromSuperview();

  // No tree (the directory not synced yet): the alert, no rows.
  nimbra::server::setBlackWorkFlowAnswer(server.demo(), BlackWorkFlowAnswer::Normal);
  // Emptied after the first screen has left the window; the server answers normally again, so the
  // alert below comes from the empty tree and not from a failed load.
  nimbra::PersonLists::sharedInstance()->setWorkFlowArray({});
  settings = pushSettings();
  ASSERT_TRUE(settings);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, tr("Wrong, there is no request to process data, please try again!"));
  EXPECT_TRUE(settings->settings.rows().empty());
  EXPECT_FALSE(settings->rightButton->isEnabled());
  EXPECT_EQ(hudText(), "");
  alert->pressButton(0);
}

}  // namespace
}  // namespace pickertest
