#pragma once
// The one mapping from why a server call failed to the words its user
// reads, in the language of the localisation tables (resources/l10n).
//
// Every screen that tells of a failed call says it with these words, so a
// user who cannot log in learns whether nothing answers at the address, the
// answer took too long, the server's certificate changed since the first
// contact, or what the server itself said. A cancelled call has no words:
// the user asked for it, or a logout ended it.
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Result.h"

namespace nimbra {

// The words for `failure`. `host` is the server the call went to (named
// when its certificate changed); `serverText` is the server's own "error"
// text, said as it stands when there is one. "" for None and Cancelled.
std::string failureWords(ServerFailure failure, const std::string& host,
                         const std::string& serverText);

// The words for a reply (its failure, the host of its request, the
// server's text); "" for a success or a cancelled call.
std::string failureWords(const ServerReply& reply);

// A failed reply as the error of a server object's Result: the reply's own
// code, and as its message the words a user reads (above; the server's own
// text when it wrote one). A cancelled call keeps its reason, which no
// screen shows. Only for a reply that failed.
platform::Error failureOf(const ServerReply& reply);

// A reply the road took for a success but whose body is not what the
// method answers with (no object, no list): a reply the client cannot
// read, in those words.
platform::Error unreadableReply();

}  // namespace nimbra
