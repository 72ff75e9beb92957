// A room's page that no chat home opened: the room made from a one-to-one
// chat a person card opened, and a group's conversation opened elsewhere.
// The page registers with the engine for its own room, so every wait ends
// and the shared-file count is its room's. (The page heard the engine only
// through the chat home's relay: without one a quit or a removal left a
// spinner that took every touch for good, and the count stayed 0.)
#include <gtest/gtest.h>

#include "chat/room/GroupInfoViewController.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "im/ChatNamespace.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "tests/chat_room/RoomFixture.h"

namespace nimbra::test {
namespace {

using chat::GroupInfoViewController;
using platform::Stanza;

class PageWithoutChatHome : public OnlineRoomFixture {
 protected:
  void SetUp() override {
    OnlineRoomFixture::SetUp();
    chat::registerRoomPageClasses();
    chat::SingleChatInfoViewController::registerClass();
  }
  void TearDown() override {
    auto& classes = platform::ClassRegistry::shared();
    classes.unregister(chat::classname::kGroupInfoViewController);
    classes.unregister(chat::classname::kSingleChatInfoViewController);
    OnlineRoomFixture::TearDown();
  }
  template <class T>
  std::shared_ptr<T> top() {
    return std::dynamic_pointer_cast<T>(stack->topViewController());
  }
  // The drawer button of the conversation on top: its information page.
  template <class T>
  std::shared_ptr<T> openPage() {
    auto conversation = top<MessageView>();
    EXPECT_TRUE(conversation);
    if (!conversation) return nullptr;
    conversation->rightDrawerButtonPress();
    settle();
    return top<T>();
  }
  // The room-files requests sent, each with the room it named.
  void answerFiles(const std::string& roomId, int files) {
    std::string list;
    for (int i = 0; i < files; ++i) list += "<file fileid='f" + std::to_string(i) + "' loginid='li'/>";
    auto answer = Stanza::parse("<iq type='result'><roomfile><files>" + list + "</files></roomfile></iq>");
    ASSERT_TRUE(answer);
    for (auto& iq : sink->iqs) {
      xmlNodePtr query = iq.stanza.child("query", im::chatNamespace("roominfo1"));
      if (query && Stanza::textOf(Stanza::childOf(query, "roomid")) == roomId && iq.reply) {
        auto reply = std::exchange(iq.reply, nullptr);
        reply(*answer);
        settle();
        return;
      }
    }
    ADD_FAILURE() << "no files request for " << roomId;
  }
  std::string filesRow(const std::shared_ptr<GroupInfoViewController>& page) {
    auto cell = page->myTableView()->cellForRow(platform::IndexPath(1, 0));
    auto label = cell ? std::dynamic_pointer_cast<platform::Label>(cell->contentView()->subviews().at(0)) : nullptr;
    return label ? label->text() : "";
  }
  bool waiting(const std::shared_ptr<GroupInfoViewController>& page) {
    return page->loading() && page->loading()->isShowing() && page->loading()->superview();
  }
  Stanza ownDeparture(const std::string& roomId) {
    Stanza own("presence");
    own.setAttribute("type", "unavailable");
    own.setAttribute("from", roomId + "@conference." + kHost + "/wang||mobile");
    return own;
  }
};

TEST_F(PageWithoutChatHome, ARoomMadeFromAPersonCardsChatCountsItsFilesAndQuits) {
  // li's chat as his person card opens it: no chat home anywhere.
  auto single = screen();
  single->setToJID(ChatScreenFixture::single("li"));
  single->setChatType(im::kChatSingle);
  single->setCurrentlyUser("wang");
  single->setIsRegister(false);
  push(single);
  auto info = openPage<chat::SingleChatInfoViewController>();
  ASSERT_TRUE(info);
  // zhao added: li, zhao and the user make the listed room r1.
  info->creatChatRoom({"zhao"}, "room");
  settle();
  auto room = top<MessageView>();
  ASSERT_TRUE(room);
  ASSERT_EQ(room->model().toJID, ChatScreenFixture::room("r1"));
  auto page = openPage<GroupInfoViewController>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->model().known());

  // Another room's list comes first: the page counts its own room's only.
  chat->getGroupFilesInfo("g1");
  answerFiles("g1", 3);
  EXPECT_EQ(filesRow(page), platform::localizedString("The Shared file", "") + "(0)");
  answerFiles("r1", 2);
  EXPECT_EQ(filesRow(page), platform::localizedString("The Shared file", "") + "(2)");

