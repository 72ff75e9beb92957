#pragma once
// The hidden main screen of a login and the hub that keeps the login
// running.
//
// The drawer container creates one "MainView" at every login (by class
// name, with the plain initialiser) and loads its view at once, although
// the work centre is what the user sees first. From its view loading on,
// the hub
//   - observes the notifications of the pages and the shell (the table in
//     MainView.cpp), each on the main thread, whoever posts it;
//   - fetches the server configuration again, starts the chat login when
//     the configuration enables chat, and asks the maker's update service
//     for a newer client (MainViewStart.cpp);
//   - shows the pending push message and server message each time a page
//     is shown (checkShow, MainViewStart.cpp);
//   - runs the repeating checks of the login: the directory tick every
//     second, the background refreshes of the organisation tables and the
//     schedules, the automatic calendar syncs (MainViewTimers.cpp);
//   - opens the per-user database and, 2 s after loading, preloads the
//     modules (hub::ModulePreload);
//   - reloads lists and reopens items when pages say their data changed
//     (MainViewHooks.cpp).
// It shows module pages through one route (showView, MainViewRouter.cpp):
// which page an address shows is decided by hub::PageRouter, a model
// without views; the hub lays the page out in the container it keeps for
// the address. The native services server pages ask for (busy indicator,
// palette, voice clips, position, QR reader, attachments, the
// conversation's photo) are objects of their own (hub::PageServices) that
// answer the page that asked.
//
// One hub per login: teardown() ends its observers, timers and pending
// work together with its login (logout calls it; a hub that goes away
// tears itself down), so the hub of an earlier login never answers a
// notification of a later one.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/hub/ConfigurationRefresh.h"
#include "home/hub/ModulePreload.h"
#include "home/hub/PageRouter.h"
#include "home/hub/PageServices.h"
#include "home/services/Content.h"
#include "home/services/Contacts.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class SearchView;
struct ClientOffer;
class UpdateOffer;

