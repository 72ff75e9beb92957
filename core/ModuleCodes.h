#pragma once
// Module codes as the server sends them, and the query composition that
// every URL builder of the session shares.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/ServerUrl.h"

namespace nimbra {

namespace modules {

inline bool isOneOf(const std::string& code, std::initializer_list<const char*> codes) {
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}

// Workflow modules: "1", "7", "8", "9", "10".
inline bool isWorkflow(const std::string& module) { return isOneOf(module, {"1", "7", "8", "9", "10"}); }
// Documents, news and notices: "2", "3".
inline bool isDocument(const std::string& module) { return isOneOf(module, {"2", "3"}); }

}  // namespace modules

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// `prefix` + "?name=value&..." with each value escaped once; no session key.
ServerUrl withQuery(std::string prefix, const QueryParams& params);

}  // namespace nimbra
