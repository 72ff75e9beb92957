#pragma once
// The server browse-and-select list: a full-screen list of the rows a
// server page supplies page by page, from which the user chooses one row
// or several for a field of a web form. A page view presents it for a
// browse link and hears the choice through selectedCommon (0 after OK, 2
// after back); the list then dismisses itself. Its rows, requests and
// choice live in BrowseListModel; this controller lays out the views over
// it, sends its page requests and hosts the review list
// (QuelorCommonSelectedCtrl), which reports back by "saveData" and
// "reloadData".
//
// Requests still running when the list closes are cancelled: no reply
// reaches a closed list.
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "contacts/BrowseModel.h"
#include "home/services/Contacts.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace nimbra::contacts {

class QuelorCommonSelectedCtrl;

// The notifications of the review list.
inline constexpr const char* kSaveData = "saveData";
inline constexpr const char* kReloadData = "reloadData";

class QuelorCommonCtrl : public platform::ViewController,
                         public services::BrowseList,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public platform::SearchBarDelegate {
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
  // Redraws the table and the count.
  void reloadData();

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
  void handle(const BrowseListModel::Ask& ask, const ServerReply& reply);
  void showPage();
  void showReadError(const std::string& words);
  void pullDown();
  void answer(int type);
  void closeReview(bool animated, std::function<void()> then);
  void cancelRequests();
  void buildTitleBar(double width);
  void buildBottomBar(double width, double height);
  void buildOverlay();
  void buildTable(double width, double height);
  void closeKeyboard();

  std::weak_ptr<services::SelectedPersonDelegate> delegate_;
  std::unique_ptr<BrowseListModel> model_;
  // The calls under way, by the model's serial.
  std::map<uint64_t, uint64_t> calls_;
  // The requests the more row made, and whether it waits for the list to
  // move after one of them failed.
  std::set<uint64_t> moreAsks_;
  bool moreHeld_ = false;
  platform::Subscription saveWatch_, reloadWatch_;
  std::vector<platform::Subscription> actions_;
  uint64_t pullDownTimer_ = 0;
  bool answered_ = false;
  bool shifted_ = false;
};

// The title bar both lists share, under a 20 pt status strip in its
// colour (tagged -10000): back, the title between two lines, OK.
void buildBrowseTitleBar(platform::View& host, double width, const std::string& title,
                         std::shared_ptr<platform::Button>& back, std::shared_ptr<platform::Button>& ok,
                         std::shared_ptr<platform::Label>& titleLabel);

// Registers the list with the class registry under "QuelorCommonCtrl" (as
// services::BrowseList).
void registerBrowseList();

}  // namespace nimbra::contacts
