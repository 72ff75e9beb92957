// Copy and paste between the client and the desktop: a bubble's Copy puts
// its text on the desktop's clipboard, where another program reads it, and
// Ctrl+V in the client's fields pastes what the clipboard holds, the
// client's own copy or another program's text. A clipboard that answers
// late pastes into the field it was asked for, or nowhere.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/conversation/FaceToolBar.h"
#include "chat/conversation/MessageView.h"
#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/ExpandingTextView.h"
#include "tests/host/BubbleMenuFixture.h"

namespace nimbra::test {
namespace {

class CopyPasteOnDesktopTest : public BubbleMenuFixture {};

TEST_F(CopyPasteOnDesktopTest, ABubblesCopyReachesTheDesktopAndCtrlVPastesIt) {
  const std::string said = "会议室 301 改到 302";
  std::shared_ptr<chat::MessageView> screen;
  holdHisBubble(said, screen);
  if (HasFatalFailure()) return;
  clickWhenReachable(screen->copyButton(), "Copy");
  if (HasFatalFailure()) return;

  // Another program on the desktop reads it.
  OtherProgram editor;
  editor.askClipboard();
  ASSERT_TRUE(waitUntil([&] { return editor.serve() && editor.received.has_value(); }))
      << "the clipboard never answered the other program";
  EXPECT_EQ(*editor.received, said) << "the desktop's clipboard does not hold the copy";

  // Ctrl+V in the chat's input pastes it.
  auto bar = screen->barView();
  clickWhenReachable(bar->textView(), "the text field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->isEditing(); }));
  pressKey(XK_v, false, true);
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->text() == said; }))
      << "Ctrl+V pasted \"" << bar->textView()->text() << "\"";

}

// An item's conversation (the demo's 事项交流) in the desktop window: a
// text bubble held by the mouse offers Copy above it; a click on Copy puts
// the bubble's text on the desktop's clipboard, where another program
// reads it.
class ItemConversationCopyOnDesktopTest : public ClientOnDesktop {};

TEST_F(ItemConversationCopyOnDesktopTest, AHeldBubblesCopyReachesTheDesktop) {
  logInByMouse();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return ServerCall::shared().pending() == 0; }));
  waitForStillScreen("the home coming in");
  auto page = openItemConversation(2);
  ASSERT_TRUE(page);
  // The text row, below the picture.
  size_t index = page->messages().size();
  for (size_t i = 0; i < page->messages().size(); ++i)
    if (page->messages()[i].msgType == "text") index = i;
  ASSERT_LT(index, page->messages().size());
  auto cell = std::dynamic_pointer_cast<MessageChatCell>(
      page->table()->cellForRow(platform::IndexPath(static_cast<int>(index), 0)));
  ASSERT_TRUE(cell && cell->container && cell->label);
  const std::string said = cell->label->text();
  ASSERT_FALSE(said.empty());

  const Point bubble = centreOf(*cell->container);
  press(bubble);
  ASSERT_TRUE(waitUntil([&] { return platform::EditMenu::shared().isMenuVisible(); })) << "the hold offered nothing";
  release(bubble);
  waitForStillScreen("the menu coming up");
  // Copy, as drawn in the window.
  std::shared_ptr<platform::parts::TextButton> copy;
  std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || copy) return;
    auto b = std::dynamic_pointer_cast<platform::parts::TextButton>(v);
    if (b && b->titleLabel() && b->titleLabel()->text() == "Copy") {
      copy = b;
      return;
    }
    for (const auto& sub : v->subviews()) find(sub);
  };
  find(delegate->window());
  ASSERT_TRUE(copy) << "the menu shows no Copy";
  clickWhenReachable(copy, "Copy");
  if (HasFatalFailure()) return;

  OtherProgram editor;
  editor.askClipboard();
  ASSERT_TRUE(waitUntil([&] { return editor.serve() && editor.received.has_value(); }))
      << "the clipboard never answered the other program";
  EXPECT_EQ(*editor.received, said) << "the desktop's clipboard does not hold the bubble's text";
}

// Text another program copied pastes into the client's fields. The
// clipboard answers when its owner gets to it: a paste asked for in one
// field whose answer comes after Tab moved on lands in neither field; asked
// again, it lands where it was asked, once, and a one-line field takes the
// lines as one.
class PasteOnDesktopTest : public ClientOnDesktop {};

TEST_F(PasteOnDesktopTest, AnotherProgramsTextPastesIntoTheFieldItWasAskedFor) {
  ASSERT_TRUE(waitUntil([&] { return top<LoginView>() && top<LoginView>()->isViewLoaded(); })) << "no login screen";
  auto login = top<LoginView>();
  waitForStillScreen("the login screen coming in");
  waitForIdleLogin(*login);
  OtherProgram editor;
  editor.ownClipboard("zhang.san");
  editor.holdAnswers = true;
  clickField(login->loginId());
  if (HasFatalFailure()) return;
  pressKey(XK_v, false, true);
  ASSERT_TRUE(waitUntil([&] { return editor.serve() && editor.heldRequests() > 0; }))
      << "Ctrl+V never asked the desktop's clipboard";
  pressKey(XK_Tab);
  ASSERT_TRUE(waitUntil([&] { return login->password()->isFirstResponder(); }));
  editor.holdAnswers = false;
  editor.answerHeld();
  // Other text asked for in the password: when it is in, the late answer
  // was handled before it (the clipboard answers in order).
  editor.ownClipboard("li.si");
  pressKey(XK_v, false, true);
  ASSERT_TRUE(waitUntil([&] {
    return editor.serve() && login->password()->text().find("li.si") != std::string::npos;
  })) << "the other program's text was never pasted: \"" << login->password()->text() << "\"";
  EXPECT_EQ(login->password()->text(), "li.si") << "the late answer landed in the field Tab moved to";
  EXPECT_EQ(login->loginId()->text(), "") << "the late answer landed in a field no longer edited";

  // A one-line field takes the lines as one.
  editor.ownClipboard("wang\nwu");
  pressKey(XK_Tab, true);
  ASSERT_TRUE(waitUntil([&] { return login->loginId()->isFirstResponder(); }));
  pressKey(XK_v, false, true);
  ASSERT_TRUE(waitUntil([&] { return editor.serve() && !login->loginId()->text().empty(); }));
  EXPECT_EQ(login->loginId()->text(), "wang wu");
}

}  // namespace
}  // namespace nimbra::test
