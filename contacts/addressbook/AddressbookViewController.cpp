/*
 * Runs the address book screen: a people list whose title opens a sheet for switching between
 * recent people, the organisation tree, groups and other lists, with a search field and a title
 * index. AddressbookModel holds the mode, the sections and the tree, and the table callbacks read
 * it directly. So handlers change the model first, then bring the index in line through applyIndex
 * and reload the table, setting the table's tag as well where the mode may have changed.
 * Sectioning runs on sectionsQueue_ and its results come back through a weak pointer. Changes to
 * the directory lists start that work again.
 */
#include "contacts/addressbook/AddressbookViewController.h"

#include "contacts/cards/UserDetailViewController.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "platform/base/NotificationCenter.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra::contacts {

using addressbook::AddressbookModel;
using addressbook::Sections;
using platform::Color;
using platform::Rect;

namespace {

platform::Font yaHei(double size) { return platform::Font::named("MicrosoftYaHei", size); }

std::string localized(const char* key) { return platform::localizedString(key); }

}  // namespace

// ---- the organisation row -------------------------------------------------------------

OrgTableViewCell::OrgTableViewCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
  // Builds the parts once with what stays the same. Texts, fonts that depend on the level, and
  // frames come later, since a reused cell can move to a row of another level.
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  container = std::make_shared<platform::View>();
  icon = std::make_shared<platform::ImageView>();
  nameLabel = std::make_shared<platform::Label>();
  nameLabel->setBackgroundColor(Color::clear());
  nameLabel->setTextColor(Color::rgb255(24, 24, 24));
  numerlabel = std::make_shared<platform::Label>();
  numerlabel->setFont(yaHei(14));
  numerlabel->setBackgroundColor(Color::clear());
  numerlabel->setTextColor(Color::rgb255(143, 143, 143));
  line = std::make_shared<platform::View>();
  line->setBackgroundColor(Color::rgb255(212, 212, 212));
  // One container holds all the parts, so layoutSubviews indents the whole row by moving a single
  // frame.
  for (const auto& part : std::vector<platform::View::Ptr>{icon, nameLabel, numerlabel, line}) container->addSubview(part);
  contentView()->addSubview(container);
}

// Stores the level for layoutSubviews and asks for a new layout, because the indent, the icon size
// and the width of the name may all differ from the row this cell showed before.
void OrgTableViewCell::addcontentWithLevel(int level, const std::string& name, size_t number, bool open) {
  level_ = level;
  iconName = addressbook::orgRowIcon(level, open, number);
  icon->setImage(platform::Image::named(iconName));
  // Levels 0 and 1 use 16 points, deeper ones 14. The font must be set before layoutSubviews
  // measures the name with it.
  nameLabel->setFont(yaHei(level < 2 ? 16 : 14));
  nameLabel->setText(name);
  numerlabel->setText("(" + std::to_string(number) + ")");
  setNeedsLayout();
}

void OrgTableViewCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  const Rect b = contentView()->bounds();
  // Each level moves the row 15 points to the right: level 0 starts at 10, level 2 at 40. The
  // container loses the same amount of width, so its right edge stays at the cell's.
  const double x = level_ * 15 + 10;
  container->setFrame(Rect(x, 0, b.width() - x, b.height()));
  const double h = container->bounds().height();
  line->setFrame(Rect(0, h - 1, container->bounds().width(), 0.5));
  if (level_ == 0) icon->setFrame(Rect(0, (h - 18) / 2, 18, 18));
  else icon->setFrame(Rect(0, (h - 15) / 2, 15, 15));
  // The name is measured so that the count can follow it closely. With a 15 point icon and a name
  // 60 wide, the name starts at 20 and the count at 90.
  const double w = platform::boundingSize(nameLabel->text(), nameLabel->font(), 1000).width;
  nameLabel->setFrame(Rect(icon->frame().maxX() + 5, 0, w, b.height()));
  numerlabel->setFrame(Rect(nameLabel->frame().maxX() + 10, 0, 100, b.height()));
}

