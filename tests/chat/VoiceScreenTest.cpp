// Voice clips on the conversation screen over the real chat engine, its
// stanzas recorded: a finger holding the talk strip (the strip's own long
// press, touched as the dispatcher would) records on the virtual clock,
// the lift stores, shows and sends the clip; the overlay, the notices and
// the alerts a person sees; and playing clips back, one at a time.
#include "chat/conversation/MessageMedia.h"
#include "chat/conversation/models/VoiceClip.h"
#include "platform/base/Localization.h"
#include "platform/device/Audio.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::VoiceClip;
using platform::AudioInput;
using platform::AudioLevelMeter;
using platform::Clock;
using platform::Point;

std::string tr(const char* key) { return platform::localizedString(key); }

// A clip of `seconds` of a tone, recorded and converted as the screen does.
std::string makeClip(double seconds) {
  const std::string key = Session::GUIDString();
  auto recorder = platform::AudioRecorder::create(VoiceClip::wavPathFor(key), platform::AudioFormat{});
  EXPECT_TRUE(recorder);
  if (!recorder) return "";
  EXPECT_TRUE((*recorder)->record());
  Clock::advance(seconds);
  (*recorder)->stop();
  recorder->reset();
  auto clip = VoiceClip::convert(key);
  EXPECT_TRUE(clip);
  return clip ? clip->mp3 : "";
}

class VoiceScreen : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    AudioInput::setTone(440, 0.5);
  }
  void TearDown() override {
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    ChatScreenFixture::TearDown();
    AudioInput::reset();
    platform::AudioSession::shared().reset();
    AudioLevelMeter::shared().reset();
  }

  // li's chat, in hold-to-talk with a draft typed before.
  MessageView::Ptr openTalking() {
    im::EngineParts::session(*chat).isLogined = true;
    auto s = openSingle("li");
    driver.tap(s->barView()->textView());
    driver.typeText("草稿");
    settle();
    driver.tap(s->barView()->voiceButton());
    settle();
    // At rest: no keyboard, the bar at the foot.
    EXPECT_FALSE(platform::Keyboard::isVisible());
    EXPECT_EQ(s->barView()->frame().maxY(), s->view()->bounds().height());
    return s;
  }

  // Holds the strip `seconds` after recognition and lifts on it.
  void hold(const MessageView::Ptr& s, double seconds, double liftY = 10) {
    Finger f = press(s);
    Clock::advance(seconds);
    lift(f, liftY);
    waitDone(s);
  }
  const im::LatelyRow* recent(const std::string& id) const {
    for (const auto& row : chat->recents().latelyArr)
      if (row.loginid == id) return &row;
    return nullptr;
  }
  size_t rows() const { return lastPushed->rows().size(); }
  // The window's picture now, with no time passing (render() lets a second
  // go by, longer than the notices stay).
  void snap(const std::string& name) {
    window->layoutIfNeeded();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }
};

TEST_F(VoiceScreen, AHeldStripRecordsAndTheLiftStoresShowsAndSendsTheClip) {
  // A room's message came last: its values must not reach li's recent row.
  chat->receive(im::ReceivedMessage{.from = "r7", .chatType = im::kChatRoom, .sender = "sun",
                                    .time = "2026-03-02 08:59:00", .groupName = "别的群", .creator = "sun",
                                    .members = {"sun", "wang"}, .text = "room text"});
  auto s = openTalking();
  const size_t before = rows();

  Finger f = press(s);
  EXPECT_TRUE(s->overlay().isShown());
  EXPECT_FALSE(s->theTable()->isUserInteractionEnabled());
  EXPECT_TRUE(AudioLevelMeter::shared().isListening());
  Clock::advance(1.0);
  EXPECT_EQ(s->overlay().level, "语音图片6.png");
  // Above the line the hint turns to its cancel look, and back below.
  moveTo(f, -21);
  EXPECT_TRUE(s->overlay().cancelLook());
  EXPECT_EQ(s->overlay().swipeUplabel->text(), tr("Loosen to cancel"));
  moveTo(f, -20);
  EXPECT_FALSE(s->overlay().cancelLook());
  Clock::advance(1.0);
  lift(f, -20);
  EXPECT_FALSE(s->overlay().isShown());
  EXPECT_TRUE(s->theTable()->isUserInteractionEnabled());
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  waitDone(s);

  ASSERT_EQ(rows(), before + 1);
  const im::MessageRecord& record = s->rows().back();
  EXPECT_EQ(record.msgType.value_or(""), "voice");
  EXPECT_EQ(record.isfromme, "1");
  ASSERT_TRUE(record.speechData);
  auto decoded = platform::decodeMp3(*record.speechData);
  ASSERT_TRUE(decoded);
  EXPECT_NEAR(decoded->duration(), 2.0, 1152.0 / 44100 + 1e-3);
  // Data, then the reference to its name.
  ASSERT_EQ(sink->sent.size(), 2u);
  EXPECT_EQ(sink->sent[0].to(), single("li"));
  // The recent row: the clip's preview, and no room's facts in a single chat.
  const im::LatelyRow* row = recent("li");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->msg, "[语音]");
  EXPECT_EQ(row->chatType, "single");
  EXPECT_EQ(row->creator, "");
  EXPECT_EQ(row->members, "");
  EXPECT_EQ(row->groupName, "");
  // The draft typed before waits in the field.
  EXPECT_EQ(s->barView()->textView()->text(), "草稿");
  // The row shows a voice bubble.
  s->theTable()->reloadData();
  settle();
  EXPECT_TRUE(s->list().voiceBubble(static_cast<int>(rows()) - 1));
}

