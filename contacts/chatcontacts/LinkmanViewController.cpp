/*
 * Loads the people once, on the first appearance, and shows them as a sectioned table whose
 * content comes from the model. Choosing a list, typing a search and the end of the load change
 * the model first; showModel() then copies its sections into the tab's lists and reloads the
 * table. Ticks take another path: toggle() flips the cell and carries the new state to the person,
 * the shared directory selection and the chat home. The chat home is held weakly and also owns the
 * flags for the keyboard and the selection bar, which decide what a tap does.
 */
#include "contacts/chatcontacts/LinkmanViewController.h"

#include "core/Registry.h"
#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"

namespace nimbra::contacts {

using platform::Color;
using platform::IndexPath;
using platform::Rect;

namespace {

// Marks the check button inside a cell's content view. Another subview with this tag would make
// cellForRow() believe that the button is already there.
constexpr int64_t kCheckButtonTag = 100;

}  // namespace

// The returned pointer shares ownership with the tab, so the tab must itself be held by a
// shared_ptr when this is called.
std::shared_ptr<platform::ViewController> LinkmanViewController::viewController() {
  return std::static_pointer_cast<platform::ViewController>(shared_from_this());
}

// The table and the search bar are not built here but at the end of openFirst(), when there are
// people to fill them.
void LinkmanViewController::viewDidLoad() { view()->setBackgroundColor(Color::rgb255(240, 239, 246)); }

void LinkmanViewController::viewDidAppear(bool animated) {
  PersonListTab::viewDidAppear(animated);
  // The flag falls before the load starts, so leaving the tab and coming back while the load still
  // runs does not start a second one.
  if (!std::exchange(isOpenFirst_, false)) return;
  openFirst();
}

ChatContactsSources LinkmanViewController::sources() const {
  // Nothing is read yet: the model calls the function of the list it needs, and gets the data as
  // it is at that moment. The functions capture nothing and so do not keep the tab alive.
  ChatContactsSources s;
  s.cacheAll = [] {
    auto all = BrowserData::sharedInstance()->getAllArray();
    return all ? *all : PersonList{};
  };
  s.helperAll = [] { return *PersonLists::sharedInstance()->allPersonArray(); };
  s.workMates = [] { return PersonLists::sharedInstance()->workMateArray(); };
  s.subordinates = [] { return PersonLists::sharedInstance()->subordinateArray(); };
  s.groupIds = [] { return QuelorDBUtils::queryDataGroupID(); };
  s.groupPeople = [](int64_t id) { return QuelorDBUtils::queryDataForGroupid(id); };
  return s;
}

// The people are read off the main thread (the request helper's list, or
// the directory database when it has none); the groups, the view and the
// drop-down follow on the main thread, where the directory cache lives.
void LinkmanViewController::openFirst() {
  platform::ProgressHUD::showHUDAddedTo(view(), true);
  auto helper = PersonLists::sharedInstance()->allPersonArray();
  // Weak, so that a running load does not hold a tab that has been closed; its people are then
  // dropped and no views are built.
  std::weak_ptr<LinkmanViewController> weak =
      std::static_pointer_cast<LinkmanViewController>(shared_from_this());
  platform::postTaskAndReply(
      nullptr,
      [helper] {
        if (helper && !helper->empty()) return *helper;
        return QuelorDBUtils::queryData();
      },
      [weak](PersonList people) {
        auto self = weak.lock();
        if (!self) return;
        self->model_.loadAll(std::move(people));
        self->loadGroups();
        // The bounds are read after the load, when the views are laid out. The index begins 40
        // points down and is 40 shorter: a height of 568 gives it 528.
        const double h = self->view()->bounds().height();
        const double w = self->view()->bounds().width();
        // The index's titles keep to their column at the right edge.
        self->buildViews(h, Rect(0, 40, w, h - 40), platform::localizedString("Search"));
        self->personTableView->setBackgroundColor(Color::clear());
        // Needs the table from buildViews() and the sections from loadAll(); run earlier, it would
        // find no table to reload.
        self->showModel();
        if (auto home = self->delegate_.lock()) home->layoutPopoerView(self->model_.nameArr());
        platform::ProgressHUD::hideHUDForView(self->view(), true);
        self->loaded_ = true;
      });
}

void LinkmanViewController::loadGroups() {
  auto browser = BrowserData::sharedInstance();
  model_.setGroups(QuelorDBUtils::queryDataGroupByGroupID());
  browser->setOrgTableViewRow(model_.orgTableViewRow());
  auto people = browser->getGroupData();
  // The cache may have no list for its group; the model then gets an empty one and still learns
  // the group's id.
  model_.setGroupList(browser->getGroupID(), people ? *people : PersonList{});
}

// The table reads the model's sections through the tab's lists.
void LinkmanViewController::showModel() {
  // The table's rows and personAt() go by these lists, so they are replaced together and the table
  // reloaded at once. Before the first load has ended there is no table, and just the lists are
  // set.
  sectionArray = model_.sections().sectionArray;
  dividedArray = model_.sections().dividedArray;
  allPersons = model_.allPersons();
  if (personTableView) personTableView->reloadData();
}

void LinkmanViewController::selectIndexRow(int index) {
  model_.selectIndexRow(index, sources());
  // The text goes when a list other than everybody is chosen. Row 0 keeps it, because the full
  // list may still show that search's result.
  if (model_.clearSearch() && quelorSearchBar) quelorSearchBar->setText("");
  showModel();
}

void LinkmanViewController::reloadPersonTable() {
  if (personTableView) personTableView->reloadData();
}

platform::TableViewCell::Ptr LinkmanViewController::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = PersonListTab::cellForRow(t, path);
  // Cells are reused while scrolling; without this test a cell would gain one more button each
  // time it came back.
  if (cell && !cell->contentView()->viewWithTag(kCheckButtonTag)) {
    auto button = std::make_shared<platform::Button>(Rect(5, 5, 26, 40), platform::ButtonType::Custom);
    button->setTag(kCheckButtonTag);
    button->setContentMode(platform::ContentMode::ScaleAspectFit);
    std::weak_ptr<LinkmanViewController> weak =
        std::static_pointer_cast<LinkmanViewController>(shared_from_this());
    // The cell owns the button and the button owns the handler, so a strong pointer to the cell
    // here would keep all three alive for good.
    std::weak_ptr<platform::TableViewCell> weakCell = cell;
    button->addTarget(
        button.get(),
        [weak, weakCell](platform::Control&) {
          auto self = weak.lock();
          auto c = weakCell.lock();
          if (!self || !c || !self->personTableView) return;
          // The row is looked up at the press. The `path` of cellForRow() would be stale once the
          // cell had been reused: made for row 2, it may show row 14 by then.
          if (auto at = self->personTableView->indexPathForCell(c.get())) self->buttonPressed(*at);
        },
        platform::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(button);
  }
  return cell;
}

std::optional<IndexPath> LinkmanViewController::willSelectRow(platform::TableView& t, const IndexPath& path) {
  auto home = delegate_.lock();
  // With the keyboard up a tap on a row puts it away and takes the row as
  // well: the result tapped was in sight, and a tap that only ended the
  // search looked lost.
  if (home && home->showKeyboard()) {
    closeKeyboard();
    // Lowered before didSelectRow() asks tapOn(): with the flag still up the answer would be
    // CloseKeyboard and the tap would do nothing more.
    home->setShowKeyboard(false);
  }
  return PersonListTab::willSelectRow(t, path);
}

void LinkmanViewController::didSelectRow(platform::TableView& t, const IndexPath& path) {
  t.deselectRow(path, false);
  auto person = personAt(path);
  auto home = delegate_.lock();
  if (!person || !home) return;
  using Tap = ChatContactsModel::Tap;
  // The `false` says that the row was tapped, not its check button, so a tick needs the selection
  // bar to be up.
  switch (ChatContactsModel::tapOn(*person, false, home->showKeyboard(), home->selectViewShow(), ownLoginId())) {
    case Tap::CloseKeyboard:
      closeKeyboard();
      home->setShowKeyboard(false);
      break;
    case Tap::Toggle:
      toggle(path);
      break;
    case Tap::Chat:
      home->chatWithPerosn(person->loginid().value_or(""));
      break;
    case Tap::Self: {
      auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
      hud->mode = platform::ProgressHUDMode::Text;
      hud->labelText = platform::localizedString(kOwnEntryText);
      hud->margin = 10;
      hud->yOffset = 200;
      hud->removeFromSuperViewOnHide = true;
      hud->hide(true, 2.0);
      break;
    }
  }
}

void LinkmanViewController::buttonPressed(const IndexPath& path) {
  auto home = delegate_.lock();
  if (!home) return;
  if (home->showKeyboard()) {
    closeKeyboard();
    home->setShowKeyboard(false);
  }
  toggle(path);
}

void LinkmanViewController::toggle(const IndexPath& path) {
  auto home = delegate_.lock();
  // The tick is flipped in the cell, so a row without a cell of the expected type is left alone,
  // with nothing changed anywhere.
  auto cell = personTableView ? std::dynamic_pointer_cast<QuelorContactsCell>(personTableView->cellForRow(path))
                              : nullptr;
  auto person = personAt(path);
  if (!home || !cell || !person) return;
  cell->changeSelectedState();
  // Read after the flip: an unticked cell is checked by now, so the person gets "1" and the id
  // joins the shared selection; the next toggle gives "0" and takes it out.
  person->setIsClicked(std::string(cell->isChecked ? "1" : "0"));
  auto browser = BrowserData::sharedInstance();
  const std::string id = person->uId().value_or("");
  if (cell->isChecked)
    browser->addSelect(id);
  else
    browser->removeSelect(id);
  home->showSelectView();
  home->addSelectedPerson(person, cell);
}

void LinkmanViewController::closeKeyboard() {
  // Leaves the chat home's keyboard flag as it is; callers that need it lowered do so themselves.
  if (quelorSearchBar) quelorSearchBar->resignFirstResponder();
}

void LinkmanViewController::searchBarTextDidBeginEditing(platform::SearchBar& bar) {
  if (auto home = delegate_.lock()) home->setShowKeyboard(true);
  PersonListTab::searchBarTextDidBeginEditing(bar);
}

void LinkmanViewController::searchBarTextDidEndEditing(platform::SearchBar&) {
  closeKeyboard();
  if (auto home = delegate_.lock()) home->setShowKeyboard(false);
}

void LinkmanViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  if (text.empty()) {
    // Comes first, so that the answer to an earlier keystroke does not replace the list just
    // restored for the empty text.
    search_.cancel();
    model_.searchTextChanged(text, sources());
    showModel();
    return;
  }
  // Everybody is searched off the main thread; only the newest keystroke's
  // answer is shown.
  std::weak_ptr<LinkmanViewController> weak = std::static_pointer_cast<LinkmanViewController>(shared_from_this());
  search_.searchEveryone(text, directory::SearchFields::NameAndPinyin, [weak, text](PersonList found) {
    auto me = weak.lock();
    if (!me) return;
    me->model_.searchFound(text, std::move(found), me->sources());
    me->showModel();
  });
}

// The user part of the own chat address: the login id the chat server
// knows the user by.
std::string LinkmanViewController::ownLoginId() const {
  auto chat = services::Registry::get<services::ChatEngine>();
  auto address = chat ? chat->ownChatAddress() : std::nullopt;
  if (!address) return "";
  return address->substr(0, address->find('@'));
}

void registerChatContactsClasses() {
  // Registered under the list interface, so the tab is created by name and used without its
  // concrete class.
  platform::ClassRegistry::shared().registerFactory<ChatContactsList>(
      classname::kLinkmanViewController, [] { return std::make_shared<LinkmanViewController>(); });
}

}  // namespace nimbra::contacts
