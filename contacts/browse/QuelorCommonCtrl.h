#pragma once
// The server browse-and-select list: a full-screen list of the rows a
// server page supplies page by page, from which the user chooses one row
// or several for a field of a web form. A page view presents it for a
// browse link and hears the choice through selectedCommon (0 after OK, 2
// after back); the list then dismisses itself. Its rows, requests (with
// their calls) and choice live in BrowseListModel; this controller lays out
// the views over it, forwards the user's touches, shows what each reply
// ended with and hosts the review list (QuelorCommonSelectedCtrl), which
// reports back through BrowseReviewHost ("saveData", "reloadData").
//
// Requests still running when the list closes are cancelled: no reply
// reaches a closed list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "contacts/browse/models/BrowseModel.h"
#include "contacts/browse/BrowseReviewHost.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class QuelorCommonSelectedCtrl;

class QuelorCommonCtrl : public platform::ViewController,
                         public services::BrowseList,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public platform::SearchBarDelegate,
                         public BrowseReviewHost {
 public:
  static constexpr double kRowHeight = 45;

  QuelorCommonCtrl();
  ~QuelorCommonCtrl() override;
  std::string className() const override { return "QuelorCommonCtrl"; }

  // services::BrowseList
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::SelectedPersonDelegate> delegate) override { delegate_ = std::move(delegate); }
  void setUrlString(const std::string& link) override { urlString = link; }

  std::string urlString;
  // Null until the link has been read (the view loaded).
  const BrowseListModel* model() const { return model_.get(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The title bar's buttons.
  void okAction();
  void backAction();
  // Dismisses the list without an answer.
  void popMyself();
  // Page "1" of the list again.
  void errBtnClick();
  std::vector<std::string> getSelectedID() const;
  // Opens the review list of the choice.
  void openReview();
  // The count label follows the choice.
  void changeNum();
  // BrowseReviewHost: the review list's OK (it slides away, then OK), and
  // its back or clearing (the table and the count are redrawn).
  void saveData() override;
  void reloadData() override;

  // Views (null until built).
  std::shared_ptr<platform::TableView> personTableView;
  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::Label> titleLabel, numLabel, moreLabel;
  std::shared_ptr<platform::Button> backButton, okButton, reviewButton;
  platform::View::Ptr overlay, bottomBar;
  std::shared_ptr<platform::RefreshHeaderView> refreshHeader;
  std::shared_ptr<platform::ProgressHUD> errorHUD;
  std::shared_ptr<QuelorCommonSelectedCtrl> review;

  // Table.
  int numberOfRows(platform::TableView&, int) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  bool canEditRow(platform::TableView&, const platform::IndexPath&) override { return false; }
  double heightForRow(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool) override;

  // Search bar.
  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

 private:
  std::shared_ptr<QuelorCommonCtrl> self() { return std::static_pointer_cast<QuelorCommonCtrl>(shared_from_this()); }
  void send(const BrowseListModel::Ask& ask);
  void handle(const BrowseListModel::Ask& ask, const BrowseListModel::Outcome& outcome);
  void showPage();
  void showReadError(const std::string& words);
  void pullDown();
  void answer(int type);
  void closeReview(bool animated, std::function<void()> then);
  void buildTitleBar(double width);
  void buildBottomBar(double width, double height);
  void buildOverlay();
  void buildTable(double width, double height);
  void closeKeyboard();

  std::weak_ptr<services::SelectedPersonDelegate> delegate_;
  std::unique_ptr<BrowseListModel> model_;
  std::vector<platform::Subscription> actions_;
  uint64_t pullDownTimer_ = 0;
  // The review list's OK counts while the list is open: from the view's
  // load until it is about to disappear.
  bool hearsReview_ = false;
  bool answered_ = false;
};

// Registers the list with the class registry under "QuelorCommonCtrl" (as
// services::BrowseList).
void registerBrowseList();

}  // namespace nimbra::contacts
