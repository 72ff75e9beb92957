// The chat home in the desktop window, with the chat online on Prosody, as a
// person uses it with a mouse: the menu's chat entry, the organisation tab
// where two colleagues are ticked into a discussion group created on the
// chat server, and a colleague's texts shown on his row of the recent chats
// and opened from it. The conversation screens are recording ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "contacts/parts/PersonCells.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "content/ListView.h"
#include "home/MainView.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/OrganiseViewController.h"
#include "im/home/PersonListViewController.h"
#include "platform/base/Localization.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ChatOnDesktop : public ChatWindowFixture {
 protected:
  void SetUp() override {
    ChatWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // The client's own wiring registered the real conversation screen.
    platform::ClassRegistry::shared().registerFactory<contacts::ChatConversation>(
        contacts::ChatConversation::kClassName, madeInto<contacts::ChatConversation>(conversations));
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(contacts::ChatConversation::kClassName);
    ChatWindowFixture::TearDown();
  }

  // Logs in by mouse, waits until the chat is online, the directory knows
  // `colleagueId` and the organisation is read, and opens the chat home by
  // the menu's chat entry.
  void openChatHome(const std::string& colleagueId) {
    logInWithChat(colleagueId, /*organisation=*/true);
    if (HasFatalFailure()) return;
    waitForStillScreen("the home coming in");
    openChatHomeByMenu();
  }

  // The rows of colleagues with a chat account (not the user) shown in the
  // organisation tab, opening closed units by click from the top until
  // `people` are there.
  std::vector<int> showColleagues(im::OrganiseViewController& org, size_t people) {
    for (int guard = 0; guard < 20; ++guard) {
      std::vector<int> rows;
      for (size_t i = 0; i < org.arForTable.size(); ++i) {
        const auto& row = org.arForTable[i];
        if (!row.isOrganisation && !row.text("loginid").empty() && row.text("loginid") != "demo")
          rows.push_back(static_cast<int>(i));
      }
      if (rows.size() >= people) return rows;
      int closed = -1;
      for (size_t i = 0; i < org.arForTable.size() && closed < 0; ++i)
        if (org.arForTable[i].isOrganisation && !org.arForTable.isExpanded(i)) closed = static_cast<int>(i);
      if (closed < 0) return rows;
      const size_t before = org.arForTable.size();
      auto unit = scrollRowToMiddle(*org.orgTableView, closed);
      if (HasFatalFailure()) return {};
      clickWhenReachable(unit, "a closed unit");
      if (HasFatalFailure()) return {};
      // The unit opens (an empty one adds no rows).
      if (!waitUntil([&] { return org.arForTable.size() != before || org.arForTable.isExpanded(static_cast<size_t>(closed)); }))
        return rows;
      waitForStillScreen("the unit opening");
    }
    return {};
  }

  void tick(im::OrganiseViewController& org, int row) {
    auto cell = std::dynamic_pointer_cast<contacts::QuelorOrgForPersonCell>(scrollRowToMiddle(*org.orgTableView, row));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cell) << "row " << row << " is no person";
    clickWhenReachable(cell->button, "a colleague's tick box");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return cell->isChecked; })) << "the click left row " << row << " unticked";
  }

  // Whether `screen` is the top of the chat home's navigation stack.
  bool onTop(const std::shared_ptr<RecordingChatConversation>& screen) const {
    auto nav = home ? home->navigationController() : nullptr;
    return nav && nav->topViewController() == screen;
  }

  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
};

