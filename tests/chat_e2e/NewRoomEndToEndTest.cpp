// A one-to-one chat grown into a room, and a discussion group named from
// the chat drawer, each made for real on Prosody: the room exists there
// with the people chosen, and its conversation opens.
#include <algorithm>
#include <set>

#include "chat/newroom/DiscussTeamViewController.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "contacts/picker/BrowserView.h"
#include "directory/QuelorPersonMode.h"
#include "im/home/RightSideDrawerViewController.h"
#include "platform/base/Localization.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using Members = std::set<std::string>;

class NewRoomEndToEnd : public ChatOnProsody {
 protected:
  static constexpr const char* kThird = "qianyi";

  // Ticks `loginId` in the picker as a tap on his row does.
  void tick(const std::shared_ptr<contacts::BrowserView>& picker, const std::string& loginId) {
    auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType(loginId);
    ASSERT_TRUE(person) << loginId;
    picker->choice().chosen()->push_back(person);
    picker->choice().loginIds()->push_back(loginId);
  }
  // The one-to-one chat with the colleague, and its page from the drawer button.
  std::shared_ptr<chat::SingleChatInfoViewController> openHisPage() {
    openChatHome();
    home->chatWithPerosn(kColleague);
    settle();
    auto conversation = shownConversation();
    EXPECT_TRUE(conversation);
    if (!conversation) return nullptr;
    conversation->rightDrawerButtonPress();
    settle();
    return std::dynamic_pointer_cast<chat::SingleChatInfoViewController>(
        home->navigationController()->topViewController());
  }
  // The rooms of `kind` the server lists with exactly `members`.
  std::optional<im::RoomRecord> listedRoom(const std::vector<im::RoomRecord>& rooms, const Members& members) {
    for (const auto& r : rooms)
      if (Members(r.users.begin(), r.users.end()) == members) return r;
    return std::nullopt;
  }
  // Waits for the room the page asked for: the conversation on top.
  std::shared_ptr<chat::MessageView> roomOnTop(const platform::NavigationController::Ptr& stack) {
    std::shared_ptr<chat::MessageView> top;
    waitFor(
        [&] {
          top = std::dynamic_pointer_cast<chat::MessageView>(stack->topViewController());
          return top && top->model().chatType != im::kChatSingle;
        },
        20);
    return top && top->model().chatType != im::kChatSingle ? top : nullptr;
  }
};

TEST_F(NewRoomEndToEnd, ASingleChatWithAColleagueAddedBecomesARoomOfTheThreeOnTheServer) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows(kThird));
  auto page = openHisPage();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->nameLab()->text().empty());
  driver.tap(page->addButton());
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(page->pickerLayer()->hosted());
  ASSERT_TRUE(picker);
  ASSERT_NO_FATAL_FAILURE(tick(picker, kThird));
  picker->okAction();
  ASSERT_TRUE(page->loadinghud() && page->loadinghud()->isShowing());
  render("single-chat-info-waiting");

  auto stack = home->navigationController();
  auto room = roomOnTop(stack);
  ASSERT_TRUE(room) << "the room never opened";
  EXPECT_EQ(room->model().chatType, "room");
  const std::string name = QuelorDBUtils::queryNameHrmResourceByloginid(kThird) + "、" +
                           QuelorDBUtils::queryNameHrmResourceByloginid(kColleague);
  EXPECT_EQ(room->model().groupName, name);
  EXPECT_EQ(room->model().membersArr, (std::vector<std::string>{kThird, kColleague, "demo"}));
  auto listed = listedRoom(chat->rooms().teamArr, {kThird, kColleague, "demo"});
  ASSERT_TRUE(listed) << "the server lists no room of the three";
  EXPECT_EQ(room->model().toJID, chat->roomJid(listed->id));
  EXPECT_FALSE(page->pickerLayer()->hosted());
  render("single-chat-room-opened");

  room->goPersonListVC();
  settle();
  // Back returns past the page: to the one-to-one chat, the stack's second.
  ASSERT_GE(stack->viewControllers().size(), 2u);
  EXPECT_EQ(stack->topViewController(), stack->viewControllers()[1]);
  EXPECT_EQ(stack->viewControllers().size(), 2u);
  home->navigationController()->popToRootViewController(false);
  settle();

  // The same people again: the room is reopened, none is made.
  const size_t rooms = chat->rooms().teamArr.size();
  page = openHisPage();
  ASSERT_TRUE(page);
  page->creatChatRoom({kThird}, "room");
  room = roomOnTop(stack);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->model().toJID, chat->roomJid(listed->id));
  advance(2.0);
  EXPECT_EQ(chat->rooms().teamArr.size(), rooms);
}

TEST_F(NewRoomEndToEnd, TheRoomOpensWithoutAChatHomeListening) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows(kThird));
  auto page = openHisPage();
  ASSERT_TRUE(page);
  // As when the chat was opened from a colleague's card: nobody listens to
  // the engine.
  auto nobody = chat->listen({});
  page->creatChatRoom({kThird}, "room");
  auto room = roomOnTop(home->navigationController());
  ASSERT_TRUE(room) << "the page never heard of its room";
  EXPECT_TRUE(listedRoom(chat->rooms().teamArr, {kThird, kColleague, "demo"}));
}

TEST_F(NewRoomEndToEnd, CreateGroupsNamesTheGroupOnTheServerAndItsBackClosesThePicker) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows(kThird));
  openChatHome();
  // The chat drawer is the right panel's child while the chat home shows.
  std::shared_ptr<im::RightSideDrawerViewController> chatDrawer;
  for (const auto& child : drawer->RightVC()->childViewControllers())
    if (auto d = std::dynamic_pointer_cast<im::RightSideDrawerViewController>(child)) chatDrawer = d;
  ASSERT_TRUE(chatDrawer);
  chatDrawer->didselectString(platform::localizedString("Create Groups"));
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(home->popoverController());
  ASSERT_TRUE(picker);
  ASSERT_NO_FATAL_FAILURE(tick(picker, kColleague));
  ASSERT_NO_FATAL_FAILURE(tick(picker, kThird));
  picker->okAction();
  settle();
  auto namingStack = std::dynamic_pointer_cast<platform::NavigationController>(picker->popoverController);
  ASSERT_TRUE(namingStack);
  auto naming = std::dynamic_pointer_cast<chat::DiscussTeamViewController>(namingStack->topViewController());
  ASSERT_TRUE(naming);
  naming->textField()->setText("Launch|||team");
  driver.tap(naming->navView()->selectView);
  settle(0.1);

  auto group = roomOnTop(namingStack);
  ASSERT_TRUE(group) << "the group never opened";
  EXPECT_EQ(group->model().chatType, "group");
  EXPECT_EQ(group->model().groupName, "Launchteam");
  auto listed = listedRoom(chat->rooms().groupArr, {kColleague, kThird, "demo"});
  // The conversation shows the group as the engine's room record has it:
  // the user is a member too.
  if (listed) { EXPECT_EQ(group->model().membersArr, listed->users); }
  std::string seen;
  for (const auto& r : chat->rooms().allArr) {
    seen += r.id + " " + r.type + " " + r.name + ":";
    for (const auto& u : r.users) seen += " " + u;
    seen += "; ";
  }
  ASSERT_TRUE(listed) << "the server lists no group of the three: " << seen;
  EXPECT_EQ(listed->displayName(), "Launchteam");
  EXPECT_EQ(listed->creator, "demo");
  render("discussion-group-opened");

  group->goPersonListVC();
  settle();
  EXPECT_FALSE(home->popoverController()) << "the picker's layer is closed";
}

}  // namespace
}  // namespace nimbra::test
