#pragma once
// How the contacts' server objects end a call that failed: a Result's
// Error whose code is the kind of reason (Cancelled for a call that was
// cancelled, which its user hears nothing of) and whose message is the
// words the user reads (core/FailureWords.h), so a model shows the reason
// without ever seeing the reply.
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Result.h"

namespace nimbra::contacts {

// A call that ended without a usable reply: no answer, a time-out, a
// changed certificate, the server's error envelope (its own words), a
// session that could not be renewed, a cancel.
platform::Error replyFailure(const ServerReply& reply);
// A reply that came whole but is not what the method answers (no JSON
// object, an empty one).
platform::Error unreadableReply();

}  // namespace nimbra::contacts
