// A room's information page as a person reaches it after a real login,
// the chat online on Prosody: the demo discussion's conversation, its
// drawer button, the page with the room's members; a colleague added
// through the picker is listed by the chat server; a new name reaches
// another member's engine and the room's conversation shows it; quitting
// returns to the chat home and the room is gone from the lists.
#include <algorithm>

#include "chat/room/GroupInfoViewController.h"
#include "contacts/picker/BrowserView.h"
#include "im/ChatSession.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/support/ChatOnProsodyFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TcpProxy.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class RoomPageEndToEnd : public ChatOnProsody {
 protected:
  static constexpr const char* kRoom = "demoroom";
  static constexpr const char* kNewcomer = "dynamic";

  bool joined(const std::shared_ptr<im::MessageData>& engine, const std::string& room) {
    auto it = engine->rooms().roomDict.find(room);
    return it != engine->rooms().roomDict.end() && it->second->isJoined();
  }
  bool listedMember(const std::string& login) {
    auto it = chat->rooms().idGroupMemberDict.find(kRoom);
    return it != chat->rooms().idGroupMemberDict.end() &&
           std::find(it->second.begin(), it->second.end(), login) != it->second.end();
  }
  // Both engines in the room, the colleague speaks there: the room becomes
  // a recent chat, and its row on the chat home opens its conversation.
  void openRoomFromChatHome(std::shared_ptr<chat::MessageView>& conversation) {
    ASSERT_TRUE(waitFor([&] { return joined(chat, kRoom) && joined(colleague, kRoom); }));
    const im::ConversationAddress colleagueTo{std::string(kRoom) + "@conference.localhost", im::kChatRoom};
    colleague->sendWordContent(colleagueTo, "大家好", im::getSendTime(), im::newMessageId());
    ASSERT_TRUE(waitFor([&] { return recentRow(kRoom) >= 0; })) << "the room's text never arrived";
    ASSERT_NO_FATAL_FAILURE(openChatHome());
    home->latelyTable->reloadData();
    settle();
    auto row = home->latelyTable->cellForRow(IndexPath(recentRow(kRoom), 0));
    ASSERT_TRUE(row);
    driver.tap(row);
    settle();
    conversation = shownConversation();
    ASSERT_TRUE(conversation);
  }
  std::vector<std::string> tileLogins(chat::GroupInfoViewController& page) {
    std::vector<std::string> out;
    for (const auto& r : page.model().records()) out.push_back(platform::stringOf(r, "loginid"));
    return out;
  }
};

TEST_F(RoomPageEndToEnd, TheDiscussionsPageListsItsMembersAddsAColleagueAndQuits) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows(kNewcomer));
  std::shared_ptr<chat::MessageView> conversation;
  ASSERT_NO_FATAL_FAILURE(openRoomFromChatHome(conversation));

  // The drawer button opens the page.
  conversation->rightDrawerButtonPress();
  settle();
  auto navigation = home->navigationController();
  auto page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
  ASSERT_TRUE(page) << "the drawer button did not open the room's page";
  ASSERT_TRUE(page->model().known());
  EXPECT_EQ(tileLogins(*page), (std::vector<std::string>{"demo", "token"}));
  render("room-e2e-page");

  // A colleague chosen in the picker: a tile at once, then the server lists him.
  driver.tap(page->grid()->button(chat::MemberGrid::kAddTag));
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(page->pickerLayer()->hosted());
  ASSERT_TRUE(picker);
  auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType(kNewcomer);
  ASSERT_TRUE(person);
  picker->choice().chosen()->push_back(person);
  picker->choice().loginIds()->push_back(kNewcomer);
  picker->okAction();
  settle();
  EXPECT_FALSE(page->pickerLayer()->hosted());
  EXPECT_EQ(tileLogins(*page), (std::vector<std::string>{"demo", "token", kNewcomer}));
  ASSERT_TRUE(waitFor([&] { return listedMember(kNewcomer); })) << "the server never listed him";

  // Renamed: another member's engine has the new name.
  driver.tap(page->myTableView()->cellForRow(IndexPath(0, 0)));
  settle();
  auto rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(navigation->topViewController());
  ASSERT_TRUE(rename);
  rename->textField->setText("周五午餐");
  rename->clickSelect();
  settle();
  // Back in the room's own conversation, under its new name.
  EXPECT_EQ(navigation->topViewController(), conversation);
  // The name is the room's once the room says so: its echo may come after
  // the screens have settled.
  EXPECT_TRUE(waitFor([&] { return conversation->navView()->titleLabel->text() == "周五午餐"; }))
      << conversation->navView()->titleLabel->text();
  ASSERT_TRUE(waitFor([&] { return im::EngineParts::rooms(*colleague).idGroupNameDict[kRoom].rfind("周五午餐|||", 0) == 0; }))
      << im::EngineParts::rooms(*colleague).idGroupNameDict[kRoom];

  // Back on the page (it opens again from the conversation).
  conversation->rightDrawerButtonPress();
  settle();
  page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
  ASSERT_TRUE(page);

  // Quit, confirmed: the chat home again, the room gone from the lists.
  page->departureButton()->sendActions(platform::ControlEvent::TouchUpInside);
  settle();
  auto sheet = platform::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  sheet->pressButton(sheet->destructiveButtonIndex());
  ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == home; }))
      << "still on " << navigation->topViewController()->className() << ": " << page->shownFailure();
  ASSERT_TRUE(waitFor([&] { return recentRow(kRoom) < 0 && !chat->rooms().idGroupNameDict.count(kRoom); }));
  EXPECT_TRUE(std::none_of(chat->rooms().teamArr.begin(), chat->rooms().teamArr.end(), [](const auto& r) { return r.id == kRoom; }));
}

