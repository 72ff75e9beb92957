/*
 * Answers questions about an item page from its address, the login's modules or the page's body,
 * in plain functions that keep no state and may be called in any order. An absent module or detail
 * is read as empty text.
 */
#include "content/page/ItemPageRules.h"

#include "core/ModuleCodes.h"
#include "platform/base/Strings.h"

namespace nimbra::page {

namespace {

int moduleOf(const ModuleAddress& address) { return platform::intValue(address.module.value_or("")); }

}  // namespace

bool isListItem(const ModuleAddress& address) {
  const std::string module = address.module.value_or("");
  return address.type == "2" && !modules::isOneOf(module, {"-3", "-2", "11", "4", "5"}) &&
         !(module == "6" && address.detail == "-1");
}

bool refreshesList(const ModuleAddress& address) {
  const int code = moduleOf(address);
  return !(code == 4 || code == 5 || code == 6 || code == 11 || code == -2 || code == -3);
}

ModuleAddress listOf(ModuleAddress item) {
  // The item is this function's own copy, so the caller's address stays as it was; parts not reset
  // here, such as module and scope, carry over.
  item.type = "1";
  item.detail = "";
  item.subject = "";
  return item;
}

std::string leftButtonInfo(const ModuleAddress& address, const std::string& fromPage) {
  // A detail of "-1" counts too, since the test is for zero or below.
  const bool contactsPage = moduleOf(address) == 6 && platform::intValue(address.detail.value_or("")) <= 0;
  return contactsPage ? std::string("Contacts") : fromPage;
}

std::string requestTitle(const std::string& fromPage, const platform::Value& modules) {
  if (!fromPage.empty() || !modules.is_array()) return fromPage;
  for (const auto& entry : modules)
    if (entry.is_object() && platform::intValue(platform::stringOf(entry, "module")) == 5)
      return platform::stringOf(entry, "label");
  return "";
}

bool holdsError(const std::string& body) {
  const auto open = body.find("{\"error\":");
  if (open == std::string::npos) return false;
  const auto close = body.find("\"}", open);
  if (close == std::string::npos) return false;
  // Only the object is parsed, not the page around it: <p>{"error":"No right"}</p> is cut to
  // {"error":"No right"}, the 2 taking in the closing quote and brace.
  const platform::Value error = platform::parseJson(body.substr(open, close + 2 - open));
  return error.is_object() && !platform::stringOf(error, "error").empty();
}

}  // namespace nimbra::page
