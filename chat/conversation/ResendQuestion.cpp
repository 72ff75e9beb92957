/*
 * Asks before resending one message and acts on the answer. ask() stores the record in resend_,
 * and resendChosen() later sends what resend_ holds, so the choice must precede the alert.
 */
#include "chat/conversation/ResendQuestion.h"

#include "im/MessageBody.h"
#include "platform/base/Localization.h"

namespace nimbra::chat {

void ResendQuestion::ask(const im::MessageRecord& record) {
  resend_.choose(record);
  alert_ = platform::AlertView::make("", ResendModel::question(record), {}, platform::localizedString("Cancel"),
                                     {platform::localizedString("OK")});
  alert_->setTag(kAlertTag);
  std::weak_ptr<ResendQuestion> weak = weak_from_this();
  // The alert is kept in alert_, so a strong pointer here would form a cycle and keep both alive.
  alert_->onClick = [weak](platform::AlertView&, int index) {
    auto s = weak.lock();
    // Index 1 is "OK"; other answers send nothing.
    if (s && index == 1) s->resendChosen();
  };
  alert_->show();
}

void ResendQuestion::resendChosen() {
  if (!conversation_) return;
  const auto resent = resend_.resend(*conversation_, [] { return im::voiceFileName(".jpg"); });
  // Offline the message keeps its mark: the user reads why nothing went.
  if (resent == ResendModel::Resent::Offline)
    platform::AlertView::make(platform::localizedString("Message"), platform::localizedString("ChatOfflineResend"), {},
                              platform::localizedString("Dismiss"))
        ->show();
}

}  // namespace nimbra::chat