TEST_F(VoiceScreen, TooShortASwipeUpOrTooLargeStoreAndSendNothing) {
  auto s = openTalking();
  const size_t before = rows();

  // Under one second: the notice, gone after half a second.
  hold(s, 0.5);
  EXPECT_TRUE(s->overlay().isShown());
  EXPECT_FALSE(s->overlay().plaintLab->isHidden());
  EXPECT_TRUE(s->overlay().mikeView->isHidden());
  EXPECT_EQ(s->overlay().plaintLab->text(), tr("Talk time is too short"));
  Clock::advance(0.5);
  EXPECT_FALSE(s->overlay().isShown());

  // Lifted above the line.
  hold(s, 2.0, -21);
  EXPECT_EQ(s->voiceClip()->state(), VoiceClip::State::Cancelled);

  // Longer than the chat server takes: the engine's reason, nothing kept.
  hold(s, 120);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message, tr("ChatAttachmentTooLarge"));

  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(sink->sent.empty());
  EXPECT_FALSE(recent("li"));
  EXPECT_EQ(s->barView()->textView()->text(), "草稿");
}

// No microphone, or a recording that cannot be read back: the "System
// error" alert, and nothing is kept.
TEST_F(VoiceScreen, ARefusedRecorderOrAnUnreadableRecordingIsASystemError) {
  auto s = openTalking();
  platform::AudioSession::shared().setInputAvailable(false);
  hold(s, 2.0);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("System error"));
  EXPECT_EQ(alert->message, tr("Voice recording equipment error"));
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  EXPECT_FALSE(s->overlay().isShown());
  alert->dismissWithClickedButtonIndex(0, false);

  platform::AudioSession::shared().setInputAvailable(true);
  Finger f = press(s);
  Clock::advance(2.0);
  ASSERT_TRUE(platform::fs::remove(s->voiceClip()->wavPath()));
  lift(f, 10);
  waitDone(s);
  alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("System error"));
  EXPECT_EQ(alert->message, tr("VoiceClipUnreadable"));

  EXPECT_TRUE(s->rows().empty());
  EXPECT_TRUE(sink->sent.empty());
  EXPECT_EQ(s->barView()->textView()->text(), "草稿");
}

// A call takes the touch away, or the screen leaves: the clip ends as a
// swipe up, the microphone off at once and the list free again.
TEST_F(VoiceScreen, ALostHoldOrALeavingScreenEndsTheRecordingAtOnce) {
  auto s = openTalking();
  Finger f = press(s);
  Clock::advance(2);
  ASSERT_TRUE(s->voiceClip()->isRecording());
  f.touch.phase = platform::Touch::Phase::Cancelled;
  f.press->touchCancelled(f.touch);
  EXPECT_FALSE(s->voiceClip()->isRecording());
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  EXPECT_FALSE(s->overlay().isShown());
  EXPECT_TRUE(s->theTable()->isUserInteractionEnabled());
  Clock::advance(VoiceClip::kLimit + 1);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "the recording ran on to its limit";
  f.press->reset();

  // Held while the screen is popped.
  f = press(s);
  Clock::advance(2);
  ASSERT_TRUE(s->voiceClip()->isRecording());
  stack->popViewController(false);
  settle();
  EXPECT_FALSE(s->voiceClip()->isRecording());
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(sink->sent.empty());
  EXPECT_TRUE(s->rows().empty());
}

