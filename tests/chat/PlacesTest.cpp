// Positions in the conversation: the stored text of a chosen place and how
// it reads back, the recent row it writes in a one-to-one chat and in a
// room, the map picker of the plus panel sending its choice, and a tap on
// a position bubble opening its place (a text that cannot be read opens
// nothing).
#include <gtest/gtest.h>

#include "chat/MessageCell.h"
#include "content/PicturesViewController.h"
#include "home/InMapViewController.h"
#include "home/MapViewController.h"
#include "platform/device/Location.h"
#include "tests/chat/ChatScreenFixture.h"

namespace nimbra::test {
namespace {

using chat::ConversationModel;
using platform::Value;

// The stored form is the title, then "||", then latitude and longitude joined by a comma. Writing
// and reading are each checked against the literal text, so a change made to both sides at once
// still fails here instead of passing as a clean round trip.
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

// The one-to-one row holds "0" where the room's row holds the writer "wang", the creator "zhao",
// the members "wang,zhao,li" and the group name. Both rows take their id from the part of the
// address before the "@", "li" and "r1", and keep the full address near the end.
TEST(ChatPlaces, APositionsRecentRowCarriesTheTextsPlaceholdersOneToOne) {
  ConversationModel single;
  single.toJID = "li@oa.example.cn/mobile";
  single.chatType = im::kChatSingle;
  single.currentlyUser = "wang";
  single.setUp();
  EXPECT_EQ(single.recentRow(ConversationModel::kPositionPreview, "T"),
            (services::ChatEngine::RecentChatRow{"li", "[位置]", "", "T", "0", "single", "0", "0", "0",
                                                 "li@oa.example.cn/mobile", "1"}));
  // The copy keeps currentlyUser, which turns up as the writer in the room's row. setUp runs again
  // once the room's fields are in place, and the expected id moves from "li" to "r1".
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
  // Set before the map opens, so that the position it delivers is known and the latitude can be
  // checked further down.
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{30.2741, 120.1551});
  chat->chatJID = single("li");
  chat->chatType = im::kChatSingle;
  auto s = openSingle("li");
  s->showMap();
  settle();
  auto map = std::dynamic_pointer_cast<MapViewController>(s->mapPicker());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kChatPosition);
  // Counted just before the choice, because opening the screen may already have put stanzas in the
  // sink; only growth is checked.
  const size_t sent = sink->sent.size();
  map->navClick();
  settle();
  // Stored as the map delivered it, shown as a position bubble, sent.
  ASSERT_FALSE(chat->msgListArr.empty());
  // A reference into msgListArr: it must not be used once that list is replaced below, which is
  // why the two altered records are copied from it first.
  const im::MessageRecord& stored = chat->msgListArr.back();
  EXPECT_EQ(stored.msgType.value_or(""), "location");
  EXPECT_EQ(stored.isfromme, "1");
  const auto place = ConversationModel::placeOf(stored.msg.value_or(""));
  ASSERT_TRUE(place) << stored.msg.value_or("");
  EXPECT_NEAR(place->latitude, 30.2741, 1e-3);
  EXPECT_GT(sink->sent.size(), sent);
  EXPECT_EQ(chat->latelyArr.front().msg, "[位置]");

  // The new message is the last one, and rows count from 0: with one message in the list this is
  // row 0.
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
  // The open place has to go first, or the final check that nothing is presented would find this
  // one.
  s->dismissViewController(false);
  settle();

  // A stored position without its coordinates, and a text: nothing opens.
  im::MessageRecord broken = stored;
  broken.msg = "somewhere";
  // This copy keeps a readable position as its text, so only its type can stop it from opening.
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

namespace nimbra::test {
namespace {

// A picture stored twice opens at its last copy: "b" in a, b, b gives 2. An unknown or empty name
// falls back to 0.
TEST(ChatPictures, TheViewerOpensOnTheTappedPictureOrTheFirst) {
  struct Case {
    std::vector<std::string> stored;
    std::string tapped;
    size_t index;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, "b", 1}, {{"a", "b", "b"}, "b", 2}, {{"a", "b", "c"}, "x", 0}, {{"a"}, "", 0}};
  for (const Case& c : cases) EXPECT_EQ(chat::MessageView::viewerIndex(c.stored, c.tapped), c.index) << c.tapped;
}

class ChatPicturesScreen : public ChatScreenFixture {};

TEST_F(ChatPicturesScreen, APictureBubbleOpensTheStoredPicturesAtItDecodedAside) {
  chat->chatJID = single("li");
  chat->chatType = im::kChatSingle;
  std::vector<std::string> pictures;
  for (int i = 0; i < 3; ++i) {
    // Colour and width change with i (widths 40, 41 and 42), so the three pictures differ and the
    // page index can tell them apart.
    pictures.push_back(
        platform::Image::withColor(platform::Color::rgb255(60 * i, 100, 200), platform::Size(40 + i, 30))->jpegData(0.8));
    ASSERT_TRUE(chat->changeToShowText(im::OutgoingMessage{.kind = im::MessageKind::Picture, .bytes = pictures.back(),
                                                           .chatType = im::kChatSingle,
                                                           .sendTime = "2026-03-02 08:0" + std::to_string(i) + ":00"}));
  }
  auto s = openSingle("li");
  ASSERT_TRUE(chat::MessageMedia::waitForBackground());
  settle();
  ASSERT_EQ(s->theTable()->numberOfRows(0), 3);
  // The middle row is tapped because its index 1 differs from both the fallback 0 and the last
  // picture's 2.
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(1, 0)));
  ASSERT_TRUE(cell && cell->pictureButton);
  // Read after the table has settled, so decoding done for the bubbles is left out and the
  // comparison at the end covers only the opening of the viewer.
  const long long onMain = platform::Image::decodesOnMainThread();
  driver.tap(cell->pictureButton);
  ASSERT_TRUE(chat::MessageView::waitForViewer());
  settle();
  auto viewer = std::dynamic_pointer_cast<PicturesViewController>(stack->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->photos().size(), 3u);
  EXPECT_EQ(viewer->currentPageIndex(), 1u);
  EXPECT_EQ(platform::Image::decodesOnMainThread(), onMain);
}

}  // namespace
}  // namespace nimbra::test
