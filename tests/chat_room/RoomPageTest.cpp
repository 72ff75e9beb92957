// The room's information page in a 320 × 568 window, touched with the
// driver: the grid's pages and delete mode, the rows by kind, the waiting
// indicator and a reason, the confirmation sheets, renaming and where the
// stack returns. Pictures go to NIMBRA_RENDER_DIR when it is set.
#include <gtest/gtest.h>

#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "platform/base/Localization.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "tests/chat_room/RoomFixture.h"

namespace nimbra::test {
namespace {

using chat::GroupInfoViewController;
using chat::MemberGrid;
using platform::Stanza;
using V = std::vector<std::string>;

class RoomPageTest : public OnlineRoomFixture {
 protected:
  void SetUp() override {
    OnlineRoomFixture::SetUp();
    // The chat home's container, then the room's conversation.
    container = std::make_shared<platform::ViewController>();
    stack->pushViewController(container, false);
    settle();
  }
  void TearDown() override {
    page.reset();
    OnlineRoomFixture::TearDown();
  }
  // The conversation of `room`, then its page, as the drawer button opens
  // it. No chat home is there: the page hears the engine itself.
  void open(const chat::RoomInfoModel::Room& room, const std::string& roomStyle = "") {
    conversation = screen();
    conversation->setToJID(ChatScreenFixture::room(room.roomId));
    conversation->setChatType(room.chatType);
    conversation->setGroupName(room.groupName);
    conversation->setRoomStyle(roomStyle);
    push(conversation);
    page = std::make_shared<GroupInfoViewController>(chat);
    page->setConversation(conversation->conversation());
    page->setGroupName(room.groupName);
    page->setCreator(room.creator);
    page->setMembersArr(room.members);
    page->setMessageVC(std::weak_ptr<chat::ConversationPageHost>(conversation));
    stack->pushViewController(page, false);
    settle();
  }
  platform::TableViewCell::Ptr row(int r) { return page->myTableView()->cellForRow(platform::IndexPath(r, 0)); }
  void tapRow(int r) {
    auto cell = row(r);
    ASSERT_TRUE(cell);
    driver.tap(cell);
    settle();
  }
  void tapTile(int tag) {
    auto button = page->grid()->button(tag);
    ASSERT_TRUE(button) << tag;
    driver.tap(button);
    settle();
  }
  std::vector<int> shownBadges() {
    std::vector<int> tags;
    for (const auto& b : page->grid()->badges())
      if (!b->isHidden()) tags.push_back(static_cast<int>(b->tag()));
    return tags;
  }
  bool hudShowing() { return page->loading() && page->loading()->isShowing() && page->loading()->superview(); }

