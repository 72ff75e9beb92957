/*
 * Lets the user tick several people and hands their login ids to the screen that opened it.
 * viewDidLoad() lays out the bar, the search, the table and the index from top to bottom and then
 * loads the people from the directory database. The ticks live in `selection_`, keyed by login id;
 * cells and person records merely mirror it, and cellForRow() writes them afresh whenever a row is
 * shown. The confirm action passes the collected ids to the opener, which is held weakly.
 */
#include "contacts/forward/SelectForwardViewController.h"

#include <algorithm>

#include "directory/QuelorDBUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Rect;

void SelectForwardViewController::viewDidLoad() {
  view()->setBackgroundColor(Color::white());
  const double w = view()->bounds().width(), h = view()->bounds().height();
  const double s = platform::Screen::width();
  auto self = std::static_pointer_cast<SelectForwardViewController>(shared_from_this());

  // A bar that is already there is kept as it is; the views below it are made new on each run.
  if (!navigationBar) {
    navigationBar = std::make_shared<NavigationBarView>(Rect(0, 0, s, 44));
    navigationBar->delegate = std::static_pointer_cast<NavigationBarViewDelegate>(self);
    navigationBar->backLabel->setText(platform::localizedString("Back"));
    // 47 points stay free on both sides, hence the 94: on a screen 320 wide the title gets 226 and
    // stays centred between the back label and the confirm image.
    navigationBar->titleLabel->setFrame(Rect(47, 0, s - 94, 44));
    navigationBar->titleLabel->setText(platform::localizedString("Select Contacts"));
    navigationBar->drawView->setFrame(Rect(11, 10, 24, 24));
    navigationBar->drawView->setImage(platform::Image::named("sure_normal.png"));
    view()->addSubview(navigationBar);
  }
  // The search bar hangs from this edge and the table from the search bar, so their order here
  // matters: each needs the frame of the one above.
  const double barBottom = navigationBar->frame().maxY();

  quelorSearchBar = std::make_shared<platform::SearchBar>(Rect(0, barBottom, w, 40));
  quelorSearchBar->setDelegate(self);
  quelorSearchBar->textField()->setAutocapitalization(false);
  quelorSearchBar->setPlaceholder(platform::localizedString("Search"));
  view()->addSubview(quelorSearchBar);

  headView = std::make_shared<platform::View>(Rect(0, 0, w, 45));
  headView->setBackgroundColor(Color::white());
  auto label = std::make_shared<platform::Label>(Rect(20, 12.5, 60, 20));
  label->setText(platform::localizedString("Select groups"));
  label->setBackgroundColor(Color::clear());
  label->setFont(platform::Font::named("Helvetica-Bold", 15));
  headView->addSubview(label);
  auto arrow = std::make_shared<platform::ImageView>(Rect(w - 44, 15.5, 10, 14));
  arrow->setImage(platform::Image::named("cal_ringt.png"));
  headView->addSubview(arrow);
  // A clear button as large as the header, added last so that it lies over the label and the arrow
  // and takes taps on the whole strip.
  auto entry = std::make_shared<platform::Button>(Rect(0, 0, w, 45), platform::ButtonType::Custom);
  entry->setBackgroundColor(Color::clear());
  // The handlers below are kept by views that this controller owns; a strong pointer in them would
  // keep the controller alive after it is popped.
  std::weak_ptr<SelectForwardViewController> weak = self;
  groupsPressed_ = entry->addTarget(
      [weak](platform::Control&) {
        if (auto me = weak.lock()) me->selectGroupteam();
      },
      platform::ControlEvent::TouchUpInside);
  headView->addSubview(entry);

  const double tableTop = quelorSearchBar->frame().maxY();
  // What the 44 points of the navigation bar and the 40 of the search bar leave: 484 of a height
  // of 568.
  const double tableHeight = h - 44 - 40;
  personTableView = std::make_shared<platform::TableView>(Rect(0, tableTop, w, tableHeight));
  personTableView->setBackgroundColor(Color::clear());
  personTableView->setDataSource(self);
  personTableView->setDelegate(self);
  personTableView->showsVerticalScrollIndicator = false;
  personTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  // As the table's header the groups entry scrolls away with the rows, and it takes no height from
  // the table's frame.
  personTableView->setTableHeaderView(headView);
  view()->addSubview(personTableView);

  // As wide as the list: the titles keep to their column at the right edge
  // (the only part that takes touches), so none leaves the screen.
  indexView = std::make_shared<platform::SectionIndexView>(Rect(0, quelorSearchBar->frame().y() + 50, w, tableHeight - 40),
                                                           indexStyle());
  // Set together with the titles and the handler before the index is added; it is added after the
  // table and so lies above it. With the search bar at 44 and a table 484 high, the index runs
  // from 94 to 538, inside the table's 84 to 568.
  indexView->reportsOnLift = true;
  indexView->setTitles(indexTitles());
  indexView->setOnPick([weak](int, const std::string& title) {
    if (auto me = weak.lock()) me->jumpToIndexTitle(title);
  });
  view()->addSubview(indexView);

  // Comes last, since the reload at its end needs the table.
  loadData();
}

