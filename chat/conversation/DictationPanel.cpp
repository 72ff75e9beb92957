#include "chat/conversation/DictationPanel.h"

#include "chat/conversation/models/KeyboardMoves.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra::chat {

namespace {
// Seconds the panel takes to slide below the screen.
constexpr double kDictationAway = 0.25;
}  // namespace

platform::View::Ptr DictationPanel::show(const platform::View::Ptr& root) {
  const platform::Size size = root->bounds().size;
  if (panel_) {
    panel_->serviceStop();
    panel_->removeFromSuperview();
  }
  panel_ = VoiceImageView::make(platform::Rect(0, size.height - moves::kPanelHeight, size.width, moves::kPanelHeight));
  root->addSubview(panel_);
  panel_->voiceClick();
  panel_->setTarget(weak_from_this(), &DictationPanel::heard);
  return panel_;
}

void DictationPanel::heard(const std::string& words) {
  if (heard_) heard_(words);
}

void DictationPanel::cancel() {
  if (!panel_) return;
  // As wide as the screen is now (a window may have been resized since).
  const auto root = panel_->superview();
  const double width = root ? root->bounds().width() : panel_->frame().width();
  const platform::Rect away(0, platform::Screen::height(), width, moves::kPanelHeight);
  auto panel = panel_;
  platform::Animation::animate(kDictationAway, [panel, away] { panel->setFrame(away); });
  panel_->serviceStop();
}

}  // namespace nimbra::chat