TEST_F(ChatOnDesktop, TwoColleaguesTickedInTheOrganisationTabMakeARoomOnTheChatServer) {
  ASSERT_NO_FATAL_FAILURE(openChatHome("weisi"));

  // The recent chats, under the online title.
  EXPECT_EQ(home->model().theSelect, 0);
  EXPECT_EQ(home->titleLable->text(), platform::localizedString("Chat(Online)"));
  EXPECT_FALSE(home->latelyTable->isHidden());
  shoot("desktop_chat_home.png");

  // The organisation tab, two colleagues ticked.
  ASSERT_GE(home->itemArray.size(), 3u);
  clickWhenReachable(home->itemArray[2], "the organisation tab");
  if (HasFatalFailure()) return;
  auto org = home->organiseVC();
  ASSERT_TRUE(org);
  ASSERT_TRUE(waitUntil([&] { return org->loaded() && org->view()->superview() != nullptr; })) << "the organisation never loaded";
  ASSERT_TRUE(waitUntil([&] { return !org->hud() || !org->hud()->isShowing(); }));
  waitForStillScreen("the organisation tab coming in");
  const auto rows = showColleagues(*org, 2);
  if (HasFatalFailure()) return;
  ASSERT_GE(rows.size(), 2u) << "fewer than two colleagues in the organisation";
  const std::string first = org->arForTable[static_cast<size_t>(rows[0])].text("loginid");
  const std::string second = org->arForTable[static_cast<size_t>(rows[1])].text("loginid");
  ASSERT_NO_FATAL_FAILURE(tick(*org, rows[0]));
  ASSERT_NO_FATAL_FAILURE(tick(*org, rows[1]));
  ASSERT_TRUE(waitUntil([&] { return home->selectViewShow(); })) << "no selection bar";
  EXPECT_EQ(home->numLabel->text(), "2");
  waitForSettledScreen("the ticked colleagues");
  shoot("desktop_chat_ticked.png");

  // OK: a room with the two and the user on the chat server, and its
  // conversation opened with the room's JID.
  clickWhenReachable(home->okButton, "OK");
  if (HasFatalFailure()) return;
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitUntil([&] { return !conversations.empty(); })) << chat->session().lastFailure;
  const auto& room = conversations.back();
  EXPECT_EQ(room->chatType, "room");
  const std::string suffix = "@" + prosody->conferenceDomain();
  ASSERT_GT(room->toJID.size(), suffix.size()) << room->toJID;
  EXPECT_EQ(room->toJID.substr(room->toJID.size() - suffix.size()), suffix);
  EXPECT_EQ(room->toJID.substr(0, room->toJID.size() - suffix.size()), chat->rooms().teamId);
  ASSERT_TRUE(room->members);
  EXPECT_EQ(*room->members, (std::vector<std::string>{first, second, "demo"}));
  ASSERT_TRUE(waitUntil([&] { return onTop(room); }))
      << "the room's conversation is not on top";
  ASSERT_TRUE(waitUntil([&] { return !home->loadinghud || !home->loadinghud->isShowing(); }));
  // The selection bar slides away once the room's screen is pushed.
  EXPECT_TRUE(waitUntil([&] { return !home->selectViewShow(); })) << "the selection bar stayed";
  shoot("desktop_chat_room.png");
}

TEST_F(ChatOnDesktop, AColleaguesTwoTextsShowOnHisRowAndItsClickOpensHisConversation) {
  ASSERT_NO_FATAL_FAILURE(openChatHome("token"));
  auto chat = im::MessageData::sharedInstance();

  // The colleague "token" online with a chat manager of his own (it takes
  // its login from the session, which names the user again after).
  ASSERT_NO_FATAL_FAILURE(bringColleagueOnline());
  const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};
  colleague->sendWordContent(colleagueTo, "hello", "2026-03-01 10:00:00", im::newMessageId());
  colleague->sendWordContent(colleagueTo, "are you there", "2026-03-01 10:00:05", im::newMessageId());

  // His row in the recent chats, with the badge 2.
  auto rowOf = [&] {
    for (size_t i = 0; i < chat->recents().latelyArr.size(); ++i)
      if (chat->recents().latelyArr[i].loginid == "token") return static_cast<int>(i);
    return -1;
  };
  platform::TableViewCell::Ptr cell;
  std::shared_ptr<platform::BadgeView> badge;
  ASSERT_TRUE(waitUntil([&] {
    const int row = rowOf();
    cell = row >= 0 ? home->latelyTable->cellForRow(IndexPath(row, 0)) : nullptr;
    badge = cell ? std::dynamic_pointer_cast<platform::BadgeView>(cell->contentView()->viewWithTag(400)) : nullptr;
    return badge && !badge->isHidden() && badge->text() == "2";
  })) << "his row never showed the badge 2";
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(300))->text(), "are you there");
  waitForSettledScreen("his row with its badge");
  shoot("desktop_chat_recent_badge.png");

  // A click on his row: his conversation.
  clickWhenReachable(cell, "his row");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !conversations.empty(); })) << "the click opened no conversation";
  EXPECT_EQ(conversations.back()->chatType, "single");
  EXPECT_EQ(conversations.back()->toJID, "token@" + prosody->domain() + "/mobile");
  EXPECT_TRUE(waitUntil([&] { return onTop(conversations.back()); }))
      << "his conversation is not on top";
}

