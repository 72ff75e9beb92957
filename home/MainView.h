#pragma once
// The hidden main screen of a login and the hub that keeps the login
// running.
//
// The drawer container creates one "MainView" at every login (by class
// name, with the plain initialiser) and loads its view at once, although
// the work centre is what the user sees first. From its view loading on,
// the hub
//   - observes the notifications of the pages and the shell (the table in
//     MainView.cpp), each handled once, on the main thread;
//   - fetches the server configuration again, starts the chat login when
//     the configuration enables chat, and asks the maker's update service
//     for a newer client (MainViewStart.cpp);
//   - shows the pending push message and server message each time a page
//     is shown (checkShow, MainViewStart.cpp);
//   - runs the repeating checks of the login: the directory tick every
//     second, the background refreshes of the organisation tables and the
//     schedules, the automatic calendar syncs (MainViewTimers.cpp);
//   - opens the per-user database and, 2 s after loading, preloads the
//     modules (MainViewPreload.cpp);
//   - reloads lists and reopens items when pages say their data changed
//     (MainViewHooks.cpp).
// The same class hosts the pages (ListView, DetailView, the module
// conversation, the person card, the pictures and maps) through the
// interfaces of home/HomeServices.h, and routes page addresses to them
// (showView, MainViewRouter.cpp). Further operations of the hub live in
// files of their own next to these; the native services the server pages
// ask for (busy indicator, palette, voice clips, position, QR reader,
// attachments, the conversation's photo) in MainViewNativeServices.cpp.
//
// One hub per login: teardown() ends its observers, timers and pending
// work together with its login (logout calls it; a hub that goes away
// tears itself down), so the hub of an earlier login never answers a
// notification of a later one.
//
// Main thread only; notifications that arrive on other threads are handed
// to the main thread first.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/ServerCall.h"
#include "core/ModuleAddress.h"
#include "core/Services.h"
#include "home/HomeServices.h"
#include "home/LoadingIndicator.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Location.h"
#include "platform/device/Reader.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyBackButton.h"
#include "widgets/MyNavBar.h"
#include "widgets/SpeechView.h"

namespace platform {
class Control;
}  // namespace platform

namespace nimbra {

class SearchView;
struct ClientOffer;

class MainView : public platform::ViewController,
                 public platform::AlertViewDelegate,
                 public services::MainScreen,
                 public services::MainViewDelegate,
                 public services::ConversationHost,
                 public services::PicturePageHost,
                 public services::MainViewHub,
                 public platform::SearchBarDelegate,
                 public services::PaletteDelegate,
                 public platform::LocationManagerDelegate,
                 public platform::ReaderDelegate,
                 public platform::ImagePickerControllerDelegate,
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
  static constexpr int kBackToPageTag = 1000;
  static constexpr int kLeaveMapTag = 1001;

  // Intervals and delays, in seconds.
  static constexpr double kUpdateFireInterval = 0.1;
  static constexpr double kBrowserDataInterval = 1.0;
  static constexpr double kCalendarSyncInterval = 60.0;
  static constexpr double kPreloadDelay = 2.0;
  // A background refresh is due again only after this much more time.
  static constexpr double kRefreshInterval = 3600.0;

  // Keys of updatedHistory.
  static constexpr const char* kLastUpdatedSyncDate = "lastUpdatedSyncDate";
  static constexpr const char* kLastUpdatedScheduleDate = "lastUpdatedScheduleDate";

  // The preload stamps in the global key-value cache: "module_<group>_
  // <module>_<scope>" -> the local time the module's preload request was
  // queued, in kStampPattern. The module list answers from the download
  // cache while its module has a stamp.
  static constexpr const char* kPreloadStampsKey = "preloadModuleCachedDict";
  static constexpr double kPreloadStampsTimeout = 360000.0;
  static constexpr const char* kStampPattern = "yyyy-MM-dd HH:mm:ss.SSSS";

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

  // ---------------------------------------------------------------------
  // Configuration, chat login, update offer, pending messages
  // (MainViewStart.cpp)
  // ---------------------------------------------------------------------
  void getServerConfig();
  void loadServerConfigDone(const ServerReply& reply);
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
  // The 0.1 s check (services::MainViewDelegate's too).
  void startTimer() override;
  // Stops the 0.1 s check and the directory tick.
  void stopTimer() override;
  void updateFire();
  void loadSyncData();
  void loadScheduleData();
  void browserDataFire();
  void synCalendarToMobile();
  void synCalendarToServer();

