#include "home/ModulePagesTitleBar.h"

#include <utility>
#include <vector>

#include "home/SearchView.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "widgets/BarLook.h"

namespace nimbra {

using platform::Rect;
using platform::Value;

namespace {

// The status-bar strip the title bars start below on systems from 7 on.
double barTop() { return platform::Screen::systemMajorVersion() >= 7 ? 20 : 0; }

std::optional<std::string> textMember(const Value& dict, const char* key) {
  if (!dict.is_object()) return std::nullopt;
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
}

// "flag" or "flag,text": split at the first comma only, so a text may hold
// commas of its own.
std::pair<std::string, std::string> flagAndText(const std::string& info, const std::string& defaultText) {
  const auto comma = info.find(',');
  if (comma == std::string::npos) return {info, defaultText};
  return {info.substr(0, comma), info.substr(comma + 1)};
}

void setHidden(const platform::View::Ptr& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

const platform::Color kButtonBlue = platform::Color::rgb255(1, 122, 253);

// The transparent control over the list while the search bar is edited. It
// keeps where the tap that ends the editing was lifted, so that the tap
// goes on to the row it landed on.
class TapCatcher : public platform::Control {
 public:
  using platform::Control::Control;
  platform::Point lifted;
  void touchesEnded(const platform::Touches& touches) override {
    if (!touches.empty()) lifted = touches.front().locationIn(this);
    platform::Control::touchesEnded(touches);
  }
};

}  // namespace

ModulePagesTitleBar::ModulePagesTitleBar(std::weak_ptr<platform::View> screen, Actions actions)
    : screen_(std::move(screen)), actions_(std::move(actions)) {}

void ModulePagesTitleBar::placeTitleView(const platform::View::Ptr& container) {
  if (!titleView_) makeTitleView();
  // An item page hides the bar's own right button; every route shows it
  // again.
  if (titleView_->rightControl) titleView_->rightControl->setHidden(false);
  if (titleView_->superview() != container) {
    titleView_->removeFromSuperview();
    container->addSubview(titleView_);
  }
}

void ModulePagesTitleBar::makeTitleView() {
  const double w = platform::Screen::width(), s = barTop();
  std::weak_ptr<ModulePagesTitleBar> weak = weak_from_this();
  titleView_ = MyNavBar::initWithFrame(Rect(0, 0, w, 44 + s), platform::Image::named("leftbar"),
                                       platform::Image::named("rightbar"), "", [weak](platform::Control& sender) {
                                         if (auto me = weak.lock()) me->drawerButtonPressed(sender);
                                       });
  backBtn_ = titleView_->leftControl;

  titleLabel_ = std::make_shared<platform::Label>(Rect(60, s, w - 120, 44));
  titleLabel_->setBackgroundColor(platform::Color::clear());
  titleLabel_->setTextAlignment(platform::TextAlignment::Center);
  titleLabel_->setText("");
  titleLabel_->setTextColor(platform::Color::white());
  titleLabel_->setFont(platform::Font::named(barlook::kFontName, 19));
  titleView_->addSubview(titleLabel_);

  leftButton_ = MyBackButton::buttonWithType(platform::ButtonType::Custom);
  leftButton_->setFrame(Rect(0, s, 54, 44));
  leftButton_->setBackgroundColor(kButtonBlue);
  titleView_->addSubview(leftButton_);
  leftButtonAction_ = leftButton_->addTarget(
      [weak](platform::Control& sender) {
        if (auto me = weak.lock(); me && me->actions_.left) me->actions_.left(sender);
      },
      platform::ControlEvent::TouchUpInside);

  rightButton_ = std::make_shared<platform::Button>(Rect(w - 54, s, 54, 44), platform::ButtonType::Custom);
  rightButton_->setBackgroundColor(kButtonBlue);
  rightButton_->setTitleColor(platform::Color::white(), platform::ControlState::Normal);
  rightButton_->titleLabel()->setFont(platform::Font::named(barlook::kFontName, 16));
  rightButton_->setTitle("", platform::ControlState::Normal);
  titleView_->addSubview(rightButton_);
  rightButtonAction_ = rightButton_->addTarget(
      [weak](platform::Control& sender) {
        if (auto me = weak.lock(); me && me->actions_.right) me->actions_.right(sender);
      },
      platform::ControlEvent::TouchUpInside);
}

void ModulePagesTitleBar::placeSearchView(const std::optional<std::string>& group, const platform::View::Ptr& container) {
  if (!searchMask_) makeSearchView(group);
  if (searchMask_->superview() != container) {
    searchMask_->removeFromSuperview();
    container->addSubview(searchMask_);
  }
}

void ModulePagesTitleBar::makeSearchView(const std::optional<std::string>& group) {
  const double w = platform::Screen::width(), s = barTop();
  searchMask_ = std::make_shared<platform::View>(Rect(0, 44 + s, w, 50));
  searchMask_->setBackgroundColor(platform::Color::clear());
  searchMask_->setClipsToBounds(true);

  searchView_ = std::make_shared<SearchView>();
  auto strip = searchView_->view();
  strip->setFrame(Rect(0, -64, w, 50));
  strip->setClipsToBounds(true);
  searchView_->showView();
  searchMask_->addSubview(strip);
  searchView_->searchButton()->setTag(platform::intValue(group.value_or("")));

  std::weak_ptr<ModulePagesTitleBar> weak = weak_from_this();
  searchButtonAction_ = searchView_->searchButton()->addTarget(
      [weak](platform::Control&) {
        if (auto me = weak.lock(); me && me->actions_.search) me->actions_.search();
      },
      platform::ControlEvent::TouchUpInside);

  mySearchBar_ = std::make_shared<platform::SearchBar>(Rect(0, 0, w, 40));
  mySearchBar_->setTag(kSearchBarTag);
  mySearchBar_->setDelegate(weak);
  mySearchBar_->setPlaceholder(platform::localizedString("Search"));
  mySearchBar_->textField()->setKeyboardType(platform::KeyboardType::Default);
  strip->addSubview(mySearchBar_);
}

void ModulePagesTitleBar::show(const hub::PagePlan& plan) {
  const bool home = plan.kind == hub::PageKind::Home, list = plan.kind == hub::PageKind::List;
  setHidden(titleView_, home);
  setHidden(searchView_ ? searchView_->view() : nullptr, !list);
  if (!home) {
    setHidden(rightButton_, true);
    setHidden(leftButton_, !plan.leftButtonTag);
    if (plan.leftButtonTag) leftButton_->setTag(*plan.leftButtonTag);
    if (plan.drawerButtonTag) backBtn_->setTag(*plan.drawerButtonTag);
  }
  if (plan.title) titleLabel_->setText(*plan.title);
}

void ModulePagesTitleBar::setPageButtons(const Value& userInfo) {
  if (!titleView_) return;
  if (titleView_->rightControl) titleView_->rightControl->setHidden(true);

  const std::string back = platform::localizedString("Back");
  const auto [leftFlag, leftText] = flagAndText(textMember(userInfo, "leftButtonInfo").value_or(""), back);
  if (leftFlag == "1" || leftFlag.empty()) {
    leftButton_->setHidden(false);
    if (leftText != back) leftButton_->setTitle(leftText, platform::ControlState::Normal);
  } else {
    leftButton_->setHidden(true);
  }

  const auto [rightFlag, rightText] =
      flagAndText(textMember(userInfo, "rightButtonInfo").value_or(""), platform::localizedString("BtnDone"));
  if (rightFlag == "1") {
    rightButton_->setTitle(rightText, platform::ControlState::Normal);
    rightButton_->setHidden(false);
  } else {
    rightButton_->setHidden(true);
  }
}

// The left drawer button is the menu button whatever tag the chat pages
// gave it (kBackToPageTag, kLeaveMapTag): a conversation's swipe reaches
// the drawer through it, and a button that does nothing there leaves the
// person stuck.
void ModulePagesTitleBar::drawerButtonPressed(platform::Control& sender) {
  if (!titleView_) return;
  titleView_->navClick(sender.tag() == MyNavBar::kRightTag ? MyNavBar::kRightTag : MyNavBar::kLeftTag);
}

// The person card, the chat screen and the conversation reach the drawer
// this way: only a drawer button on screen is pressed.
void ModulePagesTitleBar::pressDrawerButton() {
  if (!titleView_ || !backBtn_) return;
  if (titleView_->isHidden() || backBtn_->isHidden() || !titleView_->superview()) return;
  backBtn_->sendActions(platform::ControlEvent::TouchUpInside);
}

// ---------------------------------------------------------------------------
// Search

void ModulePagesTitleBar::runSearch() {
  if (searchView_) searchView_->searchButton()->sendActions(platform::ControlEvent::TouchUpInside);
}

void ModulePagesTitleBar::searchBarSearchButtonClicked(platform::SearchBar&) {
  runSearch();
  // The search key ends the editing: the rows it brings are tapped at once.
  controlClick();
}

void ModulePagesTitleBar::searchBarCancelButtonClicked(platform::SearchBar&) { runSearch(); }

// Clearing the bar shows the list without a keyword at once; typing waits
// for the search key in every module list, the address book's too.
void ModulePagesTitleBar::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  if (text.empty()) runSearch();
}

void ModulePagesTitleBar::searchBarTextDidEndEditing(platform::SearchBar&) {
  // The catcher is there while the bar is edited, and no longer.
  controlClick();
}

// While the bar is edited a transparent control over the list takes the
// next tap beside the bar and ends editing; the tap goes on to the row it
// landed on, which opens (the result tapped was in sight: a tap that only
// ended the editing looked lost). Only one at a time: a second one, left
// behind by a second start of editing, would stay after the first tap and
// swallow every touch on the list.
void ModulePagesTitleBar::searchBarTextDidBeginEditing(platform::SearchBar&) {
  auto screen = screen_.lock();
  if (!screen) return;
  for (const auto& sub : screen->subviews())
    if (sub->tag() == kTapCatcherTag) return;
  auto catcher = std::make_shared<TapCatcher>(
      Rect(0, 40 + 44 + barTop(), platform::Screen::width(), platform::Screen::height()));
  catcher->setBackgroundColor(platform::Color::clear());
  catcher->setTag(kTapCatcherTag);
  std::weak_ptr<ModulePagesTitleBar> weak = weak_from_this();
  tapCatcherAction_ = catcher->addTarget(
      [weak](platform::Control& control) {
        auto me = weak.lock();
        auto root = me ? me->screen_.lock() : nullptr;
        if (!root) return;
        const platform::Point at = control.convertPoint(static_cast<TapCatcher&>(control).lifted, root.get());
        me->controlClick();
        me->tapRowAt(at);
      },
      platform::ControlEvent::TouchUpInside);
  screen->addSubview(catcher);
}

void ModulePagesTitleBar::tapRowAt(platform::Point at) {
  auto root = screen_.lock();
  if (!root) return;
  for (auto hit = root->hitTest(at); hit; hit = hit->superview()) {
    auto table = std::dynamic_pointer_cast<platform::TableView>(hit);
    if (!table) continue;
    if (auto path = table->indexPathForRowAt(root->convertPoint(at, table.get()))) table->userSelectRow(*path);
    return;
  }
}

void ModulePagesTitleBar::controlClick() {
  auto screen = screen_.lock();
  if (!screen) return;
  if (auto bar = screen->viewWithTag(kSearchBarTag)) bar->resignFirstResponder();
  for (const auto& sub : screen->subviews()) {
    if (sub->tag() != kTapCatcherTag) continue;
    sub->removeFromSuperview();
    tapCatcherAction_.cancel();
    break;
  }
}

}  // namespace nimbra
