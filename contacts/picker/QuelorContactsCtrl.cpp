#include "contacts/picker/QuelorContactsCtrl.h"

#include "directory/BrowserData.h"
#include "platform/ui/Screen.h"
#include "directory/PersonLists.h"

namespace nimbra::contacts {

void QuelorContactsCtrl::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  const double w = view()->bounds().width();
  const double table = tableHeight(platform::Screen::height());
  // The index lies over the whole list; it takes touches only on its
  // column of titles at the right.
  buildViews(table, platform::Rect(0, 40, w, table - 40), "");
}

void QuelorContactsCtrl::viewWillAppear(bool) {
  loadData();
  if (personTableView) personTableView->reloadData();
}

void QuelorContactsCtrl::loadData() {
  auto lists = PersonLists::sharedInstance();
  auto people = lists->allPersonArray();
  auto index = lists->allPersonIndex();
  ++filing_;
  if (!index || index->size() != people->size()) {
    // A list without its index is a short one: filed here at once.
    array = *people;
    rebuildSections();
    filingEveryone_ = false;
    return;
  }
  // A whole directory is filed from its index off the main thread (half a
  // million people take a good part of a second); the rows shown so far
  // stay until it is done. The cells read each tick from the shared
  // selection as they are drawn, so no record is marked here.
  filingEveryone_ = true;
  platform::postTaskAndReply(
      nullptr, [people, index] { return std::make_pair(*people, sectionsByInitials(*people, *index)); },
      [weak = std::weak_ptr<QuelorContactsCtrl>(std::static_pointer_cast<QuelorContactsCtrl>(shared_from_this())),
       filing = filing_](std::pair<PersonList, PersonListSections> filed) {
        auto tab = weak.lock();
        if (!tab || filing != tab->filing_) return;
        tab->filingEveryone_ = false;
        auto& sections = filed.second;
        blankSectionInitials(sections);
        tab->releaseRowsOffMain();
        tab->array = std::move(filed.first);
        tab->sectionArray = std::move(sections.sectionArray);
        tab->dividedArray = std::move(sections.dividedArray);
        if (tab->personTableView) tab->personTableView->reloadData();
      });
}

void QuelorContactsCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  if (text.empty()) {
    // Back to everyone, filed again off the main thread.
    search_.cancel();
    loadData();
    if (personTableView) personTableView->reloadData();
    return;
  }
  ++filing_;  // a filing under way would cover the search's answer
  filingEveryone_ = false;
  searchEveryone(text, {});
}

}  // namespace nimbra::contacts
