#pragma once
// The title bar and the search strip the module pages share, on the screen
// of the module pages (MainView): made once, moved into whichever page
// container the screen shows.
//
// The bar holds the title, the drawer buttons (the left opens the menu, the
// right the personal centre), and a left and a right title button whose
// taps the screen answers (they lead back, or are the item page's own).
// The strip holds the search bar of the module lists; its search button
// (and the search key, and a cleared bar) runs the screen's search. While
// the search bar is edited, a transparent control over the list takes the
// next tap beside the bar: editing ends, and the tap goes on to the list
// row it landed on.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "home/hub/PageRouter.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class SearchView;

class ModulePagesTitleBar : public platform::SearchBarDelegate, public std::enable_shared_from_this<ModulePagesTitleBar> {
 public:
  // The transparent control that ends search editing when the list is
  // tapped, and the search bar.
  static constexpr int kTapCatcherTag = 111;
  static constexpr int kSearchBarTag = 112;

  // What the screen does for the bar's taps.
  struct Actions {
    std::function<void(platform::Control&)> left;   // the left title button
    std::function<void(platform::Control&)> right;  // the right title button
    std::function<void()> search;                   // the strip's search
  };

  // `screen` is the screen's view, where the tap-catcher lies.
  ModulePagesTitleBar(std::weak_ptr<platform::View> screen, Actions actions);

  // Makes the bar when missing and puts it into `container`, its right bar
  // button visible.
  void placeTitleView(const platform::View::Ptr& container);
  // Makes the strip when missing and puts it into `container`; a new
  // strip's button is tagged with `group`.
  void placeSearchView(const std::optional<std::string>& group, const platform::View::Ptr& container);
  // What a route's plan shows of the bar and the strip: the bar on every
  // page but the home, the strip with lists, the left button and the
  // drawer button's tags, and the title.
  void show(const hub::PagePlan& plan);
  // The item page's own title buttons ("leftButtonInfo", "rightButtonInfo":
  // "flag" or "flag,text"); the bar's right button goes until the next
  // route places the bar again.
  void setPageButtons(const platform::Value& userInfo);
  // Presses the drawer button, when it is on screen.
  void pressDrawerButton();
  // The bar's drawer buttons: an open panel closes first.
  void drawerButtonPressed(platform::Control& sender);

  // ---- The search bar (platform::SearchBarDelegate) ----
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
  void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
  void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
  void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
  void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
  // A tap beside the search bar while editing: editing ends and the
  // tap-catcher goes.
  void controlClick();
  // The tap that ended the editing at `at` (the screen's points) chooses
  // the list's row it landed on, if it landed on one.
  void tapRowAt(platform::Point at);

  // The parts (null until first placed).
  const MyNavBar::Ptr& titleView() const { return titleView_; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<MyBackButton>& leftButton() const { return leftButton_; }
  const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
  const platform::View::Ptr& searchMask() const { return searchMask_; }
  const std::shared_ptr<SearchView>& searchView() const { return searchView_; }
  const std::shared_ptr<platform::SearchBar>& mySearchBar() const { return mySearchBar_; }

 private:
  void makeTitleView();
  void makeSearchView(const std::optional<std::string>& group);
  void runSearch();

  std::weak_ptr<platform::View> screen_;
  Actions actions_;
  MyNavBar::Ptr titleView_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> backBtn_;
  std::shared_ptr<MyBackButton> leftButton_;
  std::shared_ptr<platform::Button> rightButton_;
  platform::View::Ptr searchMask_;
  std::shared_ptr<SearchView> searchView_;
  std::shared_ptr<platform::SearchBar> mySearchBar_;
  platform::Subscription leftButtonAction_, rightButtonAction_, searchButtonAction_, tapCatcherAction_;
};

}  // namespace nimbra