// The demo lists the chat's module twice: the chat and the item
// conversations the OA server keeps (事项交流). With the chat online the
// second entry still opens its own list, the menu closes and takes no more
// touches, a row opens its conversation, and the chat's unread count stays
// on the chat's entry.
TEST_F(ChatOnDesktop, TheItemConversationsEntryOpensItsOwnListBesideTheChat) {
  logInByMouse();
  if (HasFatalFailure()) return;
  auto chat = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitUntil([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }));
  waitForStillScreen("the home coming in");
  const platform::Value modules = Session::current().login().resultServerModules();
  int entry = -1;
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "事项交流") entry = static_cast<int>(i);
  ASSERT_GE(entry, 0) << "the demo menu has no item conversations";

  auto drawer = top<SliderViewController>();
  auto menu = std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC());
  ASSERT_TRUE(menu);
  // Below the menu's first rows: the menu is opened and scrolled to it, as
  // the wheel does.
  std::shared_ptr<MyNavBar> bar;
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || bar) return;
    if ((bar = std::dynamic_pointer_cast<MyNavBar>(v))) return;
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(drawer->MainVC()->view());
  ASSERT_TRUE(bar && bar->leftControl);
  clickWhenReachable(bar->leftControl, "the menu button");
  if (HasFatalFailure()) return;
  auto button = menu->entryButton(LeftViewController::kFirstEntryTag + entry);
  ASSERT_TRUE(button && menu->navScrollView());
  waitForStillScreen("the menu opening");
  menu->navScrollView()->scrollRectToVisible(button->frame(), false);
  waitForStillScreen("the menu scrolling");
  clickWhenReachable(button, "the item conversations entry");
  if (HasFatalFailure()) return;

  std::shared_ptr<MainView> hub;
  std::shared_ptr<ListView> list;
  ASSERT_TRUE(waitUntil([&] {
    hub = std::dynamic_pointer_cast<MainView>(drawer->MainVC());
    list = hub ? std::dynamic_pointer_cast<ListView>(hub->listView()) : nullptr;
    return list && !list->data().empty() && ServerCall::shared().pending() == 0 &&
           hub->currModule() == std::optional<std::string>("12") && hub->currScope() == std::optional<std::string>("11");
  })) << "the entry showed no list of its own";
  waitForStillScreen("the menu closing");
  // The menu is gone: a click on the row reaches it.
  clickRowWithId(*list, "3", "the conversation's row");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    return hub->currType() == std::optional<std::string>("2") && hub->currDetail() == std::optional<std::string>("3") &&
           hub->messageView() != nullptr;
  })) << "the row opened no conversation";

  // The chat's count is the chat's; the item conversations keep the server's.
  menu->showBadge(modules[static_cast<size_t>(entry)], 2);
  auto badge = std::dynamic_pointer_cast<platform::BadgeView>(
      menu->entryButton(LeftViewController::kFirstEntryTag + entry)->viewWithTag(LeftViewController::kBadgeTag));
  ASSERT_TRUE(badge) << "the list layout's entry has no badge";
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->text(), "2");
}

}  // namespace
}  // namespace nimbra::test
