// The conversation's voice clips: the hold on the talk strip, what the
// recording's outcome shows, and a tap on a voice bubble.
#include "chat/MessageView.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"

namespace nimbra::chat {

namespace {
std::string voiceText(const char* key) { return platform::localizedString(key); }
}  // namespace

// ---- voice clips ---------------------------------------------------------------------------------------

void MessageView::sendSpeechGes(platform::GestureRecognizer& gesture) {
  if (!barView_ || !model_.showsInputBar()) return;
  const platform::Point at = gesture.locationInView(barView_->speechTextView().get());
  overlay_->setCancelLook(VoiceClip::cancels(at.y));
  switch (gesture.state()) {
    case platform::GestureState::Began:
      theTable_->setUserInteractionEnabled(false);
      playback_.stop();
      overlay_->showRecording();
      if (!clip_) clip_ = std::make_shared<VoiceClip>(std::weak_ptr<VoiceClip::Host>(self()));
      clip_->began();
      break;
    case platform::GestureState::Ended:
      endHold();
      if (clip_) clip_->ended(at.y);
      break;
    case platform::GestureState::Cancelled:
    case platform::GestureState::Failed:
      // A call or the system took the touch: the clip is dropped, and the
      // microphone goes off with it.
      endHold();
      if (clip_) clip_->cancel();
      break;
    default:
      break;
  }
}

void MessageView::endHold() {
  overlay_->hide();
  theTable_->setUserInteractionEnabled(true);
}

void MessageView::voiceLevel(const std::string& picture) { overlay_->setLevel(picture); }

void MessageView::voiceOvertime() {
  auto alert = platform::AlertView::make(voiceText("Message"), voiceText("Record overtime"), {}, voiceText("Dismiss"));
  alert->setTag(1000);
  alert->show();
}

void MessageView::voiceRefused(const std::string& reason) {
  platform::AlertView::make(voiceText(VoiceClip::kSystemError), reason, {}, voiceText("Dismiss"))->show();
}

void MessageView::voiceTooShort() { overlay_->showTooShort(); }

void MessageView::voiceFailed(const std::string&) {
  // The converter's own reason ("not a WAV file") tells a user nothing.
  platform::AlertView::make(voiceText(VoiceClip::kSystemError), voiceText("VoiceClipUnreadable"), {},
                            voiceText("Dismiss"))
      ->show();
}

void MessageView::voiceReady(const std::string& mp3, double) {
  if (auto sent = model_.sendVoice(*chat_, mp3, im::getSendTime()); !sent)
    platform::AlertView::make(voiceText("Message"), sent.error().message(), {}, voiceText("Dismiss"))->show();
}

void MessageView::speechBtnPress(const MessageButton::Ptr& bubble) {
  if (auto played = playback_.tap(bubble); !played)
    platform::AlertView::make(voiceText("Message"), played.error().message(), {}, voiceText("Dismiss"))->show();
}

}  // namespace nimbra::chat