// ---- the screen -------------------------------------------------------------------------

AddressbookViewController::AddressbookViewController()
    : serialQueue_(std::make_unique<platform::SerialQueue>("serial")),
      sectionsQueue_(std::make_unique<platform::SerialQueue>("addressbook sections")) {}

AddressbookViewController::~AddressbookViewController() {
  // Work still queued runs against copies; its replies find no screen.
  serialQueue_->waitIdle(10);
  // The queues are waited for one after the other, each with its own limit, so closing the screen
  // can take the sum of both.
  sectionsQueue_->waitIdle(10);
}

std::shared_ptr<AddressbookViewController> AddressbookViewController::self() {
  return std::static_pointer_cast<AddressbookViewController>(shared_from_this());
}

void AddressbookViewController::viewDidLoad() {
  auto lists = PersonLists::sharedInstance();
  // The screen owns the subscriptions made below, so their callbacks hold it weakly; a strong
  // pointer would keep it alive for good.
  std::weak_ptr<AddressbookViewController> weak = self();
  // Subscribed before the first sections are built at the end of this method, so a change that
  // arrives in between still starts a rebuild. A colleague change redoes the colleague lists
  // alone; any other change redoes everyone and the tree.
  listChanges_ = lists->observeListChanges([weak](PersonLists::ListChange change) {
    auto book = weak.lock();
    if (!book) return;
    if (change == PersonLists::ListChange::Colleagues) book->changeHrmResourceDataForWorkMateAndSubMate();
    else book->changeHrmResourceDataForOrgArrayAndAllPerson();
  });
  const double sw = platform::Screen::width(), sh = platform::Screen::height();
  auto root = view();
  root->setBackgroundColor(Color::white());

  // Has to come before the other views: barTop() reads the bar's status strip and returns 0 while
  // there is no bar, which would place the views below too high.
  navBar = MyNavBar::initWithFrame(Rect(0, 0, sw, 44), localized(addressbook::kCurrent));
  navBar->setTag(kTitleBarTag);
  navBar->delegate = std::static_pointer_cast<MyNavBarDelegate>(self());
  titleLabel = navBar->titleLabel;
  titleButton = std::make_shared<platform::Button>(Rect(80, barTop(), 160, 44));
  actions_ += titleButton->addTarget(
      [weak](platform::Control&) {
        if (auto screen = weak.lock()) screen->titleBtnClick();
      },
      platform::ControlEvent::TouchUpInside);
  arrowView = std::make_shared<platform::ImageView>(Rect(120, 13, 14, 14));
  arrowView->setImage(platform::Image::named("down-w"));
  titleButton->addSubview(arrowView);
  navBar->addSubview(titleButton);
  // Starts below the 44 point bar row and the 40 point search field, plus the status strip. The
  // height gives up 154 points in all: a screen 568 high leaves 414.
  tableView = std::make_shared<platform::TableView>(Rect(0, 84 + barTop(), 320, sh - 104 - 50));
  tableView->setTag(addressbook::kRecent);
  tableView->setDataSource(self());
  tableView->setDelegate(self());
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  root->addSubview(tableView);

  searchBar = std::make_shared<platform::SearchBar>(Rect(0, 44 + barTop(), sw, 40));
  searchBar->setTag(kSearchTag);
  searchBar->setDelegate(self());
  searchBar->setPlaceholder(localized("SearchKeyword"));
  root->addSubview(searchBar);

  // Added after the table and the search field so that it lies on top. The sheet is later inserted
  // just below it and rests hidden behind it.
  root->addSubview(navBar);
  // Needs both the title label and the arrow, which exist by now; without them it returns at once.
  changeArrowFrame();
  if (platform::Screen::systemMajorVersion() >= 7) root->setClipsToBounds(true);

  if (lists->allPersonArray()->empty()) {
    // Opened before the directory is here (the first sync of a new login
    // takes a while for a large organisation): say what the sync does.
    auto browser = BrowserData::sharedInstance();
    model.directoryMissing(browser->progress());
    // Repeats the sync's progress in the waiting message. buildPeopleSections(true) ends this
    // subscription when the directory has arrived.
    progressObserver_ = platform::NotificationCenter::defaultCenter().observe(
        BrowserData::kProgressChanged, [weak](const platform::Notification&) {
          if (auto screen = weak.lock()) {
            screen->model.directoryProgress(BrowserData::sharedInstance()->progress());
            screen->showWaiting();
          }
        });
    showWaiting();
  }
  // Runs even with an empty directory. Passing false keeps the waiting message up, since this
  // first build does not mean that the people have come.
  buildPeopleSections(false);
  buildColleagueSections();
}

