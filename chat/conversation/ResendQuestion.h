#pragma once
// The resend of a message not sent: a tap on its mark asks whether to send
// it again (a message the server refused says why first); "OK" sends the
// chosen message again as ResendModel decides, or says why nothing went
// (offline, the message keeps its mark).
//
// Main thread only.
#include <memory>

#include "chat/conversation/models/HistoryModel.h"
#include "im/Conversation.h"
#include "platform/ui/AlertView.h"

namespace nimbra::chat {

class ResendQuestion : public std::enable_shared_from_this<ResendQuestion> {
 public:
  static constexpr int kAlertTag = 10000;
  explicit ResendQuestion(std::shared_ptr<im::Conversation> conversation)
      : conversation_(std::move(conversation)) {}

  // The mark of `record` was tapped: the confirmation.
  void ask(const im::MessageRecord& record);

  const ResendModel& choice() const { return resend_; }
  // The confirmation shown last (null before).
  const platform::AlertView::Ptr& alert() const { return alert_; }

 private:
  void resendChosen();

  std::shared_ptr<im::Conversation> conversation_;
  ResendModel resend_;
  platform::AlertView::Ptr alert_;
};

}  // namespace nimbra::chat
