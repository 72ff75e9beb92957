#pragma once
// What the engine tells an open conversation (im::Conversation) about the
// table it shows. The engine keeps its open conversations as this and no
// more, so the engine's files need nothing of the conversation's own: the
// conversation includes the engine, never the other way round.
//
// Main thread only.
#include <string>
#include <vector>

#include "im/MessageRecordStore.h"

namespace nimbra::im {

class ConversationSink {
 public:
  virtual ~ConversationSink() = default;
  // The id of the conversation table it shows.
  virtual const std::string& tableId() const = 0;
  // Records stored in that table, in order.
  virtual void recordsAdded(const std::vector<MessageRecord>& records) = 0;
  // The own message `messageId` has the send state `state` in the file
  // (sent: acknowledged; failed: refused, with the reason).
  virtual void messageStateChanged(const std::string& messageId, const SendState& state) = 0;
  // Every record of the table was deleted.
  virtual void cleared() = 0;
  // Someone else may change the store file: the rows are read again at the
  // next need.
  virtual void forget() = 0;
};

}  // namespace nimbra::im