  platform::ViewController::Ptr container;
  MessageView::Ptr conversation;
  std::shared_ptr<GroupInfoViewController> page;
};

TEST_F(RoomPageTest, ACreatorsGroupOverTwoPagesAndItsDeleteMode) {
  auto room = groupG1();
  for (const auto& id : colleagues(10)) room.members.push_back(id);
  open(room);
  EXPECT_EQ(page->navView()->titleLabel->text(), platform::localizedString("Groups Discussion Info", ""));
  ASSERT_TRUE(page->grid()->indicator());
  EXPECT_FALSE(page->grid()->indicator()->isHidden());
  EXPECT_EQ(page->grid()->indicator()->numberOfPages(), 2);
  EXPECT_EQ(page->grid()->frame().height(), 310);
  // The files come when the page comes on screen.
  ASSERT_FALSE(iqsIn(im::chatNamespace("roominfo1")).empty());
  EXPECT_EQ(row(0)->accessoryType, platform::TableViewCellAccessoryType::DisclosureIndicator);
  render("room-page-creator");

  tapTile(MemberGrid::kDeleteTag);
  std::vector<int> expected;
  for (int i = 1; i <= 11; ++i) expected.push_back(i);
  EXPECT_EQ(shownBadges(), expected);  // every member but the user himself
  render("room-page-delete-mode");

  // Scrolled past the middle of the first page, the indicator turns.
  page->grid()->scroller()->setContentOffset({200, 0});
  page->grid()->scrollViewDidScroll(*page->grid()->scroller());
  EXPECT_EQ(page->grid()->indicator()->currentPage(), 1);
}

TEST_F(RoomPageTest, AMemberOfAGroupOnlyLooksAndQuits) {
  open(groupG2());
  EXPECT_EQ(page->grid()->button(MemberGrid::kAddTag), nullptr);
  EXPECT_EQ(page->grid()->button(MemberGrid::kDeleteTag), nullptr);
  EXPECT_EQ(row(0)->accessoryType, platform::TableViewCellAccessoryType::None);
  tapRow(0);
  EXPECT_EQ(stack->topViewController(), page);  // no renaming
  EXPECT_EQ(page->departureButton()->currentTitle(),
            std::optional<std::string>(platform::localizedString("Exit the discussion group", "")));
  render("room-page-group-member");
}

TEST_F(RoomPageTest, ARoomsPageAndItsWaitingIndicator) {
  open(roomR1());
  EXPECT_EQ(page->navView()->titleLabel->text(), platform::localizedString("Discussion Info", ""));
  EXPECT_NE(page->grid()->button(MemberGrid::kAddTag), nullptr);
  EXPECT_EQ(page->grid()->button(MemberGrid::kDeleteTag), nullptr);
  render("room-page-room");
  // The files the engine delivered are counted in row 1.
  page->roomFilesArrived({im::RoomFile{"li", "f1"}, im::RoomFile{"li", "f2"}});
  auto files = std::dynamic_pointer_cast<platform::Label>(row(1)->contentView()->subviews().at(0));
  ASSERT_TRUE(files);
  EXPECT_EQ(files->text(), platform::localizedString("The Shared file", "") + "(2)");

  // A removal waits under the indicator; the server's refusal ends it.
  page->deletePerson(1);
  settle();
  EXPECT_TRUE(hudShowing());
  render("room-page-waiting");
  sink->iqs.back().reply(platform::Error(platform::Error::Code::ServerError, "not-allowed"));
  settle(3);
  EXPECT_FALSE(hudShowing());
  EXPECT_FALSE(page->shownFailure().empty());
  // Touches reach the page again: the delete tile is there for no one in
  // a room, but the add tile opens the picker.
  tapTile(MemberGrid::kAddTag);
  ASSERT_TRUE(page->pickerLayer()->hosted());
  page->addGroupLeaguers({"sun"});
  page->removePopoveController();
  settle();
  EXPECT_FALSE(page->pickerLayer()->hosted());
  EXPECT_EQ(page->pickerLayer()->container()->frame().x(), 320);
  // Closed again while it still slides in, it ends outside and covers nothing.
  driver.tap(page->grid()->button(MemberGrid::kAddTag));
  platform::Clock::advance(0.1);
  platform::MainLoop::shared().drainMain();
  page->removePopoveController();
  settle();
  EXPECT_FALSE(page->pickerLayer()->hosted());
  EXPECT_EQ(page->pickerLayer()->container()->frame().x(), 320);
  EXPECT_NE(page->grid()->button(3), nullptr);  // the new member's tile
}

TEST_F(RoomPageTest, RenamingSendsTheCheckedNameAndReturnsToTheRoomsConversation) {
  open(roomR1());
  tapRow(0);
  auto rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(stack->topViewController());
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->textField->text(), "项目组");
  EXPECT_EQ(rename->navView->titleLabel->text(), platform::localizedString("Group name", ""));
  render("room-rename");

  // Return only puts the keyboard away.
  rename->textField->setText("新名字");
  EXPECT_TRUE(driver.pressReturn());
  settle();
  EXPECT_EQ(stack->topViewController(), rename);
  EXPECT_FALSE(rename->isKeyShow);
  // Back: nothing sent; the next opening shows the current name.
  rename->clickBackt();
  settle();
  tapRow(0);
  EXPECT_EQ(rename->textField->text(), "项目组");

  // A blank name is refused and the page stays.
  rename->textField->setText("   ");
  rename->clickSelect();
  settle();
  EXPECT_EQ(stack->topViewController(), rename);
  EXPECT_FALSE(rename->refusal.empty());