void AddressbookViewController::buildPeopleSections(bool hideHUD) {
  auto lists = PersonLists::sharedInstance();
  // The lists are fetched here, on the calling thread, and handed to the two steps. The first step
  // only sorts people into sections and touches no view; the second updates the screen and is
  // skipped if the screen is gone.
  platform::postTaskAndReply(
      sectionsQueue_.get(), weakFactory_.weak(),
      [people = lists->allPersonArray()] { return addressbook::foundSectionArray(*people); },
      [tree = lists->orgArray(), hideHUD](AddressbookViewController& screen, Sections sections) {
        // The sections and the tree were fetched together and enter the model together, so it does
        // not mix two states of the directory.
        screen.model.peopleChanged(std::move(sections), tree);
        if (hideHUD) {
          // The observer goes before the message is taken down, so a later progress notification
          // cannot bring it back.
          screen.model.directoryArrived();
          screen.progressObserver_ = {};
          screen.showWaiting();
        }
        // The index takes its titles from the model, so it is rebuilt only after the new sections
        // are in.
        screen.applyIndex();
        screen.tableView->reloadData();
      });
}

// Brings the message in line with model.waiting and may be called any number of times. The HUD is
// made on the first call that needs it; later calls change its mode and text.
void AddressbookViewController::showWaiting() {
  const auto& waiting = model.waiting;
  if (!waiting) {
    if (HUD) HUD->hide(true);
    // Dropped as well as hidden, so the next wait starts with a new HUD.
    HUD = nullptr;
    return;
  }
  if (!HUD) {
    HUD = platform::ProgressHUD::showHUDAddedTo(view(), true);
    HUD->setUserInteractionEnabled(false);  // the list stays usable meanwhile
  }
  HUD->mode = waiting->spinning ? platform::ProgressHUDMode::Indeterminate : platform::ProgressHUDMode::Text;
  HUD->detailsLabelText = waiting->text;
  // Mode and text are plain assignments, so the new layout has to be asked for.
  HUD->setNeedsLayout();
}

// Sections both colleague lists in one task, so that they change together and the model does not
// hold a new one beside an old one. It shares the serial queue with buildPeopleSections, so the
// two builds run one after the other.
void AddressbookViewController::buildColleagueSections() {
  auto lists = PersonLists::sharedInstance();
  platform::postTaskAndReply(
      sectionsQueue_.get(), weakFactory_.weak(),
      [mates = lists->workMateArray(), subordinates = lists->subordinateArray()] {
        return std::make_pair(addressbook::foundSectionArray(mates), addressbook::foundSectionArray(subordinates));
      },
      [](AddressbookViewController& screen, std::pair<Sections, Sections> sections) {
        screen.model.colleaguesChanged(std::move(sections.first), std::move(sections.second));
        screen.applyIndex();
        screen.tableView->reloadData();
      });
}

void AddressbookViewController::changeHrmResourceDataForWorkMateAndSubMate() { buildColleagueSections(); }

// Passes true because a change of the directory is the arrival that viewDidLoad may be waiting
// for; the waiting message then goes away.
void AddressbookViewController::changeHrmResourceDataForOrgArrayAndAllPerson() { buildPeopleSections(true); }

