/*
 * Shows a paged list of people, narrowed by a group chosen from a drop-down sheet or by search
 * text, and opens a tapped person's blog. viewDidLoad makes list_ before anything that reads it,
 * then the title, search bar, table and pull views. Group choices, search text and pulls all go to
 * list_, whose results return through showEnding. The title and the sheet are drawn from what
 * list_ says of its title, groups and isup, so a change there has to be followed by redrawing
 * them. The cells share cellSet, through which open rows are closed.
 */
#include "microblog/people/MyAttentionViewController.h"
#include "microblog/parts/PullViews.h"

#include <cmath>

#include "microblog/parts/ScreenParts.h"
#include "microblog/userblog/UserBlogPage.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "home/services/MicroBlog.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

namespace {

constexpr double kSearchHeight = 40;
const Color kSheetGrey = Color::white(0.33);
const Color kChosenBlue = Color::rgb255(1, 122, 253);

platform::Font yaHei(double size) { return platform::Font::named("MicrosoftYaHei", size); }

}  // namespace

void MyAttentionViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, MyAttentionViewController>(
      services::classname::kMyAttentionViewController);
}

std::shared_ptr<MyAttentionViewController> MyAttentionViewController::self() {
  return std::static_pointer_cast<MyAttentionViewController>(shared_from_this());
}

void MyAttentionViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double width = platform::Screen::width();
  const double height = platform::Screen::height();
  auto root = view();
  prepareRoot(root);
  std::weak_ptr<MyAttentionViewController> weak = self();
  list_ = std::make_unique<AttentionList>([weak](const AttentionList::Ending& ending) {
    if (auto screen = weak.lock()) screen->showEnding(ending);
  });

  // The title is a control of its own (buildTitle).
  myNavBar = addBackBar(root, "", weak);
  // Needs list_ for the text and myNavBar for the centre, so it follows both.
  buildTitle();

  mySearchBar = std::make_shared<platform::SearchBar>(Rect(0, myNavBar->frame().maxY(), width, kSearchHeight));
  mySearchBar->setTag(kSearchBarTag);
  mySearchBar->setPlaceholder(platform::localizedString("SearchKeyword"));
  mySearchBar->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(self()));
  root->addSubview(mySearchBar);

  const double tableTop = mySearchBar->frame().maxY();
  MyAttentionTableView = addList(root, Rect(0, tableTop, 320, height - tableTop), self());
  MyAttentionTableView->rowHeight = kRowHeight;

  // The groups load apart from the rows. Their ending returns early in showEnding, so it can come
  // while header and footer are still null.
  list_->loadGroups();

  header = pullHeader(width, MyAttentionTableView);
  header->onRefresh = [weak] {
    if (auto screen = weak.lock()) screen->list_->loadFirstPage();
  };
  footer = pullFooter(width, MyAttentionTableView);
  footer->onRefresh = [weak] {
    auto screen = weak.lock();
    // Refused (one on its way, a search or first page on its way): the footer shows so.
    if (screen && !screen->list_->loadNextPage())
      showFooter(*screen->footer, *screen->MyAttentionTableView, screen->list_->footer());
  };
  header->beginLoading();
}

void MyAttentionViewController::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void MyAttentionViewController::viewWillDisappear(bool) {
  // No row stays open behind a screen laid over the list.
  closeOpenRows();
}

// Goes through the cellSet that cellForRow hands to each cell, and slides back only the cells
// whose cellStatus is 0; the rest are left as they are.
void MyAttentionViewController::closeOpenRows() {
  for (const auto& cell : cellSet->cells())
    if (cell->cellStatus == 0) cell->_slideInContentViewFromDirection(MyTableViewCell::kRight);
}

// ---- Title and sheet ----------------------------------------------------------

void MyAttentionViewController::buildTitle() {
  // The label is made anew each time, since its width follows the text and its arrow follows the
  // sheet. The old one has to go first, or two titles would lie over each other.
  if (titleLable) titleLable->removeFromSuperview();
  const std::string text = list_->title();
  const auto font = yaHei(18);
  // Rounded up so that the text is not cut. A text 71.3 wide gives 72: the label is 116 wide, the
  // centred text runs from 22 to 94, and the arrow takes 102 to 116, the label's right end.
  const double textWidth = std::ceil(platform::boundingSize(text, font, 1000).width);
  titleLable = std::make_shared<platform::Label>(Rect(0, 0, textWidth + 44, kBarHeight));
  titleLable->setCenter(platform::Point(myNavBar->bounds().width() / 2, kBarHeight / 2));
  titleLable->setText(text);
  titleLable->setFont(font);
  titleLable->setTextColor(Color::white());
  titleLable->setBackgroundColor(Color::clear());
  titleLable->setTextAlignment(platform::TextAlignment::Center);
  titleLable->setUserInteractionEnabled(true);
  titleArrow = std::make_shared<platform::ImageView>(Rect(textWidth + 30, 12, 14, 14));
  titleArrow->setImage(platform::Image::named(list_->isup() ? "down-up.png" : "down-w"));
  titleLable->addSubview(titleArrow);
  std::weak_ptr<MyAttentionViewController> weak = self();
  titleTap_ = platform::TapGestureRecognizer::make();
  titleAction_ = titleTap_->addTarget([weak](platform::GestureRecognizer&) {
    if (auto screen = weak.lock()) screen->titleTap();
  });
  platform::addGestureRecognizer(titleLable, titleTap_);
  myNavBar->addSubview(titleLable);
}

