// The title bar and the search strip that the module pages share, the
// search that feeds a keyword to the list, the page's left and right title
// buttons, and the ways other screens leave or open a page: back from the
// full-size picture, a person card from a conversation, and a tap on the
// drawer button ("leftBtnCall"). The bar and the strip are made once and
// moved into whichever page container the router shows.
#include "core/Session.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/SearchView.h"
#include "home/services/Content.h"
#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "widgets/AlertView.h"
#include "widgets/BarLook.h"

namespace nimbra {

using platform::Rect;
using platform::Value;
using Text = std::optional<std::string>;

namespace {

double statusOffset() { return platform::Screen::systemMajorVersion() >= 7 ? 20 : 0; }

Text member(const Value& dict, const char* key) {
  if (!dict.is_object()) return std::nullopt;
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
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

void MainView::placeTitleView() {
  const double w = platform::Screen::width(), s = statusOffset();
  if (!titleView_) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto hub = [weak] { return std::static_pointer_cast<MainView>(weak.lock()); };
    titleView_ = MyNavBar::initWithFrame(Rect(0, 0, w, 44 + s), platform::Image::named("leftbar"),
                                         platform::Image::named("rightbar"), "",
                                         [hub](platform::Control& sender) {
                                           if (auto me = hub()) me->drawerButtonPressed(sender);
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
        [hub](platform::Control& sender) {
          if (auto me = hub()) me->leftButtonPressed(sender);
        },
        platform::ControlEvent::TouchUpInside);

    rightButton_ = std::make_shared<platform::Button>(Rect(w - 54, s, 54, 44), platform::ButtonType::Custom);
    rightButton_->setBackgroundColor(kButtonBlue);
    rightButton_->setTitleColor(platform::Color::white(), platform::ControlState::Normal);
    rightButton_->titleLabel()->setFont(platform::Font::named(barlook::kFontName, 16));
    rightButton_->setTitle("", platform::ControlState::Normal);
    titleView_->addSubview(rightButton_);
    rightButtonAction_ = rightButton_->addTarget(
        [hub](platform::Control& sender) {
          if (auto me = hub()) me->rightButtonPressed(sender);
        },
        platform::ControlEvent::TouchUpInside);
  }
  // An item page hides the bar's own right button; every route shows it
  // again.
  if (titleView_->rightControl) titleView_->rightControl->setHidden(false);
  if (titleView_->superview() != mainView_) {
    titleView_->removeFromSuperview();
    mainView_->addSubview(titleView_);
  }
}

void MainView::placeSearchView(const std::optional<std::string>& group) {
  const double w = platform::Screen::width(), s = statusOffset();
  if (!searchMask_) {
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

    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    searchButtonAction_ = searchView_->searchButton()->addTarget(
        [weak](platform::Control& sender) {
          if (auto me = std::static_pointer_cast<MainView>(weak.lock())) me->searchViewSearchBtnPressed(sender);
        },
        platform::ControlEvent::TouchUpInside);

    mySearchBar_ = std::make_shared<platform::SearchBar>(Rect(0, 0, w, 40));
    mySearchBar_->setTag(kSearchBarTag);
    mySearchBar_->setDelegate(std::static_pointer_cast<platform::SearchBarDelegate>(self()));
    mySearchBar_->setPlaceholder(platform::localizedString("Search"));
    mySearchBar_->textField()->setKeyboardType(platform::KeyboardType::Default);
    strip->addSubview(mySearchBar_);
  }
  if (searchMask_->superview() != mainView_) {
    searchMask_->removeFromSuperview();
    mainView_->addSubview(searchMask_);
  }
}

// ---------------------------------------------------------------------------
// Search

void MainView::searchViewSearchBtnPressed(platform::Control&) {
  showView(router_.current(), Value());
}

void MainView::searchBarSearchButtonClicked(platform::SearchBar&) {
  if (searchView_) searchView_->searchButton()->sendActions(platform::ControlEvent::TouchUpInside);
  // The search key ends the editing: the rows it brings are tapped at once.
  controlClick();
}

void MainView::searchBarCancelButtonClicked(platform::SearchBar&) {
  if (searchView_) searchView_->searchButton()->sendActions(platform::ControlEvent::TouchUpInside);
}

// Clearing the bar shows the list without a keyword at once; typing waits
// for the search key in every module list, the address book's too.
void MainView::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  if (text.empty() && searchView_) searchView_->searchButton()->sendActions(platform::ControlEvent::TouchUpInside);
}

void MainView::searchBarTextDidEndEditing(platform::SearchBar&) {
  // The catcher is there while the bar is edited, and no longer.
  controlClick();
}

// While the bar is edited a transparent control over the list takes the
// next tap beside the bar and ends editing; the tap goes on to the row it
// landed on, which opens (the result tapped was in sight: a tap that only
// ended the editing looked lost). Only one at a time: a second one, left
// behind by a second start of editing, would stay after the first tap and
// swallow every touch on the list.
void MainView::searchBarTextDidBeginEditing(platform::SearchBar&) {
  for (const auto& sub : view()->subviews())
    if (sub->tag() == kTapCatcherTag) return;
  const double s = statusOffset();
  auto catcher = std::make_shared<TapCatcher>(
      Rect(0, 40 + 44 + s, platform::Screen::width(), platform::Screen::height()));
  catcher->setBackgroundColor(platform::Color::clear());
  catcher->setTag(kTapCatcherTag);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  tapCatcherAction_ = catcher->addTarget(
      [weak](platform::Control& control) {
        auto me = std::static_pointer_cast<MainView>(weak.lock());
        if (!me) return;
        auto root = me->view();
        const platform::Point at = control.convertPoint(static_cast<TapCatcher&>(control).lifted, root.get());
        me->controlClick();
        me->tapRowAt(at);
      },
      platform::ControlEvent::TouchUpInside);
  view()->addSubview(catcher);
}

void MainView::tapRowAt(platform::Point at) {
  auto root = view();
  for (auto hit = root->hitTest(at); hit; hit = hit->superview()) {
    auto table = std::dynamic_pointer_cast<platform::TableView>(hit);
    if (!table) continue;
    if (auto path = table->indexPathForRowAt(root->convertPoint(at, table.get()))) table->userSelectRow(*path);
    return;
  }
}

void MainView::controlClick() {
  if (auto bar = view()->viewWithTag(kSearchBarTag)) bar->resignFirstResponder();
  for (const auto& sub : view()->subviews()) {
    if (sub->tag() != kTapCatcherTag) continue;
    sub->removeFromSuperview();
    tapCatcherAction_.cancel();
    break;
  }
}

// ---------------------------------------------------------------------------
// Title buttons

void MainView::leftButtonPressed(platform::Control& sender) {
  if (sender.tag() == kLeaveMapTag) {
    // Leaving the map drops it: the next map request builds a new one.
    if (showMapView_) {
      if (auto controller = showMapView_->viewController()) controller->view()->removeFromSuperview();
      showMapView_.reset();
    }
    showView(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("2"), std::nullopt,
             Value{{"from", "map"}});
  } else if (sender.tag() == kBackToListTag) {
    // From an item's conversation to the module's list it was opened from.
    const auto& at = router_.current();
    showView(at.group, at.module, at.scope, std::nullopt, std::string("1"), std::nullopt, Value());
  } else {
    if (!detailView_) detailView_ = platform::ClassRegistry::shared().create<services::ItemPage>(
                          services::classname::kDetailView);
    if (detailView_) detailView_->leftButtonPressed();
  }
  // The palette starts afresh on the next page.
  pageServices().palette().emptyKeptState();
}

void MainView::rightButtonPressed(platform::Control&) {
  if (detailView_) detailView_->rightButtonPressed();
}

// The bar's drawer buttons. The left one is the menu button whatever tag
// the chat pages gave it (kBackToPageTag, kLeaveMapTag): a conversation's
// swipe reaches the drawer through it, and a button that does nothing
// there leaves the person stuck.
void MainView::drawerButtonPressed(platform::Control& sender) {
  if (!titleView_) return;
  titleView_->navClick(sender.tag() == MyNavBar::kRightTag ? MyNavBar::kRightTag : MyNavBar::kLeftTag);
}

// Sent by the person card, the chat screen and the conversation: their way
// to the drawer. Only a drawer button on screen is pressed.
void MainView::leftBtnCall(const Value&) {
  if (!titleView_ || !backBtn_) return;
  if (titleView_->isHidden() || backBtn_->isHidden() || !titleView_->superview()) return;
  backBtn_->sendActions(platform::ControlEvent::TouchUpInside);
}

// ---------------------------------------------------------------------------
// Leaving and opening pages for other screens

void MainView::goBack(const Value& dictionary) { titleBackBtnPressed2(dictionary); }

void MainView::titleBackBtnPressed2(const Value& dictionary) {
  if (showBigView_) {
    if (auto controller = showBigView_->viewController()) {
      controller->view()->removeFromSuperview();
      controller->removeFromParentViewController();
    }
    showBigView_.reset();
  }
  const auto& type = router_.current().type;
  if (!type || platform::intValue(*type) != 2) return;
  showView(member(dictionary, "group"), member(dictionary, "module"), member(dictionary, "scope"),
           member(dictionary, "detail"), std::string("2"), member(dictionary, "subject"), Value{{"from", "back"}});
}

// A page asks for the map of a micro-blog entry's position: the map page,
// as a route of its own; a request without the entry is none.
void MainView::showMapView(const Value& userInfo) {
  if (!userInfo.is_object() || !userInfo.contains("showBlogLocation")) return;
  if (!platform::ClassRegistry::shared().has(services::classname::kMicroBlogMapView)) {
    // No map page in this client: routing there would leave an empty page
    // whose back leads nowhere. The person stays on the page and is told.
    AlertView::alertWithMessage(platform::localizedString("Location") + ": " +
                                platform::localizedString(LeftViewController::kNotBuiltKey));
    return;
  }
  showView(std::nullopt, std::string("1001"), std::nullopt, std::nullopt, std::string("2"), std::nullopt,
           Value(userInfo));
}

void MainView::showUserView(const std::string& userId, const std::string& subject, const std::string&,
                            const std::string&, const std::string&) {
  for (const Value& entry : Session::current().login().resultServerModules()) {
    if (member(entry, "module") != Text("6")) continue;
    // The card asks the server for the person itself.
    showView(member(entry, "group"), member(entry, "module"), member(entry, "scope"), userId, std::string("2"),
             subject, Value{{"from", "weixin"}});
    return;
  }
}

}  // namespace nimbra
