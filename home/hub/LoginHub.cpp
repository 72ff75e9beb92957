#include "home/hub/LoginHub.h"

#include <map>
#include <utility>

#include "core/Registry.h"
#include "core/Services.h"
#include "core/Session.h"
#include "home/hub/ChatStart.h"
#include "home/hub/ConfigurationRefresh.h"
#include "home/hub/LoginNotifications.h"
#include "home/hub/LoginTimers.h"
#include "home/hub/ModulePreload.h"
#include "home/hub/PageHost.h"
#include "home/hub/PendingMessages.h"
#include "home/hub/SessionEnd.h"
#include "home/hub/UpdateAlert.h"
#include "home/services/Directory.h"
#include "home/services/Home.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"

namespace nimbra::hub {

using platform::Value;

// The parts of a running login, made together and ended together: each
// ends its own work when it goes (its observations, timers, requests and
// replies on their way).
struct LoginHub::Running {
  Running(Session& session, LoginNotifications::Handler handler, PendingMessages::Presenter presenter)
      : notifications(std::move(handler)),
        configuration(session),
        chat(session),
        update(std::make_shared<UpdateAlert>(session)),
        preload(session),
        timers(session),
        messages(std::make_shared<PendingMessages>(session, std::move(presenter))) {}

  LoginNotifications notifications;
  ConfigurationRefresh configuration;
  ChatStart chat;
  std::shared_ptr<UpdateAlert> update;
  ModulePreload preload;
  LoginTimers timers;
  std::shared_ptr<PendingMessages> messages;
};

LoginHub::LoginHub(Session& session) : session_(session) {}

// A hub that goes (its drawer replaced by another session's home) ends
// what it started: nothing of it may run for the next login.
LoginHub::~LoginHub() = default;

void LoginHub::start() {
  if (running_) return;
  std::weak_ptr<LoginHub> weak = weak_from_this();
  running_ = std::make_unique<Running>(
      session_,
      [weak](const std::string& name, const Value& userInfo) {
        // Held for the call: the logout that lets the hub go finishes it.
        if (auto hub = weak.lock()) hub->received(name, userInfo);
      },
      [weak]() -> std::shared_ptr<platform::ViewController> {
        auto hub = weak.lock();
        auto pages = hub ? hub->pages_.lock() : nullptr;
        return pages ? pages->presenter() : nullptr;
      });
  auto sync = services::Registry::get<services::DirectorySync>();
  if (sync) sync->reset();
  clearIconBadge();
  // The update check and the chat login follow the answer.
  running_->configuration.load([weak] {
    auto hub = weak.lock();
    if (!hub || !hub->running_) return;
    hub->running_->update->checkVersion();
    (void)hub->running_->chat.start();
  });
  // The directory cache starts over with the first page of the login.
  if (sync) sync->reset();
  running_->preload.schedule();
  session_.initDB();
  // Without its tables the lists answer from the server alone.
  (void)session_.createData();
  running_->timers.start();
  running_->timers.startTimer();
  // The login's first page is on its way (the work centre): what is
  // pending shows over it, with no page of the host needed.
  running_->messages->checkShow();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The session holds in memory when the file cannot be written.
  (void)defaults.setString("NO", "isloginview");
  defaults.synchronize();
}

// With servers from 4.59 on, the icon badge of pushed items starts again
// from 0 at every login. The version is read in single precision, so that
// "4.59" (just above the double 4.59) counts.
void LoginHub::clearIconBadge() {
  const std::string& version = session_.config().resultServerVersion();
  const double number = static_cast<double>(static_cast<float>(platform::doubleValue(version)));
  if (number <= 4.59) return;
  if (auto badge = services::Registry::get<services::IconBadge>()) badge->setApplicationIconBadgeNumber(0);
}

void LoginHub::showPagesIn(std::weak_ptr<PageHost> pages) { pages_ = std::move(pages); }

void LoginHub::pageShown() {
  if (running_) running_->messages->checkShow();
}

LoginTimers* LoginHub::timers() const { return running_ ? &running_->timers : nullptr; }
ModulePreload* LoginHub::preload() const { return running_ ? &running_->preload : nullptr; }
PendingMessages* LoginHub::messages() const { return running_ ? running_->messages.get() : nullptr; }
UpdateAlert* LoginHub::update() const { return running_ ? running_->update.get() : nullptr; }

// The logout, the push, the list reloads' stamps are the hub's; what the
// pages ask goes to the page host, the native services too.
void LoginHub::received(const std::string& name, const Value& userInfo) {
  namespace n = services::notification;
  if (!running_) return;
  if (name == n::kLogout) {
    logout();
    return;
  }
  if (name == n::kShowPushMessage) {
    running_->messages->showPushMessage(userInfo);
    return;
  }
  const auto pages = pages_.lock();
  if (name == n::kRefreshListByWeb) {
    const ModuleAddress address = ModuleAddress::fromDictionary(userInfo);
    ModulePreload::forget(address);
    if (pages) pages->reloadList(address);
    return;
  }
  if (!pages) return;
  using Handler = void (PageHost::*)(const Value&);
  static const std::map<std::string, Handler> kPageHandlers = {
      {n::kRefreshViewByList, &PageHost::refreshViewByList},
      {n::kRefreshViewByDetail, &PageHost::refreshViewByDetail},
      {n::kRefreshTitleBtnByDetail, &PageHost::refreshTitleBtnByDetail},
      {n::kShowMapView, &PageHost::showMapView},
      {n::kLeftBtnCall, &PageHost::leftBtnCall},
  };
  if (auto it = kPageHandlers.find(name); it != kPageHandlers.end()) {
    ((*pages).*(it->second))(userInfo);
  } else {
    pages->serve(name, userInfo);
  }
}

void LoginHub::logout() {
  if (!running_) return;
  // The address names the session that is ending: taken before anything
  // of it is cleared.
  const std::string url = SessionEnd::logoutURL(session_);
  SessionEnd::beginLogout(session_);
  // Observers, timers and pending work of this login stop with it.
  running_.reset();
  const auto pages = pages_.lock();
  if (pages) pages->loginEnded();
  // A schedule table that could not be emptied is dropped with the user's
  // database at the next login's initialisation; the rest is cleared.
  (void)SessionEnd::clearSession(session_);
  if (showLogin_) showLogin_();
  platform::dispatchMain([url] { SessionEnd::sendLogoutRequest(url); });
  session_.flow().setIsLogOut(true);
  if (auto ended = std::exchange(ended_, nullptr)) ended();
}

}  // namespace nimbra::hub
