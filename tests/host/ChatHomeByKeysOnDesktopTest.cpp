// The chat home in the desktop window by keys alone, with the chat online on
// Prosody and a colleague who has written: the menu's chat entry by Tab and
// Return, each of the four tabs by Tab or the arrows, his row of the recent
// chats opened by Return and its conversation closed by its Back, a chat
// started with a colleague walked to by Down in the contacts, and the
// recent chats' search, which keeps filtering while messages come in.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "contacts/ContactsServices.h"
#include "contacts/parts/PersonListTab.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/ui/TableView.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ChatHomeByKeysOnDesktop : public ChatWindowFixture {
 protected:
  // Logged in with the colleague's text waiting, the chat home opened from
  // the menu by keys.
  void openChatHomeByKeys() {
    logInWithChat(kColleague);
    if (HasFatalFailure()) return;
    bringColleagueOnline();
    if (HasFatalFailure()) return;
    colleagueSays("by keys");
    waitForStillScreen("the home coming in");
    openModuleByKeys(LeftViewController::kChatModule, XK_Return, "the chat entry");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] {
      home = std::dynamic_pointer_cast<im::PersonListViewController>(loginChatHome());
      return home && home->isViewLoaded() && home->view()->rootView() == delegate->window();
    })) << "the chat home never showed";
    waitForStillScreen("the chat home coming in");
  }

  // The row Tab or an arrow reached in `table`, if the ring is on one.
  std::optional<IndexPath> ringRow(const platform::TableView::Ptr& table) {
    auto cell = std::dynamic_pointer_cast<platform::TableViewCell>(ring());
    if (!cell || !table || cell->superview() != table) return std::nullopt;
    return table->indexPathForCell(cell.get());
  }

  // Presses Tab until the ring is on the tab label `k`.
  void tabToTab(int k) {
    ASSERT_TRUE(pressUntil([&] { return ring() == home->itemArray[static_cast<size_t>(k)]; }))
        << "Tab never reached tab " << k << "; the ring is on " << (ring() ? ring()->className() : "nothing");
  }

  std::shared_ptr<contacts::PersonListTab> contactsTab() const {
    auto list = home ? home->linkmanVC() : nullptr;
    return list ? std::dynamic_pointer_cast<contacts::PersonListTab>(list->viewController()) : nullptr;
  }
};

