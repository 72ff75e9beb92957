#pragma once
// The current user's id as the client accepts it.
//
// The id names the user's folders (the conversation store under
// "messager/<server>/<id>/log"), so only an id that is one may be taken from
// a reply or a record: a cut reply, an HTML page, a null or an object must
// leave the user the client knows, and no folder is named by an empty or
// damaged id.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace nimbra {

// 1 to 64 ASCII letters, digits, "-" or "_". Servers send numbers.
bool isUserId(std::string_view id);

// The "id" of a user-details reply when it is one (a text or a whole number
// that isUserId accepts); nullopt for every other reply.
std::optional<std::string> userIdOf(const platform::Value& reply);

}  // namespace nimbra
