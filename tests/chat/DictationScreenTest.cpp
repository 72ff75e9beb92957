// Dictation in a conversation: "Voice input" in the bar's panel lays the
// dictation panel over the screen's foot and listens at once; the words
// land after what is typed, and Send sends them; the keyboard or a move of
// the bar's panels slides the panel away and stops it.
#include "chat/conversation/models/KeyboardMoves.h"
#include "platform/device/SpeechRecognizer.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/ScriptedSpeech.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using platform::SpeechReport;
using S = ScriptedSpeech;

class ChatDictation : public ChatScreenFixture {
 protected:
  std::shared_ptr<ScriptedSpeech> speech = ScriptedSpeech::install();
  MessageView::Ptr openWithPanel() {
    auto s = openSingle("li");
    driver.tap(s->barView()->plusButton());
    settle();
    return s;
  }
  void voiceInput(MessageView& s) {
    driver.tap(s.barView()->itemButtons().at(chat::FaceToolBar::kDictationItem));
    settle();
  }
};

TEST_F(ChatDictation, WordsLandAfterTheTypedTextAndAreSent) {
  speech->script({S::step(SpeechReport::began()), S::waitForStop(), S::step(SpeechReport::ended()),
                  S::step(SpeechReport::answer(
                      {{R"({"ws":[{"cw":[{"w":"明天"}]},{"cw":[{"w":"下午"}]},{"cw":[{"w":"开会"}]}]})"}}, true)),
                  S::step(SpeechReport::sessionEnd())});
  auto s = openWithPanel();
  s->barView()->textView()->setText("好的，");
  voiceInput(*s);
  ASSERT_TRUE(s->dictation().panel());
  EXPECT_EQ(s->dictation().panel()->frame(), Rect(0, 568 - 216, 320, 216));
  EXPECT_EQ(s->dictation().panel()->superview(), s->view());
  // Listening began without a tap.
  EXPECT_EQ(s->dictation().panel()->model().state(), Dictation::State::Listening);
  EXPECT_EQ(speech->starts, 1);
  driver.tap(s->dictation().panel()->btn());  // the user is done speaking
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "好的，明天下午开会");
  EXPECT_EQ(s->dictation().panel()->model().state(), Dictation::State::Idle);
  s->barView()->sendMessages();
  settle();
  ASSERT_FALSE(s->rows().empty());
  EXPECT_EQ(s->rows().back().msg.value_or(""), "好的，明天下午开会");
}

TEST_F(ChatDictation, TheKeyboardOrThePanelsMovingCloseTheDictation) {
  speech->script({S::waitForStop()});
  auto s = openWithPanel();
  voiceInput(*s);
  auto panel = s->dictation().panel();
  ASSERT_TRUE(panel);
  driver.tap(s->barView()->textView());  // the keyboard comes
  settle();
  EXPECT_EQ(panel->frame(), Rect(0, 568, 320, 216));
  EXPECT_EQ(speech->cancels, 1);
  EXPECT_EQ(panel->model().state(), Dictation::State::Idle);

  // Again, and the face page this time.
  speech->script({S::waitForStop()});
  driver.tapAt(platform::Point(160, 100));
  settle();
  driver.tap(s->barView()->plusButton());
  settle();
  voiceInput(*s);
  ASSERT_NE(s->dictation().panel(), panel);  // a new panel each time
  panel = s->dictation().panel();
  EXPECT_EQ(panel->model().state(), Dictation::State::Listening);
  s->barView()->plusAction();  // the panel goes down
  settle();
  EXPECT_EQ(panel->model().state(), Dictation::State::Idle);
  EXPECT_EQ(speech->cancels, 2);
}

// Dictation belongs to its conversation. It listened on after its screen
// was covered or closed, and the next chat's "Voice input" was refused
// (a session still ran). Another chat pushed on top and Back each stop it;
// the next chat's dictation starts; a panel dropped while it listens ends
// its session.
TEST_F(ChatDictation, ItStopsWhenItsScreenIsCoveredOrClosedAndTheNextChatsStarts) {
  auto& recognizer = platform::SpeechRecognizer::shared();
  speech->script({S::waitForStop()});
  auto first = openWithPanel();
  voiceInput(*first);
  auto panel = first->dictation().panel();
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->model().state(), Dictation::State::Listening);

  // Another chat on top (a card's "send message", a notification).
  auto second = openSingle("zhao");
  settle();
  EXPECT_EQ(speech->cancels, 1) << "the covered chat still listens";
  EXPECT_EQ(panel->model().state(), Dictation::State::Idle);
  EXPECT_FALSE(recognizer.inSession());
  speech->script({S::waitForStop()});
  driver.tap(second->barView()->plusButton());
  settle();
  voiceInput(*second);
  ASSERT_TRUE(second->dictation().panel());
  EXPECT_EQ(speech->starts, 2);
  EXPECT_EQ(second->dictation().panel()->model().state(), Dictation::State::Listening) << "the next chat's is refused";

  // Back: the closed chat's dictation stops; the one below listens again.
  auto secondPanel = second->dictation().panel();
  stack->popViewController(false);
  settle();
  EXPECT_EQ(speech->cancels, 2) << "the closed chat still listens";
  EXPECT_EQ(secondPanel->model().state(), Dictation::State::Idle);
  second.reset();
  secondPanel.reset();
  speech->script({S::waitForStop()});
  driver.tapAt(platform::Point(160, 100));  // the bar's panel down, as it was left
  settle();
  driver.tap(first->barView()->plusButton());
  settle();
  voiceInput(*first);
  EXPECT_EQ(speech->starts, 3);
  EXPECT_EQ(first->dictation().panel()->model().state(), Dictation::State::Listening);

  stack->popViewController(false);
  settle();
  EXPECT_EQ(speech->cancels, 3);
  EXPECT_FALSE(recognizer.inSession());

  // A panel dropped while it listens ends its session.
  auto dropped = VoiceImageView::make(platform::Rect(0, 0, 320, 216));
  speech->script({S::waitForStop()});
  dropped->voiceClick();
  ASSERT_EQ(dropped->model().state(), Dictation::State::Listening);
  const int cancels = speech->cancels;
  dropped.reset();
  EXPECT_EQ(speech->cancels, cancels + 1);
  EXPECT_FALSE(recognizer.inSession());
}

}  // namespace
}  // namespace nimbra::test