// Waits until nothing is left to do. A finished task can post work to the main loop, and that work
// can queue more, so one pass is not enough. It returns true only after a round in which the
// queues were idle, the main loop ran nothing and no search was under way. A queue that times out,
// or 100 busy rounds, gives false. The timeout applies to each wait, not to the whole call.
bool AddressbookViewController::waitForBackground(double timeout) {
  for (int round = 0; round < 100; ++round) {
    if (!serialQueue_->waitIdle(timeout) || !sectionsQueue_->waitIdle(timeout) || !platform::waitGlobalIdle(timeout))
      return false;
    if (platform::MainLoop::shared().drainMain() == 0 && !search_.isSearching()) return true;
  }
  return false;
}

void AddressbookViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  if (navigationController()) navigationController()->setNavigationBarHidden(true, false);
  // Read again at each appearance, so people added to the recent list since the last visit show
  // up.
  auto recent = PersonLists::sharedInstance()->readPersonFromType(1);
  // When the model answers true, the title and the table's tag are set to match; otherwise both
  // stay as the user left them.
  if (model.appear(std::move(recent), platform::Screen::width())) {
    showTitle(localized(addressbook::kSameDepartmentText));
    tableView->setTag(model.mode);
  }
  // The sheet is rebuilt at each appearance too, which picks up groups added or renamed in the
  // meantime.
  createDownSheetWithArray(model.sheet.keys);
  applyIndex();
  tableView->reloadData();
}

void AddressbookViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // Closed before leaving, so the sheet is not found open on return.
  doSomethingToSheet();
  searchBar->endEditing(true);
  // This is the set that cellForRow hands to each person row. Only cells with a status of 0 are
  // slid; the others stay untouched.
  for (const auto& cell : cellSet->cells())
    if (cell->cellStatus == 0) cell->_slideInContentViewFromDirection(MyTableViewCell::kLeft);
}

void AddressbookViewController::showTitle(const std::string& text) {
  if (titleLabel) titleLabel->setText(text);
  // The arrow stands beside the title, so a new text means a new place for it.
  changeArrowFrame();
}

double AddressbookViewController::barTop() const {
  // The bar paints the status strip above its row on newer systems: the
  // search field, the list, the index and the open sheet sit below the row
  // rather than under it.
  return navBar && navBar->statusStrip ? navBar->statusStrip->frame().height() : 0;
}

// ---- the sheet ----------------------------------------------------------------------------

void AddressbookViewController::createDownSheetWithArray(const std::vector<std::string>& keys) {
  // The former sheet goes first, with its button actions and the list of buttons. Otherwise each
  // appearance would stack another sheet on the screen.
  if (sheet) sheet->removeFromSuperview();
  sheetActions_.cancelAll();
  sheetButtons.clear();
  model.sheet = addressbook::sheetFor(keys.size() == 5, platform::Screen::width());
  // True means at rest, tucked up behind the bar, and not open. titleBtnClick and
  // doSomethingToSheet both branch on it.
  model.isUp = true;
  const auto& layout = model.sheet;
  sheet = std::make_shared<platform::ImageView>(layout.restingFrame(platform::Screen::width()));
  sheet->setImage(platform::Image::named("xialakaung"));
  sheet->setTag(kSheetTag);
  sheet->setUserInteractionEnabled(true);
  // At rest the bar covers it; hidden, it takes no touches and is not drawn.
  sheet->setHidden(true);
  view()->insertSubviewBelow(sheet, navBar);

  // The fixed entries come first and the groups after them. A group without a name still gets its
  // row, with an empty text.
  std::vector<std::string> texts;
  for (const auto& key : keys) texts.push_back(localized(key.c_str()));
  for (const auto& group : QuelorDBUtils::queryDataGroupByGroupID())
    if (group) texts.push_back(group->GroupName().value_or(""));
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 13, layout.width, layout.height - 13));
  // The content is as tall as all the rows together, so the list scrolls once they outgrow the
  // visible part, which is the sheet's height less 13 points at the top.
  scroll->setContentSize(platform::Size(layout.width, static_cast<double>(texts.size()) * addressbook::kSheetRow));
  const auto highlight = platform::Image::withColor(Color::rgb255(1, 122, 253), {1, 1});
  std::weak_ptr<AddressbookViewController> weak = self();
  for (size_t i = 0; i < texts.size(); ++i) {
    auto button = std::make_shared<platform::Button>(
        Rect(0, addressbook::kSheetRow * static_cast<double>(i), layout.width, addressbook::kSheetRow));
    button->setBackgroundImage(highlight, platform::ControlState::Highlighted);
    auto label = std::make_shared<platform::Label>(Rect(12, 0, layout.width - 12, addressbook::kSheetRow));
    label->setText(texts[i]);
    label->setTextColor(Color(0.33f, 0.33f, 0.33f, 1));
    label->setBackgroundColor(Color::clear());
    label->setFont(yaHei(14));
    label->setTag(kSheetLabelTag);
    button->addSubview(label);
    // Each button carries a copy of its text, and sheetBtnClick finds the entry by that text, not
    // by its position.
    sheetActions_ += button->addTarget(
        [weak, text = texts[i]](platform::Control&) {
          if (auto screen = weak.lock()) screen->sheetBtnClick(text);
        },
        platform::ControlEvent::TouchUpInside);
    scroll->addSubview(button);
    sheetButtons.push_back(button);
  }
  sheet->addSubview(scroll);
}

