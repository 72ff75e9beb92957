#include "contacts/QuelorContactsCtrl.h"

#include "core/NetAccess.h"
#include "directory/BrowserData.h"
#include "platform/ui/Screen.h"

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
  array.clear();
  sectionArray.clear();
  dividedArray.clear();
  allPersons.clear();
  auto all = BrowserData::sharedInstance()->getAllArray();
  if (all) array = *all;
  rebuildSections();
  allPersons = namesOf(array);
}

void QuelorContactsCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // The directory cache's list itself: the cells read each tick from the
  // shared selection, so a keystroke need not mark all people again.
  searchEveryone(text, text.empty() ? *NetAccess::sharedNetAccess().allPersonArray() : PersonList());
}

}  // namespace nimbra::contacts
