#pragma once
// The groups tab of the person picker: one group of people at a time (the
// people recently chosen through the picker, the department's colleagues,
// the user's subordinates or a directory group) in A-Z sections by the full
// pinyin of the names, with the search bar and the A-Z index. The picker
// shows the choices in a drop-down under its title and says which one the
// user picked (selectIndexRow).
#include <memory>
#include <string>
#include <vector>

#include "contacts/picker/models/GroupChoices.h"
#include "contacts/parts/PersonListTab.h"
#include "directory/QuelorGroupMode.h"
#include "platform/ui/Gestures.h"

namespace nimbra::contacts {

// The picker, as the groups tab sees it: it is told the choices each time
// the tab is shown.
class GroupsTabHost {
 public:
  virtual ~GroupsTabHost() = default;
  virtual void layoutPopoerView(const std::vector<std::string>& names) = 0;
};

class QuelorContactsGroupsCtrl : public PersonListTab, public platform::GestureRecognizerDelegate {
 public:
  std::string className() const override { return "QuelorContactsGroupsCtrl"; }

  // Held weakly: the picker owns this tab.
  std::weak_ptr<GroupsTabHost> delegate;
  bool isSingleSelection = false;
  bool showKeyboard = false;
  GroupChoices choices;
  std::vector<QuelorGroupModePtr> groupNameArray;
  int64_t groupId = 0;
  // The position among the directory groups picked last in the drop-down;
  // the directory cache prepares that group's members at the next showing.
  int32_t orgTableViewRow = 0;

  const PersonList& groupArray() const { return array; }
  const std::vector<std::string>& nameArr() const { return choices.nameArr(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // The directory cache's groups and its prepared member list.
  void loadData();
  // Shows `people`; the search text becomes empty.
  void changeGroupArray(const PersonList& people);
  // The user picked row `row` named `name` in the picker's drop-down.
  void selectIndexRow(int row, const std::string& name);

  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
  void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
  bool shouldReceiveTouch(platform::GestureRecognizer& r, const platform::Touch& touch) override;
  // The tap recogniser's action: with the keyboard up, closes it.
  void theTableHandTap();

  static double tableHeight(double h) { return h - 44 - 55.5 - 20; }

 protected:
  PersonListSections sectionsOf(const PersonList& people) override { return sectionsByFullPinyin(people); }
  bool avatarPlaceholder() const override { return false; }
  void closeKeyboard() override;

 private:
  GroupChoices::Lists listsNow() const;
  void show(const GroupChoices::Choice& choice);
  PersonList membersOfGroupAt(int position);

  PersonList tempGroupArray_;
  std::shared_ptr<platform::TapGestureRecognizer> tap_;
  platform::Subscription tapAction_;
};

}  // namespace nimbra::contacts
