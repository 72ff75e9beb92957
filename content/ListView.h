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
// Loads. Every list request's completion keeps its own load (kind "1" first
// page, "2" next page, "3" one row; detail; page; serial), and only the
// newest load's reply is applied: a new load cancels the one in flight, and
// a late reply of an older one (or of its replay after a session renewal)
// is dropped, so a next-page reply can never stand in for a first page.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/HomeServices.h"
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
  static constexpr const char* kPreloadStampsKey = "preloadModuleCachedDict";
  // User default that routes voice clips and drawings to the process screen.
  static constexpr const char* kStyleDefaultsKey = "style";

  ListView();
  ~ListView() override;
  std::string className() const override { return "ListView"; }

  // ---- services::ListPage ---------------------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setMainVC(std::weak_ptr<platform::ViewController> mainVC) override { mainVC_ = std::move(mainVC); }
  void setGroup(std::string group) override { group_ = std::move(group); }
  void setModule(std::string module) override { module_ = std::move(module); }
  void setScope(std::string scope) override { scope_ = std::move(scope); }
  void setDetail(std::string detail) override { detail_ = std::move(detail); }
  void setType(std::string type) override { type_ = std::move(type); }
  void setKeyword(std::string keyword) override { keyword_ = std::move(keyword); }
  std::string group() const override { return group_.value_or(""); }
  std::string module() const override { return module_.value_or(""); }
  std::string scope() const override { return scope_.value_or(""); }
  std::string detail() const override { return detail_.value_or(""); }
  std::string type() const override { return type_.value_or(""); }
  std::string keyword() const override { return keyword_; }
  void showView(bool reload) override;
  void loadData(const std::string& range, const std::string& detail) override;

  // ---- State, as the screen shows it ---------------------------------------
  // The rows in display order.
  const platform::Value& data() const { return data_; }
  // Item pages prefetched since the list last emptied it (cache key -> page).
  const std::map<std::string, std::string>& cacheDict() const { return cacheDict_; }
  // The page number last asked for; nullopt before any.
  const std::optional<std::string>& pageIndex() const { return pageIndex_; }
  const std::string& refreshRange() const { return refreshRange_; }
  const std::string& refreshDetail() const { return refreshDetail_; }
  bool isHasNext() const { return isHasNext_; }
  bool isLoading() const { return isLoading_; }
  const std::string& subject() const { return subject_; }
  // The completion time of the last load that got a reply, as stored.
  std::optional<double> lastUpdateTime() const { return lastUpdateTime_; }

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
  // "page_<group>_<module>_<scope>_<id>_<type>": where the item page of a
  // row is kept.
  std::string cacheKeyForRow(const platform::Value& row) const;
  // The header's date text for a stored date: "Last update time：" and
  // "Today HH:mm", "MM-dd HH:mm" this year, else "yyyy-MM-dd HH:mm".
  static std::string lastUpdateText(double date);

  // ---- Header ---------------------------------------------------------------
  void showLoading();
  // The load ended: the header closes and the last row shows its text; a
  // load that got a reply also stamps the update time (a failed one leaves
  // the date it had).
  void hideLoading(bool stampUpdateTime);
  void stopLoadingComplete();
  // Stores `date` as this module's last update (user default
  // "<module><scope>").
  void setLastUpdateTime(double date);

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

 private:
  std::shared_ptr<ListView> self() { return std::static_pointer_cast<ListView>(shared_from_this()); }

  void buildViews(double width, double height);
  void layoutViews(double width, double height);
  // Empties cacheDict and hides the dot of every visible row.
  void forgetPrefetchedPages();

  // One list request as its completion keeps it.
  struct ListLoad {
    uint64_t serial = 0;
    std::string range;
    std::string detail;
    std::string page;
  };
  // The reply of a list request / of a prefetched page (after the session
  // recovery, when there was one).
  void requestLoadDataFinished(const ListLoad& load, const ServerReply& reply);
  void requestLoadDataFailed(const std::string& range, const std::string& page);
  void updateData(const std::string& range, const std::string& detail, const platform::Value* rows);
  void loadFinish();
  void showErrorHUD(const std::string& text);
  void prepareLoadPage(const std::string& id, const std::string& key);
  void prepareLoadFinished(const std::string& key, uint64_t serial, const ServerReply& reply);
  // Shows the dot of every visible row whose page is in cacheDict.
  void refreshPrefetchDots();

  // The table only keeps cells for rows near the viewport, made ahead of it,
  // so the next page starts when the last row itself enters the viewport.
  bool lastRowInViewport() const;
  void lastRowCameIntoView();
  void checkLastRow();

  void fillDataCell(platform::TableViewCell& cell, const platform::Value& row);
  void setAvatar(const std::shared_ptr<platform::ImageView>& avatar, const platform::Value& row);
  // The address of a row as the process screen, the person card and the
  // item page receive it.
  platform::Value addressOfRow(const platform::Value& row) const;
  void openWorkflowRow(const platform::Value& row);
  void openPersonCard(const platform::Value& row);
  void closeLinkPage();

  // Address and keyword (set by the router).
  std::weak_ptr<platform::ViewController> mainVC_;
  std::optional<std::string> group_, module_, scope_, detail_, type_;
  std::string keyword_;
  std::string subject_;
  std::optional<double> lastUpdateTime_;

  platform::Value data_ = platform::Value::array();
  std::map<std::string, std::string> cacheDict_;
  std::optional<std::string> pageIndex_;
  std::string refreshRange_;
  std::string refreshDetail_;
  bool isHasNext_ = false;
  bool isLoading_ = false;
  bool isDragging_ = false;

  // The newest load: its number (carried by its request) and its call on
  // the server road, cancelled when a newer load starts.
  uint64_t loadSerial_ = 0;
  uint64_t loadCall_ = 0;
  // Prefetches: keys asked for and not yet answered; and for each key whose
  // page was dropped, the prefetch number from which on replies count again.
  std::set<std::string> prefetching_;
  std::map<std::string, uint64_t> prefetchValidFrom_;
  uint64_t prefetchSerial_ = 0;
  bool lastRowWasVisible_ = false;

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
