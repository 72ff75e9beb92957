#pragma once
// The forward picker: everybody of the directory database in A-Z sections
// under a title bar "Select Contacts", a search bar (which filters
// nothing) and an entry "Select groups". A tap ticks or unticks a person
// and collects the person's login id; the bar's confirm hands the ids, in
// ticking order, to the opener (ForwardTargets).
#include <memory>
#include <string>

#include "contacts/ContactsServices.h"
#include "contacts/forward/models/ForwardSelection.h"
#include "contacts/parts/PersonListTab.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::contacts {

class SelectForwardViewController : public PersonListTab, public NavigationBarViewDelegate {
 public:
  std::string className() const override { return classname::kSelectForwardViewController; }

  void setOpener(std::weak_ptr<ForwardTargets> opener) { opener_ = std::move(opener); }
  const LoginIds& selectLoginIdArr() const { return selection_.selectLoginIdArr(); }

  void viewDidLoad() override;

  std::shared_ptr<NavigationBarView> navigationBar;
  platform::View::Ptr headView;
  bool showKeyboard = false;

  // Everybody of the directory database, filed as in the people tab.
  void loadData();
  // The "Select groups" entry: the group choice, when there is one.
  void selectGroupteam();

  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void searchBarTextDidBeginEditing(platform::SearchBar&) override { showKeyboard = true; }
  void searchBarTextDidEndEditing(platform::SearchBar&) override;

  // NavigationBarViewDelegate
  void clickBackt() override;
  void clickSelect() override;
  void changeSelectViewColorHighLight() override;
  void changeSelectViewColorNomal() override;

 protected:
  PersonListSections sectionsOf(const PersonList& people) override { return sectionsByInitials(people); }
  bool avatarPlaceholder() const override { return false; }
  void closeKeyboard() override;

 private:
  std::weak_ptr<ForwardTargets> opener_;
  ForwardSelection selection_;
  platform::Subscription groupsPressed_;
};

void registerForwardClasses();

}  // namespace nimbra::contacts
