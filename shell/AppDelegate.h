#pragma once
// The application delegate: builds the window and the screen stack at
// launch, takes remote-notification payloads into the session, keeps
// the device token for the login, clears the push badges and guards every
// activation with the fingerprint lock or the gesture-pattern lock.
//
// Other subsystems reach the key window, the root navigation stack, the
// side-drawer container and the chat's audio player through shared().
//
// The screen stack: the window's root is the drawer container; its centre
// is the root navigation controller, which starts on the splash screen
// (WelcomeView), then shows the login screen and, after a login, the home.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "platform/device/Audio.h"
#include "platform/ui/Application.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace nimbra {

class AppDelegate : public platform::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
 public:
  static constexpr const char* kFingerprintReason = "请输入指纹解锁Nimbra";
  static constexpr const char* kFingerprintImage = "fingerprint.jpg";
  // Every closing gesture the container offers (flags 2 to 128).
  static constexpr unsigned kCloseDrawerGestures = 254;

  // The application's delegate, when it is this class.
  static std::shared_ptr<AppDelegate> shared();

  // ---- Application life cycle ----
  bool didFinishLaunching(platform::Application& app, const platform::Value& launchOptions) override;
  void didBecomeActive(platform::Application& app) override;
  void didEnterBackground(platform::Application& app) override;
  void didRegisterUserNotificationSettings(platform::Application& app, unsigned types) override;
  void didRegisterForRemoteNotifications(platform::Application& app, const platform::Bytes& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(platform::Application& app, const std::string& error) override;
  void didReceiveRemoteNotification(platform::Application& app, const platform::Value& payload) override;

  // ---- What the delegate owns ----
  platform::Window::Ptr window() const override { return window_; }
  void setWindow(platform::Window::Ptr window) { window_ = std::move(window); }
  const platform::NavigationController::Ptr& navigationController() const { return navigationController_; }
  void setNavigationController(platform::NavigationController::Ptr nav) { navigationController_ = std::move(nav); }
  const platform::DrawerController::Ptr& mainController() const { return mainController_; }
  void setMainController(platform::DrawerController::Ptr drawer) { mainController_ = std::move(drawer); }
  // The voice clip being played; the chat conversation sets and clears it.
  const std::shared_ptr<platform::AudioPlayer>& myPlayer() const { return myPlayer_; }
  void setMyPlayer(std::shared_ptr<platform::AudioPlayer> player) { myPlayer_ = std::move(player); }
  // True from the moment the fingerprint prompt shows until the app next
  // goes to the background; no fingerprint check starts meanwhile.
  bool accessOK() const { return accessOK_; }
  void setAccessOK(bool ok) { accessOK_ = ok; }
  // The fingerprint cover while it is shown.
  const platform::ViewController::Ptr& fingerprintCover() const { return fingerprintCover_; }

  // ---- The rules, by themselves ----
  // Whether a server of `version` has its icon badge cleared by the client.
  static bool versionClearsIconBadge(const std::string& version);
  // Whether the system registers through notification settings first
  // (systems from 8 on) rather than for remote notifications directly.
  static bool registersThroughSettings(const std::string& systemVersion);
  // The client token from a token's description: "<", ">" trimmed from
  // both ends and every blank removed.
  static std::string clientTokenFromDescription(const std::string& description);
  // Takes a payload's fields into the session's push fields.
  static void takePushPayload(const platform::Value& payload);

 private:
  void fingerprintLock();
  void gestureLock(int status);
  // Ends the session as a failed fingerprint check does.
  static void endSessionForFingerprint();

  platform::Window::Ptr window_;
  platform::NavigationController::Ptr navigationController_;
  platform::DrawerController::Ptr mainController_;
  std::shared_ptr<platform::AudioPlayer> myPlayer_;
  bool accessOK_ = false;
  platform::ViewController::Ptr fingerprintCover_;
};

}  // namespace nimbra
