// A group grown from a one-to-one chat, in the desktop window with the chat
// online on Prosody, walked as a new user walks it: the colleague's chat,
// its person icon, the add tile, a second colleague ticked, OK; the new
// group's conversation. From its information page, a member's card and his
// chat opened on top and left again, then the group's record cleared; or
// the group renamed. Either way the user ends in the group's own
// conversation, which shows the group's rows and sends to the group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/GroupInfoViewController.h"
#include "chat/conversation/MessageView.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "contacts/picker/BrowserView.h"
#include "contacts/cards/models/ColleagueCardModel.h"
#include "contacts/cards/UserDetailViewController.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "platform/ui/ActionSheet.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class GroupFromChatOnDesktop : public ChatWindowFixture {
 protected:
  // The colleague the group is made with, besides the one chatting.
  static constexpr const char* kSecond = "dynamic";

  template <class T>
  std::shared_ptr<T> waitForTop(const char* what) {
    std::shared_ptr<T> found;
    auto navigation = home->navigationController();
    EXPECT_TRUE(waitUntil([&] {
      found = std::dynamic_pointer_cast<T>(navigation->topViewController());
      return found != nullptr;
    })) << what << " never came on top";
    if (found) waitForSettledScreen(what);
    return found;
  }
  std::vector<std::string> texts(const std::shared_ptr<chat::MessageView>& screen) {
    std::vector<std::string> out;
    for (const auto& r : screen->rows()) out.push_back(r.msg.value_or(""));
    return out;
  }
  // Types `text` into the conversation's bar and clicks Send.
  void sendFrom(const std::shared_ptr<chat::MessageView>& screen, const std::string& text) {
    clickWhenReachable(screen->barView()->textView(), "the text field");
    if (HasFatalFailure()) return;
    typeText(text);
    clickWhenReachable(screen->barView()->sendButton(), "Send");
  }
  // The colleague's chat › person icon › + › the second colleague ticked ›
  // OK: the new group's conversation.
  std::shared_ptr<chat::MessageView> groupFromChat() {
    colleagueSays("在吗");
    std::shared_ptr<chat::MessageView> single;
    openConversationByRow(kColleague, single);
    if (HasFatalFailure() || !single) return nullptr;
    clickWhenReachable(single->navView()->selectView, "the person icon");
    auto info = waitForTop<chat::SingleChatInfoViewController>("the chat's information page");
    if (!info) return nullptr;
    clickWhenReachable(info->addButton(), "the add tile");
    std::shared_ptr<contacts::BrowserView> picker;
    EXPECT_TRUE(waitUntil([&] {
      picker = std::dynamic_pointer_cast<contacts::BrowserView>(info->pickerLayer()->hosted());
      return picker != nullptr;
    }));
    if (!picker) return nullptr;
    waitForStillScreen("the picker sliding in");
    auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType(kSecond);
    EXPECT_TRUE(person);
    if (!person) return nullptr;
    picker->choice().chosen()->push_back(person);
    picker->choice().loginIds()->push_back(kSecond);
    picker->okAction();
    std::shared_ptr<chat::MessageView> group;
    EXPECT_TRUE(waitUntil([&] {
      group = std::dynamic_pointer_cast<chat::MessageView>(home->navigationController()->topViewController());
      return group && group->model().isRoom();
    })) << "the group's conversation never opened";
    if (group) waitForSettledScreen("the group's conversation");
    return group;
  }
  std::shared_ptr<chat::GroupInfoViewController> openGroupPage(const std::shared_ptr<chat::MessageView>& group) {
    clickWhenReachable(group->navView()->selectView, "the group's person icon");
    auto page = waitForTop<chat::GroupInfoViewController>("the group's information page");
    EXPECT_TRUE(waitUntil([&] { return page && page->grid(); }));
    return page;
  }
  // The group's table in the user's store: its texts.
  std::vector<std::string> storedTexts(const std::shared_ptr<chat::MessageView>& group) {
    std::vector<std::string> out;
    auto conversation = group->conversation();
    auto read = im::MessageRecordStore::readNewest(im::MessageData::sharedInstance()->messageSqlitePath(),
                                                   conversation->tableId(), conversation->loginId(),
                                                   conversation->address().chatType, 100);
    if (read)
      for (const auto& r : *read) out.push_back(r.msg.value_or(""));
    return out;
  }
};

