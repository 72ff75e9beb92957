#pragma once
// The voice bubbles of a conversation: which one plays and the playing
// animation of its symbol, one clip at a time. The chat conversation plays
// a bubble's MP3 on the application's one player (AppDelegate::myPlayer(),
// the frames cycling once a second while it plays); the module item's
// conversation has its own recorder play the clip and shows the frames the
// recorder reports. Both keep the bubble bookkeeping here. Since it sets
// the bubbles' pictures, it lies beside the screens that draw them, not
// among the conversation's models (content/convo/), which draw nothing.
//
// A second tap on the playing bubble stops it, a tap on another bubble
// switches to it; the player's end, a recording and leaving the screen
// stop it (stop()). Stopping puts the bubble's symbol back to its still
// picture and clears the playing index.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/MessageButton.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace platform {
class AudioPlayer;
}  // namespace platform

namespace nimbra {

class ClipPlayback {
 public:
  // The symbol's pictures: still and playing frames, for own clips and for
  // received ones.
  struct Pictures {
    std::string ownStill, receivedStill;
    std::vector<std::string> own, received;
  };
  // The frames of a playing chat clip go round once a second.
  static constexpr double kCycle = 1.0;

  explicit ClipPlayback(Pictures pictures);
  ~ClipPlayback();
  ClipPlayback(const ClipPlayback&) = delete;
  ClipPlayback& operator=(const ClipPlayback&) = delete;

  // A tap on `bubble`: stops what plays; plays the bubble's clip
  // (multiData) unless the bubble was the one playing. Fails with the
  // player's reason for a clip that cannot be played.
  [[nodiscard]] platform::Result<void> tap(const MessageButton::Ptr& bubble);
  // Stops the clip and the animation; nothing plays afterwards.
  void stop();

  // For a host whose own player plays the clip: the bubble plays now
  // (showing `frame`), the one before shows its still picture again.
  void markPlaying(const MessageButton::Ptr& bubble, int frame);
  // Shows frame `frame` of the playing bubble (-1 the still picture).
  void showFrame(int frame);

  // The playing bubble's speechIndex (0 when none plays), the bubble.
  int64_t speechIndex() const { return speechIndex_; }
  const MessageButton::Ptr& msgBtn() const { return msgBtn_; }
  // The frame shown on the playing bubble (-1 still).
  int frame() const { return frame_; }
  // The player of the clip playing now (null when none).
  std::shared_ptr<platform::AudioPlayer> player() const;

 private:
  const std::string& still(const MessageButton& bubble) const;
  const std::vector<std::string>& frames(const MessageButton& bubble) const;
  void showStill(const MessageButton::Ptr& bubble);

  Pictures pictures_;
  MessageButton::Ptr msgBtn_;
  int64_t speechIndex_ = 0;
  int frame_ = -1;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::AudioPlayer> own_;  // the player made here, while it plays
  platform::WeakPtrFactory<ClipPlayback> weakFactory_{this};
};

}  // namespace nimbra