// Works as a toggle: a tap while the sheet is open closes it, and any other tap opens it.
void AddressbookViewController::titleBtnClick() {
  if (!model.isUp) {
    doSomethingToSheet();
    return;
  }
  model.titleTap();
  const Rect open = model.sheet.openFrame(platform::Screen::width(), barTop());
  auto shown = sheet;
  // The sheet is hidden at rest, so it must be shown before the slide or the movement would not be
  // seen.
  shown->setHidden(false);
  platform::Animation::animate(0.2, [shown, open] { shown->setFrame(open); });
  arrowView->setImage(platform::Image::named("down-up.png"));
}

// Closes the sheet if it is open. At rest, or before a sheet exists, it does nothing, so dragging,
// typing and leaving the screen can call it without a check of their own.
void AddressbookViewController::doSomethingToSheet() {
  if (model.isUp || !sheet) return;
  // The model is marked closed before the slide begins, since the step after the animation asks
  // isUp whether to hide the sheet.
  model.closeSheet();
  const Rect resting = model.sheet.restingFrame(platform::Screen::width());
  auto shown = sheet;
  std::weak_ptr<AddressbookViewController> weak = self();
  platform::Animation::animate(0.2, [shown, resting] { shown->setFrame(resting); },
                               [weak, shown](bool) {
                                 // Unless it was opened again meanwhile.
                                 if (auto screen = weak.lock(); screen && screen->model.isUp) shown->setHidden(true);
                               });
  arrowView->setImage(platform::Image::named("down-w"));
  changeArrowFrame();
}

void AddressbookViewController::changeArrowFrame() {
  if (!titleLabel || !arrowView) return;
  // Measured with the same font the label uses, up to the screen width less 136, so a long title
  // cannot push the arrow further than that width allows.
  const double width =
      platform::boundingSize(titleLabel->text(), titleLabel->font(), platform::Screen::width() - 136).width;
  Rect frame = arrowView->frame();
  // Only the horizontal position follows the title; height and size stay as viewDidLoad set them.
  frame.origin.x = addressbook::arrowX(width);
  arrowView->setFrame(frame);
}

void AddressbookViewController::sheetBtnClick(const std::string& text) {
  showTitle(text);
  doSomethingToSheet();
  // The groups are read again at the tap, so the text is matched against those stored now and not
  // against those from when the sheet was built.
  std::vector<addressbook::SheetGroup> groups;
  for (const auto& group : QuelorDBUtils::queryDataGroupByGroupID())
    if (group) groups.push_back({group->GroupID(), group->GroupName().value_or("")});
  const auto choice = addressbook::choiceFor(text, [](const char* key) { return localized(key); }, groups);
  // A text that matches no entry leaves the mode and the list as they are, although the title has
  // already changed.
  if (choice) {
    // Only the recent list and a group need people fetched here; for any other choice the list
    // passed on is empty.
    PersonList people;
    if (choice->mode == addressbook::kRecent) people = PersonLists::sharedInstance()->readPersonFromType(1);
    if (choice->mode == addressbook::kGroup) people = QuelorDBUtils::queryDataForGroupid(choice->groupId);
    model.choose(*choice, std::move(people));
    tableView->setTag(model.mode);
    applyIndex();
    tableView->reloadData();
  }
  // Runs whether or not a choice was found, so the noted mode matches the list on screen.
  model.tempTag = model.mode;
  searchBar->setText("");
}