// 李四's chat opened from the group's page and left again, then the
// group's record cleared: the group's screen showed 李四's one-to-one
// messages, and a text sent from it never showed there.
TEST_F(GroupFromChatOnDesktop, ClearingTheGroupAfterAMembersChatShowsTheGroupsOwnRows) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto group = groupFromChat();
  ASSERT_TRUE(group);
  ASSERT_NO_FATAL_FAILURE(sendFrom(group, "大家好"));
  ASSERT_TRUE(waitUntil([&] { return texts(group) == std::vector<std::string>{"大家好"}; }));

  // His tile › his card › Chat: his one-to-one chat on top; a text there.
  auto page = openGroupPage(group);
  ASSERT_TRUE(page);
  int tile = -1;
  for (size_t i = 0; i < page->model().records().size(); ++i)
    if (platform::stringOf(page->model().records()[i], "loginid") == kSecond) tile = static_cast<int>(i);
  ASSERT_GE(tile, 0);
  clickWhenReachable(page->grid()->button(tile), "his tile");
  auto card = waitForTop<contacts::UserDetailViewController>("his card");
  ASSERT_TRUE(card);
  clickWhenReachable(card->controlWithTag(contacts::colleague::kChatTag), "Chat");
  std::shared_ptr<chat::MessageView> his;
  ASSERT_TRUE(waitUntil([&] {
    his = std::dynamic_pointer_cast<chat::MessageView>(home->navigationController()->topViewController());
    return his && his->model().isSingle();
  })) << "his chat never opened";
  waitForSettledScreen("his chat");
  ASSERT_NO_FATAL_FAILURE(sendFrom(his, "只给李四"));
  ASSERT_TRUE(waitUntil([&] { return texts(his) == std::vector<std::string>{"只给李四"}; }));

  // Back, Back: the group's page again; its record cleared; Back.
  clickWhenReachable(his->navView()->backLabel, "Back in his chat");
  ASSERT_TRUE(waitForTop<contacts::UserDetailViewController>("his card again"));
  clickWhenReachable(card->controlWithTag(contacts::colleague::kBackTag), "Back on his card");
  ASSERT_TRUE(waitForTop<chat::GroupInfoViewController>("the group's page again"));
  clickWhenReachable(page->myTableView()->cellForRow(IndexPath(2, 0)), "Clear the chat history");
  std::shared_ptr<platform::ActionSheet> sheet;
  ASSERT_TRUE(waitUntil([&] { return (sheet = platform::ActionSheet::visibleSheet()) != nullptr; }));
  waitForStillScreen("the sheet coming up");
  sheet->pressButton(sheet->destructiveButtonIndex());
  waitForStillScreen("the sheet going");
  clickWhenReachable(page->navView()->backLabel, "Back on the group's page");
  ASSERT_EQ(waitForTop<chat::MessageView>("the group's conversation"), group);

  // The group's own rows: none after the clearing, and none of 李四's.
  EXPECT_TRUE(texts(group).empty()) << "shows " << ::testing::PrintToString(texts(group));
  EXPECT_EQ(group->theTable()->numberOfRows(0), 0);
  shoot("group-cleared.png");
  // A text sent there shows there and is the group's.
  ASSERT_NO_FATAL_FAILURE(sendFrom(group, "清空以后"));
  // The rows change first; the table follows them at the next turn of the
  // loop, as every change of the conversation reaches its screen.
  ASSERT_TRUE(waitUntil([&] {
    return texts(group) == std::vector<std::string>{"清空以后"} && group->theTable()->numberOfRows(0) == 1;
  })) << "shows " << ::testing::PrintToString(texts(group)) << " in " << group->theTable()->numberOfRows(0) << " rows";
  EXPECT_EQ(storedTexts(group), std::vector<std::string>{"清空以后"});
}

// The name row › a new name › ✓: the next screen was 卫四's one-to-one
// information page, and Back led to a screen titled 卫四 whose texts went
// to 卫四. Now the group's own conversation, under its new name.
TEST_F(GroupFromChatOnDesktop, RenamingTheGroupEndsInItsOwnConversation) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto group = groupFromChat();
  ASSERT_TRUE(group);
  auto page = openGroupPage(group);
  ASSERT_TRUE(page);
  clickWhenReachable(page->myTableView()->cellForRow(IndexPath(0, 0)), "the name row");
  auto rename = waitForTop<chat::EditGroupNameViewController>("the renaming page");
  ASSERT_TRUE(rename);
  rename->textField->setText("午餐会");
  clickWhenReachable(rename->navView->selectView, "✓");
  ASSERT_EQ(waitForTop<chat::MessageView>("the conversation after the renaming"), group)
      << "ended on " << home->navigationController()->topViewController()->className();
  EXPECT_EQ(group->navView()->titleLabel->text(), "午餐会");
  shoot("group-renamed.png");
  // What is typed there goes to the group.
  ASSERT_NO_FATAL_FAILURE(sendFrom(group, "改名以后"));
  ASSERT_TRUE(waitUntil([&] { return storedTexts(group) == std::vector<std::string>{"改名以后"}; }));
  EXPECT_EQ(texts(group), std::vector<std::string>{"改名以后"});
}

}  // namespace
}  // namespace nimbra::test
