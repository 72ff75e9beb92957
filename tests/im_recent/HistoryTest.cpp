// The chat history by kind, over real store files.
#include <gtest/gtest.h>

#include "im/home/ChatHistory.h"
#include "im/home/ChatRegisterViewController.h"
#include "im/home/GroupImageView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/im_recent/RecentFixture.h"

namespace nimbra::test {
namespace {

using im::ChatHistory;
using im::ChatRegisterViewController;
using platform::IndexPath;
using platform::localizedString;

// Checks how stored recent chats are split into the history's tabs, first through the loader alone
// and then through the screen. The tests share one set of stored rows covering the four tabs and
// one type that fits none, and compare lists by login id. On the screen a tab reads the store when
// it is tapped, and a row opens a conversation made by the registered factory, which records it.
// The screen sits in a navigation controller, where the opened conversation is then found on top.
std::vector<std::string> ids(const std::vector<im::LatelyRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.loginid);
  return out;
}

class HistoryTest : public RecentFixture {
 protected:
  // The single chats are stored oldest first, li before zhao, so the expected zhao, li shows that
  // the loader sorts them by time.
  void storeAllKinds() {
    store(row("li", "李二", "single", "0", "2026-01-01 10:00:00", "old"));
    store(row("g1", "Sales", "group", "0", "2026-01-02 10:00:00", "ok", "李二", "li,zhao,qian"));
    store(row("b2", "广播", "广播", "0", "2026-01-05 10:00:00", "later notice", "李二"));
    store(row("zhao", "赵三", "single", "0", "2026-01-03 10:00:00", "new"));
    store(row("r1", "Team", "room", "0", "2026-01-04 10:00:00", "", "赵三", "li,zhao"));
    store(row("b1", "广播", "广播", "0", "2026-01-01 09:00:00", "earlier notice", "李二"));
    // The newest row of all has a type that no tab takes, so it must be missing from every
    // expected list.
    store(row("x", "Other", "weird", "0", "2026-01-06 10:00:00"));
  }
};

TEST_F(HistoryTest, EachKindInItsOwnTab) {
  storeAllKinds();
  struct Case {
    int kind;
    std::vector<std::string> loginIds;
  } cases[] = {
      {0, {"zhao", "li"}},  // newest first
      {1, {"g1"}},
      {2, {"r1"}},
      {3, {"b2", "b1"}},    // the store's order, not the time's
      {4, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Kinds 0 to 3 are the tabs; 4 and -1 lie just outside them and give an empty list instead of
    // an error.
    EXPECT_EQ(ids(ChatHistory::load(latelyPath(), c.kind)), c.loginIds);
  }
  // No store, or no path: an empty list.
  EXPECT_TRUE(ChatHistory::load(latelyPath() + ".gone", 0).empty());
  EXPECT_TRUE(ChatHistory::load("", 0).empty());
}

TEST_F(HistoryTest, TheListShowsAndReopensReadOnly) {
  storeAllKinds();
  auto drawer = std::make_shared<RecordingChatScreen>();
  auto history = std::make_shared<ChatRegisterViewController>(chat);
  auto navigation = platform::NavigationController::withRoot(history);
  history->setRightSideVC(drawer);
  history->view();  // loads
  ASSERT_EQ(history->itemArray.size(), 4u);
  // The first tab is selected on loading, in a blue that differs from the one a tap gives further
  // down.
  EXPECT_EQ(history->itemArray[0]->textColor(), platform::Color::rgb255(1, 122, 253));
  EXPECT_EQ(history->itemArray[1]->textColor(), platform::Color::gray());
  EXPECT_EQ(history->itemArray[2]->text(), localizedString("Discussion"));
  EXPECT_EQ(ids(history->listArr), (std::vector<std::string>{"zhao", "li"}));

  auto cell = history->cellForRow(*history->myTableView, IndexPath(0, 0));
  // The cell is captured by reference, so the same helper reads the new cell once the variable is
  // set again for the groups tab.
  auto text = [&](int tag) {
    return std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(tag))->text();
  };
  EXPECT_EQ(text(ChatRegisterViewController::kNameTag), "赵三");
  EXPECT_EQ(text(ChatRegisterViewController::kMessageTag), "new");

  // The groups tab: "<sender>: <message>" and the members' faces.
  history->itemBarlable(history->itemArray[1], 1);
  EXPECT_EQ(history->theSelect, 1);
  // The divisor is 225, not 255, so the parts come to about 18.1 and 112.2.
  EXPECT_EQ(history->itemArray[1]->textColor(), platform::Color::rgb255(16 * 255.0 / 225, 99 * 255.0 / 225, 255));
  EXPECT_EQ(history->itemArray[0]->textColor(), platform::Color::gray());
  EXPECT_EQ(ids(history->listArr), std::vector<std::string>{"g1"});
  cell = history->cellForRow(*history->myTableView, IndexPath(0, 0));
  EXPECT_EQ(text(ChatRegisterViewController::kMessageTag), "李二: ok");
  auto avatar = cell->contentView()->viewWithTag(ChatRegisterViewController::kAvatarTag);
  // The faces sit one level down, in a single view inside the avatar: the members li, zhao and
  // qian make three.
  ASSERT_EQ(avatar->subviews().size(), 1u);
  EXPECT_EQ(avatar->subviews()[0]->subviews().size(), 3u) << "three faces";

  // A tap on the selected tab reads the store again.
  store(row("g2", "Ops", "group", "0", "2026-01-09 10:00:00"));
  history->itemBarlable(history->itemArray[1], 1);
  // The new group is dated the 9th and g1 the 2nd, so it goes to the top and g1 moves to row 1,
  // which the next step selects.
  EXPECT_EQ(ids(history->listArr), (std::vector<std::string>{"g2", "g1"}));

  // Reopened read-only.
  history->didSelectRow(*history->myTableView, IndexPath(1, 0));
  ASSERT_EQ(conversations.size(), 1u);
  // The address is the id, an at sign and a single space, with no server name after it.
  EXPECT_EQ(conversations[0]->toJID, "g1@ ");
  EXPECT_EQ(conversations[0]->chatType, "group");
  EXPECT_EQ(conversations[0]->groupName, "Sales");
  EXPECT_EQ(conversations[0]->isRegister, true);
  EXPECT_EQ(navigation->topViewController(), conversations[0]);
  // The list has two rows, so index 5 is past its end and must be ignored.
  history->didSelectRow(*history->myTableView, IndexPath(5, 0));
  EXPECT_EQ(conversations.size(), 1u) << "a row beyond the list opens nothing";

  // Back closes through the drawer.
  history->clickBackt();
  EXPECT_EQ(drawer->calls, std::vector<std::string>{"removePopove"});
}

// Without the conversation screens a tap on a past chat says so.
TEST_F(HistoryTest, WithoutConversationScreensATapSaysTheyAreMissing) {
  storeAllKinds();
  // Takes away the factory for conversation screens, so the tap finds nothing to make one with.
  platform::ClassRegistry::shared().unregister(contacts::ChatConversation::kClassName);
  auto history = std::make_shared<ChatRegisterViewController>(chat);
  auto navigation = platform::NavigationController::withRoot(history);
  history->view();
  ASSERT_FALSE(history->listArr.empty());
  // The shown messages are a running list that may hold earlier ones, so the test counts from here
  // and expects exactly one more.
  const size_t before = platform::AlertView::shownMessages().size();
  history->didSelectRow(*history->myTableView, IndexPath(0, 0));
  const auto shown = platform::AlertView::shownMessages();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back(), localizedString("ChatScreenMissing"));
  // The history stays on top: a failed opening must not push anything onto the stack.
  EXPECT_EQ(navigation->topViewController(), history);
}

}  // namespace
}  // namespace nimbra::test
