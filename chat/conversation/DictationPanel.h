#pragma once
// The dictation road of a conversation: "Voice input" in the bar's panel
// lays a dictation panel over the screen's foot and listens at once; the
// words heard go to `heard` (the screen appends them to what the bar holds,
// the typed text staying in front, to be sent with Send like typed text).
// Cancelling slides the panel away and stops it: when the keyboard or a
// panel of the bar moves, and when the screen is covered or closed.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "widgets/VoiceImageView.h"

namespace nimbra::chat {

class DictationPanel : public std::enable_shared_from_this<DictationPanel> {
 public:
  using Heard = std::function<void(const std::string& words)>;
  explicit DictationPanel(Heard heard) : heard_(std::move(heard)) {}

  // A new panel over the foot of `root`, listening; the one before stops
  // hearing the service.
  platform::View::Ptr show(const platform::View::Ptr& root);
  // Slides the panel below the screen and stops it (nothing while none
  // was shown).
  void cancel();
  // The panel shown last (null before "Voice input").
  const VoiceImageView::Ptr& panel() const { return panel_; }

 private:
  void heard(const std::string& words);

  Heard heard_;
  VoiceImageView::Ptr panel_;
};

}  // namespace nimbra::chat
