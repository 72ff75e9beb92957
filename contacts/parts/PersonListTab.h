#pragma once
// What the people tab and the groups tab share: a search bar over a table
// of people in A-Z sections, the A-Z index beside it, the person cell with
// its tick, and the "selectedPerson" notification. Each tab says where it
// takes its people from and how it files them.
#include <memory>
#include <string>
#include <vector>

#include "contacts/parts/PersonCells.h"
#include "contacts/models/PersonListSections.h"
#include "directory/PeopleSearch.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class PersonListTab : public platform::ViewController,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate,
                      public platform::SearchBarDelegate,
                      public PersonTickSource {
 public:
  std::shared_ptr<platform::TableView> personTableView;
  std::shared_ptr<platform::SectionIndexView> indexView;
  std::shared_ptr<platform::SearchBar> quelorSearchBar;

  // The people listed now and their sections.
  PersonList array;
  std::vector<std::string> sectionArray;
  std::vector<PersonList> dividedArray;
  std::vector<std::string> allPersons;       // the names of the listed people
  std::vector<std::string> filteredPersons;  // allPersons as editing began

  // The index settings both tabs use.
  static platform::SectionIndexStyle indexStyle();

  // Rebuilds the sections and rows of `array` (not allPersons).
  void rebuildSections();
  // Scrolls to where the index title leads (no-op without sections).
  void jumpToIndexTitle(const std::string& title);
  // The person of a row (null outside the rows).
  QuelorPersonModePtr personAt(const platform::IndexPath& path) const;

  const PersonTick& lastTick() const override { return lastTick_; }
  // A search keystroke is still being answered (off the main thread).
  bool isSearching() const { return search_.isSearching(); }

  // Table.
  int numberOfSections(platform::TableView&) override { return static_cast<int>(dividedArray.size()); }
  int numberOfRows(platform::TableView&, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<std::string> titleForHeader(platform::TableView&, int section) override;
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return 50; }
  double heightForHeader(platform::TableView&, int) override { return 20; }
  platform::View::Ptr viewForHeader(platform::TableView& t, int section) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewWillBeginDragging(platform::ScrollView&) override { closeKeyboard(); }

  // Search bar.
  void searchBarTextDidBeginEditing(platform::SearchBar&) override;
  void searchBarSearchButtonClicked(platform::SearchBar&) override { closeKeyboard(); }
  void searchBarCancelButtonClicked(platform::SearchBar&) override;

 protected:
  // How the tab files its people into sections.
  virtual PersonListSections sectionsOf(const PersonList& people) = 0;
  // Whether an avatar shows the bundle's picture while it loads.
  virtual bool avatarPlaceholder() const = 0;
  virtual void closeKeyboard();
  // The search bar in a 40 pt header over a table of `tableHeight`, and the
  // index at `indexFrame` over it.
  void buildViews(double tableHeight, const platform::Rect& indexFrame, const std::string& placeholder);
  std::shared_ptr<PersonListTab> self();
  // Searches all people for `text` off the main thread and shows what is
  // found (only the newest keystroke's answer); an empty text drops the
  // search under way and shows `whenEmpty`.
  void searchEveryone(const std::string& text, PersonList whenEmpty);

  // Empties `array` and `dividedArray`, releasing what they held off the
  // main thread: for a whole directory they hold a reference to every
  // person twice, and a million releases of records other threads share
  // take a while.
  void releaseRowsOffMain();

  directory::PeopleSearch search_;

 private:
  PersonTick lastTick_;
};

}  // namespace nimbra::contacts
