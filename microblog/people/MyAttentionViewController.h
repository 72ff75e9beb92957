#pragma once
// "My concerned": the colleagues the user follows, which the personal
// centre pushes. A title bar whose title opens the sheet of attention
// groups, a name search, and the list of people in swipe rows (the home's
// MyTableViewCell, micro-blog kind) that follow or unfollow with a swipe;
// pulled down it loads page 1 again, pulled up the next page; a tapped row
// opens the colleague's blog page.
//
// A thin controller: the people, pages, search, groups and title are
// AttentionList's; this lays out the views, forwards the pulls, typing and
// taps, and draws what each load's ending says.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "home/MyTableViewCell.h"
#include "microblog/people/models/AttentionList.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace platform {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace platform

namespace nimbra::microblog {

class MyAttentionViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::SearchBarDelegate {
 public:
  static constexpr int kSearchBarTag = 13;
  static constexpr int kSheetTag = 122;
  static constexpr int kSheetScrollTag = 123;
  static constexpr int kGroupNameTag = 99;
  static constexpr int kGroupCountTag = 100;
  static constexpr double kRowHeight = 59;
  static constexpr const char* kCellIdentifier = "cell";

  static void registerClass();

  std::string className() const override { return "MyAttentionViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Null until the view loaded.
  AttentionList* model() const { return list_.get(); }

  // ---- Actions ----
  void backClick();
  // Opens or closes the group sheet.
  void titleTap();
  // The sheet's button of that tag (the group's place + 1).
  void sheetButtonTap(int tag);

  // ---- Views ----
  MyNavBar::Ptr myNavBar;
  std::shared_ptr<platform::Label> titleLable;
  std::shared_ptr<platform::ImageView> titleArrow;
  std::shared_ptr<platform::ImageView> sheetView;  // null without groups
  std::shared_ptr<platform::SearchBar> mySearchBar;
  std::shared_ptr<platform::TableView> MyAttentionTableView;
  std::shared_ptr<platform::RefreshHeaderView> header;
  std::shared_ptr<platform::RefreshFooterView> footer;
  std::shared_ptr<MyTableViewCell::CellSet> cellSet = std::make_shared<MyTableViewCell::CellSet>();
  // The sheet's group buttons, in order.
  std::vector<std::shared_ptr<platform::Button>> sheetButtons() const;
  // The tap that closes the keyboard after editing began (null once used).
  std::shared_ptr<platform::TapGestureRecognizer> keyboardTap;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;
  // SearchBarDelegate
  void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
  void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
  void searchBarCancelButtonClicked(platform::SearchBar& bar) override;

 private:
  std::shared_ptr<MyAttentionViewController> self();
  void buildTitle();
  void buildSheet();
  void showEnding(const AttentionList::Ending& ending);
  void closeKeyboard();
  void closeOpenRows();

  std::unique_ptr<AttentionList> list_;
  std::shared_ptr<platform::TapGestureRecognizer> titleTap_;
  platform::SubscriptionSet actions_;
  platform::Subscription titleAction_, keyboardAction_;
};

}  // namespace nimbra::microblog
