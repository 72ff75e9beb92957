// The dictation road of the conversation: "Voice input" in the bar's panel
// lays a dictation panel over the screen's foot and listens at once; the
// words heard are appended to what the bar holds (the typed text stays in
// front), to be sent with Send like typed text.
#include "chat/conversation/models/KeyboardMoves.h"
#include "chat/conversation/MessageView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

namespace {
// Seconds the panel takes to slide below the screen.
constexpr double kDictationAway = 0.25;
}  // namespace

platform::View::Ptr MessageView::showVoiceInput() {
  const platform::Size size = viewSize();
  // A new panel each time; the one before stops hearing the service.
  if (imageView_) {
    imageView_->serviceStop();
    imageView_->removeFromSuperview();
  }
  imageView_ = VoiceImageView::make(platform::Rect(0, size.height - moves::kPanelHeight, size.width, moves::kPanelHeight));
  view()->addSubview(imageView_);
  imageView_->voiceClick();
  imageView_->setTarget(std::weak_ptr<MessageView>(self()), &MessageView::showText);
  return imageView_;
}

void MessageView::showText(const std::string& text) {
  if (!barView_) return;
  barView_->textView()->setText(barView_->textView()->text() + text);
}

void MessageView::serviceCancel() {
  if (!imageView_) return;
  const platform::Rect away(0, platform::Screen::height(), viewSize().width, moves::kPanelHeight);
  auto panel = imageView_;
  platform::Animation::animate(kDictationAway, [panel, away] { panel->setFrame(away); });
  imageView_->serviceStop();
}

}  // namespace nimbra::chat
