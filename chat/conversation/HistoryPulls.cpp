#include "chat/conversation/HistoryPulls.h"

#include "platform/ui/ProgressHUD.h"

namespace nimbra::chat {

HistoryPulls::HistoryPulls(std::shared_ptr<im::Conversation> conversation,
                           std::shared_ptr<platform::ActivityIndicator> spinner, std::weak_ptr<platform::View> over)
    : conversation_(std::move(conversation)), spinner_(std::move(spinner)), over_(std::move(over)) {}

void HistoryPulls::released(double offsetY) {
  if (!conversation_) return;
  const auto limit = history_.released(offsetY);
  if (!limit) return;
  // The rows come into the conversation (the screen's observation reloads
  // the table); this hears only how the read ended.
  std::weak_ptr<HistoryPulls> weak = weak_from_this();
  conversation_->readHistory(*limit, [weak](platform::Result<void> read) {
    if (auto pulls = weak.lock()) pulls->ended(std::move(read));
  });
}

void HistoryPulls::ended(platform::Result<void> history) {
  history_.finished();
  if (spinner_) spinner_->stopAnimating();
  if (!history) {
    // The rows shown stay; the user reads why no older ones came.
    problem_ = HistoryModel::unreadable(history.error().message());
    auto over = over_.lock();
    if (!over) return;
    auto hud = platform::ProgressHUD::showHUDAddedTo(over, true);
    hud->mode = platform::ProgressHUDMode::Text;
    hud->labelText = problem_;
    hud->margin = 10;
    hud->removeFromSuperViewOnHide = true;
    hud->setNeedsLayout();
    hud->hide(true, 2.0);
    return;
  }
  problem_.clear();
  // The conversation's next record puts its newest five back; the table
  // stays where the pull left it, the older rows coming in above (the
  // list's rowsChanged, as the conversation tells it).
}

}  // namespace nimbra::chat