void MyAttentionViewController::buildSheet() {
  // The old sheet goes before the test, so when the new groups give no sheet, sheetView is null
  // and sheetButtons returns an empty list.
  if (sheetView) sheetView->removeFromSuperview();
  sheetView.reset();
  if (!list_->hasSheet()) return;
  const auto& groups = list_->groups();
  const auto g = AttentionList::sheetGeometry(view()->bounds().width(), groups.size());
  sheetView = std::make_shared<platform::ImageView>(g.frame);
  sheetView->setTag(kSheetTag);
  // The halves are the caps that keep the corners unstretched: a picture 41 by 21 gives 20 and 10,
  // and the middle stretches to fill the frame.
  if (auto picture = platform::Image::named("xialakuang"))
    sheetView->setImage(picture->stretchable(static_cast<int>(picture->size().width / 2),
                                             static_cast<int>(picture->size().height / 2)));
  sheetView->setUserInteractionEnabled(true);
  sheetView->setHidden(!list_->isup());
  auto scroll = std::make_shared<platform::ScrollView>(g.scrollFrame);
  scroll->setTag(kSheetScrollTag);
  scroll->setContentSize(platform::Size(g.frame.width(), g.contentHeight));
  sheetView->addSubview(scroll);
  std::weak_ptr<MyAttentionViewController> weak = self();
  for (size_t i = 0; i < groups.size(); ++i) {
    const bool chosen = list_->chosenGroup() == i;
    auto button = std::make_shared<platform::Button>(g.row(i), platform::ButtonType::Custom);
    // Tags run from 1: group 0 has tag 1, group 2 has tag 3. sheetButtonTap takes the 1 off again
    // and refuses anything lower.
    button->setTag(static_cast<int>(i) + 1);
    button->setBackgroundColor(chosen ? kChosenBlue : Color::clear());
    auto name = std::make_shared<platform::Label>(g.nameFrame());
    name->setTag(kGroupNameTag);
    name->setText(groups[i].groupname);
    name->setFont(yaHei(14));
    name->setTextAlignment(platform::TextAlignment::Left);
    auto count = std::make_shared<platform::Label>(g.countFrame());
    count->setTag(kGroupCountTag);
    count->setText("(" + groups[i].count + ")");
    count->setFont(yaHei(13));
    count->setTextAlignment(platform::TextAlignment::Right);
    for (const auto& label : {name, count}) {
      // sheetButtonTap sets these same colours when the choice moves, so the two places must
      // change together.
      label->setTextColor(chosen ? Color::white() : kSheetGrey);
      label->setBackgroundColor(Color::clear());
      label->setUserInteractionEnabled(false);  // the button takes the tap
      button->addSubview(label);
    }
    actions_ += button->addTarget(
        [weak](platform::Control& sender) {
          if (auto screen = weak.lock()) screen->sheetButtonTap(static_cast<int>(sender.tag()));
        },
        platform::ControlEvent::TouchUpInside);
    scroll->addSubview(button);
  }
  view()->addSubview(sheetView);
}

// Finds the buttons in the standing sheet, so there is no second list to go stale when buildSheet
// runs again. Without a sheet the result is empty, and subviews that are not buttons are passed
// over.
std::vector<std::shared_ptr<platform::Button>> MyAttentionViewController::sheetButtons() const {
  std::vector<std::shared_ptr<platform::Button>> out;
  auto scroll = sheetView ? sheetView->viewWithTag(kSheetScrollTag) : nullptr;
  if (!scroll) return out;
  for (const auto& v : scroll->subviews())
    if (auto button = std::dynamic_pointer_cast<platform::Button>(v)) out.push_back(button);
  return out;
}

void MyAttentionViewController::titleTap() {
  if (!list_->hasSheet()) return;
  // The model changes first, because both the hidden flag and the arrow drawn by buildTitle are
  // read back from isup.
  list_->toggleSheet();
  sheetView->setHidden(!list_->isup());
  if (list_->isup()) view()->bringSubviewToFront(sheetView);
  buildTitle();
}

