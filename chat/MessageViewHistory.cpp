// The list's scroll reactions, the history pull and the resend of a
// message not sent. What is read and what is sent again is HistoryModel's
// and ResendModel's; the store is read by the engine, off the main thread.
#include "chat/MessageView.h"
#include "im/MessageBody.h"
#include "platform/base/Localization.h"
#include "platform/ui/ProgressHUD.h"

namespace nimbra::chat {

void MessageView::scrollViewWillBeginDragging(platform::ScrollView& s) {
  showCopyView();
  if (&s != theTable_.get() || !barView_) return;
  if (!keyboardVisible_ && !barView_->state().faceboadrdshow) return;
  isBarviewUp_ = false;
  barView_->state().faceboadrdshow = false;
  barView_->state().scrollboadrdshow = false;
  barView_->dismissKeyBoard();
}

void MessageView::scrollViewDidScroll(platform::ScrollView& s) {
  if (&s != theTable_.get() || !refreshSpinner_) return;
  if (HistoryModel::spinnerTurns(s.contentOffset().y) && !refreshSpinner_->isAnimating())
    refreshSpinner_->startAnimating();
}

void MessageView::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (&s != theTable_.get() || !model_.isOpenable()) return;
  const auto limit = history_.released(s.contentOffset().y);
  if (!limit) return;
  std::weak_ptr<MessageView> weak = self();
  chat_->readHistory(*limit, [weak](im::MessageData::History history) {
    if (auto screen = weak.lock()) screen->showHistory(std::move(history));
  });
}

void MessageView::showHistory(im::MessageData::History history) {
  history_.finished();
  if (refreshSpinner_) refreshSpinner_->stopAnimating();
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
  // The list is the engine's window: its next reload (a message stored)
  // puts the newest five back.
  chat_->msgListArr = std::move(*history);
  // The table stays where the pull left it: the oldest rows come in above.
  if (theTable_) theTable_->reloadData();
}

void MessageView::sendMessageAgain(int row) {
  if (row < 0 || row >= static_cast<int>(chat_->msgListArr.size())) return;
  resend_.choose(chat_->msgListArr[static_cast<size_t>(row)]);
  resendAlert_ = platform::AlertView::make("", platform::localizedString("Whether or not to send messages"),
                                           std::weak_ptr<platform::AlertViewDelegate>(self()),
                                           platform::localizedString("Cancel"), {platform::localizedString("OK")});
  resendAlert_->setTag(kResendAlertTag);
  resendAlert_->show();
}

void MessageView::willDismissWithButtonIndex(platform::AlertView& alert, int index) {
  if (alert.tag() != kResendAlertTag || index != 1) return;
  (void)resend_.resend(*chat_, model_.chatType, [] { return im::voiceFileName(".jpg"); });
}

}  // namespace nimbra::chat
