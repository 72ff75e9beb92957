// The broadcast composer: where its recipients' tiles go, edit mode and
// its marks, the picker's additions and the send decision, on the composer
// in a window over a chat engine whose stanzas are recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/broadcast/models/BroadcastModel.h"
#include "chat/broadcast/BroadcastViewController.h"
#include "chat/models/MemberGrid.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "contacts/picker/BrowserView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using chat::BroadcastModel;
using chat::BroadcastViewController;
using chat::GridTile;
using chat::MemberGrid;
using chat::TileKind;

// The kinds of a page's tiles, "P0 P1 + -".
std::string kinds(const std::vector<GridTile>& tiles) {
  // Writes a person as P and its `record`, which on later pages is the place in the whole list, as
  // in "P10 + -". Any kind other than Person and Add comes out as "-".
  std::string out;
  for (const GridTile& t : tiles) {
    if (!out.empty()) out += " ";
    out += t.kind == TileKind::Person ? "P" + std::to_string(t.record) : t.kind == TileKind::Add ? "+" : "-";
  }
  return out;
}

TEST(BroadcastGrid, PanelPagesAndTilesByRecipients) {
  struct Case {
    const char* why;
    int recipients;
    double height;
    int pages;
    const char* lastPage;
    bool indicator;
  };
  // The two extra tiles count towards the rows, and the heights follow 25 + 85 per row of four.
  // Six people make 8 tiles, two rows and 195; seven make 9 tiles, three rows and 280. With 11
  // people the last page has only three tiles, yet the height stays 280, as the first page is
  // full.
  const Case cases[] = {
      {"the user alone", 1, 110, 1, "P0 + -", false},
      {"three", 3, 195, 1, "P0 P1 P2 + -", false},
      {"a row and a half", 6, 195, 1, "P0 P1 P2 P3 P4 P5 + -", false},
      {"seven: three rows", 7, 280, 1, "P0 P1 P2 P3 P4 P5 P6 + -", false},
      {"a full page", 10, 280, 1, "P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 + -", false},
      {"past a page", 11, 280, 2, "P10 + -", true},
      {"three pages", 25, 280, 3, "P20 P21 P22 P23 P24 + -", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const MemberGrid grid({BroadcastViewController::kRecipientsPerPage, true, true}, c.recipients);
    EXPECT_EQ(grid.panelHeight(), c.height);
    EXPECT_EQ(grid.pages(), c.pages);
    EXPECT_EQ(kinds(grid.page(grid.pages() - 1)), c.lastPage);
    EXPECT_EQ(grid.indicatorShown(), c.indicator);
    // Every page ends with both tiles; a full page holds ten people.
    for (int p = 0; p + 1 < grid.pages(); ++p) EXPECT_EQ(grid.page(p).size(), 12u);
  }
}

TEST(BroadcastGrid, TilesSitFourToARowWithTheirControlsTags) {
  // Four people and the two extra tiles: indexes 0 to 3 are people, 4 is the add tile and 5 the
  // delete tile, second in the second row.
  const auto tiles = MemberGrid({10, true, true}, 4).page(0);
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles[0].frame, platform::Rect(12, 10, 60, 60));
  // Columns are 72 apart and rows 85, so the fourth tile is at 12 + 3 * 72 = 228 and the sixth at
  // (84, 95). Its badge sits 10 up and left of the tile's corner, and its label directly under the
  // 60 point tile.
  EXPECT_EQ(tiles[3].frame, platform::Rect(228, 10, 60, 60));
  EXPECT_EQ(tiles[5].frame, platform::Rect(84, 95, 60, 60));
  EXPECT_EQ(tiles[5].badgeFrame, platform::Rect(74, 85, 30, 30));
  EXPECT_EQ(tiles[5].labelFrame, platform::Rect(84, 155, 60, 25));
  EXPECT_EQ(tiles[2].tag, 2);
  EXPECT_EQ((std::pair{tiles[4].tag, tiles[4].badgeTag}), (std::pair{MemberGrid::kAddTag, MemberGrid::kAddBadgeTag}));
  EXPECT_EQ((std::pair{tiles[5].tag, tiles[5].badgeTag}), (std::pair{MemberGrid::kDeleteTag, MemberGrid::kDeleteBadgeTag}));
  // The second page's people carry their place in the whole list.
  EXPECT_EQ(MemberGrid({10, true, true}, 12).page(1)[1].tag, 11);
}

TEST(BroadcastGrid, TheIndicatorTurnsOnceMoreThanHalfOfThePageShows) {
  const double w = 300;
  // The values lie around the turning points for a width of 300. Exactly half, 150, already counts
  // as the next page, while 149 does not.
  const std::pair<double, int> cases[] = {{0, 0}, {149, 0}, {150, 1}, {300, 1}, {449, 1}, {451, 2}};
  for (const auto& [offset, page] : cases) EXPECT_EQ(MemberGrid::pageAt(offset, w), page) << offset;
}

