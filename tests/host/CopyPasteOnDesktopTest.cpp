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
