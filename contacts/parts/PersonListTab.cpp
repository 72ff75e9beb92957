/*
 * Runs a searchable table of people in titled sections whose rows can be ticked. `array` is the
 * source: rebuildSections files it into `sectionArray` and `dividedArray`, which the table
 * callbacks read by section number, so a new `array` needs rebuildSections and then reloadData, as
 * searchEveryone does. The ticks live in BrowserData: cellForRow reads them from there, and
 * didSelectRow writes them back before it announces the tick. buildViews hands out self(), so the
 * tab must already be owned by a shared_ptr.
 */
#include "contacts/parts/PersonListTab.h"

#include "directory/BrowserData.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Rect;

platform::SectionIndexStyle PersonListTab::indexStyle() {
  platform::SectionIndexStyle style;
  style.titleFont = platform::Font::named("HelveticaNeue", 20);
  style.titleColor = Color::white(0.3);
  style.selectedFont = platform::Font::named("HelveticaNeue-Bold", 40);
  style.selectedColor = Color::black();
  style.upperMargin = 22;
  style.lowerMargin = 22;
  style.rightMargin = 10;
  style.maxRowHeight = 0;
  return style;
}

std::shared_ptr<PersonListTab> PersonListTab::self() {
  return std::static_pointer_cast<PersonListTab>(shared_from_this());
}

void PersonListTab::buildViews(double tableHeight, const Rect& indexFrame, const std::string& placeholder) {
  const double w = view()->bounds().width();
  auto header = std::make_shared<platform::View>(Rect(0, 0, w, 40));
  quelorSearchBar = std::make_shared<platform::SearchBar>(Rect(0, 0, w, 40));
  quelorSearchBar->setDelegate(self());
  quelorSearchBar->setPlaceholder(placeholder);
  quelorSearchBar->textField()->setAutocapitalization(false);
  header->addSubview(quelorSearchBar);

  personTableView = std::make_shared<platform::TableView>(Rect(0, 0, w, tableHeight));
  personTableView->setBackgroundColor(Color::rgb255(233, 233, 233));
  personTableView->setDataSource(self());
  personTableView->setDelegate(self());
  personTableView->showsVerticalScrollIndicator = false;
  personTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  personTableView->setTableHeaderView(header);
  view()->addSubview(personTableView);

  indexView = std::make_shared<platform::SectionIndexView>(indexFrame, indexStyle());
  indexView->reportsOnLift = true;
  indexView->setTitles(indexTitles());
  // The tab holds the index view and the index view holds this callback: a strong pointer here
  // would close a cycle and keep the tab alive.
  std::weak_ptr<PersonListTab> weak = self();
  indexView->setOnPick([weak](int, const std::string& title) {
    if (auto tab = weak.lock()) tab->jumpToIndexTitle(title);
  });
  view()->addSubview(indexView);
}

void PersonListTab::rebuildSections() {
  auto sections = sectionsOf(array);
  sectionArray = std::move(sections.sectionArray);
  dividedArray = std::move(sections.dividedArray);
}

// The checks run before the scroll because row 0 is named outright: a title without a section, or
// a section without rows, has no such row to scroll to.
void PersonListTab::jumpToIndexTitle(const std::string& title) {
  const int target = sectionForIndexTitle(sectionArray, title);
  if (!personTableView || target < 0 || target >= personTableView->numberOfSections()) return;
  if (personTableView->numberOfRows(target) == 0) return;
  personTableView->scrollToRow(platform::IndexPath(0, target), platform::TableViewScrollPosition::Top, true);
}

QuelorPersonModePtr PersonListTab::personAt(const platform::IndexPath& path) const {
  if (path.section < 0 || path.section >= static_cast<int>(dividedArray.size())) return nullptr;
  const auto& rows = dividedArray[static_cast<size_t>(path.section)];
  if (path.row < 0 || path.row >= static_cast<int>(rows.size())) return nullptr;
  return rows[static_cast<size_t>(path.row)];
}

int PersonListTab::numberOfRows(platform::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(dividedArray.size())) return 0;
  return static_cast<int>(dividedArray[static_cast<size_t>(section)].size());
}

std::optional<std::string> PersonListTab::titleForHeader(platform::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(sectionArray.size())) return std::nullopt;
  return sectionArray[static_cast<size_t>(section)];
}

platform::View::Ptr PersonListTab::viewForHeader(platform::TableView& t, int section) {
  const double w = t.bounds().width();
  auto header = std::make_shared<platform::View>(Rect(0, 0, w, 20));
  header->setBackgroundColor(Color::rgb255(240, 239, 246));
  auto label = std::make_shared<platform::Label>(Rect(0, 0, 30, 20));
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  if (section >= 0 && section < static_cast<int>(sectionArray.size()))
    label->setText(sectionHeaderTitle(sectionArray[static_cast<size_t>(section)]));
  header->addSubview(label);
  return header;
}

