/*
 * Keeps the drop-down's names in one list, special choices first, and turns a row back into what
 * it shows. rebuild() fixes the rows, while first() and pick() take the present state of the
 * lists, which may have changed since.
 */
#include "contacts/picker/models/GroupChoices.h"

#include "platform/base/Localization.h"

namespace nimbra::contacts {

std::string GroupChoices::currentName() { return platform::localizedString("Current"); }
std::string GroupChoices::sameDepartmentName() { return platform::localizedString("Same Department"); }
std::string GroupChoices::subordinatesName() { return platform::localizedString("My subordinates"); }

void GroupChoices::rebuild(const Lists& present, const std::vector<std::string>& groupNames) {
  nameArr_.clear();
  if (present.recent) nameArr_.push_back(currentName());
  if (present.workMates) nameArr_.push_back(sameDepartmentName());
  if (present.subordinates) nameArr_.push_back(subordinatesName());
  specialCount_ = static_cast<int>(nameArr_.size());
  nameArr_.insert(nameArr_.end(), groupNames.begin(), groupNames.end());
}

GroupChoices::Choice GroupChoices::first(const Lists& now) const {
  if (nameArr_.empty()) return {};
  if (specialCount_ > 0) {
    const Choice special = pick(0, nameArr_[0], now);
    // A Group here means the special list has emptied since rebuild(), so the first directory
    // group is shown instead.
    if (special.kind != Kind::Group) return special;
  }
  return {Kind::Group, 0};
}

GroupChoices::Choice GroupChoices::pick(int row, const std::string& name, const Lists& now) const {
  // Only the leading rows are special choices: a directory group that
  // happens to share a special choice's name is still that group.
  if (row >= 0 && row < specialCount_) {
    if (name == currentName() && now.recent) return {Kind::Current};
    if (name == subordinatesName() && now.subordinates) return {Kind::Subordinates};
    if (name == sameDepartmentName() && now.workMates) return {Kind::SameDepartment};
  }
  // With two special choices, row 3 is group 1. A special row whose list has emptied gives a
  // negative position, such as 0 - 2 = -2.
  return {Kind::Group, row - specialCount_};
}

}  // namespace nimbra::contacts
