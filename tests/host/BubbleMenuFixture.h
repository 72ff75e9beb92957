#pragma once
// The chat window with a conversation whose first bubble is held until its
// menu (Copy, Forward) shows, as a person does with the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/MessageView.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {

class BubbleMenuFixture : public ChatWindowFixture {
 protected:
  // The chat home, the colleague's `text` and its conversation opened by
  // its row; its first bubble held until its menu shows. Ends with the
  // conversation in `screen` and the menu up.
  void holdHisBubble(const std::string& text, std::shared_ptr<chat::MessageView>& screen) {
    openChatHome();
    if (HasFatalFailure()) return;
    colleagueSays(text);
    ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen, text));
    waitForSettledScreen("the conversation");
    auto cell =
        std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(platform::IndexPath(0, 0)));
    ASSERT_TRUE(cell);
    const Point bubble = centreOf(*cell->bubble);
    press(bubble);
    ASSERT_TRUE(waitUntil([&] { return screen->isLongPress(); })) << "the hold was never taken as one";
    release(bubble);
    ASSERT_TRUE(waitUntil([&] { return !screen->copyView()->isHidden(); })) << "no menu came";
    waitForStillScreen("the menu coming up");
  }
};

}  // namespace nimbra::test