  rename->textField->setText("a|||b");
  rename->clickSelect();
  settle();
  V subjects;
  for (const auto& s : sink->sent)
    if (auto subject = s.child("subject")) subjects.push_back(Stanza::textOf(subject));
  EXPECT_EQ(subjects, V{"ab"});
  EXPECT_EQ(stack->topViewController(), conversation);
  EXPECT_EQ(conversation->navView()->titleLabel->text(), "ab");
}

// Offline a rename sent nothing and returned to the chat home as if done,
// and people added showed as members. Now each says why, in words, and
// nothing changes.
TEST_F(RoomPageTest, OfflineARenameStaysWithItsReasonAndAnAddOrAQuitSaysWhy) {
  open(roomR1());
  chat->isLogined = false;
  tapRow(0);
  auto rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(stack->topViewController());
  ASSERT_TRUE(rename);
  rename->textField->setText("新名字");
  rename->clickSelect();
  settle();
  EXPECT_EQ(stack->topViewController(), rename) << "the page stays with the name typed";
  EXPECT_EQ(rename->refusal, platform::localizedString("ChatOfflineRename"));
  EXPECT_EQ(rename->textField->text(), "新名字");
  rename->clickBackt();
  settle();
  // (Coming back, the page asks for the room's files, as it always does.)
  sink->sent.clear();

  page->addGroupLeaguers({"sun"});
  settle();
  EXPECT_EQ(page->shownFailure(), platform::localizedString("ChatOfflineAddMembers"));
  EXPECT_EQ(page->model().room().members, (V{"wang", "li", "zhao"}));

  ASSERT_NO_FATAL_FAILURE(confirmDeparture(page));
  EXPECT_FALSE(hudShowing()) << "nothing to wait for";
  EXPECT_EQ(page->shownFailure(), platform::localizedString("ChatOfflineLeave"));
  EXPECT_EQ(stack->topViewController(), page);
  EXPECT_TRUE(sink->sent.empty()) << "nothing sent";
}

TEST_F(RoomPageTest, QuittingAsksFirstAndTheOwnDepartureReturnsToTheChatHome) {
  struct Case {
    const char* style;
    bool toRoot;
  };
  for (const Case& c : {Case{"", false}, Case{"creat", true}}) {
    SCOPED_TRACE(c.style);
    stack->popToViewController(container, false);
    settle();
    open(groupG2(), c.style);
    page->departureButton()->sendActions(platform::ControlEvent::TouchUpInside);
    settle();
    auto sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), GroupInfoViewController::kQuitSheetTag);
    sheet->pressButton(sheet->cancelButtonIndex());
    settle();
    EXPECT_FALSE(page->loading());
    page->departureButton()->sendActions(platform::ControlEvent::TouchUpInside);
    settle();
    sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    sheet->pressButton(sheet->destructiveButtonIndex());
    settle();
    EXPECT_TRUE(hudShowing());
    // Another occupant leaving changes nothing; the user's own departure ends it.
    Stanza other("presence");
    other.setAttribute("type", "unavailable");
    other.setAttribute("from", std::string("g2@conference.") + kHost + "/li||mobile");
    chat->xmppStreamDidReceivePresence(other);
    settle();
    EXPECT_EQ(stack->topViewController(), page);
    Stanza own("presence");
    own.setAttribute("type", "unavailable");
    own.setAttribute("from", std::string("g2@conference.") + kHost + "/wang||mobile");
    chat->xmppStreamDidReceivePresence(own);
    settle();
    EXPECT_FALSE(hudShowing());
    if (c.toRoot) EXPECT_EQ(stack->topViewController(), home);
    else EXPECT_EQ(stack->topViewController(), container);
  }
}

TEST_F(RoomPageTest, ClearingAsksFirstAndTheSwitchKeepsItsChoice) {
  open(roomR1());
  tapRow(2);
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->tag(), GroupInfoViewController::kClearSheetTag);
  sheet->pressButton(sheet->destructiveButtonIndex());
  settle();
  EXPECT_TRUE(conversation->rows().empty());

  ASSERT_TRUE(page->notificationSwitch());
  EXPECT_TRUE(page->notificationSwitch()->isOn());
  driver.tap(page->notificationSwitch());
  settle();
  EXPECT_FALSE(im::notificationsOn("r1"));
}

TEST_F(RoomPageTest, ARoomTheEngineDoesNotKnowSaysSo) {
  open({"gone", "旧组", "room", "li", {"li", "wang"}});
  ASSERT_TRUE(page->unknownLabel());
  EXPECT_FALSE(page->myTableView());
}

}  // namespace
}  // namespace nimbra::test