void SelectForwardViewController::loadData() {
  // Read on the calling thread, so the people are in place when viewDidLoad() returns. The
  // sections and names are derived from `array` and must be renewed before the reload, or the
  // table would ask for rows of the old list.
  array = QuelorDBUtils::queryData();
  rebuildSections();
  allPersons = namesOf(array);
  if (personTableView) personTableView->reloadData();
}

void SelectForwardViewController::selectGroupteam() {
  // Created by its registered name, so this picker needs no include of that screen. If the name is
  // not registered, or the picker is in no navigation stack, the tap has no effect.
  auto groups = platform::ClassRegistry::shared().create<platform::ViewController>(
      classname::kSelectGroupTeamViewController);
  auto navigation = navigationController();
  if (groups && navigation) navigation->pushViewController(groups, true);
}

// The ticks are this picker's own: the row reads them from the login ids
// collected here, not from the shared selection, so a row scrolled back
// into view shows what was ticked.
platform::TableViewCell::Ptr SelectForwardViewController::cellForRow(platform::TableView& t,
                                                                      const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(PersonListTab::cellForRow(t, path));
  auto person = personAt(path);
  if (cell && person) {
    const bool ticked = selection_.isSelected(*person);
    // Overwrites whatever tick the base class gave the cell. The field is set directly because
    // changeSelectedState() would flip the state instead of setting it; the layout request then
    // brings the drawing up to date.
    cell->isChecked = ticked;
    person->setIsClicked(std::string(ticked ? "1" : "0"));
    cell->setNeedsLayout();
  }
  return cell;
}

std::optional<platform::IndexPath> SelectForwardViewController::willSelectRow(platform::TableView& t,
                                                                              const platform::IndexPath& path) {
  // With the keyboard up a tap on a row puts it away and takes the row as
  // well: the result tapped was in sight.
  if (showKeyboard) closeKeyboard();
  return PersonListTab::willSelectRow(t, path);
}

void SelectForwardViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, false);
  auto person = personAt(path);
  // There may be no cell for the row; the tick is still recorded, and cellForRow() shows it when
  // the row is next built.
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(t.cellForRow(path));
  if (!person) return;
  // A person without a login id cannot be forwarded to: no tick.
  if (!selection_.toggle(*person)) return;
  // Read back from the selection rather than from the cell, so the record and the cell follow the
  // one list that is handed on.
  const bool ticked = selection_.isSelected(*person);
  person->setIsClicked(std::string(ticked ? "1" : "0"));
  // Flips the cell only if it disagrees: with the person now ticked and the cell already checked,
  // a flip would show the opposite of the selection.
  if (cell && cell->isChecked != ticked) cell->changeSelectedState();
}

void SelectForwardViewController::searchBarTextDidEndEditing(platform::SearchBar&) { closeKeyboard(); }

void SelectForwardViewController::closeKeyboard() {
  if (quelorSearchBar) quelorSearchBar->resignFirstResponder();
  // Lowered here for all callers, so the next row tap does not try to close the keyboard again.
  showKeyboard = false;
}

void SelectForwardViewController::clickBackt() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

void SelectForwardViewController::clickSelect() {
  // Hands over the ids as they stand, even when none is ticked, and leaves this picker on the
  // screen: closing it is up to the opener. If the opener is gone, nothing happens.
  if (auto opener = opener_.lock()) opener->forwardToLoginIds(selection_.selectLoginIdArr());
}

void SelectForwardViewController::changeSelectViewColorHighLight() {
  // The bar exists from viewDidLoad() on; before that there is no image to change.
  if (navigationBar) navigationBar->drawView->setImage(platform::Image::named("sure_pressed.png"));
}

void SelectForwardViewController::changeSelectViewColorNomal() {
  if (navigationBar) navigationBar->drawView->setImage(platform::Image::named("sure_normal.png"));
}

void registerForwardClasses() {
  // Registered as a plain view controller, so whoever creates it by name has to cast to reach more
  // than that.
  platform::ClassRegistry::shared().registerClass<platform::ViewController, SelectForwardViewController>(
      classname::kSelectForwardViewController);
}

}  // namespace nimbra::contacts