// ---- the index -----------------------------------------------------------------------------

void AddressbookViewController::applyIndex() {
  if (model.indexShown) addIndexView();
  else removeIndexView();
}

void AddressbookViewController::addIndexView() {
  // The old index is taken away first, so there is one at most and its titles are those of the
  // current sections.
  removeIndexView();
  platform::SectionIndexStyle style;
  // Begins 10 points below the table's top (94 against 84) and is 10 points shorter, so both end
  // at the same height.
  indexView = std::make_shared<platform::SectionIndexView>(
      Rect(0, 94 + barTop(), view()->bounds().width(), tableView->frame().height() - 10), style);
  indexView->setTag(kIndexTag);
  indexView->setAlpha(0.5);
  indexView->reportsOnLift = false;
  indexView->setTitles(model.sectionArray);
  std::weak_ptr<AddressbookViewController> weak = self();
  indexView->setOnPick([weak](int index, const std::string&) {
    auto screen = weak.lock();
    // The titles come from the model, so a picked one may have no section in the table, or a
    // section without rows. Scrolling to row 0 would then name a row that does not exist; both
    // cases are ignored.
    if (!screen || index < 0 || index >= screen->tableView->numberOfSections()) return;
    if (screen->tableView->numberOfRows(index) == 0) return;
    screen->tableView->scrollToRow(platform::IndexPath(0, index), platform::TableViewScrollPosition::Top, true);
  });
  view()->addSubview(indexView);
}

void AddressbookViewController::removeIndexView() {
  // Looked up by tag in the view tree, so it does not depend on indexView still being set.
  if (auto shown = view()->viewWithTag(kIndexTag)) shown->removeFromSuperview();
  indexView = nullptr;
}

// ---- search ------------------------------------------------------------------------------------

void AddressbookViewController::searchBarTextDidBeginEditing(platform::SearchBar&) { model.searchBegan(); }

void AddressbookViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  doSomethingToSheet();
  if (text.empty()) {
    // The search under way is not heard any more: back to the list shown
    // before at once.
    search_.cancel();
    // The mode is read from the model after this call, so the tag, the index and the rows below
    // belong to the restored list.
    model.searchCleared();
    tableView->setTag(model.mode);
    applyIndex();
    tableView->reloadData();
    return;
  }
  // Off the main thread, over the keys folded when the people were stored;
  // only the newest keystroke's answer is shown.
  search_.searchEveryone(text, directory::SearchFields::NamePinyinAndMobile,
                         [weak = weakFactory_.weak()](PersonList found) {
                           AddressbookViewController* screen = weak.get();
                           // The screen may have closed while the search ran; its answer is then
                           // dropped.
                           if (!screen) return;
                           screen->model.searchResult(std::move(found));
                           screen->tableView->setTag(screen->model.mode);
                           screen->applyIndex();
                           screen->tableView->reloadData();
                         });
}

void AddressbookViewController::searchBarSearchButtonClicked(platform::SearchBar&) { searchBar->endEditing(true); }

void AddressbookViewController::closeKeyBoard() {
  searchBar->endEditing(true);
  doSomethingToSheet();
}

void AddressbookViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  doSomethingToSheet();
  // Dragging the list also puts the keyboard away, giving the rows more room.
  searchBar->endEditing(true);
}

// ---- the list -------------------------------------------------------------------------------------

