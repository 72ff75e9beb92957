// The hub's start-up, its observers and its end.
#include "home/MainView.h"

#include <utility>

#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

MainView::MainView() = default;

// A hub that goes (its drawer replaced by a new login's) ends what it
// started: nothing of it may run for the next login.
MainView::~MainView() { teardown(); }

void MainView::viewDidLoad() {
  ViewController::viewDidLoad();
  registerObservers();
  if (auto sync = services::Registry::get<services::DirectorySync>()) sync->reset();
  clearIconBadge();
  getServerConfig();
  initView();
  setDic_ = Value::object();
  paletteDic_ = Value::object();
  wordImgArray_ = Value::array();
  loadData();

  view()->setBackgroundColor(platform::Color::clear());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  navigationItem().rightBarButtonItem = nullptr;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The session holds in memory when the file cannot be written.
  (void)defaults.setString("NO", "isloginview");
  (void)defaults.synchronize();
}

void MainView::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString("NO", "isloginview");
  (void)defaults.synchronize();
}

// With servers from 4.59 on, the icon badge of pushed items starts again
// from 0 at every login. The version is read in single precision, so that
// "4.59" (just above the double 4.59) counts.
void MainView::clearIconBadge() {
  const std::string& version = MobileData::sharedInstance().config().resultServerVersion();
  const double number = static_cast<double>(static_cast<float>(platform::doubleValue(version)));
  if (number <= 4.59) return;
  if (auto badge = services::Registry::get<services::IconBadge>()) badge->setApplicationIconBadgeNumber(0);
}

void MainView::initView() {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  containerView_ = std::make_shared<platform::View>(
      platform::Rect(0, 0, platform::Screen::width(), platform::Screen::height() * 2));
  containerView_->setTag(kContainerViewTag);
  view()->addSubview(containerView_);
}

void MainView::loadData() {
  if (auto sync = services::Registry::get<services::DirectorySync>()) sync->reset();
  showView(current_.group, current_.module, current_.scope, current_.detail, current_.type, current_.subject,
           Value());

  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto hub = [weak]() { return std::static_pointer_cast<MainView>(weak.lock()); };
  preloadDispatch_ = platform::dispatchAfter(kPreloadDelay, [hub] {
    auto me = hub();
    if (!me || me->tornDown_) return;
    me->preloadDispatch_ = 0;
    me->doPreload();
  });
  browserDataFire_ = platform::Timer::scheduled(kBrowserDataInterval, true, [hub](platform::Timer&) {
    if (auto me = hub()) me->browserDataFire();
  });

  // The automatic calendar syncs start with a sync long due.
  if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache()) {
    // Unwritable: the sync reads no date and runs anyway.
    (void)cache->setObject(Value(services::kDistantPast), NetAccess::kCacheSynToMobileLastDate);
    (void)cache->setObject(Value(services::kDistantPast), NetAccess::kCacheSynToServerLastDate);
  }
  calendarToMobileTimer_ = platform::Timer::scheduled(kCalendarSyncInterval, true, [hub](platform::Timer&) {
    if (auto me = hub()) me->synCalendarToMobile();
  });
  calendarToServerTimer_ = platform::Timer::scheduled(kCalendarSyncInterval, true, [hub](platform::Timer&) {
    if (auto me = hub()) me->synCalendarToServer();
  });

  MobileData& data = MobileData::sharedInstance();
  data.initDB();
  // Without its tables the lists answer from the server alone.
  (void)data.createData();
  startTimer();
}

void MainView::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  mainScreenObservation_.cancel();
  observations_.cancelAll();
  stopTimer();
  for (auto* timer : {&calendarToMobileTimer_, &calendarToServerTimer_}) {
    if (*timer) (*timer)->invalidate();
    timer->reset();
  }
  if (preloadDispatch_) platform::cancelDispatch(std::exchange(preloadDispatch_, 0));
  // The position is followed for this login's pages only.
  stopLocationManager();
}

std::optional<double> MainView::updatedHistory(const std::string& key) const {
  auto it = updatedHistory_.find(key);
  if (it == updatedHistory_.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------------------
// Observers
//
// The shell's and the core's notifications reach the hub as a
// services::MainScreen; the pages' notifications are observed here, in the
// order of the table. A notification posted on another thread (the
// directory cache hides the loading indicator, the item page asks for a
// list reload from its own threads) is handled on the main thread, where
// the hub's views and state live.

void MainView::registerObservers() {
  struct Entry {
    const char* name;
    void (MainView::*handler)(const Value&);
  };
  namespace n = services::notification;
  static const Entry kTable[] = {
      {n::kPaletteVCForOld, &MainView::paletteVCForOld},
      {n::kRefreshViewByList, &MainView::refreshViewByList},
      {n::kShowAttachmentByWeb, &MainView::showAttachmentByWeb},
      {n::kRefreshListByWeb, &MainView::refreshListByWeb},
      {n::kRefreshViewByDetail, &MainView::refreshViewByDetail},
      {n::kRefreshTitleBtnByDetail, &MainView::refreshTitleBtnByDetail},
      {n::kShowLoading, &MainView::showLoading},
      {n::kShowPalette, &MainView::showPalette},
      {n::kProcessPalette, &MainView::processPalette},
      {n::kShowSpeech, &MainView::showSpeech},
      {n::kPlaySpeech, &MainView::playSpeech},
      {n::kShowGetGps, &MainView::showGetGps},
      {n::kShowMapView, &MainView::showMapView},
      {n::kLeftBtnCall, &MainView::leftBtnCall},
  };
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const Entry& entry : kTable) {
    auto handler = entry.handler;
    observations_ += center.observe(entry.name, [weak, handler](const platform::Notification& note) {
      auto deliver = [weak, handler, info = note.userInfo] {
        auto me = std::static_pointer_cast<MainView>(weak.lock());
        if (me && !me->tornDown_) (me.get()->*handler)(info);
      };
      if (platform::isMainThread()) {
        deliver();
      } else {
        platform::dispatchMain(std::move(deliver));
      }
    });
  }
  // "logout", "showPushMessage", "showGetQRCode", "hideLoading",
  // "processSpeech", "hideSpeech": each handler hands itself to the main
  // thread when it is called elsewhere.
  mainScreenObservation_ = services::observeMainScreen(std::static_pointer_cast<services::MainScreen>(self()));
}

}  // namespace nimbra
