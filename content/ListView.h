#pragma once
// The one screen that shows the content of every list-type server module:
// workflow requests, documents, news, the address book and the rest.
//
// The list fetches the module's rows page by page from the server, through
// the download cache when the module was preloaded; shows them as 70-point
// rows (avatar, two text lines, a new-item badge, a dot for rows whose item
// page is already fetched) with one last row that reports the total or
// loads the next page; reloads the first page on a pull-down; prefetches the
// item page of every row it shows when the server asks for preloading; and
// opens a tapped row: the workflow process screen or a link page of its own
// for workflow modules, the person card for the address book on newer
// servers, and the main screen's item page (notification
// "refreshViewByList") for every other module.
//
// What the list shows and loads (rows, pages, merges, load serials, item
// pages fetched ahead, where a row leads) is its model, content/list/
// ListModel; the screen lays out the table and the header over it and
// forwards the user's gestures.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "content/list/ListModel.h"
#include "core/Services.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform {
class ActivityIndicator;
class ImageView;
class Label;
class ProgressHUD;
}  // namespace platform

namespace nimbra {

class ListView : public platform::ViewController,
                 public services::ListPage,
                 public ListModel::Observer,
                 public platform::TableViewDataSource,
                 public platform::TableViewDelegate,
                 public platform::WebViewDelegate {
 public:
  // Height of every row and of the pull-down header; a release at this
  // pull (or more) reloads.
  static constexpr double kRowHeight = 70;
  static constexpr double kHeaderHeight = 70;
  // Tags of a data cell's subviews.
  static constexpr int kAvatarTag = 1;
  static constexpr int kSubjectTag = 2;
  static constexpr int kDescriptionTag = 3;
  static constexpr int kNewBadgeTag = 4;
  static constexpr int kPrefetchDotTag = 5;
  // The link page's web view.
  static constexpr int kLinkWebViewTag = 1001;
  // Entry of the global key-value cache that holds the preload stamps.
  static constexpr const char* kPreloadStampsKey = ListModel::kPreloadStampsKey;
  // User default that routes voice clips and drawings to the process screen.
  static constexpr const char* kStyleDefaultsKey = "style";

  ListView();
  ~ListView() override;
  std::string className() const override { return "ListView"; }

  // ---- services::ListPage ---------------------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setMainVC(std::weak_ptr<platform::ViewController> mainVC) override { mainVC_ = std::move(mainVC); }
  void setAddress(const ModuleAddress& address) override;
  ModuleAddress address() const override { return model_.address; }
  void setKeyword(std::string keyword) override { model_.keyword = std::move(keyword); }
  std::string keyword() const override { return model_.keyword; }
  std::string module() const { return model_.moduleText(); }
  std::string scope() const { return model_.scopeText(); }
  bool lastLoadFailed() const override { return lastLoadFailed_; }
  void showView(bool reload) override;
  void loadData(const std::string& range, const std::string& detail) override;

  // ---- State, as the screen shows it (the model's) --------------------------
  const ListModel& model() const { return model_; }
  // The rows in display order.
  const platform::Value& data() const { return model_.rows(); }
  // Item pages prefetched since the list last emptied it (cache key -> page).
  const std::map<std::string, std::string>& cacheDict() const { return model_.cacheDict(); }
  // The page number last asked for; nullopt before any.
  const std::optional<std::string>& pageIndex() const { return model_.pageIndex(); }
  const std::string& refreshRange() const { return model_.refreshRange(); }
  const std::string& refreshDetail() const { return model_.refreshDetail(); }
  bool isHasNext() const { return model_.isHasNext(); }
  bool isLoading() const { return model_.isLoading(); }
  const std::string& subject() const { return model_.subject; }
  // The completion time of the last load that got a reply, as stored.
  std::optional<double> lastUpdateTime() const { return model_.lastUpdateTime(); }

  // ---- Views ----------------------------------------------------------------
  const std::shared_ptr<platform::TableView>& theTable() const { return theTable_; }
  const platform::TableViewCell::Ptr& moreCell() const { return moreCell_; }
  const platform::View::Ptr& refreshView() const { return refreshView_; }
  const std::shared_ptr<platform::Label>& refreshLabel() const { return refreshLabel_; }
  const std::shared_ptr<platform::Label>& refreshDate() const { return refreshDate_; }
  const std::shared_ptr<platform::ImageView>& refreshArrow() const { return refreshArrow_; }
  const std::shared_ptr<platform::ActivityIndicator>& refreshSpinner() const { return refreshSpinner_; }
  // The text-only HUD of the last error reply (null before any).
  const std::shared_ptr<platform::ProgressHUD>& errorHUD() const { return errorHUD_; }
  // The link page shown now, and its progress HUD (null when none).
  const platform::ViewController::Ptr& linkPage() const { return linkPage_; }
  const std::shared_ptr<platform::ProgressHUD>& HUD() const { return HUD_; }

  // The total text of the last row: "<PreTotalinfor> <rows> <SufTotalinfor>".
  std::string totalText() const;
  // The last row's words once no page follows: the total, or, while a
  // failed load left no rows, why there are none.
  std::string endText() const;
  // Where the item page of a row is kept (ModuleAddress::pageCacheKey()).
  std::string cacheKeyForRow(const platform::Value& row) const { return model_.cacheKeyForRow(row); }
  // The header's date text for a stored date: "Last update time：" and
  // "Today HH:mm", "MM-dd HH:mm" this year, else "yyyy-MM-dd HH:mm".
  static std::string lastUpdateText(double date);

  // ---- Header ---------------------------------------------------------------
  void showLoading();
  // The load ended: the header closes and the last row shows its text.
  void hideLoading();
  void stopLoadingComplete();
  // Stores `date` as this module's last update (user default
  // "<module><scope>").
  void setLastUpdateTime(double date) { model_.setLastUpdateTime(date); }

  // ---- Row opening ----------------------------------------------------------
  void refreshViewByList(const platform::IndexPath& path);
  // The link page for `url`: a title bar with a back button over a web view.
  platform::ViewController::Ptr createWebViewWithURL(const std::string& url);
  // Back on the link page: the page decides by its doLeftButton() whether
  // it closes or only goes back in its history.
  void titleBackBtnPressed();

  // ---- platform::TableViewDataSource / TableViewDelegate --------------------
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override { return kRowHeight; }
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell,
                       const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;

  // ---- platform::ScrollViewDelegate -----------------------------------------
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;

  // ---- platform::WebViewDelegate (the link page) ----------------------------
  void didStartLoad(platform::WebView& web) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  // ---- ListModel::Observer --------------------------------------------------
  void listLoadEnded(bool gotReply, const std::string& notice) override;
  void prefetchedPagesChanged() override;

 private:
  std::shared_ptr<ListView> self() { return std::static_pointer_cast<ListView>(shared_from_this()); }

  void buildViews(double width, double height);
  void layoutViews(double width, double height);
  // Empties cacheDict and hides the dot of every visible row.
  void forgetPrefetchedPages();
  void loadFinish();
  void showErrorHUD(const std::string& text);
  // Shows the dot of every visible row whose page is in cacheDict.
  void refreshPrefetchDots();

  // The table only keeps cells for rows near the viewport, made ahead of it,
  // so the next page starts when the last row itself enters the viewport.
  bool lastRowInViewport() const;
  void lastRowCameIntoView();
  void checkLastRow();

  platform::TableViewCell::Ptr makeDataCell(double width);
  void fillDataCell(platform::TableViewCell& cell, const platform::Value& row);
  void setAvatar(const std::shared_ptr<platform::ImageView>& avatar, const platform::Value& row);
  void openWorkflowRow(size_t index);
  void openPersonCard(size_t index);
  void closeLinkPage();

  std::weak_ptr<platform::ViewController> mainVC_;
  ListModel model_;
  bool isDragging_ = false;
  bool lastRowWasVisible_ = false;
  bool lastLoadFailed_ = false;
  std::string failureText_;  // the words of the last failed load

  std::shared_ptr<services::PersonCard> userVC_;
  std::shared_ptr<platform::ProgressHUD> HUD_;
  std::shared_ptr<platform::ProgressHUD> errorHUD_;
  platform::ViewController::Ptr linkPage_;
  std::shared_ptr<platform::WebView> linkWebView_;
  platform::Subscription linkBack_;

  std::shared_ptr<platform::TableView> theTable_;
  platform::TableViewCell::Ptr moreCell_;
  platform::View::Ptr refreshView_;
  std::shared_ptr<platform::Label> refreshLabel_, refreshDate_;
  std::shared_ptr<platform::ImageView> refreshArrow_;
  std::shared_ptr<platform::ActivityIndicator> refreshSpinner_;
};

}  // namespace nimbra