// A new name the room took after the time-out: the room's echo of it was
// held on the way (the network stalled towards the client) past the time
// the client waits, so the conversation put the old name back and offered
// the typed one again. When the echo comes, the room has the name: the
// conversation's title and the room page show it, the engine's record has
// it, and the offer to rename again goes.
TEST_F(RoomPageEndToEnd, ARenameWhoseEchoComesAfterTheTimeOutIsTakenWhenItComes) {
  data().settings().setServerTimeOut("5");
  TcpProxy relay(prosody->port());
  im::EngineParts::session(*chat).streamOptions.port = relay.port();
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  std::shared_ptr<chat::MessageView> conversation;
  ASSERT_NO_FATAL_FAILURE(openRoomFromChatHome(conversation));
  const std::string before = conversation->navView()->titleLabel->text();
  conversation->rightDrawerButtonPress();
  settle();
  auto navigation = home->navigationController();
  auto page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
  ASSERT_TRUE(page);
  // The members' tiles above the rows are laid out once they are read.
  ASSERT_TRUE(waitFor([&] {
    settle(0.2);
    return page->model().known() && !page->model().reading() && !page->model().records().empty();
  }));
  settle();
  driver.tap(page->myTableView()->cellForRow(IndexPath(0, 0)));
  settle();
  auto rename = std::dynamic_pointer_cast<chat::EditGroupNameViewController>(navigation->topViewController());
  ASSERT_TRUE(rename) << "the name row opened " << navigation->topViewController()->className();
  rename->textField->setText("周五聚餐");

  // The room's echo is held on the way until the client stopped waiting.
  relay.stall(TcpProxy::Direction::ToClient);
  rename->clickSelect();
  settle();
  ASSERT_EQ(navigation->topViewController(), conversation);
  settle(im::ChatSession::requestTimeOut() + 1);
  ASSERT_TRUE(conversation->renameAlert() && conversation->renameAlert()->isVisible())
      << "the unanswered rename offered nothing again; the title: " << conversation->navView()->titleLabel->text()
      << ", the room's name: " << (chat->rooms().facts(kRoom) ? chat->rooms().facts(kRoom)->groupName : "");
  EXPECT_EQ(conversation->navView()->titleLabel->text(), before) << "the unanswered rename is not undone";

  // The echo comes: the room took the name.
  relay.resume();
  ASSERT_TRUE(waitFor([&] {
    settle(0.2);
    auto facts = chat->rooms().facts(kRoom);
    return facts && facts->groupName == "周五聚餐";
  })) << "the late echo was not taken";
  settle();
  EXPECT_EQ(conversation->navView()->titleLabel->text(), "周五聚餐");
  EXPECT_EQ(page->model().room().groupName, "周五聚餐");
  EXPECT_FALSE(conversation->renameAlert() && conversation->renameAlert()->isVisible())
      << "the alert still offers to rename";
  for (const auto& alert : platform::AlertView::visibleAlerts())
    EXPECT_EQ(alert->message.find("周五聚餐"), std::string::npos) << alert->message;
}

}  // namespace
}  // namespace nimbra::test
