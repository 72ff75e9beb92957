// The conversation screen drawn to pixels, as a person would see it: typing
// with the keyboard up, the plus panel, the face page, hold-to-talk, a
// read-only conversation of the history, a broadcast and the speech
// assistant's lower screen. Set NIMBRA_RENDER_DIR to keep the PNGs.
#include "platform/ui/Keyboard.h"
#include "tests/chat/ChatScreenFixture.h"

namespace nimbra::test {
namespace {

class ConversationLooks : public ChatScreenFixture {
 protected:
  // A conversation with `login` of a few texts both ways.
  void converse(const std::string& login) {
    chat->chatJID = single(login);
    chat->chatType = im::kChatSingle;
    receive(login, "下午三点的评审会改到四点了，会议室不变。", "2026-03-02 08:00:00");
    storeOwn("收到，我把材料再过一遍。", "2026-03-02 08:01:10");
    receive(login, "好的[微笑]", "2026-03-02 08:02:00");
  }
};

TEST_F(ConversationLooks, TypingWithTheKeyboardUp) {
  converse("li");
  auto s = openSingle("li", 5);
  driver.tap(s->barView()->textView());
  settle();
  ASSERT_TRUE(platform::Keyboard::isVisible());
  driver.typeText("今天的会[微笑]");
  render("chat-keyboard");
  EXPECT_EQ(s->barView()->frame().maxY(), s->view()->convertRectFrom(platform::Keyboard::frame(), nullptr).y());
}

TEST_F(ConversationLooks, ThePlusPanelAndTheFacePage) {
  converse("li");
  auto s = openSingle("li");
  driver.tap(s->barView()->plusButton());
  settle();
  render("chat-plus-panel");
  driver.tap(s->barView()->itemButtons()[0]);
  settle();
  EXPECT_TRUE(s->barView()->state().scrollboadrdshow);
  driver.tap(s->barView()->facialView()->cells()[0]);
  driver.tap(s->barView()->facialView()->cells()[11]);
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "[微笑][晕]");
  render("chat-face-page");
}

TEST_F(ConversationLooks, HoldToTalk) {
  converse("li");
  auto s = openSingle("li");
  driver.tap(s->barView()->voiceButton());
  settle();
  EXPECT_FALSE(s->barView()->speechTextView()->isHidden());
  render("chat-hold-to-talk");
}

TEST_F(ConversationLooks, TheHistoryABroadcastAndTheAssistantsScreen) {
  converse("li");
  auto history = screen();
  history->setToJID("li@ ");
  history->setGroupName("李二");
  history->setChatType("single");
  history->setIsRegister(true);
  push(history);
  render("chat-history");
  stack->popViewController(false);
  settle();

  chat->chatJID = single("广播");
  chat->chatType = "广播";
  receive("广播", "周五下午全员大会，请准时参加。", "2026-03-02 09:00:00");
  auto broadcast = screen();
  broadcast->setToJID(single("广播"));
  broadcast->setChatType("广播");
  broadcast->setIsRegister(false);
  push(broadcast);
  render("chat-broadcast");
  stack->popViewController(false);
  settle();

  converse("zhao");
  auto assistant = screen();
  assistant->setIsPushFromSpeechController(true);
  assistant->setChatType("single");
  assistant->setToJID(single("zhao"));
  assistant->setCurrentlyUser("wang");
  assistant->setIsRegister(false);
  assistant->setInputText("明天上午九点开会");
  push(assistant);
  render("chat-assistant");
}

}  // namespace
}  // namespace nimbra::test