TEST(BroadcastEdit, AMarkRemovesEveryCopyAndNeverTheUser) {
  BroadcastModel model;
  // The first id is the user. "li" is in the list twice, so that removing one place can be seen to
  // remove both.
  model.setLoginIdArr({"wang", "li", "zhao", "li", "sun"});
  EXPECT_FALSE(model.markShown(1)) << "marks show in edit mode only";
  model.toggleEdit();
  EXPECT_FALSE(model.markShown(0));
  EXPECT_TRUE(model.markShown(1));
  EXPECT_FALSE(model.removeRecipient(0));
  // Place 3 is the second "li"; the one at place 1 goes with it and five ids become three.
  EXPECT_TRUE(model.removeRecipient(3));
  EXPECT_EQ(model.loginIdArr(), (std::vector<std::string>{"wang", "zhao", "sun"}));
  EXPECT_TRUE(model.isEdit()) << "edit mode stays for the next removal";
  // With three ids left, place 3 is past the end: the call is refused rather than failing.
  EXPECT_FALSE(model.removeRecipient(3));
  // The user's own id further down the list is the user all the same.
  model.setLoginIdArr({"wang", "li", "wang"});
  EXPECT_FALSE(model.markShown(2));
  EXPECT_FALSE(model.removeRecipient(2));
  EXPECT_EQ(model.count(), 3);
}

// Holds one composer over the fixture's chat engine and a recording screen as its right side.
// Tests open the composer, act on its controls and then read the model, the grid, the drawer's
// calls or the stanzas in `sink`.
class BroadcastComposer : public ChatScreenFixture {
 protected:
  void SetUp() override {
    // Must run first: the composer is created from the `chat` the base fixture provides.
    ChatScreenFixture::SetUp();
    composer = BroadcastViewController::create(chat);
    composer->setRightSideVC(drawer);
  }
  void open(std::vector<std::string> recipients) {
    // The recipients are set before the push because the grid is built for them as the screen
    // opens. settle() lets that work finish before a test looks at the controls.
    composer->setLoginIdArr(recipients);
    stack->pushViewController(composer, false);
    settle();
  }
  // The mark of recipient `index` on the grid now.
  std::shared_ptr<platform::Button> mark(int tag) { return composer->gridView()->badge(tag); }
  // Gives null when the grid has no button with that tag, which the picker test uses to see how
  // many people are shown.
  std::shared_ptr<platform::Button> tile(int tag) { return composer->gridView()->button(tag); }
  // Marks that do not apply stay in the grid as hidden buttons, so visibility is tested rather
  // than presence.
  std::vector<int> marksShown() {
    std::vector<int> shown;
    for (const auto& m : composer->gridView()->badges())
      if (!m->isHidden()) shown.push_back(m->tag());
    return shown;
  }
  // The chat messages sent so far, as "to" addresses.
  std::vector<std::string> noticesTo() {
    // Keeps the order of sending and passes over stanzas other than messages. It counts everything
    // in `sink`, so a test that sends more than once has to clear that first.
    std::vector<std::string> to;
    for (const auto& stanza : sink->sent)
      if (stanza.name() == "message") to.push_back(stanza.attribute("to"));
    return to;
  }

  std::shared_ptr<RecordingChatScreen> drawer = std::make_shared<RecordingChatScreen>();
  std::shared_ptr<BroadcastViewController> composer;
};

TEST_F(BroadcastComposer, TheUserAloneHasNoDeleteTileAndNoIndicator) {
  open({"wang"});
  // One person and two extra tiles fit in one row, hence 110. The delete tile keeps its place in
  // the layout although it is hidden while there is nobody to remove.
  EXPECT_EQ(composer->gridView()->frame(), platform::Rect(10, 234, 300, 110));
  EXPECT_TRUE(tile(MemberGrid::kDeleteTag)->isHidden());
  EXPECT_FALSE(tile(MemberGrid::kAddTag)->isHidden());
  EXPECT_TRUE(composer->gridView()->indicator()->isHidden());
  stack->popViewController(false);
  settle();
  // The next opening rebuilds the grid for its recipients.
  open({"wang", "li", "zhao", "sun", "li2", "a", "b", "c", "d", "e", "f"});
  EXPECT_EQ(composer->gridView()->frame().height(), 280);
  EXPECT_FALSE(composer->gridView()->indicator()->isHidden());
  EXPECT_EQ(composer->gridView()->indicator()->numberOfPages(), 2);
  // Two pages of the grid's 300 points side by side.
  EXPECT_EQ(composer->gridView()->scroller()->contentSize().width, 600);
}

