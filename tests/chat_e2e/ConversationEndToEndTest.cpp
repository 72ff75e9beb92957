// The conversation screen as a person reaches it after a real login, with
// the chat online on Prosody and a colleague online on the same server:
// his texts open in his chat from the recent chats, a new one shows as one
// more row, the input bar takes text and faces, a tap on the list rests
// it, back returns to the chat home, and a person card's chat button opens
// the same screen. What the user sends reaches the colleague's engine.
#include "contacts/UserViewController.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"
#include "platform/ui/Keyboard.h"
#include "tests/chat_e2e/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ConversationEndToEnd : public ChatOnProsody {};

TEST_F(ConversationEndToEnd, FromTheMenuToAColleaguesChatAndBack) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; }, 20)) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());

  // His row in the recent chats opens his chat: his name, his text stored.
  home->latelyTable->reloadData();
  settle();
  auto row = home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0));
  ASSERT_TRUE(row);
  driver.tap(row);
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen) << "no conversation on top";
  EXPECT_EQ(screen->navView()->titleLabel->text(), "赵六");
  EXPECT_EQ(chat->chatJID, std::string(kColleague) + "@localhost/mobile");
  ASSERT_EQ(screen->theTable()->numberOfRows(0), 1);

  // His next text: one more row.
  colleagueSays("are you there");
  ASSERT_TRUE(waitFor([&] { return screen->theTable()->numberOfRows(0) == 2; }, 20)) << "no second row";
  render("chat-e2e-conversation");

  // Text, a face put in and taken out again.
  auto bar = screen->barView();
  driver.tap(bar->textView());
  settle();
  EXPECT_TRUE(platform::Keyboard::isVisible());
  driver.typeText("好的");
  driver.tap(bar->plusButton());
  settle();
  driver.tap(bar->itemButtons()[chat::FaceToolBar::kFacesItem]);
  settle();
  driver.tap(bar->facialView()->cells()[0]);
  EXPECT_EQ(bar->textView()->text(), "好的[微笑]");
  render("chat-e2e-face");
  driver.tap(bar->facialView()->cells()[chat::faces::kDeleteCell]);
  EXPECT_EQ(bar->textView()->text(), "好的");

  // A tap on the list: keyboard and panel away, the bar at rest.
  driver.tapAt(platform::Point(160, 150));
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(bar->frame(), platform::Rect(0, screen->view()->bounds().height() - 45, 320, 45));
  EXPECT_EQ(bar->plusView()->frame().y(), screen->view()->bounds().height());

  // Back: the chat home again.
  driver.tap(screen->navView()->backLabel);
  settle();
  EXPECT_EQ(home->navigationController()->topViewController(), home);
  EXPECT_FALSE(chat->isAtMessageListFile);
}

TEST_F(ConversationEndToEnd, APersonCardsChatButtonOpensTheSameScreen) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto card = std::make_shared<contacts::UserViewController>();
  card->setStyle("1");
  card->setDictionary(platform::Value{{"detail", "4"}, {"subject", ""}, {"data", platform::Value::object()}});
  card->getUserInfomation();
  home->navigationController()->pushViewController(card, false);
  ASSERT_TRUE(idle());
  settle();
  ASSERT_FALSE(card->chatBtn->isHidden());
  // The button is in the card's footer: scrolled into view, as a finger would.
  card->myTableVew->setContentOffset(card->myTableVew->maximumContentOffset(), false);
  settle();
  EXPECT_EQ(driver.tap(card->chatBtn), card->chatBtn);
  ASSERT_TRUE(waitFor([&] { return shownConversation() != nullptr; }, 20));
  settle();
  auto screen = shownConversation();
  EXPECT_EQ(screen->model().toJID, std::string(kColleague) + "@localhost/mobile");
  EXPECT_EQ(screen->navView()->titleLabel->text(), "赵六");
  EXPECT_FALSE(screen->barView()->isHidden());
  EXPECT_EQ(chat->chatJID, std::string(kColleague) + "@localhost/mobile");
}


// The colleague's engine (its own stream to the same Prosody) is the
// receiver: what he stores is what went over the wire.
TEST_F(ConversationEndToEnd, ATextWithAFaceAndAHeldClipReachTheColleagueAndOfflineATextWaitsMarked) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; }, 20)) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  home->latelyTable->reloadData();
  settle();
  driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();
  auto heard = [&](const std::string& type) -> const im::MessageRecord* {
    for (const auto& record : colleague->msgListArr)
      if (record.isfromme == "0" && record.msgType.value_or("text") == type) return &record;
    return nullptr;
  };

  // A text with a face: stored by name on both sides, sent as its code.
  driver.tap(bar->textView());
  settle();
  driver.typeText("好的[微笑]");
  driver.tap(bar->sendButton());
  settle();
  EXPECT_EQ(chat->msgListArr.back().msg.value_or(""), "好的[微笑]");
  EXPECT_EQ(chat->latelyArr[static_cast<size_t>(recentRow(kColleague))].msg, "好的[微笑]");
  ASSERT_TRUE(waitFor([&] { return heard("text") != nullptr; }, 20)) << "the colleague never got the text";
  EXPECT_EQ(heard("text")->msg.value_or(""), "好的[微笑]");

  // Two seconds held on the strip, the microphone hearing a WAV file.
  const std::string source = platform::fs::join(platform::fs::tmpDir(), "source.wav");
  {
    platform::AudioInput::setTone(330, 0.4);
    auto recorder = platform::AudioRecorder::create(source, platform::AudioFormat{});
    ASSERT_TRUE(recorder && (*recorder)->record());
    platform::Clock::advance(3.0);
    (*recorder)->stop();
  }
  ASSERT_TRUE(platform::AudioInput::setSourceFile(source));
  driver.tap(bar->voiceButton());
  settle();
  const auto& strip = bar->speechTextView();
  platform::Touch touch;
  touch.view = strip;
  touch.windowLocation = touch.previousWindowLocation = platform::TouchDriver::centerOf(strip);
  bar->talkPress()->touchBegan(touch);
  platform::Clock::advance(bar->talkPress()->minimumPressDuration);
  ASSERT_TRUE(screen->voiceClip() && screen->voiceClip()->isRecording());
  platform::Clock::advance(2.0);
  touch.phase = platform::Touch::Phase::Ended;
  bar->talkPress()->touchEnded(touch);
  bar->talkPress()->reset();
  ASSERT_TRUE(waitFor([&] { return heard("voice") != nullptr; }, 30)) << "the colleague never got the clip";
  ASSERT_TRUE(heard("voice")->speechData);
  auto decoded = platform::decodeMp3(*heard("voice")->speechData);
  ASSERT_TRUE(decoded);
  EXPECT_NEAR(decoded->duration(), 2.0, 1152.0 / 44100 + 1e-3);
  platform::AudioInput::reset();

  // The chat server gone: the text is kept, marked as not sent.
  prosody->stop();
  ASSERT_TRUE(waitFor([&] { return !chat->isLogined; }, 20));
  driver.tap(bar->voiceButton());
  settle();
  driver.typeText("还在吗");
  driver.tap(bar->sendButton());
  settle();
  EXPECT_EQ(chat->msgListArr.back().msg.value_or(""), "还在吗");
  EXPECT_EQ(chat->msgListArr.back().didFinish, "0");
}

}  // namespace
}  // namespace nimbra::test
