#pragma once
// The application: its delegate's life cycle, the icon badge, remote
// notifications and opening URLs.
//
// Headless there is no system: the host (or a test) drives the life cycle
// with launch(), becomeActive(), enterBackground() and the remote-notification
// calls, and the application forwards each to its delegate.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/Value.h"
#include "platform/ui/Window.h"

namespace platform {

class Application;

namespace RemoteNotificationType {
enum : unsigned { None = 0, Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
}

// Keys of the launch options.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "launchOptions.remoteNotification";
inline constexpr const char* kLaunchOptionsURLKey = "launchOptions.url";

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching(Application& app, const Value& launchOptions) { return true; }
  virtual void didBecomeActive(Application& app) {}
  virtual void willResignActive(Application& app) {}
  virtual void didEnterBackground(Application& app) {}
  virtual void willEnterForeground(Application& app) {}
  virtual void willTerminate(Application& app) {}
  virtual void didRegisterUserNotificationSettings(Application& app, unsigned types) {}
  virtual void didRegisterForRemoteNotifications(Application& app, const Bytes& deviceToken) {}
  virtual void didFailToRegisterForRemoteNotifications(Application& app, const std::string& error) {}
  virtual void didReceiveRemoteNotification(Application& app, const Value& payload) {}
  virtual bool openURL(Application& app, const std::string& url) { return false; }
  // The window the application shows (the delegate's `window`).
  virtual Window::Ptr window() const { return nullptr; }
};

enum class ApplicationState { Active, Inactive, Background };

// A notification the application raises itself, presented at once: the
// text, the action's title, and a sound of the application's bundle.
struct LocalNotification {
  std::string alertBody;
  std::string alertAction;
  std::string soundName;
  bool operator==(const LocalNotification&) const = default;
};
enum class StatusBarStyle { Default, LightContent };

class Application {
 public:
  static Application& shared();

  // The delegate is held strongly: it lives as long as the process.
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

  // ---- Life cycle (driven by the host or a test) ----
  // did-finish-launching with `options`, then becomes active.
  bool launch(const Value& launchOptions = Value::object());
  void becomeActive();
  void resignActive();
  // Resigns active first when needed; after the delegate has been told,
  // waits until the durable writes handed over so far have landed.
  void enterBackground();
  void enterForeground();  // then becomes active
  void terminate();
  ApplicationState state() const { return state_; }

  // ---- Remote notifications ----
  // Asks the system for notification types; the delegate hears
  // didRegisterUserNotificationSettings at the next turn of the main loop.
  void registerUserNotificationSettings(unsigned types);
  // The types last asked for through registerUserNotificationSettings (0
  // when it was never called).
  unsigned userNotificationTypes() const { return userNotificationTypes_; }
  // Asks for a device token; the token source set by the device layer
  // answers (on the main thread, whenever it has the token), else the
  // registration fails.
  void registerForRemoteNotifications(unsigned types = RemoteNotificationType::Badge |
                                                       RemoteNotificationType::Sound |
                                                       RemoteNotificationType::Alert);
  unsigned enabledRemoteNotificationTypes() const { return registeredTypes_; }
  // Answers `reply` on the main thread with the token, or nullopt when
  // there is none; never makes the main thread wait for it (a first start
  // stores a new token on the disk first).
  using TokenReply = std::function<void(std::optional<Bytes>)>;
  using TokenSource = std::function<void(TokenReply reply)>;
  void setDeviceTokenSource(TokenSource source) { tokenSource_ = std::move(source); }
  // Delivers a payload as the system would while the app runs.
  void deliverRemoteNotification(const Value& payload);

  // ---- Local notifications ----
  // Presents `notification` now: recorded (presentedLocalNotifications) and
  // handed to the presenter the host installed (the desktop shows it).
  void presentLocalNotificationNow(const LocalNotification& notification);
  const std::vector<LocalNotification>& presentedLocalNotifications() const { return presented_; }
  using LocalNotificationPresenter = std::function<void(const LocalNotification&)>;
  void setLocalNotificationPresenter(LocalNotificationPresenter presenter) { presenter_ = std::move(presenter); }

  // ---- Icon badge ----
  int applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int number) { badge_ = number < 0 ? 0 : number; }

  // ---- Opening URLs ----
  // The URL service installs its handler; headless without one, URLs are
  // only recorded. canOpenURL answers for http, https, tel, sms, mailto and
  // the schemes given to addOpenableScheme.
  using UrlHandler = std::function<bool(const std::string& url)>;
  void setUrlHandler(UrlHandler handler) { urlHandler_ = std::move(handler); }
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  void addOpenableScheme(const std::string& scheme);
  const std::vector<std::string>& openedURLs() const { return opened_; }

  // ---- Status bar and idle timer ----
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false) { statusBarStyle_ = style; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false) { statusBarHidden_ = hidden; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }
  // Network activity indicator in the status bar.
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }

  // The key window.
  Window::Ptr keyWindow() const { return Window::keyWindow(); }

  // Drops the delegate and every setting (tests).
  void reset();

 private:
  Application();
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool launched_ = false;
  unsigned registeredTypes_ = 0;
  unsigned userNotificationTypes_ = 0;
  TokenSource tokenSource_;
  int badge_ = 0;
  UrlHandler urlHandler_;
  std::vector<std::string> opened_;
  std::vector<std::string> extraSchemes_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  bool idleTimerDisabled_ = false;
  bool networkActivity_ = false;
  std::vector<LocalNotification> presented_;
  LocalNotificationPresenter presenter_;
};

}  // namespace platform
