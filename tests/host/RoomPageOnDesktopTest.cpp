// A room's information page in the desktop window, with the chat online on
// Prosody and a colleague online on the same server, as a person uses it
// with a mouse: the demo discussion's row opens its conversation, the
// drawer button its page with the room's members; the add tile brings the
// picker in, a colleague chosen there is listed by the chat server; the
// quit button, confirmed, returns to the chat home without the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "chat/room/GroupInfoViewController.h"
#include "chat/conversation/MessageView.h"
#include "contacts/picker/BrowserView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/xmpp/XmppRoom.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class RoomPageOnDesktop : public ChatWindowFixture {};

TEST_F(RoomPageOnDesktop, TheDiscussionsPageAddsAColleagueAndQuits) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  const std::string room = "demoroom";
  ASSERT_TRUE(waitUntil([&] {
    auto it = colleague->rooms().roomDict.find(room);
    return it != colleague->rooms().roomDict.end() && it->second->isJoined() && chat->rooms().roomDict.count(room);
  })) << "the colleague never joined the room";
  const im::ConversationAddress colleagueTo{room + "@conference." + prosody->domain(), im::kChatRoom};
  colleague->sendWordContent(colleagueTo, "大家好", im::getSendTime(), im::newMessageId());
  std::shared_ptr<chat::MessageView> conversation;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(room, conversation));
  clickWhenReachable(conversation->navView()->selectView, "the drawer button");
  if (HasFatalFailure()) return;
  auto navigation = home->navigationController();
  std::shared_ptr<chat::GroupInfoViewController> page;
  ASSERT_TRUE(waitUntil([&] {
    page = std::dynamic_pointer_cast<chat::GroupInfoViewController>(navigation->topViewController());
    return page && page->grid();
  })) << "the drawer button opened no room page";
  waitForSettledScreen("the room page");
  std::vector<std::string> tiles;
  for (const auto& r : page->model().records()) tiles.push_back(platform::stringOf(r, "loginid"));
  EXPECT_EQ(tiles, (std::vector<std::string>{"demo", "token"}));
  shoot("room-desktop-page.png");

  // The add tile: the picker slides in; a colleague chosen there is added.
  clickWhenReachable(page->grid()->button(chat::MemberGrid::kAddTag), "the add tile");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  ASSERT_TRUE(waitUntil([&] {
    picker = std::dynamic_pointer_cast<contacts::BrowserView>(page->pickerLayer()->hosted());
    return picker != nullptr;
  }));
  auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType("dynamic");
  ASSERT_TRUE(person);
  picker->choice().chosen()->push_back(person);
  picker->choice().loginIds()->push_back("dynamic");
  picker->okAction();
  ASSERT_TRUE(waitUntil([&] {
    auto it = chat->rooms().idGroupMemberDict.find(room);
    return it != chat->rooms().idGroupMemberDict.end() &&
           std::find(it->second.begin(), it->second.end(), "dynamic") != it->second.end();
  })) << "the server never listed him";
  // The page grows a tile for him when its model hears of him, which may be
  // later than the engine's list on a busy machine; the quit button moves
  // down then, so it is clicked only once his tile is there.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& r : page->model().records())
      if (platform::stringOf(r, "loginid") == "dynamic") return true;
    return false;
  })) << "the page never showed him";
  waitForStillScreen("the room page after the add");

  // Quit by the button, confirmed: the chat home, the room gone.
  shoot("room-desktop-added.png");
  clickWhenReachable(page->departureButton(), "the quit button");
  if (HasFatalFailure()) return;
  std::shared_ptr<platform::ActionSheet> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  waitForStillScreen("the sheet coming up");
  sheet->pressButton(sheet->destructiveButtonIndex());
  ASSERT_TRUE(waitUntil([&] { return navigation->topViewController() == home; })) << page->shownFailure();
  ASSERT_TRUE(waitUntil([&] { return !chat->rooms().idGroupNameDict.count(room); }));
}

}  // namespace
}  // namespace nimbra::test