platform::TableViewCell::Ptr PersonListTab::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(t.dequeueReusableCell(kPersonCellIdentifier));
  if (!cell) cell = std::make_shared<QuelorContactsCell>(kPersonCellIdentifier);
  const double w = t.bounds().width();
  // The last row's line spans the whole width and closes the section; the others start at 36.5. In
  // a table 320 wide that is 0 to 320 against 36.5 to 320.
  const bool last = path.row == numberOfRows(t, path.section) - 1;
  cell->line->setFrame(last ? Rect(0, 49.5, w, 0.5) : Rect(36.5, 49.5, w - 36.5, 0.5));
  auto person = personAt(path);
  if (!person) return cell;
  auto browser = BrowserData::sharedInstance();
  // The tick comes from the shared selection and overwrites the record's own flag, so a reused
  // cell or a tick made elsewhere is drawn right at the next reload. A person without an id is
  // looked up as "".
  const bool ticked = browser->isSelect(person->uId().value_or(""));
  person->setIsClicked(std::string(ticked ? "1" : "0"));
  cell->isChecked = ticked;
  cell->personMode = person;
  cell->name->setText(person->name().value_or(""));
  loadAvatar(cell->header, person->headUrl().value_or(""), avatarPlaceholder());
  cell->setNeedsLayout();
  return cell;
}

std::optional<platform::IndexPath> PersonListTab::willSelectRow(platform::TableView&, const platform::IndexPath& path) {
  closeKeyboard();
  return path;
}

void PersonListTab::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, false);
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(t.cellForRow(path));
  auto person = personAt(path);
  if (!cell || !person) return;
  // The cell changes first, and its new `isChecked` then decides both the record's flag and
  // whether the id is added to or removed from the selection.
  cell->changeSelectedState();
  person->setIsClicked(std::string(cell->isChecked ? "1" : "0"));
  auto browser = BrowserData::sharedInstance();
  const std::string id = person->uId().value_or("");
  if (cell->isChecked)
    browser->addSelect(id);
  else
    browser->removeSelect(id);
  // Set before posting: the notification's receiver fetches the record and the cell through
  // lastTick() and would otherwise get the previous tick.
  lastTick_ = PersonTick{person, cell};
  postSelectedPerson(*this, lastTick_, path);
}

void PersonListTab::closeKeyboard() {
  if (quelorSearchBar) quelorSearchBar->resignFirstResponder();
}

void PersonListTab::searchBarTextDidBeginEditing(platform::SearchBar&) { filteredPersons = allPersons; }

void PersonListTab::searchBarCancelButtonClicked(platform::SearchBar& bar) {
  bar.setText("");
  // The emptied text goes through the same handler as typed text, so cancelling brings back the
  // list for an empty search.
  searchBarTextDidChange(bar, "");
  closeKeyboard();
}

void PersonListTab::releaseRowsOffMain() {
  // The sum counts people plus sections, not people twice: 980 people in 20 sections make 1000 and
  // go to the background, while 900 in 20 are released right here.
  if (array.size() + dividedArray.size() < 1000) {
    array.clear();
    dividedArray.clear();
    return;
  }
  // The empty task exists only for what it holds: the lists are moved into the shared pair, and
  // the records' references are released when the task is destroyed.
  platform::dispatchGlobal(
      [rows = std::make_shared<std::pair<PersonList, std::vector<PersonList>>>(std::move(array), std::move(dividedArray))] {});
  array.clear();
  dividedArray.clear();
}

void PersonListTab::searchEveryone(const std::string& text, PersonList whenEmpty) {
  auto show = [this](PersonList people) {
    releaseRowsOffMain();
    // The old rows are already gone here, so the sections must be rebuilt before the table reloads
    // and asks for its counts.
    array = std::move(people);
    rebuildSections();
    if (personTableView) personTableView->reloadData();
  };
  if (text.empty()) {
    search_.cancel();
    show(std::move(whenEmpty));
    return;
  }
  std::weak_ptr<PersonListTab> weak = self();
  // `show` holds a bare `this`, so the answer is used only if the weak pointer finds the tab still
  // there.
  search_.searchEveryone(text, directory::SearchFields::NameAndPinyin, [weak, show](PersonList found) {
    if (weak.lock()) show(std::move(found));
  });
}

}  // namespace nimbra::contacts