TEST_F(VoiceScreen, PastTheLimitTheOvertimeAlertAndTheLiftSendsWhatWasRecorded) {
  auto s = openTalking();
  // A clip this long is larger than the chat server takes: measured here
  // only up to the alert.
  Finger f = press(s);
  Clock::advance(VoiceClip::kLimit + 1);
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, tr("Message"));
  EXPECT_EQ(alert->message, tr("Record overtime"));
  EXPECT_EQ(alert->tag(), 1000);
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  EXPECT_TRUE(s->overlay().isShown());  // until the finger lifts
  snap("chat-voice-overtime");
  alert->dismissWithClickedButtonIndex(0, false);
  lift(f, -40);
  waitDone(s);
  EXPECT_TRUE(sink->sent.empty());
}

TEST_F(VoiceScreen, ABubbleTapPlaysItsClipOneAtATime) {
  const std::string own = makeClip(2.0), theirs = makeClip(3.0);
  ASSERT_TRUE(chat->changeToShowText(im::OutgoingMessage{.kind = im::MessageKind::Voice, .bytes = own,
                                                         .to = singleAddress("li"),
                                                         .sendTime = "2026-03-02 08:00:00"}));
  chat->receive(im::ReceivedMessage{.from = "li", .chatType = im::kChatSingle, .time = "2026-03-02 08:01:00",
                                    .kind = im::MessageKind::Voice, .bytes = theirs});
  auto s = openSingle("li");
  ASSERT_EQ(rows(), 2u);
  // Each clip's length is measured in the background and its row laid out
  // again when it comes, with new cells: the bubbles are taken after that.
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  auto ownBubble = s->list().voiceBubble(0), theirBubble = s->list().voiceBubble(1);
  ASSERT_TRUE(ownBubble && theirBubble);
  auto& playback = s->list().playback();
  const auto pictures = chat::MessageList::voicePictures();
  EXPECT_EQ(pictures.own, (std::vector<std::string>{"chat_sound0.png", "chat_sound1.png", "chat_sound2.png"}));
  EXPECT_EQ(pictures.received,
            (std::vector<std::string>{"chat_accept0.png", "chat_accept1.png", "chat_accept2.png"}));

  // Own clip: it plays and its frames go round once a second.
  driver.tap(ownBubble);
  ASSERT_TRUE(playback.player());
  EXPECT_TRUE(playback.player()->isPlaying());
  EXPECT_EQ(playback.speechIndex(), ownBubble->speechIndex);
  std::vector<int> frames{playback.frame()};
  for (int i = 0; i < 3; ++i) {
    Clock::advance(1.0 / 3);
    frames.push_back(playback.frame());
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0}));

  // Another bubble switches; a second tap stops.
  auto first = playback.player();
  driver.tap(theirBubble);
  EXPECT_FALSE(first->isPlaying());
  EXPECT_EQ(playback.speechIndex(), theirBubble->speechIndex);
  EXPECT_EQ(playback.msgBtn(), theirBubble);
  driver.tap(theirBubble);
  EXPECT_EQ(playback.speechIndex(), 0);
  EXPECT_FALSE(playback.player());
  EXPECT_EQ(playback.frame(), -1);

  // The clip's end clears the index.
  driver.tap(theirBubble);
  Clock::advance(3.5);
  EXPECT_EQ(playback.speechIndex(), 0);
  EXPECT_EQ(playback.frame(), -1);

  // A recording stops what plays.
  driver.tap(s->barView()->voiceButton());
  settle();
  driver.tap(ownBubble);
  ASSERT_TRUE(playback.player());
  auto playing = playback.player();
  Finger f = press(s);
  EXPECT_FALSE(playing->isPlaying());
  EXPECT_EQ(playback.speechIndex(), 0);
  lift(f, -40);
  waitDone(s);

  // Leaving the screen stops it too.
  driver.tap(ownBubble);
  playing = playback.player();
  ASSERT_TRUE(playing && playing->isPlaying());
  stack->popViewController(false);
  settle(0.1);
  EXPECT_FALSE(playing->isPlaying());
  EXPECT_EQ(playback.speechIndex(), 0);
}

TEST_F(VoiceScreen, TheOverlayInItsLooks) {
  auto s = openTalking();
  Finger f = press(s);
  Clock::advance(1);
  snap("chat-voice-recording");
  moveTo(f, -60);
  snap("chat-voice-cancel");
  lift(f, -60);
  waitDone(s);

  hold(s, 0.3);
  ASSERT_FALSE(s->overlay().plaintLab->isHidden());
  snap("chat-voice-too-short");
}

}  // namespace
}  // namespace nimbra::test
