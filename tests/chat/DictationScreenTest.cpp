// Dictation in a conversation: "Voice input" in the bar's panel lays the
// dictation panel over the screen's foot and listens at once; the words
// land after what is typed, and Send sends them; the keyboard or a move of
// the bar's panels slides the panel away and stops it.
#include "chat/KeyboardMoves.h"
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
  ASSERT_TRUE(s->dictationPanel());
  EXPECT_EQ(s->dictationPanel()->frame(), Rect(0, 568 - 216, 320, 216));
  EXPECT_EQ(s->dictationPanel()->superview(), s->view());
  // Listening began without a tap.
  EXPECT_EQ(s->dictationPanel()->model().state(), Dictation::State::Listening);
  EXPECT_EQ(speech->starts, 1);
  driver.tap(s->dictationPanel()->btn());  // the user is done speaking
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "好的，明天下午开会");
  EXPECT_EQ(s->dictationPanel()->model().state(), Dictation::State::Idle);
  s->barView()->sendMessages();
  settle();
  ASSERT_FALSE(s->rows().empty());
  EXPECT_EQ(s->rows().back().msg.value_or(""), "好的，明天下午开会");
}

TEST_F(ChatDictation, TheKeyboardOrThePanelsMovingCloseTheDictation) {
  speech->script({S::waitForStop()});
  auto s = openWithPanel();
  voiceInput(*s);
  auto panel = s->dictationPanel();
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
  ASSERT_NE(s->dictationPanel(), panel);  // a new panel each time
  panel = s->dictationPanel();
  EXPECT_EQ(panel->model().state(), Dictation::State::Listening);
  s->barView()->plusAction();  // the panel goes down
  settle();
  EXPECT_EQ(panel->model().state(), Dictation::State::Idle);
  EXPECT_EQ(speech->cancels, 2);
}

}  // namespace
}  // namespace nimbra::test
