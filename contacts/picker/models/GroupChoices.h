#pragma once
// The choices of the groups tab, without views: which lists the drop-down
// offers, in which order, and what a picked row or the first choice shows.
#include <string>
#include <vector>

namespace nimbra::contacts {

class GroupChoices {
 public:
  enum class Kind { None, Current, SameDepartment, Subordinates, Group };

  // Which of the three special lists have people now.
  struct Lists {
    bool recent = false;        // people recently chosen through the picker
    bool workMates = false;     // the user's department
    bool subordinates = false;  // people whose superior is the user
  };
  // What a choice shows: a special list, or the directory group at
  // `groupPosition` among the groups (ordered by id; may lie outside them).
  struct Choice {
    Kind kind = Kind::None;
    int groupPosition = -1;
    bool operator==(const Choice&) const = default;
  };

  // The localised names of the special choices.
  static std::string currentName();
  static std::string sameDepartmentName();
  static std::string subordinatesName();

  // "Current", "Same Department" and "My subordinates" for the lists that
  // have people, in that order, then every directory group's name.
  void rebuild(const Lists& present, const std::vector<std::string>& groupNames);
  const std::vector<std::string>& nameArr() const { return nameArr_; }
  // How many special choices lead the list.
  int specialCount() const { return specialCount_; }

  // The first choice, shown whenever the tab appears (None without any).
  Choice first(const Lists& now) const;
  // Row `row` named `name` picked in the drop-down. A special choice whose
  // list has become empty meanwhile counts as a directory group.
  Choice pick(int row, const std::string& name, const Lists& now) const;

 private:
  std::vector<std::string> nameArr_;
  int specialCount_ = 0;
};

}  // namespace nimbra::contacts