class MainView : public platform::ViewController,
                 public platform::AlertViewDelegate,
                 public services::MainViewDelegate,
                 public services::ConversationHost,
                 public services::PicturePageHost,
                 public services::MainViewHub,
                 public platform::SearchBarDelegate,
                 public MyNavBarDelegate {
 public:
  using Ptr = std::shared_ptr<MainView>;

  // Tags of the alerts the hub answers.
  static constexpr int kUpdateAlertTag = 2;  // "Cancel", "Update", "Never"
  static constexpr int kPushAlertTag = 3;    // "Ignore", "GO": the push's item
  static constexpr int kCoworkAlertTag = 5;  // "Ignore", "GO": the collaboration page
  // The holder of the module content.
  static constexpr int kContainerViewTag = -1000;
  // The transparent control that ends search editing when the list is
  // tapped, and the search bar.
  static constexpr int kTapCatcherTag = 111;
  static constexpr int kSearchBarTag = 112;
  // Tags of the title bar's left button (and drawer button) on the pages
  // that lead back: 1001 on the map page, 1000 on the page before it. The
  // drawer button carries 1000 after a person card opened from a
  // conversation and 1001 after a conversation.
  static constexpr int kBackToPageTag = hub::PageRouter::kBackToPageTag;
  static constexpr int kLeaveMapTag = hub::PageRouter::kLeaveMapTag;
  static constexpr int kBackToListTag = hub::PageRouter::kBackToListTag;

  // Intervals and delays, in seconds.
  static constexpr double kUpdateFireInterval = 0.1;
  static constexpr double kBrowserDataInterval = 1.0;
  static constexpr double kCalendarSyncInterval = 60.0;
  static constexpr double kPreloadDelay = hub::ModulePreload::kPreloadDelay;
  // A background refresh is due again only after this much more time.
  static constexpr double kRefreshInterval = 3600.0;

  // Keys of updatedHistory.
  static constexpr const char* kLastUpdatedSyncDate = "lastUpdatedSyncDate";
  static constexpr const char* kLastUpdatedScheduleDate = "lastUpdatedScheduleDate";

  // The preload stamps in the global key-value cache: "module_<group>_
  // <module>_<scope>" -> the local time the module's preload request was
  // queued, in kStampPattern. The module list answers from the download
  // cache while its module has a stamp.
  static constexpr const char* kPreloadStampsKey = hub::ModulePreload::kPreloadStampsKey;
  static constexpr double kPreloadStampsTimeout = hub::ModulePreload::kPreloadStampsTimeout;
  static constexpr const char* kStampPattern = hub::ModulePreload::kStampPattern;

  // The notifications the hub observes, in the order it registers them.
  static const std::vector<std::string>& observedNotifications();

  MainView();
  ~MainView() override;
  std::string className() const override { return "MainView"; }

  // ---------------------------------------------------------------------
  // Start-up and end (MainView.cpp)
  // ---------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Hides the enclosing navigation bar and builds the content holder.
  void initView();
  // First page, preload, timers and databases.
  void loadData();
  // The hub's end with its login: every observation, timer and delayed call
  // ends, and replies still on their way find nothing to do. Safe to call
  // more than once; the hub answers nothing afterwards.
  void teardown();
  bool isTornDown() const { return tornDown_; }
  // One observed notification, on the main thread: the hub's handler or
  // the native service that serves its name.
  virtual void received(const std::string& name, const platform::Value& userInfo);

  // ---------------------------------------------------------------------
  // Configuration, chat login, update offer, pending messages
  // (MainViewStart.cpp)
  // ---------------------------------------------------------------------
  void getServerConfig();
  void checkVersion();
  void checkVersionDone(const ClientOffer& offer);
  // Shows the pending push text (alert 3 or 5) and the pending server
  // message; the router calls it for every page it shows.
  void checkShow();
  // The answers of the alerts with tags 2, 3 and 5, whoever showed them.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // ---------------------------------------------------------------------
  // Timers and background refreshes (MainViewTimers.cpp)
  // ---------------------------------------------------------------------
  // The check of the background refreshes, every 0.1 s while it has
  // something to look at (services::MainViewDelegate's too).
  void startTimer() override;
  // Stops the 0.1 s check and the directory tick.
  void stopTimer() override;
  void updateFire();
  void rearmCheck();
  void loadSyncData();
  void loadScheduleData();
  void browserDataFire();
  void synCalendarToMobile();
  void synCalendarToServer();

  // ---------------------------------------------------------------------
  // List and item hooks (MainViewHooks.cpp)
  // ---------------------------------------------------------------------
  void refreshViewByList(const platform::Value& userInfo);
  void refreshListByWeb(const platform::Value& userInfo);
  void hideBottomBar();

  // ---------------------------------------------------------------------
  // Module preload (hub::ModulePreload)
  // ---------------------------------------------------------------------
  void doPreload() {
    if (preload_) preload_->doPreload();
  }

  // ---------------------------------------------------------------------
  // Router (MainViewRouter.cpp)
  // ---------------------------------------------------------------------
  // Shows the page of an address; `data` may be null. What the address
  // shows is hub::PageRouter's plan; the hub keeps one page container per
  // address, one list per module (with its last keyword) and one page of
  // each kind for the login, so coming back to a page neither rebuilds nor
  // refetches it.
  virtual void showView(const ModuleAddress& address, const platform::Value& data);
  // The same with the parts in the order the product names them.
  void showView(const std::optional<std::string>& group, const std::optional<std::string>& module,
                const std::optional<std::string>& scope, const std::optional<std::string>& detail,
                const std::optional<std::string>& type, const std::optional<std::string>& subject,
                const platform::Value& data);

  // ---------------------------------------------------------------------
  // Title bar, search strip and back navigation (MainViewTitleBar.cpp)
  // ---------------------------------------------------------------------
  // Makes the title bar when missing and puts it into the page container
  // shown now, its right bar button visible.
  void placeTitleView();
  // Makes the search strip when missing and puts it into the page
  // container shown now; a new strip's button is tagged with `group`.
  void placeSearchView(const std::optional<std::string>& group);
  // Reruns the router on the current address: the list then takes the
  // search bar's text as its keyword.
  void searchViewSearchBtnPressed(platform::Control& sender);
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
  void leftButtonPressed(platform::Control& sender);
  void rightButtonPressed(platform::Control& sender);
  // services::PicturePageHost: back from the full-size picture.
  void goBack(const platform::Value& dictionary) override;
  void titleBackBtnPressed2(const platform::Value& dictionary);
  // services::ConversationHost: a person card for a conversation's head
  // picture (needs an address-book module of the login).
  void showUserView(const std::string& userId, const std::string& subject, const std::string& group,
                    const std::string& module, const std::string& scope) override;
  // "leftBtnCall": the drawer button of the title bar, when on screen.
  void leftBtnCall(const platform::Value& userInfo);
  // The title bar's drawer buttons: the left opens the menu, the right the
  // personal centre (an open panel closes first).
  void drawerButtonPressed(platform::Control& sender);
  // "refreshTitleBtnByDetail": the item page's own title buttons.
  void refreshTitleBtnByDetail(const platform::Value& userInfo);
  // "showMapView": the map of a micro-blog entry's position, as a route.
  void showMapView(const platform::Value& userInfo);

  // ---------------------------------------------------------------------
  // Module entry (MainViewEntry.cpp)
  // ---------------------------------------------------------------------
  // A module entry chosen in the left menu: its list or page, or the
  // embedded schedule when the server asks for it ("newschedule" "1").
  void navigationItemPressed(const platform::Value& entry) override;
  // Slides a new schedule screen of the module in from the left.
  void showEmbeddedSchedule(const std::optional<std::string>& module, const std::optional<std::string>& scope);
  // services::MainViewDelegate: the embedded schedule's back button.
  void removeScheduleView() override;
  // The hub's own entry form (no control of the client opens it; it is
  // the hub's counterpart of the schedule page's opener). One form is kept:
  // the first opening makes it a child at (0, H, W, H), a later one hands
  // it the new entry and refreshes it (showView); either way it slides up
  // over 0.3 s. The schedule page it reloads is the hub's embedded one.
  // Without the form class nothing opens. `entry` is the entry's archive
  // (the schedule store's form), `moduleInfo` {"module", "scope"}.
  void gotoNewScheduleView(const platform::Value& entry, const platform::Value& moduleInfo);
  // Slides the form down over 0.3 s; in the same animation the schedule
  // page presses its last tapped day again.
  void removeNewScheduleView();
  const std::shared_ptr<services::ScheduleEntryForm>& newScheduleView() const { return newScheduleView_; }
  // The page of a show-content code. Code 9 (the schedule's month view):
  // the hub's schedule page, reused or made (with the hub as its main
  // delegate), shown in the content holder and handed `parameters`
  // through initData. Every other code is the router's (showView), which
  // picks pages by address: nothing happens here.
  void showContentView(int code, const platform::Value& parameters);
  // "refreshViewByDetail": the item page's back routes to its list.
  void refreshViewByDetail(const platform::Value& userInfo);

  // ---------------------------------------------------------------------
  // Logout and push messages (MainViewSession.cpp)
  // ---------------------------------------------------------------------
  // "logout" (and services::MainViewDelegate's logout).
  void logout() override;
  // "showPushMessage".
  void showPushMessage(const platform::Value& userInfo);
  // "GO" on the push alert (tag 3).
  virtual void gotoMessage();
  // Logout's last screen change: a new login screen on the drawer
  // container's navigation stack, then the hub leaves the container.
  void gotoLoginView();

  // ---------------------------------------------------------------------
  // Native services for server pages
  // ---------------------------------------------------------------------
  // Made with the hub's first use of them.
  hub::PageServices& pageServices();
  // The item page the services answer; the router sets it with the page
  // it shows. Without one a request has no page to answer.
  void setDetailView(std::shared_ptr<services::ItemPage> page) { detailView_ = std::move(page); }
  const std::shared_ptr<services::ItemPage>& detailView() const { return detailView_; }
  // services::ConversationHost: "camera" (where the device has one) or
  // "library"; the picture comes back in notification::kGetImageFromMain
  // as JPEG, scaled to the screen.
  void openPhotoInMain(const std::string& source) override;
  // The palette's state kept from one opening to the next.
  bool isShowPaletteView() { return pageServices().palette().isShowPaletteView(); }
  const platform::Value& paletteDic() { return pageServices().palette().paletteDic(); }
  const platform::Value& setDic() { return pageServices().palette().setDic(); }
  const platform::Value& wordImgArray() { return pageServices().palette().wordImgArray(); }

  // ---------------------------------------------------------------------
  // services::MainViewDelegate
  // ---------------------------------------------------------------------
  std::shared_ptr<platform::Label> titleLabel() override { return titleLabel_; }

  // ---------------------------------------------------------------------
  // State
  // ---------------------------------------------------------------------
  // The address the router shows now (parts unset before the first route)
  // and the data it came with.
  const ModuleAddress& currAddress() const { return router_.current(); }
  const std::optional<std::string>& currGroup() const { return router_.current().group; }
  const std::optional<std::string>& currModule() const { return router_.current().module; }
  const std::optional<std::string>& currScope() const { return router_.current().scope; }
  const std::optional<std::string>& currDetail() const { return router_.current().detail; }
  const std::optional<std::string>& currType() const { return router_.current().type; }
  const std::optional<std::string>& currSubject() const { return router_.current().subject; }
  const platform::Value& currData() const { return router_.currentData(); }

  // Pages and parts as the router left them (null until first made).
  const platform::View::Ptr& mainMask() const { return mainMask_; }
  const platform::View::Ptr& mainView() const { return mainView_; }
  const MyNavBar::Ptr& titleView() const { return titleView_; }
  const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<MyBackButton>& leftButton() const { return leftButton_; }
  const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
  const platform::View::Ptr& searchMask() const { return searchMask_; }
  const std::shared_ptr<SearchView>& searchView() const { return searchView_; }
  const std::shared_ptr<platform::SearchBar>& mySearchBar() const { return mySearchBar_; }
  const std::shared_ptr<services::PersonCardPage>& userView() const { return userView_; }
  const std::shared_ptr<services::ConversationPage>& messageView() const { return messageView_; }
  const std::shared_ptr<services::PicturePage>& showBigView() const { return showBigView_; }
  const std::shared_ptr<services::MicroBlogLocationPage>& showMapView() const { return showMapView_; }
  const std::shared_ptr<services::ScheduleScreen>& scheduleView() const { return scheduleView_; }
  // The page container kept for an address, the list kept for a module and
  // its last keyword (null / unset when none), by hub::PageRouter's keys.
  platform::View::Ptr cachedContainer(const std::string& key);
  std::shared_ptr<services::ListPage> cachedList(const std::string& key);
  std::optional<std::string> cachedKeyword(const std::string& key);

  // The list page the hub shows lists in (null until a list is shown).
  const std::shared_ptr<services::ListPage>& listView() const { return listView_; }
  void setListView(std::shared_ptr<services::ListPage> list) { listView_ = std::move(list); }
  const platform::View::Ptr& containerView() const { return containerView_; }

  // The last push.
  const platform::Value& pushDict() const { return pushDict_; }

  // Completion times of the background refreshes (kLastUpdated...).
  std::optional<double> updatedHistory(const std::string& key) const;
  bool isUpdatingSyncData() const { return isUpdatingSyncData_; }
  bool isUpdatingScheduleData() const { return isUpdatingScheduleData_; }
  bool isPreload() const { return preload_ && preload_->isPreload(); }
  int preloadCount() const { return preload_ ? preload_->preloadCount() : 0; }
  const std::shared_ptr<platform::Timer>& updateTimer() const { return updateTimer_; }
  const std::shared_ptr<platform::Timer>& browserDataTimer() const { return browserDataFire_; }

 protected:
  std::shared_ptr<MainView> self() { return std::static_pointer_cast<MainView>(shared_from_this()); }

 private:
  // Start-up.
  void registerObservers();
  void clearIconBadge();
  void startChatLogins();
  void showUpdateAlert(const std::string& notes);
  // Router.
  void placeContainer(const ModuleAddress& address);
  void showList(const hub::PagePlan& plan);
  void showPersonCard(const hub::PagePlan& plan, const platform::Value& data);
  void showConversation(const hub::PagePlan& plan);
  void showPicture(const platform::Value& data);
  void showLocationMap(const platform::Value& data);
  void showItemPage(const hub::PagePlan& plan);
  void showPlannedViews(const hub::PagePlan& plan);
  void keepTitleBarOnTop(const hub::PagePlan& plan);
  // Timers.
  void requestCalendarAccess();
  void finishSyncData();
  void finishScheduleData();
  bool tornDown_ = false;

  // ---- Observations ----
  platform::SubscriptionSet observations_;

  // ---- 1. The address of the page shown now ----
  hub::PageRouter router_;

  // ---- 2. Pages and layers ----
  // Page containers, list pages and list keywords, each under a key made
  // from its page address; main thread only.
  using CachedView =
      std::variant<platform::View::Ptr, std::shared_ptr<services::ListPage>, std::string>;
  std::map<std::string, CachedView> cacheViews_;
  template <class T>
  std::optional<T> cached(const std::string& key);
  void cache(const std::string& key, CachedView value);
  platform::View::Ptr mainMask_;       // holds every page container
  platform::View::Ptr mainView_;       // the page container shown now
  platform::View::Ptr containerView_;  // (0, 0, W, 2H), tag kContainerViewTag
  std::vector<platform::ViewController::Ptr> controllers_;
  platform::ViewController::Ptr currentController_;
  std::vector<platform::Value> history_;

  // ---- 3. Hosted pages, made when first needed ----
  std::shared_ptr<services::ListPage> listView_;
  std::shared_ptr<services::ItemPage> detailView_;
  std::shared_ptr<services::PersonCardPage> userView_;
  std::shared_ptr<services::ConversationPage> messageView_;
  std::shared_ptr<services::PicturePage> showBigView_;
  std::shared_ptr<services::MicroBlogLocationPage> showMapView_;
  std::shared_ptr<services::ScheduleScreen> scheduleView_;  // embedded by the module entry
  std::shared_ptr<services::ScheduleEntryForm> newScheduleView_;  // the hub's own entry form
  std::shared_ptr<SearchView> searchView_;

  // ---- 4. Title bar and search strip ----
  MyNavBar::Ptr titleView_;
  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Button> backBtn_;
  std::shared_ptr<MyBackButton> leftButton_;
  std::shared_ptr<platform::Button> rightButton_;
  platform::View::Ptr searchMask_;
  std::shared_ptr<platform::SearchBar> mySearchBar_;
  platform::Subscription leftButtonAction_, rightButtonAction_, searchButtonAction_, tapCatcherAction_;

  // ---- 5. Native services for pages ----
  std::unique_ptr<hub::PageServices> pageServices_;

  // ---- 6. Push ----
  platform::Value pushDict_;

  // ---- 7. Timers and background work ----
  std::shared_ptr<platform::Timer> updateTimer_;      // the check, at most every 0.1 s
  std::shared_ptr<platform::Timer> browserDataFire_;  // the directory tick, at most every 1.0 s
  // The two 60 s automatic calendar syncs; kept so that they end with the hub.
  std::shared_ptr<platform::Timer> calendarToMobileTimer_;
  std::shared_ptr<platform::Timer> calendarToServerTimer_;
  std::map<std::string, double> updatedHistory_;
  bool isUpdatingSyncData_ = false;
  bool isUpdatingScheduleData_ = false;
  bool calendarAccessAsked_ = false;  // an access request awaits its answer

  // ---- 8. What the hub asks of the server: configuration, preload ----
  std::unique_ptr<hub::ConfigurationRefresh> configuration_;
  std::unique_ptr<hub::ModulePreload> preload_;
  // The update check after the login and the offer's change notes.
  std::unique_ptr<UpdateOffer> updateOffer_;
};

}  // namespace nimbra
