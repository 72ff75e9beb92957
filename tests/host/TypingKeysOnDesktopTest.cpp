// The keys a desktop user types with, in the window: Return sends where a
// text is sent a line at a time (a chat's input, an item's conversation),
// Shift+Return or Ctrl+Return breaks the line where the input holds lines
// and never sends; Backspace and Ctrl+A reach the field typing reaches,
// also after a click elsewhere ended its editing (letters went in there,
// Backspace and Ctrl+A did nothing).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/conversation/FaceToolBar.h"
#include "chat/conversation/MessageView.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "contacts/parts/PersonListTab.h"
#include "contacts/picker/BrowserView.h"
#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/ui/ExpandingTextView.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {
namespace {

class TypingKeysOnDesktop : public ChatWindowFixture {
 protected:
  // His chat, opened from his row, with its input being edited.
  void openHisChatAndClickItsInput() {
    openChatHome();
    if (HasFatalFailure()) return;
    colleagueSays("在吗");
    ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen));
    auto input = screen->barView()->textView();
    clickWhenReachable(input, "the chat's input");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return input->isEditing(); })) << "the input took no keys";
  }
  // The texts the colleague received from the user, in order.
  std::vector<std::string> heardByHim() const {
    std::vector<std::string> texts;
    for (const auto& record : colleagueRecords())
      if (record.isfromme == "0" && record.msgType.value_or("text") == "text") texts.push_back(record.msg.value_or(""));
    return texts;
  }

  std::shared_ptr<chat::MessageView> screen;
};

TEST_F(TypingKeysOnDesktop, ReturnSendsTheChatsTextAndShiftOrCtrlReturnBreaksItsLines) {
  ASSERT_NO_FATAL_FAILURE(openHisChatAndClickItsInput());
  auto input = screen->barView()->textView();
  typeText("first");
  pressKey(XK_Return, true, false);
  typeText("second");
  pressKey(XK_Return, false, true);
  typeText("third");
  EXPECT_EQ(input->text(), "first\nsecond\nthird") << "Shift+Return and Ctrl+Return did not break the line";
  EXPECT_TRUE(heardByHim().empty()) << "a line break sent the text";

  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return heardByHim().size() == 1; })) << "Return did not send";
  EXPECT_EQ(heardByHim()[0], "first\nsecond\nthird");
  EXPECT_EQ(input->text(), "");
  // Still being edited: the next line goes the same way.
  EXPECT_TRUE(input->isEditing());
  typeText("again");
  pressKey(XK_KP_Enter);
  ASSERT_TRUE(waitUntil([&] { return heardByHim().size() == 2; })) << "Enter of the keypad did not send";
  EXPECT_EQ(heardByHim()[1], "again");
  // An empty input sends nothing.
  pressKey(XK_Return);
  pump(0.5);
  EXPECT_EQ(heardByHim().size(), 2u);
  EXPECT_EQ(shownRows().size(), 3u) << "an empty Return left a row";
}

TEST_F(TypingKeysOnDesktop, CtrlASelectsTheChatsWholeTextForTheNextKey) {
  ASSERT_NO_FATAL_FAILURE(openHisChatAndClickItsInput());
  auto input = screen->barView()->textView();
  typeText("一行");
  pressKey(XK_Return, true, false);
  typeText("two");
  pressKey(XK_a, false, true);
  typeText("new");
  EXPECT_EQ(input->text(), "new") << "what Ctrl+A selected was not replaced";
  pressKey(XK_a, false, true);
  pressKey(XK_BackSpace);
  EXPECT_EQ(input->text(), "") << "Backspace did not take what Ctrl+A selected";
  typeText("ok");
  pressKey(XK_BackSpace);
  EXPECT_EQ(input->text(), "o") << "after the selection went, Backspace takes one character";
}

// The member picker of a chat's page (its add tile): its search field
// takes letters, Backspace and Ctrl+A after a click on the picker's title
// ended the editing, as before the click.
TEST_F(TypingKeysOnDesktop, TheMemberPickersSearchTakesBackspaceAndCtrlAAfterAClickElsewhere) {
  openChatHome();
  if (HasFatalFailure()) return;
  colleagueSays("在吗");
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen));
  clickWhenReachable(screen->navView()->selectView, "the person icon");
  if (HasFatalFailure()) return;
  std::shared_ptr<chat::SingleChatInfoViewController> info;
  ASSERT_TRUE(waitUntil([&] {
    info = std::dynamic_pointer_cast<chat::SingleChatInfoViewController>(home->navigationController()->topViewController());
    return info != nullptr;
  })) << "the chat's page never opened";
  waitForSettledScreen("the chat's page");
  clickWhenReachable(info->addButton(), "the add tile");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  std::shared_ptr<contacts::PersonListTab> tab;
  ASSERT_TRUE(waitUntil([&] {
    picker = std::dynamic_pointer_cast<contacts::BrowserView>(info->pickerLayer()->hosted());
    return picker && (tab = shownPersonTab(*picker)) != nullptr;
  })) << "the picker never listed anyone";
  auto field = tab->quelorSearchBar->textField();
  clickWhenReachable(field, "the search field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return field->isEditing(); })) << "the search field took no keys";
  typeText("weisi");

  // A click on the picker's title ends the editing.
  clickWhenReachable(picker->titleButton, "the picker's title");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !field->isEditing(); })) << "the click elsewhere left the field edited";
  pressKey(XK_BackSpace);
  EXPECT_EQ(field->text(), "weis") << "Backspace after the click did nothing";
  EXPECT_TRUE(field->isEditing()) << "Backspace gave the field no caret";

  clickWhenReachable(picker->titleButton, "the picker's title");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return !field->isEditing(); }));
  pressKey(XK_a, false, true);
  EXPECT_TRUE(field->isEditing()) << "Ctrl+A gave the field no caret";
  typeText("zl");
  EXPECT_EQ(field->text(), "zl") << "Ctrl+A selected nothing";
  pressKey(XK_a, false, true);
  pressKey(XK_BackSpace);
  EXPECT_EQ(field->text(), "");
}

// An item's conversation (the demo's 事项交流): Return sends its one-line
// input. Shift+Return and Ctrl+Return never send it; the line cannot
// break, so they keep the words on either side apart as a pasted line
// break does there ("line a", Shift+Return, "line b" went out as
// "line aline b").
class ItemConversationKeysOnDesktop : public ClientOnDesktop {};

TEST_F(ItemConversationKeysOnDesktop, ReturnSendsAndShiftReturnKeepsTheWordsApart) {
  logInByMouse();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }));
  waitForStillScreen("the home coming in");
  auto page = openItemConversation(2);
  ASSERT_TRUE(page);
  const size_t before = page->messages().size();
  clickField(page->textField());
  if (HasFatalFailure()) return;
  typeText("line a");
  pressKey(XK_Return, true, false);
  typeText("line b");
  pressKey(XK_Return, false, true);
  typeText("收到");
  EXPECT_EQ(page->textField()->text(), "line a line b 收到");
  pump(0.5);
  EXPECT_EQ(page->messages().size(), before) << "Shift+Return or Ctrl+Return sent the text";
  pressKey(XK_Return);
  ASSERT_TRUE(waitUntil([&] { return page->messages().size() == before + 1; })) << "Return did not send";
  EXPECT_EQ(page->messages().back().msg.value_or(""), "line a line b 收到");
}

}  // namespace
}  // namespace nimbra::test
