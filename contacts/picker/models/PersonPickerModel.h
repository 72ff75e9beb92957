#pragma once
// The person picker without views: what its link asks for, which tab it
// opens on, how a tick takes a person into the choice or out of it, and
// the geometry of its title and group drop-down. BrowserView lays out over
// these; tests drive them with tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/ContactsServices.h"
#include "contacts/models/PersonListSections.h"
#include "directory/BrowserData.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::contacts {

// ---- The link -------------------------------------------------------------
// "nimbra:Browser:HRMRESOURCE:<mode>:<preset>:<function>:<a>:<b>", cut at
// ":". Mode "0" is single choice with one preset id; any other mode is
// multiple choice with preset ids separated by ",". A link of fewer than
// five fields (or none, as chat screens open the picker) is multiple choice
// without preset: nothing past its fields is read.
struct PickerLink {
  bool single = false;
  std::vector<std::string> presetIds;  // never an empty id
  bool operator==(const PickerLink&) const = default;
};
PickerLink readPickerLink(const std::optional<std::string>& link);

// ---- The first tab --------------------------------------------------------
struct PickerTab {
  const char* name;  // currentCtrl
  int number;        // showView
  int fanIndex;      // the fan menu's item
  const char* titleKey;  // empty: the groups tab titles itself with a group's name
};
inline constexpr PickerTab kPeoplePickerTab{"contactsCtrl", 1, 0, "Peoples"};
inline constexpr PickerTab kGroupsPickerTab{"contactsGroupsCtrl", 2, 2, ""};
inline constexpr PickerTab kOrgPickerTab{"contactsOrgCtrl", 3, 1, "Organization"};
// The server's "hrmbtnshow": "0" people, "2" organisation, anything else
// (or nothing) the groups tab.
const PickerTab& firstTab(const std::string& hrmbtnshow);
// The tab of a fan-menu item; none outside 0 to 2.
const PickerTab* tabOfFanIndex(int index);

// ---- Geometry -------------------------------------------------------------
// The groups tab's title of `textSize` on a screen `screenWidth` wide:
// centred in the 44 pt bar, or from x 54 and W - 124 wide when it does
// not fit; the arrow 7.5 pt right of it.
struct TitleLayout {
  platform::Rect title, hint;
};
TitleLayout titleLayout(platform::Size textSize, double screenWidth);
// The group drop-down's height: 35 a name, at most 175.
double groupListHeight(size_t names);

// ---- The choice -----------------------------------------------------------
// The people chosen in the picker, the login ids of those chosen in
// multiple choice, and the shared selection the tabs draw their ticks
// from. The lists are shared with the "Selected(" list, which edits them
// in place.
class PickerChoice {
 public:
  explicit PickerChoice(std::shared_ptr<SharedSelection> selection);

  bool isSingleSelection() const { return single_; }
  const std::shared_ptr<PersonList>& chosen() const { return chosen_; }
  const std::shared_ptr<LoginIds>& loginIds() const { return loginIds_; }
  const std::shared_ptr<SharedSelection>& selection() const { return selection_; }
  size_t count() const { return chosen_->size(); }

  // The link's mode, and its presets into the shared selection (single:
  // the one id replaces it; multiple: the ids are appended).
  void applyLink(const PickerLink& link);
  // The directory's people of the selection, each ticked: the choice the
  // picker starts with. The login ids stay empty: only people chosen by
  // hand are reached by a chat purpose.
  void startWith(PersonList people);

  // What a tick (the tab already set `isClicked` and the selection) asks
  // of the picker's views. In multiple choice the choice follows the box
  // as the tab now draws it: ticked, the person is in the choice (once) and
  // the selection; emptied, in neither.
  struct Taken {
    bool fly = false;       // play the cell's fly-to-basket (single choice)
    bool reloadTab = false;  // redraw the tab on screen (single choice)
  };
  Taken take(const QuelorPersonModePtr& person);
  // Takes the person whose id has this integer value out of the choice and
  // their login id out of loginIds.
  void removeSelectedPersonsWithId(int64_t id);
  std::vector<std::string> getSelectedPersonId() const;

 private:
  std::shared_ptr<SharedSelection> selection_;
  std::shared_ptr<PersonList> chosen_ = std::make_shared<PersonList>();
  std::shared_ptr<LoginIds> loginIds_ = std::make_shared<LoginIds>();
  bool single_ = false;
};

}  // namespace nimbra::contacts