TEST_F(ChatHomeByKeysOnDesktop, EveryTabARowAndANewChatAreReachedByKeysAlone) {
  ASSERT_NO_FATAL_FAILURE(openChatHomeByKeys());
  auto engine = im::MessageData::sharedInstance();
  ASSERT_TRUE(waitUntil([&] { return home->latelyTable->numberOfRows(0) > 0; })) << "his text made no row";
  waitForStillScreen("his row coming in");

  // Tab reaches the row of the recent chats on its way to the tabs, and
  // each tab label; Return, Right, Space and Left choose them.
  bool rowReached = false;
  ASSERT_TRUE(pressUntil([&] {
    rowReached = rowReached || ringRow(home->latelyTable).has_value();
    return ring() == home->itemArray[0];
  })) << "Tab never reached the first tab";
  EXPECT_TRUE(rowReached) << "Tab went past the recent chats' row";
  pressKey(XK_Right);
  ASSERT_TRUE(waitUntil([&] { return ring() == home->itemArray[1]; })) << "Right did not move along the tabs";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return home->model().theSelect == 1; })) << "Return did not choose the contacts";
  waitForStillScreen("the contacts tab");
  shoot("desktop_chat_home_keys_contacts.png");
  const struct {
    unsigned long key;
    int tab;
  } moves[] = {{XK_Right, 2}, {XK_Right, 3}, {XK_Left, 2}, {XK_Left, 1}, {XK_Left, 0}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.tab);
    // The arrow moves from the tab beside the one it goes to.
    const int from = move.key == XK_Right ? move.tab - 1 : move.tab + 1;
    if (ring() != home->itemArray[static_cast<size_t>(from)]) { ASSERT_NO_FATAL_FAILURE(tabToTab(from)); }
    pressKey(move.key);
    ASSERT_TRUE(waitUntil([&] { return ring() == home->itemArray[static_cast<size_t>(move.tab)]; }));
    pressKey(move.tab == 3 ? XK_space : XK_Return);
    ASSERT_TRUE(waitUntil([&] { return home->model().theSelect == move.tab; })) << "the key did not choose the tab";
    waitForStillScreen("the tab coming in");
  }

  // His row by Tab, opened by Return; the conversation's Back by Tab and
  // Return brings the chat home back.
  ASSERT_TRUE(pressUntil([&] { return ringRow(home->latelyTable).has_value(); })) << "Tab never reached his row";
  waitForStillScreen("the ring on his row");
  shoot("desktop_chat_home_keys_row.png");
  pressKey(XK_Return);
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_TRUE(waitUntil([&] { return (screen = shown()) != nullptr; })) << "Return on his row opened nothing";
  EXPECT_EQ(im::userPart(screen->conversation()->address().jid), kColleague);
  waitForStillScreen("his conversation coming in");
  ASSERT_TRUE(pressUntil([&] { return ring() == screen->navView()->backLabel; }))
      << "Tab never reached the conversation's Back";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return !shown(); })) << "Return on Back left the conversation open";
  waitForStillScreen("the chat home coming back");

  // A new chat: the contacts tab, a colleague's row by Tab, Down to the
  // next rows (scrolling the list past its fold), Return opens his chat.
  ASSERT_NO_FATAL_FAILURE(tabToTab(1));
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return home->model().theSelect == 1 && contactsTab(); }));
  auto contacts = contactsTab();
  ASSERT_TRUE(waitUntil([&] { return contacts->personTableView->numberOfSections() > 0; }))
      << "the contacts never filed the directory";
  waitForStillScreen("the contacts coming in");
  auto people = contacts->personTableView;
  ASSERT_TRUE(pressUntil([&] { return ringRow(people).has_value(); })) << "Tab never reached a colleague's row";
  const double visibleRows = people->bounds().height() / 50;
  int downs = 0;
  for (; downs < static_cast<int>(visibleRows) + 2; ++downs) {
    const IndexPath at = *ringRow(people);
    pressKey(XK_Down);
    if (!waitUntil([&] { auto now = ringRow(people); return now && !(*now == at); })) break;
  }
  ASSERT_GT(downs, static_cast<int>(visibleRows)) << "Down stopped after " << downs << " rows";
  const IndexPath chosen = *ringRow(people);
  EXPECT_GT(people->contentOffset().y, 0) << "Down went past the fold without scrolling the list";
  waitForStillScreen("the ring on the colleague");
  shoot("desktop_chat_home_keys_contact.png");
  auto person = contacts->personAt(chosen);
  ASSERT_TRUE(person);
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return (screen = shown()) != nullptr; })) << "Return on the colleague opened nothing";
  EXPECT_EQ(im::userPart(screen->conversation()->address().jid), person->loginid().value_or("?"));
  waitForStillScreen("the new chat coming in");
  ASSERT_TRUE(pressUntil([&] { return ring() == screen->navView()->backLabel; }));
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return !shown(); })) << "Return on Back left the new chat open";
}

// The recent chats' search filters as typed and goes on filtering when a
// message puts the full list back: the rows are what the field says.
TEST_F(ChatHomeByKeysOnDesktop, TheRecentSearchKeepsFilteringWhileMessagesComeIn) {
  ASSERT_NO_FATAL_FAILURE(openChatHomeByKeys());
  ASSERT_TRUE(waitUntil([&] { return home->latelyTable->numberOfRows(0) == 1; })) << "his text made no row";
  waitForStillScreen("his row coming in");
  ASSERT_TRUE(pressUntil([&] { return home->searchBar->textField()->isFirstResponder(); }))
      << "Tab never reached the search field";
  typeText("weisi");
  ASSERT_TRUE(waitUntil([&] { return home->searchBar->text() == "weisi"; }));
  ASSERT_TRUE(waitUntil([&] { return home->latelyTable->numberOfRows(0) == 0; })) << "typing did not filter";

  // His next text: the manager stores it and puts its whole list back,
  // counting it unread in the same turn.
  const auto unread = [&] { return chat->recents().idUnreadDict.count(kColleague) ? chat->recents().idUnreadDict.at(kColleague) : 0; };
  const auto before = unread();
  colleagueSays("while searching");
  ASSERT_TRUE(waitUntil([&] { return unread() == before + 1; })) << "his text never reached the recent chats";
  waitForStillScreen("his message coming in");
  EXPECT_EQ(home->searchBar->text(), "weisi");
  EXPECT_EQ(home->latelyTable->numberOfRows(0), 0) << "the field says weisi and the list shows every row";
  shoot("desktop_chat_home_search.png");

  // Cleared by keys: every row again.
  for (int i = 0; i < 5; ++i) pressKey(XK_BackSpace);
  ASSERT_TRUE(waitUntil([&] { return home->latelyTable->numberOfRows(0) == 1; })) << "clearing did not bring him back";
}

}  // namespace
}  // namespace nimbra::test
