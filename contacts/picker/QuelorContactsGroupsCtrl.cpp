/*
 * Shows one list of people at a time and swaps it when a choice is made or a search is typed. On
 * each showing, viewWillAppear() copies the groups and lists from the directory cache;
 * viewDidAppear() then builds the choices, shows the first and passes the names to the host. A
 * later pick arrives through selectIndexRow(), and both ways lead through show() to
 * changeGroupArray(). tempGroupArray_ keeps the chosen list so that clearing the search can bring
 * it back.
 */
#include "contacts/picker/QuelorContactsGroupsCtrl.h"

#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

void QuelorContactsGroupsCtrl::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  orgTableViewRow = 0;
  const double w = view()->bounds().width();
  const double table = tableHeight(platform::Screen::height());
  // The views must be built before the recogniser is attached to personTableView below. With a
  // view 320 wide and a screen 568 high the table gets 568 - 44 - 55.5 - 20 = 448.5, and the index
  // is a column at x = 300, 20 wide and 408.5 high.
  buildViews(table, platform::Rect(w - 20, 40, 20, table - 40), platform::localizedString("Search"));
  auto self = std::static_pointer_cast<QuelorContactsGroupsCtrl>(shared_from_this());
  tap_ = platform::TapGestureRecognizer::make();
  // The keyboard goes and the row takes the same tap: a result in sight is
  // chosen with one tap.
  tap_->cancelsTouchesInView = false;
  // The tab owns the recogniser and its subscription, so a strong pointer in the action could keep
  // the tab alive through its own members.
  std::weak_ptr<QuelorContactsGroupsCtrl> weak = self;
  tapAction_ = tap_->addTarget([weak](platform::GestureRecognizer&) {
    if (auto tab = weak.lock()) tab->theTableHandTap();
  });
  tap_->setDelegate(self);
  platform::addGestureRecognizer(personTableView, tap_);
}

void QuelorContactsGroupsCtrl::viewWillAppear(bool) {
  loadData();
  if (personTableView) personTableView->reloadData();
}

// Everything is cleared first, so a null or empty answer from the cache leaves that list empty
// instead of showing rows from the last time.
void QuelorContactsGroupsCtrl::loadData() {
  groupNameArray.clear();
  array.clear();
  sectionArray.clear();
  dividedArray.clear();
  allPersons.clear();
  auto browser = BrowserData::sharedInstance();
  if (auto groups = browser->getGroupNameData(); groups && !groups->empty()) groupNameArray = *groups;
  // The remembered row goes to the cache before the group's id and members are read from it.
  browser->setOrgTableViewRow(orgTableViewRow);
  groupId = browser->getGroupID();
  if (auto people = browser->getGroupData(); people && !people->empty()) array = *people;
  if (auto letters = browser->getSectionData1(); letters && !letters->empty()) sectionArray = *letters;
  if (auto rows = browser->getDividedData1(); rows && !rows->empty()) dividedArray = *rows;
  if (auto names = browser->getAllPersonData1(); names && !names->empty()) allPersons = *names;
}

// The order of the three flags is fixed by GroupChoices::Lists. They test the same lists that
// show() later displays for Current, SameDepartment and Subordinates.
GroupChoices::Lists QuelorContactsGroupsCtrl::listsNow() const {
  auto lists = PersonLists::sharedInstance();
  return {!lists->readPersonFromType(2).empty(), !lists->workMateArray().empty(), !lists->subordinateArray().empty()};
}

void QuelorContactsGroupsCtrl::viewDidAppear(bool) {
  std::vector<std::string> names;
  // A null group or one without a name still adds an empty string, so positions in `names` stay
  // equal to positions in groupNameArray.
  for (const auto& group : groupNameArray) names.push_back(group ? group->GroupName().value_or("") : "");
  const auto now = listsNow();
  choices.rebuild(now, names);
  // Without choices the list that loadData() took from the cache stays, and the host is not
  // called.
  if (!choices.nameArr().empty()) {
    show(choices.first(now));
    if (auto host = delegate.lock()) host->layoutPopoerView(choices.nameArr());
  }
  tempGroupArray_ = array;
  if (personTableView) personTableView->reloadData();
}

// Also records the group in groupId. With three ids, position 1 selects the second, while 3 or -1
// leaves groupId as it was and queries that group again.
PersonList QuelorContactsGroupsCtrl::membersOfGroupAt(int position) {
  const auto ids = QuelorDBUtils::queryDataGroupID();
  // A position outside the groups keeps the group listed last.
  if (position >= 0 && position < static_cast<int>(ids.size()))
    groupId = platform::longLongValue(ids[static_cast<size_t>(position)]);
  return QuelorDBUtils::queryDataForGroupid(groupId);
}

void QuelorContactsGroupsCtrl::show(const GroupChoices::Choice& choice) {
  auto lists = PersonLists::sharedInstance();
  switch (choice.kind) {
    case GroupChoices::Kind::None:
      return;
    case GroupChoices::Kind::Current:
      changeGroupArray(lists->readPersonFromType(2));
      return;
    case GroupChoices::Kind::SameDepartment:
      changeGroupArray(lists->workMateArray());
      return;
    case GroupChoices::Kind::Subordinates:
      changeGroupArray(lists->subordinateArray());
      return;
    case GroupChoices::Kind::Group:
      changeGroupArray(membersOfGroupAt(choice.groupPosition));
      return;
  }
}

// `array` is replaced first because the names, like the sections, are made from it. The search
// text is cleared since the rows no longer answer a search.
void QuelorContactsGroupsCtrl::changeGroupArray(const PersonList& people) {
  array = people;
  if (quelorSearchBar) quelorSearchBar->setText("");
  rebuildSections();
  allPersons = namesOf(array);
  if (personTableView) personTableView->reloadData();
}

// Only a directory group updates orgTableViewRow; the other kinds leave the remembered position
// for the next loadData(). tempGroupArray_ is copied after show(), which is what fills `array`.
void QuelorContactsGroupsCtrl::selectIndexRow(int row, const std::string& name) {
  const auto choice = choices.pick(row, name, listsNow());
  if (choice.kind == GroupChoices::Kind::Group) orgTableViewRow = choice.groupPosition;
  show(choice);
  tempGroupArray_ = array;
}

void QuelorContactsGroupsCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // A search looks in the whole directory; clearing it shows the choice again.
  searchEveryone(text, text.empty() ? tempGroupArray_ : PersonList());
}

void QuelorContactsGroupsCtrl::searchBarTextDidBeginEditing(platform::SearchBar& bar) {
  showKeyboard = true;
  PersonListTab::searchBarTextDidBeginEditing(bar);
}

void QuelorContactsGroupsCtrl::searchBarTextDidEndEditing(platform::SearchBar&) { showKeyboard = false; }

// The flag is cleared here as well as in searchBarTextDidEndEditing(), so shouldReceiveTouch() is
// right at once, without waiting for that callback.
void QuelorContactsGroupsCtrl::closeKeyboard() {
  PersonListTab::closeKeyboard();
  showKeyboard = false;
}

bool QuelorContactsGroupsCtrl::shouldReceiveTouch(platform::GestureRecognizer&, const platform::Touch&) {
  // The recogniser only puts the keyboard away, beside the row's own
  // handling of the tap. Without the keyboard it takes no touch, so a tap
  // on the search field starts editing.
  return showKeyboard;
}

void QuelorContactsGroupsCtrl::theTableHandTap() {
  if (showKeyboard) closeKeyboard();
}

}  // namespace nimbra::contacts
