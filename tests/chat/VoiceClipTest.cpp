// A hold-to-talk clip without views, on the virtual clock over the
// platform's recorder fed by a tone: how long it was held and where the
// finger lifted decide what the host hears, whatever ends a recording turns
// the microphone off, and no temporary file outlives the clip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/conversation/models/VoiceClip.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using chat::VoiceClip;
using platform::AudioInput;
using platform::AudioLevelMeter;
using platform::AudioSession;
using platform::Clock;
namespace fs = platform::fs;

// What the clip tells its host, in order.
struct Heard : VoiceClip::Host {
  std::vector<std::string> events;
  std::vector<std::string> levels;
  std::string mp3;
  double seconds = 0;
  void voiceLevel(const std::string& picture) override { levels.push_back(picture); }
  void voiceOvertime() override { events.push_back("overtime"); }
  void voiceRefused(const std::string& reason) override { events.push_back("refused: " + reason); }
  void voiceTooShort() override { events.push_back("too short"); }
  void voiceFailed(const std::string& reason) override { events.push_back("failed: " + reason); }
  void voiceReady(const std::string& data, double length) override {
    events.push_back("ready");
    mp3 = data;
    seconds = length;
  }
};

class VoiceClipTest : public ::testing::Test {
 protected:
  void SetUp() override { AudioInput::setTone(440, 0.5); }
  void TearDown() override {
    AudioInput::reset();
    AudioSession::shared().reset();
    AudioLevelMeter::shared().reset();
  }
  // Holds for `seconds`, lifts at `liftY` and waits for the outcome.
  void hold(double seconds, double liftY) {
    clip->began();
    ASSERT_TRUE(clip->isRecording());
    Clock::advance(seconds);
    clip->ended(liftY);
    ASSERT_TRUE(waitFor([&] { return clip->state() != VoiceClip::State::Finishing; }, 120));
  }
  bool filesGone(const std::string& key) const {
    return !fs::exists(VoiceClip::wavPathFor(key)) && !fs::exists(VoiceClip::mp3PathFor(key));
  }

  std::shared_ptr<Heard> host = std::make_shared<Heard>();
  std::unique_ptr<VoiceClip> clip = std::make_unique<VoiceClip>(host);
};

