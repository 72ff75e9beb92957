#include "shell/AppDelegate.h"

#include <cstdlib>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Biometrics.h"
#include "platform/device/Push.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "shell/ShellDefaults.h"
#include "shell/TestViewController.h"
#include "shell/WelcomeView.h"

namespace nimbra {

using platform::Value;

namespace {

// The text of a member when it is a non-empty string, else "".
// A text member of a payload; anything but a text is none. A NUL ("\u0000"
// in the payload) has no place in an alert or an id and would cut the text
// wherever it is handed to the drawing: it is left out.
std::string textMember(const Value& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  std::string text = it->get<std::string>();
  std::erase(text, '\0');
  return text;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  return std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
}

// ---------------------------------------------------------------------------
// The rules
// ---------------------------------------------------------------------------

bool AppDelegate::versionClearsIconBadge(const std::string& version) {
  return Session::serverVersionAtLeast(version, 4.59);
}

bool AppDelegate::registersThroughSettings(const std::string& systemVersion) {
  return std::strtod(systemVersion.c_str(), nullptr) >= 7.9;
}

std::string AppDelegate::clientTokenFromDescription(const std::string& description) {
  size_t begin = 0, end = description.size();
  auto isBracket = [](char c) { return c == '<' || c == '>'; };
  while (begin < end && isBracket(description[begin])) ++begin;
  while (end > begin && isBracket(description[end - 1])) --end;
  std::string token;
  for (size_t i = begin; i < end; ++i) {
    if (description[i] != ' ') token += description[i];
  }
  return token;
}

void AppDelegate::takePushPayload(const Value& payload) {
  if (!payload.is_object()) return;
  PushMessage& push = Session::current().push();
  if (auto aps = payload.find("aps"); aps != payload.end() && aps->is_object()) {
    if (auto alert = textMember(*aps, "alert"); !alert.empty()) push.setResultPushMessage(alert);
  }
  // Who sent it: a payload without a sender keeps the one known before.
  if (auto v = textMember(payload, "fromID"); !v.empty()) push.setResultPushMessageFromID(v);
  if (auto v = textMember(payload, "toID"); !v.empty()) push.setResultPushMessageToID(v);
  if (auto v = textMember(payload, "fromName"); !v.empty()) push.setResultPushMessageFromName(v);
  // What it points at is this payload's alone: a push that names no item
  // must not open the item of an earlier push when the user taps "GO".
  push.setResultPushMessageDetail(textMember(payload, "detail"));
  push.setResultPushMessageModule(textMember(payload, "module"));
  push.setResultPushMessageScope(textMember(payload, "scope"));
}

// ---------------------------------------------------------------------------
// Launch
// ---------------------------------------------------------------------------

bool AppDelegate::didFinishLaunching(platform::Application& app, const Value& launchOptions) {
  window_ = platform::Window::make();
  window_->setBackgroundColor(platform::Color::black());

  // The phone client set up its reverse-geocoding service here (HTTPS and
  // an account key). Geocoding here answers from an offline table that
  // needs neither, so there is nothing to configure.

  mainController_ = std::make_shared<platform::DrawerController>();
  mainController_->openDrawerGestureModeMask = platform::OpenDrawerGestureMode::None;
  mainController_->closeDrawerGestureModeMask = kCloseDrawerGestures;
  mainController_->showsShadow = false;
  mainController_->visualState = platform::DrawerVisualStates::swingingDoor();

  navigationController_ = platform::NavigationController::withRoot(std::make_shared<WelcomeView>());
  mainController_->setCenterViewController(navigationController_);
  window_->setRootViewController(mainController_);

  ShellDefaults::remove(ShellDefaults::kIsDocumentGoBackGround);

  if (launchOptions.is_object()) {
    if (auto it = launchOptions.find(platform::kLaunchOptionsRemoteNotificationKey); it != launchOptions.end())
      takePushPayload(*it);
  }

  ShellDefaults::setString(ShellDefaults::kFirstLaunched, ShellDefaults::has(ShellDefaults::kEverLaunched) ? "NO" : "YES");
  ShellDefaults::synchronize();

  // Portrait is the only orientation the screens have.
  app.setStatusBarStyle(platform::StatusBarStyle::LightContent, false);

  Session& data = Session::current();
  if (!data.login().resultServerSessionKey().empty()) data.clearPushBadge();
  if (versionClearsIconBadge(data.config().resultServerVersion())) app.setApplicationIconBadgeNumber(0);

  window_->makeKeyAndVisible();

  const unsigned types = platform::RemoteNotificationType::Badge | platform::RemoteNotificationType::Sound |
                         platform::RemoteNotificationType::Alert;
  if (registersThroughSettings(platform::Screen::systemVersion())) {
    app.registerUserNotificationSettings(types);
  } else {
    app.registerForRemoteNotifications(types);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Remote notifications
// ---------------------------------------------------------------------------

void AppDelegate::didRegisterUserNotificationSettings(platform::Application& app, unsigned) {
  app.registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotifications(platform::Application&, const platform::Bytes& deviceToken) {
  Session::current().identity().setClientToken(
      clientTokenFromDescription(platform::PushService::tokenDescription(deviceToken)));
}

void AppDelegate::didFailToRegisterForRemoteNotifications(platform::Application&, const std::string&) {
  // The client token keeps what it held (empty on a first start); the login
  // works without one.
}

void AppDelegate::didReceiveRemoteNotification(platform::Application& app, const Value& payload) {
  takePushPayload(payload);
  Session& data = Session::current();
  Value info = Value::object();
  if (payload.is_object()) {
    for (const char* key : {"detail", "module", "scope"}) {
      if (auto it = payload.find(key); it != payload.end()) info[key] = *it;
    }
  }
  if (!data.push().resultPushMessageFromID().empty()) info["fromid"] = data.push().resultPushMessageFromID();
  if (!data.login().resultServerSessionKey().empty()) data.clearPushBadge();
  if (versionClearsIconBadge(data.config().resultServerVersion())) app.setApplicationIconBadgeNumber(0);
  platform::NotificationCenter::defaultCenter().post(services::notification::kShowPushMessage, this, info);
}

// ---------------------------------------------------------------------------
// Activation and the locks
// ---------------------------------------------------------------------------

void AppDelegate::didEnterBackground(platform::Application&) { accessOK_ = false; }

void AppDelegate::didBecomeActive(platform::Application& app) {
  Session& data = Session::current();
  if (versionClearsIconBadge(data.config().resultServerVersion())) app.setApplicationIconBadgeNumber(0);
  if (!data.login().resultServerSessionKey().empty()) data.clearPushBadge();

  if (ShellDefaults::isOn(ShellDefaults::kOpenFingerprintProtection)) {
    if (!accessOK_) fingerprintLock();
    return;
  }
  if (ShellDefaults::isOn(ShellDefaults::kOpenGesture)) {
    gestureLock(ShellDefaults::has(ShellDefaults::kPattern) ? TestViewController::kStatusUnlock
                                                            : TestViewController::kStatusSetPattern);
  }
}

void AppDelegate::gestureLock(int status) {
  auto lock = std::make_shared<TestViewController>();
  lock->setInfoLabelStatus(status);
  if (status == TestViewController::kStatusSetPattern) Session::current().flow().setIsAlreadyShow(true);
  auto root = window_ ? window_->rootViewController() : nullptr;
  // Refused while a lock presented earlier is still up: that one guards.
  if (root) (void)root->presentViewController(lock, false);
}

void AppDelegate::endSessionForFingerprint() {
  ShellDefaults::setString(ShellDefaults::kIsLoginView, "YES");
  ShellDefaults::synchronize();
  platform::NotificationCenter::defaultCenter().post(services::notification::kLogout);
}

void AppDelegate::fingerprintLock() {
  using Policy = platform::LocalAuthenticationContext::Policy;
  platform::LocalAuthenticationContext context;
  context.localizedFallbackTitle = "";  // no password fallback is offered

  if (!context.canEvaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics)) {
    // The fingerprint lock is on but the device cannot check a finger (no
    // sensor, or no finger enrolled any more). The app must not open
    // unguarded: a stored pattern guards it instead; without one the lock
    // cannot be kept, so it goes off and the session ends as after a
    // failed check.
    if (ShellDefaults::has(ShellDefaults::kPattern)) {
      gestureLock(TestViewController::kStatusUnlock);
    } else {
      ShellDefaults::setString(ShellDefaults::kOpenFingerprintProtection, "0");
      endSessionForFingerprint();
    }
    return;
  }

  auto root = window_ ? window_->rootViewController() : nullptr;
  if (!root) return;
  const platform::Rect bounds = window_->bounds();
  auto cover = std::make_shared<platform::ViewController>();
  cover->setView(std::make_shared<platform::View>(bounds));
  cover->view()->setBackgroundColor(platform::Color::gray());
  auto picture = std::make_shared<platform::ImageView>(bounds);
  picture->setImage(platform::Image::named(kFingerprintImage));
  cover->view()->addSubview(picture);
  (void)root->presentViewController(cover, false);  // refused only under another presented screen, which then covers the app
  fingerprintCover_ = cover;
  accessOK_ = true;

  // The answer comes on the biometrics queue, and the reply is released
  // there: it holds the screens only weakly (a screen must go on the main
  // thread), and everything it changes happens on the main thread, the
  // "logout" observers before the cover goes away.
  std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
  std::weak_ptr<platform::ViewController> weakCover = cover;
  context.evaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics, kFingerprintReason,
                         [weakSelf, weakCover](bool success, std::optional<platform::Error>) {
                           platform::dispatchMain([weakSelf, weakCover, success] {
                             if (!success) endSessionForFingerprint();
                             auto cover = weakCover.lock();
                             if (cover && cover->presentingViewController()) cover->dismissViewController(false);
                             if (auto self = weakSelf.lock(); self && cover && self->fingerprintCover_ == cover)
                               self->fingerprintCover_.reset();
                           });
                         });
}

}  // namespace nimbra
