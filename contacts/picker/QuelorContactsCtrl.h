#pragma once
// The people tab of the person picker: every person of the offline
// directory in sections A to Z by the first letter of their initials, a
// search bar above, the A-Z index along the right edge. A tap ticks or
// unticks the person in the shared selection and posts "selectedPerson".
#include "contacts/parts/PersonListTab.h"

namespace nimbra::contacts {

class QuelorContactsCtrl : public PersonListTab {
 public:
  std::string className() const override { return "QuelorContactsCtrl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // All people of the directory cache in their sections: a whole
  // directory is filed off the main thread, shown when done.
  void loadData();
  // The filing of loadData() is under way.
  bool isFilingEveryone() const { return filingEveryone_; }
  // The table's frame height and the index's frame for a tab view of
  // width `w` on a screen of height `h`.
  static double tableHeight(double h) { return h - 55.5 - 20 - 44; }

  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;

 protected:
  PersonListSections sectionsOf(const PersonList& people) override { return sectionsByInitials(people); }
  bool avatarPlaceholder() const override { return true; }

 private:
  uint64_t filing_ = 0;  // only the newest filing is shown
  bool filingEveryone_ = false;
};

}  // namespace nimbra::contacts
