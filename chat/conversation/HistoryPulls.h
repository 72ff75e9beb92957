#pragma once
// The history pull of a conversation's list: a release pulled far enough
// (HistoryModel decides, one read at a time) reads a longer stretch of the
// history into the conversation's rows, off the main thread; the list's
// spinner stops when the read ends, and a read that fails leaves the rows
// shown as they are and says why over the screen.
//
// Main thread only.
#include <memory>
#include <string>

#include "chat/conversation/models/HistoryModel.h"
#include "im/Conversation.h"
#include "platform/base/Result.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace nimbra::chat {

class HistoryPulls : public std::enable_shared_from_this<HistoryPulls> {
 public:
  // Reads into `conversation`; `spinner` is the list's, `over` the view
  // the reason of a failed read is shown over.
  HistoryPulls(std::shared_ptr<im::Conversation> conversation, std::shared_ptr<platform::ActivityIndicator> spinner,
               std::weak_ptr<platform::View> over);

  // The list was let go at content offset `offsetY`.
  void released(double offsetY);

  const HistoryModel& history() const { return history_; }
  // Why the last read failed ("" while none did).
  const std::string& problem() const { return problem_; }

 private:
  void ended(platform::Result<void> read);

  std::shared_ptr<im::Conversation> conversation_;
  std::shared_ptr<platform::ActivityIndicator> spinner_;
  std::weak_ptr<platform::View> over_;
  HistoryModel history_;
  std::string problem_;
};

}  // namespace nimbra::chat
