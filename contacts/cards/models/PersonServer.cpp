/*
 * Builds the person request from the current session, queues it there and turns the reply into a
 * Person or a failure for the caller's callback.
 */
#include "contacts/cards/models/PersonServer.h"

#include "contacts/models/ReplyFailure.h"
#include "core/Session.h"
#include "platform/base/Value.h"

namespace nimbra::contacts {

using platform::Result;
using platform::Value;

ServerRequest PersonServer::personRequest(const std::string& userId) {
  Session& data = Session::current();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "getuser").addSessionKey().add("userid", userId);
  return data.requestWith(std::move(url));
}

Result<Person> PersonServer::readPerson(const ServerReply& reply) {
  if (!reply.ok()) return replyFailure(reply);
  const Value& person = *reply.result;
  // Tested after the server's own failures, so those keep their message; a list, a bare value or
  // `{}` ends as an unreadable reply.
  if (!person.is_object() || person.empty()) return unreadableReply();
  return personOf(person);
}

uint64_t PersonServer::getUser(const std::string& userId, PersonDone done) const {
  return Session::current().addOperation(
      personRequest(userId), [done = std::move(done)](const ServerReply& reply) { done(readPerson(reply)); });
}

void PersonServer::cancel(uint64_t call) {
  // An id of 0 names no call and is ignored.
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra::contacts
