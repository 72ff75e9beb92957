#pragma once
// The chat home's contacts tab without views: the list it shows (everyone,
// the own department, the subordinates or one user group of the
// directory), that list's A-Z sections, what a search keeps, the names of
// the chat home's drop-down and what a tap on a person does. The tab
// (LinkmanViewController) lays its table out over this; tests drive it
// with plain lists of records.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contacts/models/PersonListSections.h"
#include "directory/QuelorGroupMode.h"

namespace nimbra::contacts {

// Where the lists come from. The tab fills these from the directory cache,
// the request helper and the directory database; tests from tables.
struct ChatContactsSources {
  std::function<PersonList()> cacheAll;      // the directory cache's everybody
  std::function<PersonList()> helperAll;     // the request helper's everybody
  std::function<PersonList()> workMates;     // the own department
  std::function<PersonList()> subordinates;  // whose manager the user is
  std::function<std::vector<std::string>()> groupIds;  // the user groups' ids, in drop-down order
  std::function<PersonList(int64_t)> groupPeople;      // the people of one group
};

class ChatContactsModel {
 public:
  // The drop-down's three fixed entries, before the user groups.
  static constexpr const char* kEveryone = "所有人";
  static constexpr const char* kSameDepartment = "同部门";
  static constexpr const char* kSubordinates = "我的下属";
  static constexpr int kFirstGroupRow = 3;

  // The list of everybody: the request helper's people, or those of the
  // directory database when it has none. Safe off the main thread.
  void loadAll(PersonList people);
  // The drop-down: the three fixed names, then every group's name.
  void setGroups(const std::vector<QuelorGroupModePtr>& groups);
  const std::vector<std::string>& nameArr() const { return nameArr_; }
  // The group the directory cache shows at first, with its people.
  void setGroupList(int64_t groupId, PersonList people);

  // The drop-down entry chosen. Everyone: the full list as it was left (an
  // earlier search's result stays until the search text next changes).
  // Any other: that list, its search cleared (`clearSearch` is then true).
  void selectIndexRow(int index, const ChatContactsSources& sources);
  // The search text changed: a person is found by name or pinyin in any
  // case, among everybody of the directory, whichever list is shown.
  void searchTextChanged(const std::string& text, const ChatContactsSources& sources);
  // The same with what a search of everybody for a non-empty `text` found
  // elsewhere (the tab searches off the main thread).
  void searchFound(const std::string& text, PersonList found, const ChatContactsSources& sources);
  // Whether the last selectIndexRow() emptied the search text.
  bool clearSearch() const { return clearSearch_; }

  int orgTableViewRow() const { return orgTableViewRow_; }
  int64_t groupId() const { return groupId_; }
  // The sections shown now.
  const PersonListSections& sections() const { return orgTableViewRow_ == 0 ? all_ : group_; }
  // The names of the listed people (the full list's or the group's).
  std::vector<std::string> allPersons() const;

  // What a tap on a person does.
  enum class Tap {
    CloseKeyboard,  // the keyboard was up: the tap only closes it
    Toggle,         // ticks or unticks the person for the selection bar
    Chat,           // opens a chat with the person's login id
    Self,           // the user's own entry: no chat with oneself
  };
  // `checkButton`: the row's check button rather than the row. A row tap
  // with the keyboard up is taken by the table's tap first: the keyboard
  // closes and nothing else happens.
  static Tap tapOn(const QuelorPersonMode& person, bool checkButton, bool showKeyboard, bool selectViewShow,
                   const std::string& ownLoginId);

 private:
  PersonList all_array_, groupArray_;
  PersonListSections all_, group_;
  std::vector<std::string> nameArr_;
  int orgTableViewRow_ = 0;
  int64_t groupId_ = 0;
  bool clearSearch_ = false;
};

}  // namespace nimbra::contacts
