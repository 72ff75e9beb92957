// Who is in a group is the chat server's word, and the screens follow it
// at once, after a real login with the chat online on Prosody: a member
// taken out of the demo group by its creator (the colleague) leaves the
// room's page of a member who stays; the user taken out himself has his
// open conversation say why, without its input bar, and the group leaves
// his lists; a group dissolved while its conversation is open says so
// there too.
#include <algorithm>

#include "chat/room/GroupInfoViewController.h"
#include "platform/base/Localization.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class Creations : public im::MessageDelegate {
 public:
  void creatGroupChat(const std::string& jid, const std::string&, bool) override { created.push_back(jid); }
  void roomRequestFailed(const std::string& reason) override { failures.push_back(reason); }
  std::vector<std::string> created, failures;
};

class RoomMembershipEndToEnd : public ChatOnProsody {
 protected:
  static constexpr const char* kGroup = "demogroup";  // the colleague created it

  bool joined(const std::shared_ptr<im::MessageData>& engine, const std::string& room) {
    auto it = engine->rooms().roomDict.find(room);
    return it != engine->rooms().roomDict.end() && it->second->isJoined();
  }
  bool inGroups(const std::string& room) {
    return std::any_of(chat->rooms().groupArr.begin(), chat->rooms().groupArr.end(),
                       [&](const im::RoomRecord& r) { return r.id == room; });
  }
  std::vector<std::string> tileLogins(chat::GroupInfoViewController& page) {
    std::vector<std::string> out;
    for (const auto& r : page.model().records()) out.push_back(platform::stringOf(r, "loginid"));
    return out;
  }
  // The colleague writes in `room`; the user's recent chats have it.
  void colleagueSaysIn(const std::string& room, const std::string& text) {
    colleague->sendWordContent({room + "@conference.localhost", im::kChatGroup}, text, im::getSendTime(),
                               im::newMessageId());
    ASSERT_TRUE(waitFor([&] { return recentRow(room) >= 0; })) << "the room's text never arrived";
  }
  // The room's conversation, opened from its recent row on the chat home.
  std::shared_ptr<chat::MessageView> openFromRecents(const std::string& room) {
    home->latelyTable->reloadData();
    settle();
    auto row = home->latelyTable->cellForRow(IndexPath(recentRow(room), 0));
    EXPECT_TRUE(row);
    if (!row) return nullptr;
    driver.tap(row);
    settle();
    return shownConversation();
  }
  bool closedSaying(chat::MessageView& conversation, const char* key) {
    settle(0.1);
    return conversation.closedLabel() && conversation.closedLabel()->text() == platform::localizedString(key);
  }
  void expectClosed(chat::MessageView& conversation) {
    EXPECT_TRUE(conversation.barView()->isHidden()) << "the input bar stayed";
    EXPECT_TRUE(conversation.navView()->drawView->isHidden()) << "the drawer stayed";
    ASSERT_TRUE(conversation.closedLabel());
    EXPECT_TRUE(conversation.closedLabel()->superview());
  }
};

TEST_F(RoomMembershipEndToEnd, TheGroupsCreatorTakesOutAMemberAndThenTheUser) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows("dynamic"));
  ASSERT_TRUE(waitFor([&] { return joined(chat, kGroup) && joined(colleague, kGroup); }));
  ASSERT_NO_FATAL_FAILURE(colleagueSaysIn(kGroup, "周会改到三点"));
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto conversation = openFromRecents(kGroup);
  ASSERT_TRUE(conversation);
  EXPECT_FALSE(conversation->barView()->isHidden());
  EXPECT_FALSE(conversation->closedLabel());

  // Another member taken out: the user's open page lists the two left.
  conversation->rightDrawerButtonPress();
  settle();
  auto navigation = home->navigationController();
  auto page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
  ASSERT_TRUE(page) << "the drawer button did not open the group's page";
  EXPECT_EQ(tileLogins(*page), (std::vector<std::string>{"demo", "token", "dynamic"}));
  bool removed = false;
  ASSERT_TRUE(colleague->deleteGroupMemBer("dynamic", kGroup, {"demo", "token"},
                                           [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed; }));
  EXPECT_TRUE(waitFor([&] {
    settle(0.1);
    return tileLogins(*page) == std::vector<std::string>{"demo", "token"};
  })) << ::testing::PrintToString(tileLogins(*page));
  navigation->popViewController(false);
  settle();
  ASSERT_EQ(navigation->topViewController(), conversation);

  // The user taken out: his open conversation says why and takes nothing
  // more; the group leaves his lists.
  removed = false;
  ASSERT_TRUE(colleague->deleteGroupMemBer("demo", kGroup, {"token"},
                                           [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed; }));
  EXPECT_TRUE(waitFor([&] { return closedSaying(*conversation, "ChatRoomRemoved"); }))
      << "the open conversation never said he was taken out";
  expectClosed(*conversation);
  EXPECT_TRUE(waitFor([&] { return recentRow(kGroup) < 0 && !inGroups(kGroup); })) << "the group stayed listed";
  EXPECT_FALSE(joined(chat, kGroup));
  render("room-removed-conversation");
}

