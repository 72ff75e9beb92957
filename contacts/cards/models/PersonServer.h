#pragma once
// The person cards' road to the server: one function per server method,
// each call ending once, on the main thread, with a Result (the typed
// answer, or a failure whose message the user reads; contacts/models/ReplyFailure.h).
//
//   getuser   GET client.do?method=getuser&sessionkey&userid
//             with Accept-Language, the screens' time-out and the
//             certificate policy; on the session's request queue, so
//             an expired session ("005") is renewed and the request sent
//             again before the card hears anything.
//
// The reply is the person's dictionary itself, read once into a Person
// (contacts/cards/models/Person.h); the server's error envelope is a
// failure with its words, and a reply that is no non-empty object is no
// person.
//
// Holds no state: the model that owns one keeps the call ids. Main thread
// only.
#include <cstdint>
#include <functional>
#include <string>

#include "contacts/cards/models/Person.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"

namespace nimbra::contacts {

class PersonServer {
 public:
  using PersonDone = std::function<void(platform::Result<Person>)>;

  // The "getuser" request for `userId`, as it goes out.
  static ServerRequest personRequest(const std::string& userId);
  // A reply read once: the person (of a non-empty JSON object, whatever
  // keys it has) or why there is none.
  static platform::Result<Person> readPerson(const ServerReply& reply);

  // Asks for the person `userId`; `done` runs once. Returns the call's id.
  uint64_t getUser(const std::string& userId, PersonDone done) const;
  // Ends a call: its `done` runs with Error::Code::Cancelled.
  static void cancel(uint64_t call);
};

}  // namespace nimbra::contacts
