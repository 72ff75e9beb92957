#include "contacts/models/ReplyFailure.h"

#include "core/FailureWords.h"

namespace nimbra::contacts {

using platform::Error;

Error replyFailure(const ServerReply& reply) {
  if (reply.cancelled()) return Error(Error::Code::Cancelled, "");
  // A reply read as success can still be no answer to the method; it is
  // the caller's to say so (unreadableReply).
  const Error::Code code = reply.ok() ? Error::Code::BadReply : reply.result.error().code();
  std::string words = failureWords(reply);
  if (words.empty()) words = failureWords(ServerFailure::BadReply, "", "");
  return Error(code, std::move(words));
}

Error unreadableReply() { return Error(Error::Code::BadReply, failureWords(ServerFailure::BadReply, "", "")); }

}  // namespace nimbra::contacts