  // ---------------------------------------------------------------------
  // List and item hooks (MainViewHooks.cpp)
  // ---------------------------------------------------------------------
  virtual void refreshViewByList(const platform::Value& userInfo);
  virtual void refreshListByWeb(const platform::Value& userInfo);
  void hideBottomBar();

  // ---------------------------------------------------------------------
  // Module preload (MainViewPreload.cpp)
  // ---------------------------------------------------------------------
  void doPreload();
  void prepareLoadModule();
  void prepareLoadFinished();
  void prepareLoadFailed();

  // ---------------------------------------------------------------------
  // Router (MainViewRouter.cpp)
  // ---------------------------------------------------------------------
  // Shows the page of an address; `data` may be null. Type "0" or none is
  // the bare home state, "1" the module's list under the search strip, "2"
  // one item page chosen by the module: 6 a person card, 12 the item's
  // conversation, 1000 a full-size picture, 1001 a location map, any other
  // the item's server page. One page container per address, one list per
  // module (with its last keyword) and one page of each kind are kept for
  // the login, so coming back to a page neither rebuilds nor refetches it.
  virtual void showView(const std::optional<std::string>& group, const std::optional<std::string>& module,
                        const std::optional<std::string>& scope, const std::optional<std::string>& detail,
                        const std::optional<std::string>& type, const std::optional<std::string>& subject,
                        const platform::Value& data);

  // The router also calls the native page services (see their section
  // below): prepareSpeechPanel() before every item page,
  // startLocationManager()/stopLocationManager() as micro-blog item pages
  // come and go.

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
  // A tap beside the search bar while editing: editing ends and the
  // tap-catcher goes.
  void controlClick();
  void leftButtonPressed(platform::Control& sender);
  void rightButtonPressed(platform::Control& sender);
  // services::PicturePageHost: back from the full-size picture.
  void goBack(const platform::Value& dictionary) override;
  void titleBackBtnPressed2(const platform::Value& dictionary);
  // services::ConversationHost: the person card of a conversation's
  // person, through the login's address-book module.
  void showUserView(const std::string& userId, const std::string& subject, const std::string& group,
                    const std::string& module, const std::string& scope) override;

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

  // ---------------------------------------------------------------------
  // Handlers of the observed notifications whose services come with the
  // page services, the module entry, the push road and logout
  // ---------------------------------------------------------------------
  // services::MainScreen (and MainViewDelegate's logout).
  void logout() override;
  void showPushMessage(const platform::Value& userInfo) override;
  void showGetQRCode(const platform::Value& userInfo) override;
  void hideLoading() override;
  void processSpeech(const platform::Value& userInfo) override;
  void hideSpeech(const platform::Value& userInfo) override;
  // Observed directly.
  virtual void paletteVCForOld(const platform::Value& userInfo);
  virtual void showAttachmentByWeb(const platform::Value& userInfo);
  virtual void refreshViewByDetail(const platform::Value& userInfo);
  virtual void refreshTitleBtnByDetail(const platform::Value& userInfo);
  virtual void showLoading(const platform::Value& userInfo);
  virtual void showPalette(const platform::Value& userInfo);
  virtual void processPalette(const platform::Value& userInfo);
  virtual void showSpeech(const platform::Value& userInfo);
  virtual void playSpeech(const platform::Value& userInfo);
  virtual void showGetGps(const platform::Value& userInfo);
  virtual void showMapView(const platform::Value& userInfo);
  virtual void leftBtnCall(const platform::Value& userInfo);
  // "GO" on the push alert (tag 3).
  virtual void gotoMessage();
  // Logout's last screen change: a new login screen on the drawer
  // container's navigation stack, then the hub leaves the container.
  void gotoLoginView();

  // ---------------------------------------------------------------------
  // Native services for server pages (MainViewNativeServices.cpp)
  // ---------------------------------------------------------------------
  // The view tag of the hub's photo pickers (the QR reader's is 2).
  static constexpr int64_t kPhotoPickerTag = 1;