  // Quit: the indicator, then the user's own departure ends it and the page closes.
  ASSERT_NO_FATAL_FAILURE(confirmDeparture(page));
  EXPECT_TRUE(waiting(page));
  chat->xmppStreamDidReceivePresence(ownDeparture("r1"));
  settle();
  EXPECT_FALSE(waiting(page));
  EXPECT_TRUE(stack->topViewController() != page) << "the page closed";
}

TEST_F(PageWithoutChatHome, AGroupsPageEndsARemovalAndADissolution) {
  auto group = screen();
  group->setToJID(ChatScreenFixture::room("g1"));
  group->setChatType(im::kChatGroup);
  group->setGroupName("周会");
  group->setCreator("wang");
  group->setMembersArr({"wang", "li"});
  push(group);
  auto page = openPage<GroupInfoViewController>();
  ASSERT_TRUE(page);

  // li removed: the indicator until the room list that follows.
  page->deletePerson(1);
  settle();
  EXPECT_TRUE(waiting(page));
  ASSERT_FALSE(sink->iqs.empty());
  sink->iqs.back().reply(Stanza("iq"));
  listRooms("<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/></users></room>");
  settle();
  EXPECT_FALSE(waiting(page)) << "the removal never ended";
  EXPECT_EQ(page->model().room().members, std::vector<std::string>{"wang"});

  // Dissolved: this client never joined the room, so it ends at once, with
  // the reason in words, and the page takes touches again.
  ASSERT_NO_FATAL_FAILURE(confirmDeparture(page));
  settle(3);
  EXPECT_FALSE(waiting(page)) << "the dissolution never ended";
  EXPECT_FALSE(page->shownFailure().empty());
}

// The room's facts lived in the conversation screen's model, as its opener
// gave them: after an add, a removal and another member's rename, the
// page opened again listed the old members, the title kept the old name,
// and the user's next text wrote both back into the recent chats. They are
// the engine's room record's now, which every room list updates.
TEST_F(PageWithoutChatHome, AfterChangesAndAnotherMembersRenameTheRoomIsShownAsItIs) {
  auto group = screen();
  group->setToJID(ChatScreenFixture::room("g1"));
  group->setChatType(im::kChatGroup);
  group->setCurrentlyUser("wang");
  group->setGroupName("周会");
  group->setCreator("wang");
  group->setMembersArr({"wang", "li"});
  push(group);
  auto page = openPage<GroupInfoViewController>();
  ASSERT_TRUE(page);

  // zhao added, then li removed, each done and listed.
  page->addGroupLeaguers({"zhao"});
  ASSERT_FALSE(sink->iqs.empty());
  sink->iqs.back().reply(Stanza("iq"));
  listRooms("<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/><user loginid='li'/><user loginid='zhao'/></users></room>");
  settle();
  page->deletePerson(1);  // li
  settle();
  sink->iqs.back().reply(Stanza("iq"));
  listRooms("<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/><user loginid='zhao'/></users></room>");
  settle();
  // li renames the group elsewhere: the room list that follows has it.
  listRooms("<room id='g1' name='周会|||wang' subject='新周会' type='group' jointime='1765591200'>"
            "<users><user loginid='wang'/><user loginid='zhao'/></users></room>");
  settle();

  // Back in the conversation: the new name.
  stack->popViewController(false);
  settle();
  ASSERT_EQ(top<MessageView>(), group);
  EXPECT_EQ(group->navView()->titleLabel->text(), "新周会");
  // The page opened again lists the room as it is.
  page = openPage<GroupInfoViewController>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->model().room().members, (std::vector<std::string>{"wang", "zhao"}));
  EXPECT_EQ(page->model().room().groupName, "新周会");
  stack->popViewController(false);
  settle();

  // The user's next text writes the room as it is into its recent chat.
  group->sendTextAction("好的");
  settle();
  auto lately = platform::DatabaseQueue::open(chat->latelySqlitePath()).valueOr(nullptr);
  ASSERT_TRUE(lately);
  lately->inDatabase([&](platform::Db& db) {
    auto found = db.query("SELECT groupName, name, members FROM Lately WHERE loginid = 'g1'");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].string("groupName"), "新周会");
    EXPECT_EQ(found[0].string("name"), "新周会");
    EXPECT_EQ(found[0].string("members"), "wang,zhao");
  });
}

}  // namespace
}  // namespace nimbra::test