platform::View::Ptr AddressbookViewController::viewForHeader(platform::TableView&, int section) {
  // Lists without sections get no header at all, where an empty one would leave a grey strip above
  // the rows.
  if (!addressbook::isSectioned(model.mode)) return nullptr;
  auto header = std::make_shared<platform::View>(Rect(0, 0, view()->bounds().width(), 20));
  header->setBackgroundColor(Color::rgb255(240, 239, 246));
  auto label = std::make_shared<platform::Label>(Rect(0, 0, 30, 20));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  // A section beyond the titles keeps its header but shows no text.
  if (section >= 0 && static_cast<size_t>(section) < model.sectionArray.size())
    label->setText(model.sectionArray[static_cast<size_t>(section)]);
  header->addSubview(label);
  return header;
}

platform::TableViewCell::Ptr AddressbookViewController::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  // The tree is kept as one flat array of its visible rows, so the row number alone finds the
  // entry. Organisations and people use different cell classes and therefore different reuse
  // names.
  if (model.mode == addressbook::kTree && path.row >= 0 && static_cast<size_t>(path.row) < model.orgArray.size()) {
    const auto& row = model.orgArray[static_cast<size_t>(path.row)];
    if (row.isOrganisation) {
      auto cell = std::dynamic_pointer_cast<OrgTableViewCell>(t.dequeueReusableCell("orgcell"));
      if (!cell) cell = std::make_shared<OrgTableViewCell>("orgcell");
      cell->addcontentWithLevel(row.level(), row.text("name"), row.childCount, row.isOpen());
      return cell;
    }
    auto cell = std::dynamic_pointer_cast<MyTableViewCell>(t.dequeueReusableCell("orgpersoncell"));
    if (!cell) {
      cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "orgpersoncell");
      // The table keeps its cells and the screen keeps the table, so the way back to the screen is
      // weak.
      cell->currentViewController = weak_from_this();
    }
    // A tree row holds plain values, so a person object is made from it each time the row is
    // shown. The level is set separately, from the row's own text.
    auto person = std::make_shared<QuelorPersonMode>();
    person->setValuesForKeysWithDictionary(row.row);
    person->setLevel(row.text("level"));
    cell->avatarView->setImage(platform::Image::named("main_user_avatar.png"));
    cell->cellSet = cellSet;
    cell->person = person;
    cell->addcontentWithType(MyTableViewCell::kCompactPersonRow);
    return cell;
  }
  const std::string identifier = addressbook::reuseIdentifier(model.mode);
  auto cell = std::dynamic_pointer_cast<MyTableViewCell>(t.dequeueReusableCell(identifier));
  if (!cell) {
    cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, identifier);
    cell->currentViewController = weak_from_this();
  }
  auto person = model.personAt(path.section, path.row);
  // The table needs a cell for every row it asks about, so one is returned even when the model has
  // no person there.
  if (!person) return cell;
  cell->avatarView->setImage(platform::Image::named("main_user_avatar.png"));
  cell->cellSet = cellSet;
  cell->person = person;
  cell->addcontentWithType(MyTableViewCell::kPersonRow);
  return cell;
}

void AddressbookViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  // Outside the tree a tap can only open a card, and a place without a person does nothing.
  if (model.mode != addressbook::kTree) {
    if (auto person = model.personAt(path.section, path.row)) pushToUserdetail(person);
    return;
  }
  // In the tree the model decides what the tap meant. A person opens the card; a toggled
  // organisation changes how many rows there are, so the whole table is reloaded. If neither
  // applies, nothing happens.
  auto tap = model.tapTree(path.row);
  if (tap.person) {
    pushToUserdetail(tap.person);
    return;
  }
  if (tap.toggle) t.reloadData();
}

void AddressbookViewController::pushToUserdetail(const QuelorPersonModePtr& person) {
  auto card = std::make_shared<UserDetailViewController>();
  card->setPerson(person);
  // Without a navigation controller the card is simply released again when this method returns.
  if (auto nav = navigationController()) nav->pushViewController(card, true);
}

}  // namespace nimbra::contacts
