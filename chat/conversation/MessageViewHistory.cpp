// The list's scroll reactions, the history pull and the resend of a
// message not sent. What is read and what is sent again is HistoryModel's
// and ResendModel's; the store is read by the engine, off the main thread.
#include "chat/conversation/MessageView.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/ui/ProgressHUD.h"

namespace nimbra::chat {

void MessageView::listDragBegan() {
  showCopyView();
  if (!barView_) return;
  if (!keyboardVisible_ && !barView_->state().faceboadrdshow) return;
  dismissBar();
}

void MessageView::listReleased(double offsetY) {
  if (!conversation_) return;
  const auto limit = history_.released(offsetY);
  if (!limit) return;
  // The rows come into this screen's own conversation (its observers
  // reload the table); the screen hears only how the read ended.
  std::weak_ptr<MessageView> weak = self();
  conversation_->readHistory(*limit, [weak](platform::Result<void> read) {
    if (auto screen = weak.lock()) screen->showHistory(std::move(read));
  });
}

void MessageView::showHistory(platform::Result<void> history) {
  history_.finished();
  if (list_ && list_->refreshSpinner()) list_->refreshSpinner()->stopAnimating();
  if (!history) {
    // The rows shown stay; the user reads why no older ones came.
    std::string words = platform::localizedString("ChatHistoryUnreadable");
    if (const size_t at = words.find("%@"); at != std::string::npos)
      words.replace(at, 2, history.error().message());
    historyProblem_ = words;
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    hud->mode = platform::ProgressHUDMode::Text;
    hud->labelText = words;
    hud->margin = 10;
    hud->removeFromSuperViewOnHide = true;
    hud->setNeedsLayout();
    hud->hide(true, 2.0);
    return;
  }
  historyProblem_.clear();
  // The conversation's next record puts its newest five back; the table
  // stays where the pull left it, the older rows coming in above
  // (rowsChanged, as the conversation tells it).
}

void MessageView::failMarkTapped(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  const im::MessageRecord& chosen = shown[static_cast<size_t>(row)];
  resend_.choose(chosen);
  // A message the server refused says why first.
  std::string question = platform::localizedString("Whether or not to send messages");
  if (chosen.didFinish.isFailed()) {
    question = platform::localizedString("ChatResendRefused");
    if (const size_t at = question.find("{reason}"); at != std::string::npos)
      question.replace(at, 8, chosen.didFinish.reason);
  }
  resendAlert_ = platform::AlertView::make("", question, {}, platform::localizedString("Cancel"),
                                           {platform::localizedString("OK")});
  resendAlert_->setTag(kResendAlertTag);
  std::weak_ptr<MessageView> weak = self();
  resendAlert_->onClick = [weak](platform::AlertView&, int index) {
    auto s = weak.lock();
    if (s && index == 1) s->resendChosen();
  };
  resendAlert_->show();
}

void MessageView::resendChosen() {
  if (!conversation_) return;
  const auto resent = resend_.resend(*conversation_, [] { return im::voiceFileName(".jpg"); });
  // Offline the message keeps its mark: the user reads why nothing went.
  if (resent == ResendModel::Resent::Offline)
    platform::AlertView::make(platform::localizedString("Message"), platform::localizedString("ChatOfflineResend"), {},
                              platform::localizedString("Dismiss"))
        ->show();
}

}  // namespace nimbra::chat
