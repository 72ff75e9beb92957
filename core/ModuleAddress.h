#pragma once
// Where a page of the client is: the module group, the module, its scope,
// the kind of page ("1" a list, "2" an item or page), the item and its
// subject. One value, passed whole between the router and the pages; it is
// a dictionary only on the notification bus, where pages ask the router to
// open an item.
//
// A part may be unset (a payload that does not name it): the router tells
// an unset part from an empty one, and an unset part never matches.
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace nimbra {

struct ModuleAddress {
  using Part = std::optional<std::string>;

  Part group;
  Part module;
  Part scope;
  Part type;
  Part detail;
  Part subject;

  // From a notification's payload: members that are text or numbers (read
  // as text); any other member, or none, leaves the part unset.
  static ModuleAddress fromDictionary(const platform::Value& info);
  // For a notification's payload: the set parts as text, in the order
  // group, module, scope, type, detail, subject.
  platform::Value toDictionary() const;

  // Both name the same page: group, module, scope, detail and subject are
  // set in both and equal (the type is not compared).
  bool samePage(const ModuleAddress& other) const;

  // The address as a page keeps it: every unset part set empty (a page
  // tells no unset part from an empty one).
  ModuleAddress withEveryPartSet() const;

  // The names under which the global key-value cache keeps what belongs to
  // an address, an unset part written empty. Named here only, so the list
  // that writes an entry, the hub that drops it and the form that reads it
  // cannot drift apart:
  //   the item's page fetched ahead  "page_<group>_<module>_<scope>_<detail>_<type>"
  //   the module's preload stamp     "module_<group>_<module>_<scope>"
  std::string pageCacheKey() const;
  std::string preloadStampKey() const;

  friend bool operator==(const ModuleAddress&, const ModuleAddress&) = default;
};

}  // namespace nimbra