TEST_F(VoiceClipTest, TheHoldAndTheLiftDecideTheOutcome) {
  using S = VoiceClip::State;
  struct Case {
    double held, liftY;
    S state;
    const char* heard;  // "" for nothing
  };
  const Case cases[] = {
      {2.0, -21, S::Cancelled, ""},           // lifted just past the line: dropped
      {2.0, -20, S::Sent, "ready"},           // at the line: sent
      {2.0, 30, S::Sent, "ready"},            // lifted below the strip: sent
      {0.9, 0, S::TooShort, "too short"},     // under one whole second
      {1.0, 0, S::Sent, "ready"},             // one whole second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " s, lift " << c.liftY);
    host->events.clear();
    hold(c.held, c.liftY);
    EXPECT_EQ(clip->state(), c.state);
    EXPECT_EQ(host->events, c.heard[0] ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
    if (c.state == S::Sent) {
      // The MP3 plays as long as the hold, within one frame of 1152 samples.
      auto decoded = platform::decodeMp3(host->mp3);
      ASSERT_TRUE(decoded);
      EXPECT_NEAR(decoded->duration(), c.held, 1152.0 / 44100 + 1e-3);
      EXPECT_NEAR(host->seconds, c.held, 1152.0 / 44100 + 1e-3);
    }
    EXPECT_FALSE(AudioLevelMeter::shared().isListening());
    EXPECT_TRUE(filesGone(clip->key()));
  }
}

TEST_F(VoiceClipTest, TheLevelPictureFollowsThePower) {
  struct Case {
    double power;
    bool listening;
    const char* picture;
  };
  const Case cases[] = {
      {0.5, false, "语音图片2.png"}, {0.004, true, "语音图片2.png"}, {0.005, true, "语音图片3.png"},
      {0.009, true, "语音图片4.png"}, {0.09, true, "语音图片5.png"}, {0.4, true, "语音图片6.png"},
      {0.8, true, "语音图片7.png"},   {1.0, true, "语音图片8.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(VoiceClip::levelPicture(c.power, c.listening), c.picture) << c.power;

  // The meter is read every tick while the finger holds: a tone at half
  // scale shows its picture, silence the quietest.
  clip->began();
  Clock::advance(0.5);
  ASSERT_FALSE(host->levels.empty());
  EXPECT_EQ(host->levels.back(), "语音图片6.png");
  AudioInput::setSilence();
  Clock::advance(0.1);
  EXPECT_EQ(host->levels.back(), "语音图片2.png");
  clip->cancel();
}

TEST_F(VoiceClipTest, PastTheLimitTheRecorderStopsAndTheLiftSendsWhatWasRecorded) {
  clip->began();
  Clock::advance(VoiceClip::kLimit - 0.5);
  EXPECT_TRUE(host->events.empty());
  Clock::advance(5);
  EXPECT_EQ(host->events, std::vector<std::string>{"overtime"});
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  const size_t ticks = host->levels.size();
  Clock::advance(60);  // the finger still holds: nothing more is recorded
  EXPECT_EQ(host->levels.size(), ticks);
  clip->ended(0);
  ASSERT_TRUE(waitFor([&] { return clip->state() != VoiceClip::State::Finishing; }, 300));
  EXPECT_EQ(clip->state(), VoiceClip::State::Sent);
  EXPECT_NEAR(host->seconds, VoiceClip::kLimit, 0.05);
  EXPECT_TRUE(filesGone(clip->key()));
}

// A call takes the touch, or the screen goes away: the clip ends as a
// swipe up would, with the microphone off at once, not after 300 s.
TEST_F(VoiceClipTest, ACancelledHoldStopsTheMicrophoneAndSendsNothing) {
  clip->began();
  Clock::advance(3);
  const std::string key = clip->key();
  EXPECT_TRUE(fs::exists(VoiceClip::wavPathFor(key)));
  clip->cancel();
  EXPECT_EQ(clip->state(), VoiceClip::State::Cancelled);
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  EXPECT_EQ(clip->recorded(), 0);
  const size_t ticks = host->levels.size();
  Clock::advance(400);
  EXPECT_EQ(host->levels.size(), ticks);
  EXPECT_TRUE(host->events.empty());
  clip->ended(0);  // the lift of a cancelled hold
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(clip->state(), VoiceClip::State::Cancelled);
  EXPECT_TRUE(filesGone(key));
}

TEST_F(VoiceClipTest, ARefusedRecorderOrAnUnreadableRecordingIsDroppedWithItsReason) {
  // No microphone: the recorder is refused at once.
  AudioSession::shared().setInputAvailable(false);
  clip->began();
  EXPECT_EQ(clip->state(), VoiceClip::State::Failed);
  ASSERT_EQ(host->events.size(), 1u);
  EXPECT_EQ(host->events[0].rfind("refused: ", 0), 0u) << host->events[0];
  EXPECT_FALSE(AudioLevelMeter::shared().isListening());
  EXPECT_TRUE(filesGone(clip->key()));
  clip->ended(0);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(host->events.size(), 1u);

  // The recording vanished before the lift: nothing to read, nothing sent.
  AudioSession::shared().setInputAvailable(true);
  host->events.clear();
  clip->began();
  Clock::advance(2);
  ASSERT_TRUE(fs::remove(clip->wavPath()));
  clip->ended(0);
  ASSERT_TRUE(waitFor([&] { return clip->state() != VoiceClip::State::Finishing; }, 60));
  EXPECT_EQ(clip->state(), VoiceClip::State::Failed);
  ASSERT_EQ(host->events.size(), 1u);
  EXPECT_EQ(host->events[0].rfind("failed: ", 0), 0u) << host->events[0];
  EXPECT_TRUE(host->mp3.empty());
  EXPECT_TRUE(filesGone(clip->key()));
}

TEST_F(VoiceClipTest, TwoRecordingsInARowUseTwoNamesAndLeaveNoFile) {
  hold(1.5, 0);
  const std::string first = clip->key();
  hold(1.5, 0);
  EXPECT_NE(clip->key(), first);
  EXPECT_TRUE(filesGone(first));
  EXPECT_TRUE(filesGone(clip->key()));
}

// The outcome of a clip whose host left meanwhile reaches nobody.
TEST_F(VoiceClipTest, AClipWhoseHostIsGoneIsDropped) {
  clip->began();
  Clock::advance(2);
  std::weak_ptr<Heard> weak = host;
  host.reset();
  clip->ended(0);
  ASSERT_TRUE(waitFor([&] { return clip->state() != VoiceClip::State::Finishing; }, 60));
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(filesGone(clip->key()));
}

}  // namespace
}  // namespace nimbra::test
