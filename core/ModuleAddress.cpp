/*
 * Reads a module address from a dictionary, writes it back, compares two addresses and builds
 * string keys from them. A part may be absent, which differs from empty text until
 * withEveryPartSet or a key turns it into "".
 */
#include "core/ModuleAddress.h"

#include "platform/base/Value.h"

namespace nimbra {

namespace {

ModuleAddress::Part partIn(const platform::Value& info, const char* key) {
  auto it = info.find(key);
  // A null, boolean, array or object counts as absent, like a missing key.
  if (it == info.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
}

// Two absent parts do not match, so an address lacking a compared part is not samePage even with
// itself.
bool same(const ModuleAddress::Part& a, const ModuleAddress::Part& b) { return a && b && *a == *b; }

std::string text(const ModuleAddress::Part& part) { return part.value_or(""); }

}  // namespace

ModuleAddress ModuleAddress::fromDictionary(const platform::Value& info) {
  ModuleAddress address;
  if (!info.is_object()) return address;
  address.group = partIn(info, "group");
  address.module = partIn(info, "module");
  address.scope = partIn(info, "scope");
  address.type = partIn(info, "type");
  address.detail = partIn(info, "detail");
  address.subject = partIn(info, "subject");
  return address;
}

platform::Value ModuleAddress::toDictionary() const {
  platform::Value out = platform::Value::object();
  const std::pair<const char*, const Part*> parts[] = {{"group", &group},   {"module", &module},
                                                       {"scope", &scope},   {"type", &type},
                                                       {"detail", &detail}, {"subject", &subject}};
  // Absent parts get no key, while empty text is written.
  for (const auto& [key, part] : parts)
    if (*part) out[key] = **part;
  return out;
}

// The type is not compared, yet pageCacheKey includes it.
bool ModuleAddress::samePage(const ModuleAddress& other) const {
  return same(group, other.group) && same(module, other.module) && same(scope, other.scope) &&
         same(detail, other.detail) && same(subject, other.subject);
}

ModuleAddress ModuleAddress::withEveryPartSet() const {
  return {text(group), text(module), text(scope), text(type), text(detail), text(subject)};
}

// Group "1", module "2" and detail "5" alone give "page_1_2__5_"; subject never enters.
std::string ModuleAddress::pageCacheKey() const {
  return "page_" + text(group) + "_" + text(module) + "_" + text(scope) + "_" + text(detail) + "_" + text(type);
}

std::string ModuleAddress::preloadStampKey() const {
  return "module_" + text(group) + "_" + text(module) + "_" + text(scope);
}

}  // namespace nimbra
