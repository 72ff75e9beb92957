/*
 * Ties a request's page to the answering function its payload names, and reads payload texts.
 */
#include "home/hub/PageService.h"

#include "platform/base/Strings.h"

namespace nimbra::hub {

using platform::Value;

PageAsk PageAsk::of(const PageRequest& request, const char* functionKey) {
  return PageAsk{request.page, textIn(request.info, functionKey)};
}

std::string textIn(const Value& info, const char* key) { return platform::stringOf(info, key); }

std::optional<std::string> optionalTextIn(const Value& info, const char* key) {
  // The object test comes first, because a request without payload carries null.
  if (!info.is_object() || !info.contains(key) || !info[key].is_string()) return std::nullopt;
  return info[key].get<std::string>();
}

}  // namespace nimbra::hub
