// The hub's start-up, its observers and its end.
#include "home/MainView.h"

#include <utility>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "core/UpdateOffer.h"
#include "home/HubDrawing.h"
#include "home/services/Directory.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "home/services/Schedule.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

MainView::MainView()
    : configuration_(std::make_unique<hub::ConfigurationRefresh>(Session::current())),
      preload_(std::make_unique<hub::ModulePreload>(Session::current())) {}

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
  // The palette starts with nothing kept.
  pageServices().palette().emptyKeptState();
  loadData();

  view()->setBackgroundColor(platform::Color::clear());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  navigationItem().rightBarButtonItem = nullptr;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The session holds in memory when the file cannot be written.
  (void)defaults.setString("NO", "isloginview");
  defaults.synchronize();
}

void MainView::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString("NO", "isloginview");  // as above
  defaults.synchronize();
}

// With servers from 4.59 on, the icon badge of pushed items starts again
// from 0 at every login. The version is read in single precision, so that
// "4.59" (just above the double 4.59) counts.
void MainView::clearIconBadge() {
  const std::string& version = Session::current().config().resultServerVersion();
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
  showView(router_.current(), Value());

  preload_->schedule();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto hub = [weak]() { return std::static_pointer_cast<MainView>(weak.lock()); };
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

  Session& data = Session::current();
  data.initDB();
  // Without its tables the lists answer from the server alone.
  (void)data.createData();
  startTimer();
}

void MainView::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  observations_.cancelAll();
  stopTimer();
  for (auto* timer : {&calendarToMobileTimer_, &calendarToServerTimer_}) {
    if (*timer) (*timer)->invalidate();
    timer->reset();
  }
  configuration_.reset();
  preload_.reset();
  if (updateOffer_) updateOffer_->cancel();
  // The position is followed for this login's pages only, and a photo on
  // its way is not handed to the next login's conversation.
  if (pageServices_) pageServices_->stop();
}

hub::PageServices& MainView::pageServices() {
  if (!pageServices_) pageServices_ = std::make_unique<hub::PageServices>(weak_from_this(), hubDrawing());
  return *pageServices_;
}

void MainView::openPhotoInMain(const std::string& source) {
  pageServices().serve(hub::PageRequest{hub::PhotoService::kOpenPhoto, Value{{"source", source}}, detailView_});
}

std::optional<double> MainView::updatedHistory(const std::string& key) const {
  auto it = updatedHistory_.find(key);
  if (it == updatedHistory_.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------------------
// Observers
//
// The notifications of the pages, the shell and the core, in one table:
// each is observed on the main thread (the directory cache hides the
// loading indicator and the item page asks for a list reload from threads
// of their own) and handled by the hub itself or handed to the native
// service that serves its name, with the item page shown now.

const std::vector<std::string>& MainView::observedNotifications() {
  namespace n = services::notification;
  static const std::vector<std::string> names = {
      n::kPaletteVCForOld, n::kRefreshViewByList, n::kShowAttachmentByWeb, n::kRefreshListByWeb,
      n::kRefreshViewByDetail, n::kRefreshTitleBtnByDetail, n::kShowLoading, n::kHideLoading,
      n::kShowPalette, n::kProcessPalette, n::kShowSpeech, n::kPlaySpeech,
      n::kProcessSpeech, n::kHideSpeech, n::kShowGetGps, n::kShowMapView,
      n::kShowGetQRCode, n::kLeftBtnCall, n::kShowPushMessage, n::kLogout,
  };
  return names;
}

void MainView::registerObservers() {
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const std::string& name : observedNotifications()) {
    observations_ += center.observeOnMainThread(name, [weak](const platform::Notification& note) {
      auto me = std::static_pointer_cast<MainView>(weak.lock());
      if (me && !me->tornDown_) me->received(note.name, note.userInfo);
    });
  }
}

void MainView::received(const std::string& name, const Value& userInfo) {
  using Handler = void (MainView::*)(const Value&);
  namespace n = services::notification;
  static const std::map<std::string, Handler> kHubHandlers = {
      {n::kRefreshViewByList, &MainView::refreshViewByList},
      {n::kRefreshListByWeb, &MainView::refreshListByWeb},
      {n::kRefreshViewByDetail, &MainView::refreshViewByDetail},
      {n::kRefreshTitleBtnByDetail, &MainView::refreshTitleBtnByDetail},
      {n::kShowMapView, &MainView::showMapView},
      {n::kLeftBtnCall, &MainView::leftBtnCall},
      {n::kShowPushMessage, &MainView::showPushMessage},
  };
  if (name == n::kLogout) {
    logout();
  } else if (auto it = kHubHandlers.find(name); it != kHubHandlers.end()) {
    (this->*(it->second))(userInfo);
  } else {
    pageServices().serve(hub::PageRequest{name, userInfo, detailView_});
  }
}

}  // namespace nimbra
