#pragma once
// Text placed into the demo's HTML pages.
#include <string>
#include <string_view>

namespace nimbra::server {

// `text` with the five characters that could end an element, an attribute
// or an entity replaced by their entities, for element text and quoted
// attribute values alike.
std::string htmlEscape(std::string_view text);

}  // namespace nimbra::server
