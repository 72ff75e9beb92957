// The chat home's search of its recent chats, typed in the window as the
// contacts' search is: a colleague's chat is found by his name, by its full
// pinyin run together ("zhaoliu", any letter case) and by its initials
// ("zl"), as the contacts find him; "weisi" found nothing for 卫四 and "zl"
// nothing for 赵六 while only "zhao liu" (with its blank) did.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

class RecentSearchOnDesktop : public ChatWindowFixture {
 protected:
  // Whether his chat is among the recent chats listed now, and its row.
  static bool listsHim() {
    for (const auto& row : im::MessageData::sharedInstance()->recents().latelyArr)
      if (row.loginid == kColleague) return true;
    return false;
  }
  int hisRow() const {
    const auto& rows = im::MessageData::sharedInstance()->recents().latelyArr;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].loginid == kColleague) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(RecentSearchOnDesktop, AColleaguesChatIsFoundByHisPinyinAndItsInitials) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  colleagueSays("在吗");
  ASSERT_TRUE(waitUntil([&] { return listsHim(); })) << "his chat never came into the recent chats";
  waitForStillScreen("his row coming in");
  auto field = home->searchBar->textField();
  clickWhenReachable(field, "the chat home's search field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return field->isEditing(); })) << "the search field took no keys";

  struct Case {
    const char* typed;
    bool found;
  } cases[] = {
      {"赵六", true}, {"zhaoliu", true}, {"ZhaoLiu", true}, {"zl", true}, {"liu", true},
      {"zhao liu", true}, {"wangwu", false}, {"zx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    typeText(c.typed);
    ASSERT_EQ(field->text(), c.typed);
    // The search answers at once, on each keystroke.
    EXPECT_EQ(listsHim(), c.found);
    EXPECT_EQ(home->latelyTable->numberOfRows(0), static_cast<int>(im::MessageData::sharedInstance()->recents().latelyArr.size()));
    if (c.found && hisRow() >= 0) {
      EXPECT_TRUE(home->latelyTable->cellForRow(platform::IndexPath(hisRow(), 0))) << "his row is not shown";
    }
    pressKey(XK_a, false, true);
    pressKey(XK_BackSpace);
    ASSERT_EQ(field->text(), "");
    ASSERT_TRUE(waitUntil([&] { return listsHim(); })) << "the cleared search did not bring the list back";
  }
}

}  // namespace
}  // namespace nimbra::test