void MyAttentionViewController::sheetButtonTap(int tag) {
  // The test against 1 comes first, as a tag of 0 would turn into a huge index. A refused group
  // changes nothing on screen.
  if (tag < 1 || !list_->chooseGroup(static_cast<size_t>(tag - 1))) return;
  // Recolours the standing buttons rather than calling buildSheet, which would take away the
  // button whose tap is still being handled.
  for (const auto& button : sheetButtons()) {
    const bool chosen = button->tag() == tag;
    button->setBackgroundColor(chosen ? kChosenBlue : Color::clear());
    for (int labelTag : {kGroupNameTag, kGroupCountTag})
      if (auto label = std::dynamic_pointer_cast<platform::Label>(button->viewWithTag(labelTag)))
        label->setTextColor(chosen ? Color::white() : kSheetGrey);
  }
  sheetView->setHidden(true);
  buildTitle();
  // Loads through the header and not through list_ directly, so the pull view shows the load and
  // showEnding can end it as for a pull.
  header->beginLoading();
}

// ---- Loads --------------------------------------------------------------------

void MyAttentionViewController::showEnding(const AttentionList::Ending& ending) {
  using Load = AttentionList::Load;
  // A groups ending concerns the sheet only; a load of rows may still be running, so the header
  // and footer are left alone.
  if (ending.load == Load::Groups) {
    if (ending.changed) buildSheet();
    return;
  }
  if (ending.changed) {
    // A row is used again for another person: none comes open.
    if (ending.load != Load::NextPage) closeOpenRows();
    MyAttentionTableView->reloadData();
  }
  // Only a first page is shown by the header, so other loads end without touching it, while the
  // footer is brought up to date after each load of rows.
  if (ending.load == Load::FirstPage) header->finishLoading(*MyAttentionTableView);
  showFooter(*footer, *MyAttentionTableView, list_->footer());
  if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
}

// ---- Table --------------------------------------------------------------------

int MyAttentionViewController::numberOfRows(platform::TableView&, int) {
  return list_ ? static_cast<int>(list_->rows().size()) : 0;
}

platform::TableViewCell::Ptr MyAttentionViewController::cellForRow(platform::TableView& table,
                                                                   const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<MyTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
  if (!cell) cell = MyTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, kCellIdentifier);
  // The person, the shared cellSet and the screen are set before addcontentWithType is asked for
  // the content. The screen is passed weakly, as it owns the table that holds the cell.
  cell->attentionModel = list_->rows()[static_cast<size_t>(path.row)];
  cell->cellSet = cellSet;
  cell->currentViewController = weak_from_this();
  cell->addcontentWithType(MyTableViewCell::kAttentionRow);
  return cell;
}

void MyAttentionViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, false);
  if (path.row < 0 || static_cast<size_t>(path.row) >= list_->rows().size()) return;
  auto page = platform::ClassRegistry::shared().create<UserBlogPage>(kUserBlogViewController);
  auto nav = navigationController();
  // The blog page is made by its registered name and may be missing; then, or with no navigation
  // controller, the tap does nothing.
  if (!page || !nav) return;
  page->setAttentionModel(list_->rows()[static_cast<size_t>(path.row)]);
  nav->pushViewController(page->viewController(), false);
}

void MyAttentionViewController::scrollViewDidScroll(platform::ScrollView& s) {
  if (header) header->scrollViewDidScroll(s);
  if (footer) footer->scrollViewDidScroll(s);
}

void MyAttentionViewController::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (header) header->scrollViewDidEndDragging(s);
  if (footer) footer->scrollViewDidEndDragging(s);
}

// ---- Search -------------------------------------------------------------------

void MyAttentionViewController::searchBarTextDidBeginEditing(platform::SearchBar&) {
  // A tap anywhere closes the keyboard once, and still reaches what it
  // touched.
  keyboardTap = platform::TapGestureRecognizer::make();
  keyboardTap->cancelsTouchesInView = false;
  std::weak_ptr<MyAttentionViewController> weak = self();
  keyboardAction_ = keyboardTap->addTarget([weak](platform::GestureRecognizer&) {
    if (auto screen = weak.lock()) screen->closeKeyboard();
  });
  // Sits on the whole view, so it sees taps outside the search bar too, until closeKeyboard
  // removes it.
  platform::addGestureRecognizer(view(), keyboardTap);
}

void MyAttentionViewController::closeKeyboard() {
  view()->endEditing(true);
  // A second call finds keyboardTap null and only ends the editing. The local pointer keeps the
  // recogniser alive until it is off the view.
  if (keyboardTap) {
    auto tap = std::move(keyboardTap);
    keyboardTap.reset();
    platform::removeGestureRecognizer(view(), tap);
    // The action runs inside the recogniser: it ends when the tap is over.
    platform::dispatchMain([action = std::make_shared<platform::Subscription>(std::move(keyboardAction_))] {});
  }
}

void MyAttentionViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  list_->searchTextChanged(text);
}

// The text has already gone to list_ with each edit, so the button has only the keyboard left to
// put away.
void MyAttentionViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) { bar.resignFirstResponder(); }

void MyAttentionViewController::searchBarCancelButtonClicked(platform::SearchBar& bar) { bar.resignFirstResponder(); }

// ---- Back ---------------------------------------------------------------------

void MyAttentionViewController::backClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

}  // namespace nimbra::microblog
