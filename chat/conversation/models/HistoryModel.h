#pragma once
// Two things the conversation screen does with messages already stored,
// without its views.
//
// History: the screen opens on its conversation's newest five messages.
// Pulling the list down at its top by kPullThreshold points or more and
// letting go shows the newest 5 × historyTag messages (10 at the first
// pull, 15 at the second, …): the conversation reads the ones before the
// oldest row shown, not those it shows again. historyTag only grows while
// the screen lives, so after the newest five came back (a message stored),
// the next pull still shows five more than the last. One read at a time.
//
// Resend: a tap on the mark of a message not sent (or refused by the
// server) chooses that message (the record itself: the rows may move under
// the confirmation when a message arrives); "OK" stores it again with its
// own time, kind and content, which replaces that very row in the store
// (by the row's id, else the message's) rather than adding a copy beside
// it, and, while the chat is online,
// sends it once, to the conversation it was chosen in, under the message's
// own id: a message that in fact arrived before is not a second one for
// the colleague. Its mark goes when the server acknowledges it, whatever
// its kind. A message acknowledged while the question was open is not
// chosen any more: "OK" then sends nothing.
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "im/ChatTypes.h"
#include "im/Conversation.h"

namespace nimbra::chat {

class HistoryModel {
 public:
  static constexpr int kPage = 5;
  // How far the list must be pulled past its top for a read.
  static constexpr double kPullThreshold = 20;

  // The list was let go at content offset `offsetY`: how many of the
  // newest messages to read (the read has begun); none while a read runs
  // or when the list was not pulled far enough.
  std::optional<int> released(double offsetY);
  // The read ended, with rows or without.
  void finished() { isLoading_ = false; }
  // The spinner above the list turns while the list is at or past its top.
  static bool spinnerTurns(double offsetY) { return offsetY <= 0; }
  // What the user reads when a read failed for `reason`.
  static std::string unreadable(const std::string& reason);

  int historyTag() const { return historyTag_; }
  bool isLoading() const { return isLoading_; }

 private:
  int historyTag_ = 1;
  bool isLoading_ = false;
};

class ResendModel {
 public:
  // The mark of `record` was tapped: the message to send again on "OK".
  void choose(const im::MessageRecord& record) { chosen_ = record; }
  const std::optional<im::MessageRecord>& chosen() const { return chosen_; }
  // The confirmation's question for `record`: a message the server refused
  // says why first.
  static std::string question(const im::MessageRecord& record);

  enum class Resent {
    Nothing,  // no message chosen, gone from the list, sent meanwhile, or of no kind that is sent
    Offline,  // the chat is not online: the message stays as it is, not sent
    Sent,     // stored again in place of the failed row and handed to the stream
  };
  // "OK" on the confirmation, in `conversation`. A picture goes under a new
  // file name from `fileName` (the sender's unique names).
  Resent resend(im::Conversation& conversation, const std::function<std::string()>& fileName) const;

  // The failed message as the list shows it now, the very row chosen (none
  // when it is gone or was sent meanwhile).
  static const im::MessageRecord* stillFailed(const im::MessageRows& shown,
                                              const im::MessageRecord& failed);

 private:
  std::optional<im::MessageRecord> chosen_;
};

}  // namespace nimbra::chat
