// The room's information page in a 320 × 568 window, touched with the
// driver: the grid's pages and delete mode, the rows by kind, the waiting
// indicator and a reason, the confirmation sheets, renaming and where the
// stack returns. Pictures go to NIMBRA_RENDER_DIR when it is set.
#include <gtest/gtest.h>

#include <functional>

#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "im/ChatNamespace.h"
#include "im/ConversationSettings.h"
#include "platform/base/Localization.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "tests/chat_room/RoomFixture.h"
#include "tests/support/EngineParts.h"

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
  // The room g2's word that its occupant `login` left ("wang" is the user).
  void leavesG2(const std::string& login) {
    Stanza gone("presence");
    gone.setAttribute("type", "unavailable");
    gone.setAttribute("from", std::string("g2@conference.") + kHost + "/" + login + "||mobile");
    chat->xmppStreamDidReceivePresence(gone);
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
  // The name row opens the renaming page; `name` is typed and confirmed.
  std::shared_ptr<chat::EditGroupNameViewController> confirmNewName(const std::string& name) {
    tapRow(0);
    auto rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(stack->topViewController());
    if (!rename) return nullptr;
    rename->textField->setText(name);
    rename->clickSelect();
    settle();
    return rename;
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

// A rename refused or never answered was undone on the room page only:
// the user was back in the conversation by then, whose title kept the new
// name, no reason was shown there, and the typed name was gone. Now the
// conversation's title goes back, the reason is shown there, and the typed
// name is offered again: sent again, it is the title once more and goes
// out once.
TEST_F(RoomPageTest, ARenameRefusedOrUnansweredIsUndoneInTheConversationWhichOffersTheNameAgain) {
  struct Case {
    const char* what;
    std::function<void(const Stanza& rename)> end;
    const char* reasonHas;
  };
  const Case cases[] = {
      {"refused",
       [&](const Stanza& rename) {
         auto refusal = Stanza::parse("<message type='error' id='" + rename.id() + "' from='r1@conference." + kHost +
                                      "'><subject>新名字</subject><error type='auth'><forbidden "
                                      "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
         chat->xmppStreamDidReceive(*refusal);
       },
       "forbidden"},
      {"unanswered", [&](const Stanza&) { platform::Clock::advance(60); }, "in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    open(roomR1());
    sink->sent.clear();
    ASSERT_TRUE(confirmNewName("新名字"));
    ASSERT_EQ(stack->topViewController(), conversation);
    ASSERT_EQ(conversation->navView()->titleLabel->text(), "新名字");
    auto subjects = [&] {
      std::vector<Stanza> out;
      for (const auto& s : sink->sent)
        if (s.child("subject")) out.push_back(s);
      return out;
    };
    ASSERT_EQ(subjects().size(), 1u);

    c.end(subjects()[0]);
    settle();
    EXPECT_EQ(conversation->navView()->titleLabel->text(), "项目组") << "the conversation kept the refused name";
    auto alert = conversation->renameAlert();
    ASSERT_TRUE(alert) << "the conversation never said why";
    EXPECT_TRUE(alert->isVisible());
    EXPECT_NE(alert->message.find(c.reasonHas), std::string::npos) << alert->message;
    EXPECT_NE(alert->message.find("新名字"), std::string::npos) << "the typed name is not offered";
    render(std::string("room-rename-") + c.what);

    // Again: the typed name is the title while it waits, and goes out once.
    alert->pressButton(1);
    settle();
    EXPECT_EQ(conversation->navView()->titleLabel->text(), "新名字");
    ASSERT_EQ(subjects().size(), 2u);
    EXPECT_EQ(Stanza::textOf(subjects()[1].child("subject")), "新名字");
    auto echo = Stanza::parse("<message type='groupchat' from='r1@conference." + std::string(kHost) +
                              "/li||mobile'><subject>新名字</subject></message>");
    chat->xmppStreamDidReceive(*echo);
    settle();
    EXPECT_EQ(conversation->navView()->titleLabel->text(), "新名字");
    EXPECT_EQ(page->model().room().groupName, "新名字");
    EXPECT_EQ(chat->rooms().changesInFlight(), 0u);
    // The next case starts from the old name.
    stack->popToViewController(container, false);
    page.reset();
    listRooms("<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
              "<users><user loginid='li'/><user loginid='wang'/><user loginid='zhao'/></users></room>");
  }
}

// Offline a rename sent nothing and returned to the chat home as if done,
// and people added showed as members. Now each says why, in words, and
// nothing changes.
TEST_F(RoomPageTest, OfflineARenameStaysWithItsReasonAndAnAddOrAQuitSaysWhy) {
  open(roomR1());
  im::EngineParts::session(*chat).isLogined = false;
  auto rename = confirmNewName("新名字");
  ASSERT_TRUE(rename);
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
    leavesG2("li");
    EXPECT_EQ(stack->topViewController(), page);
    leavesG2("wang");
    EXPECT_FALSE(hudShowing());
    if (c.toRoot) EXPECT_EQ(stack->topViewController(), home);
    else EXPECT_EQ(stack->topViewController(), container);
  }
}

// The room list the chat server sends as it takes the user out of a group
// he quits may come before the room's word on his departure: it ends as his
// leave. The open conversation never says that he is no longer in the
// group (it was his own doing), the page waits for his departure, which
// returns to the chat home's container as any quit does, and the group is
// not held as lost.
TEST_F(RoomPageTest, ARoomListComingWhileTheUserQuitsEndsAsHisQuit) {
  open(groupG2());
  ASSERT_NO_FATAL_FAILURE(confirmDeparture(page));
  ASSERT_TRUE(hudShowing());
  // The list without the group.
  listRooms(
      "<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
      "<users><user loginid='li'/><user loginid='wang'/><user loginid='zhao'/></users></room>"
      "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
      "<users><user loginid='wang'/><user loginid='li'/></users></room>");
  settle();
  auto saysLost = [&] { return conversation->closedLabel() && !conversation->closedLabel()->text().empty(); };
  EXPECT_FALSE(saysLost()) << conversation->closedLabel()->text();
  EXPECT_FALSE(chat->rooms().lostReason("g2").has_value());
  EXPECT_TRUE(hudShowing()) << "the quit waits for the room's word";
  EXPECT_EQ(stack->topViewController(), page);
  // The room's word on his departure ends the quit.
  leavesG2("wang");
  EXPECT_FALSE(hudShowing());
  EXPECT_EQ(stack->topViewController(), container);
  EXPECT_FALSE(saysLost());
  EXPECT_FALSE(chat->rooms().lostReason("g2").has_value());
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
