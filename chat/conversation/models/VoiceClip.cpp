/*
 * Runs a voice recording from the start of a hold to an MP3 handed to the host, with state_
 * deciding which calls still have an effect. began opens a file under a fresh key and starts a
 * repeating timer, and tick reports the level and enforces the deadline. ended either drops the
 * recording or posts convert to a background task, whose reply reports one outcome. Timer and
 * reply both reach the clip through weak pointers, so it may be destroyed while either is pending.
 */
#include "chat/conversation/models/VoiceClip.h"

#include <cmath>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "core/SpeechConverter.h"

namespace nimbra::chat {

VoiceClip::VoiceClip(std::weak_ptr<Host> host) : host_(std::move(host)) {}

// Only a running recording is cancelled here. A clip already finishing lets its conversion run on
// with its own copy of the key, and the reply then finds no clip.
VoiceClip::~VoiceClip() {
  if (state_ == State::Recording) cancel();
}

std::string VoiceClip::wavPathFor(const std::string& key) { return platform::fs::join(platform::fs::tmpDir(), key + ".wav"); }
std::string VoiceClip::mp3PathFor(const std::string& key) { return platform::fs::join(platform::fs::tmpDir(), key + ".mp3"); }

double VoiceClip::recorded() const { return recorder_ ? recorder_->currentTime() : 0; }

// The fraction is cut off, not rounded: 0.99 gives 0 and is too short, 1.0 is long enough.
bool VoiceClip::longEnough(double seconds) { return std::trunc(seconds) >= 1; }

// Each bound belongs to the next picture up: 0.05 gives picture 4, 0.09 gives picture 5, and
// exactly 1.0 gives picture 8.
std::string VoiceClip::levelPicture(double p, bool listening) {
  if (!listening || p < 0.005) return "语音图片2.png";
  if (p < 0.009) return "语音图片3.png";
  if (p < 0.09) return "语音图片4.png";
  if (p < 0.4) return "语音图片5.png";
  if (p < 0.8) return "语音图片6.png";
  if (p < 1.0) return "语音图片7.png";
  return "语音图片8.png";
}

void VoiceClip::began() {
  if (state_ == State::Recording) cancel();
  key_ = Session::GUIDString();
  auto& session = platform::AudioSession::shared();
  platform::Result<void> ready = session.setCategory(platform::AudioSession::Category::Record);
  if (ready) ready = session.setActive(true);
  if (ready) (void)session.overrideOutputToSpeaker(true);  // only where the sound goes later
  if (ready) {
    auto made = platform::AudioRecorder::create(wavPath(), platform::AudioFormat{});
    if (made) recorder_ = std::move(*made);
    else ready = made.error();
  }
  // ready is tested first because recorder_ is only known to be set when every step before
  // succeeded.
  if (!ready || !recorder_->prepareToRecord() || !recorder_->record()) {
    recorder_.reset();
    (void)platform::fs::remove(wavPath());
    state_ = State::Failed;
    if (auto host = host_.lock()) host->voiceRefused(platform::localizedString(kEquipmentError));
    return;
  }
  state_ = State::Recording;
  timerToDate_ = platform::Clock::now() + kLimit;
  auto weak = weakFactory_.weak();
  timer_ = platform::Timer::scheduled(kTick, true, [weak](platform::Timer&) {
    if (auto* self = weak.get()) self->tick();
  });
  platform::AudioLevelMeter::shared().listen();
}

void VoiceClip::tick() {
  auto& meter = platform::AudioLevelMeter::shared();
  const bool listening = meter.isListening();
  if (auto host = host_.lock()) host->voiceLevel(levelPicture(listening ? meter.averagePower() : 0, listening));
  // Reaching the limit leaves state_ at Recording, so the finger's later lift still goes through
  // ended and sends or drops what was recorded.
  if (timerToDate_ && *timerToDate_ <= platform::Clock::now()) {
    timerToDate_.reset();
    stopRecording();
    if (auto host = host_.lock()) host->voiceOvertime();
  }
}

void VoiceClip::stopRecording() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  timerToDate_.reset();
  if (recorder_ && recorder_->isRecording()) recorder_->stop();
  platform::AudioLevelMeter::shared().stop();
}

void VoiceClip::cancel() {
  if (state_ != State::Recording) return;
  stopRecording();
  recorder_.reset();
  (void)platform::fs::remove(wavPath());
  state_ = State::Cancelled;
}

// A lift at exactly -20 keeps the clip, -20.5 drops it. The recorder is released before the
// conversion that reads its file is posted.
void VoiceClip::ended(double liftY) {
  if (state_ != State::Recording) return;
  if (cancels(liftY)) {
    cancel();
    return;
  }
  stopRecording();
  recorder_.reset();
  state_ = State::Finishing;
  auto weak = weakFactory_.weak();
  platform::postTaskAndReply(
      nullptr, [key = key_] { return convert(key); },
      [weak](platform::Result<Clip> clip) {
        auto* self = weak.get();
        // A new recording begun meanwhile has moved state_ on, and this older result is then
        // dropped.
        if (!self || self->state_ != State::Finishing) return;
        auto host = self->host_.lock();
        if (!clip) {
          self->state_ = State::Failed;
          if (host) host->voiceFailed(clip.error().message());
          return;
        }
        if (!longEnough(clip->seconds)) {
          self->state_ = State::TooShort;
          if (host) host->voiceTooShort();
          return;
        }
        self->state_ = State::Sent;
        if (host) host->voiceReady(clip->mp3, clip->seconds);
      });
}

// Works from the key alone and touches no member, as it runs off the main thread.
platform::Result<VoiceClip::Clip> VoiceClip::convert(const std::string& key) {
  auto mp3 = SpeechConverter::convert(wavPathFor(key), mp3PathFor(key));
  if (!mp3) return mp3.error();
  auto player = platform::AudioPlayer::create(*mp3);
  if (!player) return player.error();
  return Clip{std::move(*mp3), (*player)->duration()};
}

}  // namespace nimbra::chat
