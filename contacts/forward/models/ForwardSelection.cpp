/*
 * Ids sit in a vector in ticking order, searched from the front, and toggle() keeps each at most
 * once.
 */
#include "contacts/forward/models/ForwardSelection.h"

#include <algorithm>

namespace nimbra::contacts {

bool ForwardSelection::toggle(const QuelorPersonMode& person) {
  const std::string id = person.loginid().value_or("");
  // An absent login id reads as empty, so people without one never share a tick.
  if (id.empty()) return false;
  auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it != ids_.end())
    ids_.erase(it);
  else
    ids_.push_back(id);
  return true;
}

bool ForwardSelection::isSelected(const QuelorPersonMode& person) const {
  const std::string id = person.loginid().value_or("");
  return !id.empty() && std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

}  // namespace nimbra::contacts