// A group the user lost leaves his lists, but what he had under way for it
// (a picture chosen before, whose compression ends after) is stored there
// "not sent" and puts its recent row back: opened again from that row, or
// from a search of the recent chats, the conversation opens closed and
// says why, with no input bar and no drawer. (A notification opens the
// application, not a conversation: the screen on top then is the one that
// heard the loss, as the test above holds.)
TEST_F(RoomMembershipEndToEnd, AGroupTheUserLostReopensClosedFromRecentAndSearch) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(waitFor([&] { return joined(chat, kGroup) && joined(colleague, kGroup); }));
  ASSERT_NO_FATAL_FAILURE(colleagueSaysIn(kGroup, "周会改到三点"));
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  bool removed = false;
  ASSERT_TRUE(colleague->deleteGroupMemBer("demo", kGroup, {"token", "dynamic"},
                                           [&](platform::Result<void> outcome) { removed = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return removed && chat->rooms().lostReason(kGroup).has_value() && recentRow(kGroup) < 0; }))
      << "the user was never out of the group";

  // The picture he chose before lands now, with the room as his screen
  // knew it.
  const im::ConversationAddress group{std::string(kGroup) + "@conference.localhost", im::kChatGroup};
  const std::string time = im::getSendTime();
  auto reach = chat->send(
      im::OutgoingMessage{.kind = im::MessageKind::Picture,
                          .bytes = std::string("\xFF\xD8\xFF\x00picture", 11),
                          .to = group,
                          .sendTime = time,
                          .messageId = im::newMessageId()},
      im::OwnRecentRow{.loginId = kGroup,
                       .chatType = im::kChatGroup,
                       .message = "[图片]",
                       .msgTime = time,
                       .room = im::OwnRecentRow::Room{.writer = "demo", .creator = "token", .groupName = "演示群"}},
      im::WireForm{.fileName = "a.jpg"});
  ASSERT_TRUE(reach);
  EXPECT_EQ(*reach, im::SendReach::Stored);
  ASSERT_TRUE(waitFor([&] { return recentRow(kGroup) >= 0; })) << "no recent row to open it from";

  // From its recent row.
  auto conversation = openFromRecents(kGroup);
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(closedSaying(*conversation, "ChatRoomRemoved")) << "opened from Recent";
  expectClosed(*conversation);
  home->navigationController()->popViewController(false);
  settle();

  // From a search of the recent chats by the group's name (the search
  // reads the store's file: its writes have landed by the time one types).
  ASSERT_TRUE(chat->flushStores());
  home->searchBar->setText("演示群");
  home->searchBar->delegate()->searchBarTextDidChange(*home->searchBar, "演示群");
  settle();
  ASSERT_EQ(recentRow(kGroup), 0) << "the search did not find the group";
  conversation = openFromRecents(kGroup);
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(closedSaying(*conversation, "ChatRoomRemoved")) << "opened from the search";
  expectClosed(*conversation);
}

TEST_F(RoomMembershipEndToEnd, AGroupDissolvedWhileItsConversationIsOpenSaysSoThere) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto creations = std::make_shared<Creations>();
  auto listening = colleague->listen(creations);
  (void)colleague->creatChatRoom({"demo"}, "午餐群", im::kChatGroup);
  ASSERT_TRUE(waitFor([&] { return !creations->created.empty() || !creations->failures.empty(); }));
  ASSERT_TRUE(creations->failures.empty()) << creations->failures[0];
  const std::string group = colleague->rooms().teamId;
  ASSERT_TRUE(waitFor([&] { return joined(chat, group); }));
  ASSERT_NO_FATAL_FAILURE(colleagueSaysIn(group, "中午吃什么"));
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto conversation = openFromRecents(group);
  ASSERT_TRUE(conversation);
  ASSERT_FALSE(conversation->barView()->isHidden());

  bool dissolved = false;
  ASSERT_TRUE(colleague->destroyRoom(group, [&](platform::Result<void> outcome) { dissolved = outcome.ok(); }));
  ASSERT_TRUE(waitFor([&] { return dissolved; }));
  EXPECT_TRUE(waitFor([&] { return closedSaying(*conversation, "ChatRoomDissolved"); }))
      << "the open conversation never said the group was dissolved";
  expectClosed(*conversation);
  EXPECT_TRUE(waitFor([&] { return recentRow(group) < 0 && !inGroups(group); })) << "the group stayed listed";
  render("room-dissolved-conversation");

  // Seconds after, the creator's own room list has it no more either.
  for (int second = 0; second < 6; ++second) settle(1);
  for (const auto& engine : {colleague, chat}) {
    engine->getGrouplistData();
    ASSERT_TRUE(waitFor([&] { return engine->rooms().roomListsTaken() >= engine->rooms().roomListsAsked(); }));
    EXPECT_FALSE(std::any_of(engine->rooms().groupArr.begin(), engine->rooms().groupArr.end(),
                             [&](const im::RoomRecord& r) { return r.id == group; }))
        << engine->session().ownUser() << ": the dissolved group came back";
  }
}

}  // namespace
}  // namespace nimbra::test
