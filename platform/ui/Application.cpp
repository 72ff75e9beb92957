/*
 * Holds the one application object and turns the host's life-cycle calls into state changes and
 * delegate calls. The state moves between active, inactive and background, and each transition
 * returns early when it does not apply, so a repeated call does not tell the delegate twice.
 * Registration answers go through the main loop and look up the delegate only when they run. URLs
 * pass a scheme check before they are recorded and handed to the installed handler.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/BackgroundWriter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Url.h"

namespace platform {

Application::Application() {
  // The hook looks the instance up when it runs, not now: calling shared() from inside this
  // constructor would re-enter the initialisation of its own static.
  registerResetHook([] { Application::shared().reset(); });
}

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::reset() {
  delegate_.reset();
  state_ = ApplicationState::Inactive;
  launched_ = false;
  registeredTypes_ = 0;
  userNotificationTypes_ = 0;
  tokenSource_ = nullptr;
  badge_ = 0;
  urlHandler_ = nullptr;
  opened_.clear();
  extraSchemes_.clear();
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarHidden_ = false;
  idleTimerDisabled_ = false;
  networkActivity_ = false;
  presented_.clear();
  presenter_ = nullptr;
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) {
  assertMainThread("Application::presentLocalNotificationNow");
  // A long-running process keeps only the latest ones: the record is for
  // looking back, not a log.
  constexpr size_t kKept = 100;
  // With 100 already kept, the oldest goes before the new one is added, so the list never exceeds
  // 100.
  if (presented_.size() >= kKept) presented_.erase(presented_.begin());
  presented_.push_back(notification);
  if (presenter_) presenter_(notification);
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

bool Application::launch(const Value& options) {
  if (launched_) return true;
  // Set before the delegate is called, so a launch() from within didFinishLaunching returns true
  // instead of starting a second round.
  launched_ = true;
  // A false from the delegate is only passed back to the caller; the application becomes active
  // all the same.
  bool ok = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
  becomeActive();
  return ok;
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willResignActive(*this);
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  // From Active the delegate hears willResignActive before didEnterBackground; from Inactive this
  // call does nothing.
  resignActive();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->didEnterBackground(*this);
  // A client in the background may be ended without another word: what it
  // handed to the writer, the delegate's last changes included, lands now.
  (void)BackgroundWriter::shared().flush();  // a disk that hangs for a minute cannot be helped here
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  // The delegate sees Inactive during willEnterForeground; Active follows in becomeActive().
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willEnterForeground(*this);
  becomeActive();
}

void Application::terminate() {
  if (delegate_) delegate_->willTerminate(*this);
  (void)BackgroundWriter::shared().flush();  // as when going to the background
}

void Application::registerUserNotificationSettings(unsigned types) {
  userNotificationTypes_ = types;
  dispatchMain([types] {
    auto& app = Application::shared();
    if (app.delegate_) app.delegate_->didRegisterUserNotificationSettings(app, types);
  });
}

void Application::registerForRemoteNotifications(unsigned types) {
  registeredTypes_ = types;
  dispatchMain([] {
    // Captures nothing, so a token source may keep it and answer much later. The delegate is
    // fetched at that moment, and without one the answer is dropped.
    auto answer = [](std::optional<Bytes> token) {
      auto& app = Application::shared();
      if (!app.delegate_) return;
      if (token) {
        app.delegate_->didRegisterForRemoteNotifications(app, *token);
      } else {
        app.delegate_->didFailToRegisterForRemoteNotifications(app, "no push service available");
      }
    };
    auto& app = Application::shared();
    if (app.tokenSource_) app.tokenSource_(answer);
    else answer(std::nullopt);
  });
}

void Application::deliverRemoteNotification(const Value& payload) {
  if (delegate_) delegate_->didReceiveRemoteNotification(*this, payload);
}

namespace {
std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string s = url.substr(0, colon);
  for (auto& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

// An existing file inside the sandbox, links resolved.
bool isSandboxFile(const std::string& url) {
  auto path = url::filePath(url);
  if (!path || path->empty()) return false;
  std::error_code ec;
  // Resolving links first means a link inside the sandbox is judged by the place it points to. A
  // missing file sets ec and is refused.
  auto file = std::filesystem::canonical(*path, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
  auto root = std::filesystem::canonical(fs::home(), ec);
  if (ec) return false;
  // Compares whole path components, not text: with root /a/home, /a/home/d/x gives d/x and passes,
  // while /a/home2/x gives ../home2/x and is refused.
  auto rel = file.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}
}  // namespace

bool Application::canOpenURL(const std::string& url) const {
  std::string s = schemeOf(url);
  if (s.empty()) return false;
  // Files go to another app only from the app's own sandbox (the
  // document-interaction menu hands them over): a link of a page cannot
  // make the desktop open any other file.
  if (s == "file") return isSandboxFile(url);
  static const char* known[] = {"http", "https", "tel", "sms", "mailto", "telprompt"};
  for (auto* k : known) {
    if (s == k) return true;
  }
  return std::find(extraSchemes_.begin(), extraSchemes_.end(), s) != extraSchemes_.end();
}

void Application::addOpenableScheme(const std::string& scheme) {
  // The added colon lets schemeOf check and lower-case the name: "MyApp" is stored as "myapp", "my
  // app" is ignored.
  std::string s = schemeOf(scheme + ":");
  if (!s.empty()) extraSchemes_.push_back(s);
}

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  // Recorded before the handler runs, so a URL the handler turns down is still listed.
  opened_.push_back(url);
  if (urlHandler_) return urlHandler_(url);
  return true;
}

}  // namespace platform