TEST_F(BroadcastComposer, EditModeMarksRemovalAndTheRebuild) {
  open({"wang", "li", "zhao", "li", "sun"});
  driver.tap(tile(MemberGrid::kDeleteTag));
  settle();
  EXPECT_EQ(marksShown(), (std::vector<int>{1, 2, 3, 4}));
  // The tapped mark belongs to the second "li", so both copies go and the people after them move
  // up. The tags of the rebuilt grid are therefore 1 and 2, not the remaining ones of the old
  // four.
  driver.tap(mark(3));
  settle();
  EXPECT_EQ(composer->model().loginIdArr(), (std::vector<std::string>{"wang", "zhao", "sun"}));
  EXPECT_EQ(marksShown(), (std::vector<int>{1, 2})) << "the marks show again after the rebuild, never the user's";
  // A tap on an avatar ends edit mode; the add tile hides the marks at once.
  driver.tap(tile(1));
  settle();
  EXPECT_FALSE(composer->model().isEdit());
  driver.tap(tile(MemberGrid::kDeleteTag));
  settle();
  EXPECT_EQ(marksShown(), (std::vector<int>{1, 2}));
  // Tapped while edit mode is on, so that hiding the marks and opening the picker are checked
  // together.
  driver.tap(tile(MemberGrid::kAddTag));
  settle();
  EXPECT_TRUE(marksShown().empty());
  EXPECT_TRUE(composer->pickerLayer()->hosted());
}

TEST_F(BroadcastComposer, ThePickerAppendsOnlyNewPeopleInItsOrder) {
  open({"wang", "li"});
  driver.tap(tile(MemberGrid::kAddTag));
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(composer->pickerLayer()->hosted());
  ASSERT_TRUE(picker);
  *picker->choice().loginIds() = {"sun", "li", "zhao", "wang"};
  // The choice written above holds two people who are already recipients, "li" and "wang".
  // Confirming it must leave those where they are and append "sun" and "zhao" in the picker's
  // order.
  picker->okAction();
  settle();
  EXPECT_EQ(composer->model().loginIdArr(), (std::vector<std::string>{"wang", "li", "sun", "zhao"}));
  EXPECT_FALSE(composer->pickerLayer()->hosted());
  EXPECT_TRUE(tile(3)) << "four people";
  // People are tagged by place, 0 to 3 here, and the add and delete tiles have tags of their own,
  // so a button with tag 4 would be a fifth person.
  EXPECT_FALSE(tile(4));
}

TEST_F(BroadcastComposer, SendingDecidesByTextAndConnection) {
  struct Case {
    const char* why;
    std::string text;
    bool online;
    std::string alert;  // "" for none
    size_t notices;     // one per recipient and the user
  };
  // White space alone counts as empty, line breaks included. The last case has blanks around real
  // text and is sent, with three notices for two recipients and the user.
  const Case cases[] = {
      {"spaces only", "   \t ", true, "Can't send empty content", 0},
      {"line breaks only", "\n\n \r\n", true, "Can't send empty content", 0},
      {"offline", "明早九点开会", false, "The chat is offline: the broadcast was not sent", 0},
      {"online", "  明早九点开会\n", true, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All cases share one composer, sink and drawer, so what an earlier case recorded would
    // otherwise be counted again.
    sink->sent.clear();
    drawer->calls.clear();
    open({"wang", "li", "zhao"});
    // Sets the engine's login state directly, after opening and before the send, which is when the
    // composer decides.
    im::EngineParts::session(*chat).isLogined = c.online;
    composer->myTextView()->setText(c.text);
    composer->clickSelect();
    settle();
    if (c.alert.empty()) {
      // An alert from an earlier case may still be held by the composer, so a dismissed one is
      // accepted as well as none.
      EXPECT_FALSE(composer->lastAlert() && composer->lastAlert()->isVisible());
      EXPECT_EQ(composer->myTextView()->text(), "") << "sent: the text goes";
      EXPECT_EQ(drawer->calls, std::vector<std::string>{"removePopove"}) << "the composer closes";
    } else {
      ASSERT_TRUE(composer->lastAlert());
      EXPECT_EQ(composer->lastAlert()->message, platform::localizedString(c.alert.c_str()));
      // Closed without animation, so it is no longer visible when the online case checks for
      // alerts.
      composer->lastAlert()->dismissWithClickedButtonIndex(0, false);
      EXPECT_EQ(composer->myTextView()->text(), c.text) << "the text stays";
      EXPECT_TRUE(drawer->calls.empty()) << "the composer stays";
    }
    const auto to = noticesTo();
    ASSERT_EQ(to.size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(im::userPart(to[0]), "wang");
      EXPECT_EQ(im::userPart(to[1]), "li");
      EXPECT_EQ(im::userPart(to[2]), "zhao");
    }
    // The same composer is pushed again by the next case, so it has to leave the stack first.
    stack->popViewController(false);
    settle();
  }
}

TEST_F(BroadcastComposer, TheReturnKeyClosesTheKeyboardAndTypesNothing) {
  open({"wang"});
  // The tap gives the text view the focus, which the typed text needs in order to arrive there.
  driver.tap(composer->myTextView());
  settle();
  ASSERT_TRUE(composer->myTextView()->isEditing());
  driver.typeText("第一行");
  // The false result means the line break was not inserted; the view ends editing instead, and the
  // text stays as typed.
  EXPECT_FALSE(composer->myTextView()->insertText("\n"));
  settle();
  EXPECT_FALSE(composer->myTextView()->isEditing());
  EXPECT_EQ(composer->myTextView()->text(), "第一行");
}

}  // namespace
}  // namespace nimbra::test
