/*
 * Plays one voice clip at a time and animates the symbol of its bubble. A tap ends what plays,
 * creates a player, shares it as the application's player and starts a timer that steps the
 * frames. A host with its own player calls markPlaying and showFrame instead. Both ways share the
 * bubble, its index and the frame, and stop ends either.
 */
#include "content/ClipPlayback.h"

#include "platform/device/Audio.h"
#include "platform/graphics/Image.h"
#include "shell/AppDelegate.h"

namespace nimbra {

namespace {

// The application's one player; a process without an application delegate
// (a test) keeps it here.
std::shared_ptr<platform::AudioPlayer>& fallbackPlayer() {
  static std::shared_ptr<platform::AudioPlayer> player;
  return player;
}

std::shared_ptr<platform::AudioPlayer> sharedPlayer() {
  if (auto app = AppDelegate::shared()) return app->myPlayer();
  return fallbackPlayer();
}

void setSharedPlayer(std::shared_ptr<platform::AudioPlayer> player) {
  if (auto app = AppDelegate::shared()) app->setMyPlayer(std::move(player));
  else fallbackPlayer() = std::move(player);
}

}  // namespace

ClipPlayback::ClipPlayback(Pictures pictures) : pictures_(std::move(pictures)) {}

ClipPlayback::~ClipPlayback() { stop(); }

std::shared_ptr<platform::AudioPlayer> ClipPlayback::player() const { return own_; }

const std::string& ClipPlayback::still(const MessageButton& bubble) const {
  // Any value but "1", a missing one included, counts as received.
  return bubble.isFromMe == "1" ? pictures_.ownStill : pictures_.receivedStill;
}

const std::vector<std::string>& ClipPlayback::frames(const MessageButton& bubble) const {
  return bubble.isFromMe == "1" ? pictures_.own : pictures_.received;
}

void ClipPlayback::showStill(const MessageButton::Ptr& bubble) {
  if (bubble && bubble->voiceIcon) bubble->voiceIcon->setImage(platform::Image::named(still(*bubble)));
}

void ClipPlayback::showFrame(int frame) {
  if (!msgBtn_ || !msgBtn_->voiceIcon) return;
  const auto& list = frames(*msgBtn_);
  // Covers -1 and an empty frame list alike: both end on the still picture.
  if (frame < 0 || frame >= static_cast<int>(list.size())) {
    frame_ = -1;
    showStill(msgBtn_);
    return;
  }
  frame_ = frame;
  msgBtn_->voiceIcon->setImage(platform::Image::named(list[static_cast<size_t>(frame)]));
}

void ClipPlayback::markPlaying(const MessageButton::Ptr& bubble, int frame) {
  if (msgBtn_ && msgBtn_ != bubble) showStill(msgBtn_);
  msgBtn_ = bubble;
  speechIndex_ = bubble ? bubble->speechIndex : 0;
  showFrame(frame);
}

void ClipPlayback::stop() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (own_) {
    // The callback goes first, so that stopping the player cannot lead back into stop through it.
    own_->setFinished(nullptr);
    own_->stop();
    // The application's player is cleared only when it is still ours.
    if (sharedPlayer() == own_) setSharedPlayer(nullptr);
    own_.reset();
  }
  if (msgBtn_) showStill(msgBtn_);
  frame_ = -1;
  // The bubble itself is kept, so an index of 0 is what tells that nothing plays.
  speechIndex_ = 0;
}

platform::Result<void> ClipPlayback::tap(const MessageButton::Ptr& bubble) {
  if (!bubble) return platform::success();
  // Decided before stop, which sets the index to 0 and would make a second tap look like a first.
  const bool again = speechIndex_ != 0 && msgBtn_ && bubble->speechIndex == speechIndex_;
  // Another screen's clip, or this one's: one plays at a time.
  if (auto playing = sharedPlayer(); playing && playing != own_) {
    playing->stop();
    setSharedPlayer(nullptr);
  }
  stop();
  msgBtn_ = bubble;
  if (again) return platform::success();

  auto made = platform::AudioPlayer::create(bubble->multiData.value_or(""));
  // By now the former clip has ended and the index is 0, so a failed clip leaves nothing playing
  // and the next tap on it tries again.
  if (!made) return made.error();
  auto& session = platform::AudioSession::shared();
  (void)session.setCategory(platform::AudioSession::Category::Playback);  // playback needs no microphone
  (void)session.setActive(true);
  own_ = *made;
  own_->setMeteringEnabled(true);
  auto weak = weakFactory_.weak();
  own_->setFinished([weak](platform::AudioPlayer&, bool) {
    if (auto* self = weak.get()) self->stop();
  });
  (void)own_->prepareToPlay();
  own_->play();
  setSharedPlayer(own_);
  speechIndex_ = bubble->speechIndex;
  const auto& list = frames(*bubble);
  showFrame(0);
  // A single frame needs no timer. With four frames the timer fires every 0.25 seconds, and the
  // modulo runs 0, 1, 2, 3 and back to 0.
  if (list.size() > 1) {
    timer_ = platform::Timer::scheduled(kCycle / list.size(), true, [weak](platform::Timer&) {
      auto* self = weak.get();
      if (!self || !self->msgBtn_) return;
      const int count = static_cast<int>(self->frames(*self->msgBtn_).size());
      self->showFrame((self->frame_ + 1) % count);
    });
  }
  return platform::success();
}

}  // namespace nimbra