  // The item page the services answer; the router sets it with the page
  // it shows. Without one the answers go nowhere.
  void setDetailView(std::shared_ptr<services::ItemPage> page) { detailView_ = std::move(page); }
  const std::shared_ptr<services::ItemPage>& detailView() const { return detailView_; }

  // Position: the router starts the manager for micro-blog item pages
  // (module 11, type "2") when none runs, and stops and drops it for every
  // other route. A page's request answers the last fix.
  void startLocationManager();
  void stopLocationManager();
  const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
  void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                           const std::optional<platform::Location>& oldLocation) override;
  void didFailWithError(platform::LocationManager& manager, const platform::Error& error) override;
  bool didNotAllowLocation() const { return didNotAllowLocation_; }

  // Voice clips: the router makes sure the panel exists before every item
  // page; its mask stays hidden unless a recording or playback is showing.
  void prepareSpeechPanel();
  const std::shared_ptr<SpeechView>& speechView() const { return speechView_; }
  const platform::View::Ptr& speechMask() const { return speechMask_; }
  bool isShowSpeech() const { return isShowSpeech_; }

  // Palette: the title bar's left button empties the state kept for the
  // next opening (the flag stays).
  void emptyKeptPaletteState();
  // services::PaletteDelegate: the palette's upload reply goes to the page
  // function of its request.
  void processDataFinished(const std::string& reply) override;
  void show(const std::shared_ptr<platform::Image>& image) override;

  // QR reader: made once, shown for one request at a time.
  const std::shared_ptr<platform::ReaderViewController>& reader() const { return reader_; }
  bool isShowQRCode() const { return isShowQRCode_; }
  void dismissOverlayView();
  void readerDidFinishPicking(platform::ReaderViewController& reader, const platform::ReaderResults& results) override;
  void readerControllerDidCancel(platform::ReaderViewController& reader) override;

  // The photo the module conversation asks for (services::ConversationHost):
  // "camera" (where the device has one) or "library"; the picture comes
  // back in notification::kGetImageFromMain as JPEG, scaled to the screen.
  void openPhotoInMain(const std::string& source) override;
  const std::shared_ptr<platform::ImagePickerController>& photoPicker() const { return photoPicker_; }
  bool openPhotoFromMessage() const { return openPhotoFromMessage_; }
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

  // The busy indicator, made on first use.
  std::shared_ptr<LoadingIndicator> loadingIndicator();
  const std::shared_ptr<LoadingIndicator>& loadingView() const { return loadingView_; }

  // ---------------------------------------------------------------------
  // services::MainViewDelegate
  // ---------------------------------------------------------------------
  std::shared_ptr<platform::Label> titleLabel() override { return titleLabel_; }

  // ---------------------------------------------------------------------
  // State
  // ---------------------------------------------------------------------
  // The address of the page shown now; each part unset until a first page.
  // The address the router shows now (parts unset before the first route).
  const ModuleAddress& currAddress() const { return current_; }
  const std::optional<std::string>& currGroup() const { return current_.group; }
  const std::optional<std::string>& currModule() const { return current_.module; }
  const std::optional<std::string>& currScope() const { return current_.scope; }
  const std::optional<std::string>& currDetail() const { return current_.detail; }
  const std::optional<std::string>& currType() const { return current_.type; }
  const std::optional<std::string>& currSubject() const { return current_.subject; }
  const platform::Value& currData() const { return currData_; }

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
  // its last keyword (null / unset when none).
  platform::View::Ptr cachedContainer(const std::string& key);
  std::shared_ptr<services::ListPage> cachedList(const std::string& key);
  std::optional<std::string> cachedKeyword(const std::string& key);

  // The list page the hub shows lists in (null until a list is shown).
  const std::shared_ptr<services::ListPage>& listView() const { return listView_; }
  void setListView(std::shared_ptr<services::ListPage> list) { listView_ = std::move(list); }
  const platform::View::Ptr& containerView() const { return containerView_; }

  // Kept from one palette opening to the next, and the last push.
  bool isShowPaletteView() const { return isShowPaletteView_; }
  const platform::Value& paletteDic() const { return paletteDic_; }
  const platform::Value& setDic() const { return setDic_; }
  const platform::Value& wordImgArray() const { return wordImgArray_; }
  const platform::Value& pushDict() const { return pushDict_; }

  // Completion times of the background refreshes (kLastUpdated...).
  std::optional<double> updatedHistory(const std::string& key) const;
  bool isUpdatingSyncData() const { return isUpdatingSyncData_; }
  bool isUpdatingScheduleData() const { return isUpdatingScheduleData_; }
  bool isPreload() const { return isPreload_; }
  int preloadCount() const { return preloadCount_; }
  const std::shared_ptr<platform::Timer>& updateTimer() const { return updateTimer_; }
  const std::shared_ptr<platform::Timer>& browserDataTimer() const { return browserDataFire_; }

 protected:
  std::shared_ptr<MainView> self() { return std::static_pointer_cast<MainView>(shared_from_this()); }

  // Hands a call made on another thread to the main thread: true when the
  // caller is on the main thread and goes on, false when `method` runs
  // there later with copies of `args` (while the hub lives and lasts).
  template <class... Params, class... Args>
  bool runsOnMainThread(void (MainView::*method)(Params...), Args&&... args) {
    if (platform::isMainThread()) return true;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::dispatchMain(
        [weak, method, copies = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() {
          auto me = std::static_pointer_cast<MainView>(weak.lock());
          if (!me || me->tornDown_) return;
          std::apply([&](const auto&... a) { (me.get()->*method)(a...); }, copies);
        });
    return false;
  }

 private:
  // Start-up.
  void registerObservers();
  void clearIconBadge();
  void startChatLogins();
  void showUpdateAlert(const std::string& notes);
  // Timers.
  void requestCalendarAccess();
  void finishSyncData();
  void finishScheduleData();
  // Preload.
  struct PreloadEntry {
    std::string key;
    std::string group, module, scope;
    bool due = false;
  };
  void queuePreload(const std::vector<PreloadEntry>& entries);
  // Native services.
  void showSpeechMask();

  bool tornDown_ = false;

  // ---- Observations ----
  platform::Subscription mainScreenObservation_;
  platform::SubscriptionSet observations_;

  // ---- 1. The address of the page shown now ----
  ModuleAddress current_;
  platform::Value currData_;

  // ---- 2. Pages and layers ----
  // Page containers, list pages and list keywords, each under a key made
  // from its page address; read and written on the main thread only
  // (calls from other threads are handed over first).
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
  std::shared_ptr<SearchView> searchView_;
  std::shared_ptr<SpeechView> speechView_;
  std::shared_ptr<services::Palette> paletteVC_;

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
  std::string paletteCallFunc_, speechCallFunc_;
  // None when the scan came from the settings or the result screen: the
  // text then opens the result screen.
  std::optional<std::string> QRCodeCallFunc_;
  std::string mobileLat_, mobileLon_;
  platform::View::Ptr speechMask_;
  std::shared_ptr<LoadingIndicator> loadingView_;
  std::shared_ptr<platform::LocationManager> locationManager_;
  std::shared_ptr<platform::ReaderViewController> reader_;
  std::shared_ptr<platform::ImagePickerController> photoPicker_;
  bool isShowSpeech_ = false;
  bool isShowQRCode_ = false;
  bool openPhotoFromMessage_ = false;
  bool didNotAllowLocation_ = false;
  bool isShowPaletteView_ = false;
  platform::Value paletteDic_ = platform::Value::object();
  platform::Value setDic_ = platform::Value::object();
  platform::Value wordImgArray_ = platform::Value::array();

  // ---- 6. Push ----
  platform::Value pushDict_;

  // ---- 7. Timers and background work ----
  std::shared_ptr<platform::Timer> updateTimer_;      // the 0.1 s check
  std::shared_ptr<platform::Timer> browserDataFire_;  // the 1.0 s directory tick
  // The two 60 s automatic calendar syncs; kept so that they end with the hub.
  std::shared_ptr<platform::Timer> calendarToMobileTimer_;
  std::shared_ptr<platform::Timer> calendarToServerTimer_;
  uint64_t preloadDispatch_ = 0;
  std::map<std::string, double> updatedHistory_;
  bool isUpdatingSyncData_ = false;
  bool isUpdatingScheduleData_ = false;
  bool calendarAccessAsked_ = false;  // an access request awaits its answer
  bool isPreload_ = false;
  int preloadCount_ = 0;
};

}  // namespace nimbra
