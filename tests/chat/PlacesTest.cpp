// Positions in the conversation: the stored text of a chosen place and how
// it reads back, the recent row it writes in a one-to-one chat and in a
// room, the map picker of the plus panel sending its choice, and a tap on
// a position bubble opening its place (a text that cannot be read opens
// nothing).
#include <gtest/gtest.h>

#include "chat/MessageCell.h"
#include "home/InMapViewController.h"
#include "home/MapViewController.h"
#include "platform/device/Location.h"
#include "tests/chat/ChatScreenFixture.h"

namespace nimbra::test {
namespace {

using chat::ConversationModel;
using platform::Value;

TEST(ChatPlaces, APlaceIsStoredAsTitleAndCoordinatesAndReadBack) {
  const Value place{{"title", "Main Street 1"}, {"latitude", "31.200000"}, {"longitude", "121.500000"}};
  EXPECT_EQ(ConversationModel::positionText(place), "Main Street 1||31.200000,121.500000");
  const auto read = ConversationModel::placeOf("Main Street 1||31.200000,121.500000");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "Main Street 1");
  EXPECT_FLOAT_EQ(read->latitude, 31.2f);
  EXPECT_FLOAT_EQ(read->longitude, 121.5f);
  // What the text cannot carry reads back as no place.
  for (const char* bad : {"Main Street 1", "Main Street 1||31.2", "x||north,east", "x||,"})
    EXPECT_FALSE(ConversationModel::placeOf(bad)) << bad;
}

TEST(ChatPlaces, APositionsRecentRowCarriesTheTextsPlaceholdersOneToOne) {
  ConversationModel single;
  single.toJID = "li@oa.example.cn/mobile";
  single.chatType = im::kChatSingle;
  single.currentlyUser = "wang";
  single.setUp();
  EXPECT_EQ(single.recentRow(ConversationModel::kPositionPreview, "T"),
            (services::ChatEngine::RecentChatRow{"li", "[位置]", "", "T", "0", "single", "0", "0", "0",
                                                 "li@oa.example.cn/mobile", "1"}));
  ConversationModel room = single;
  room.toJID = "r1@conference.oa.example.cn";
  room.chatType = im::kChatRoom;
  room.creator = "zhao";
  room.groupName = "评审";
  room.membersArr = {"wang", "zhao", "li"};
  room.setUp();
  EXPECT_EQ(room.recentRow(ConversationModel::kPositionPreview, "T"),
            (services::ChatEngine::RecentChatRow{"r1", "[位置]", "", "T", "wang", "room", "zhao", "wang,zhao,li",
                                                 "评审", "r1@conference.oa.example.cn", "1"}));
}

class ChatPlacesScreen : public ChatScreenFixture {};

TEST_F(ChatPlacesScreen, TheMapsChoiceIsSentAndItsBubbleOpensThePlace) {
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{30.2741, 120.1551});
  chat->chatJID = single("li");
  chat->chatType = im::kChatSingle;
  auto s = openSingle("li");
  s->showMap();
  settle();
  auto map = std::dynamic_pointer_cast<MapViewController>(s->mapPicker());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kChatPosition);
  const size_t sent = sink->sent.size();
  map->navClick();
  settle();
  // Stored as the map delivered it, shown as a position bubble, sent.
  ASSERT_FALSE(chat->msgListArr.empty());
  const im::MessageRecord& stored = chat->msgListArr.back();
  EXPECT_EQ(stored.msgType.value_or(""), "location");
  EXPECT_EQ(stored.isfromme, "1");
  const auto place = ConversationModel::placeOf(stored.msg.value_or(""));
  ASSERT_TRUE(place) << stored.msg.value_or("");
  EXPECT_NEAR(place->latitude, 30.2741, 1e-3);
  EXPECT_GT(sink->sent.size(), sent);
  EXPECT_EQ(chat->latelyArr.front().msg, "[位置]");

  const int row = static_cast<int>(chat->msgListArr.size()) - 1;
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(row, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->address->text(), place->title);
  driver.tap(cell->mapButton);
  settle();
  auto shown = std::dynamic_pointer_cast<InMapViewController>(s->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->bubbleTitle(), place->title);
  EXPECT_FLOAT_EQ(shown->latitude(), place->latitude);
  EXPECT_FLOAT_EQ(shown->longitude(), place->longitude);
  s->dismissViewController(false);
  settle();

  // A stored position without its coordinates, and a text: nothing opens.
  im::MessageRecord broken = stored;
  broken.msg = "somewhere";
  im::MessageRecord text = stored;
  text.msgType = "text";
  chat->msgListArr = {broken, text};
  s->reloadMessageListData();
  settle();
  s->checkedMap(0);
  s->checkedMap(1);
  settle();
  EXPECT_FALSE(s->presentedViewController());
}

}  // namespace
}  // namespace nimbra::test
