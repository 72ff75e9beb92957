#pragma once
// The login screen and its road to the home.
//
// A full-screen form (server address, login id, password), a button that
// slides in the saved accounts (SelectView), the login button, a footer
// line and a loading overlay. The splash screen pushes one at start and the
// home makes a new one after every logout ("LoginView" in the class
// registry); each starts the road anew when it comes into view:
//
//   appear -> updateData(NO) (form from the current account, auto-login,
//   notices, the password forgotten after a logout)
//   -> the user edits (doSave whenever the keyboard goes away; the
//   configuration is fetched again when the address changed)
//   -> loginButtonPressed -> doSave -> loadData (getconfig)
//   -> loadDataDone -> doLogin (login) -> requestLoginDone
//   -> pushToMainView (the home), or a challenge dialog (captcha, dynamic
//   password, token password) whose answer is sent once with a new login,
//   or an alert that says what went wrong.
//
// The two requests are the calls of the screen's model (LoginModel over
// ShellServer), which has the session's analysers read their replies;
// the screen decides what the user sees from how each call ended.
// The loading overlay ends on every road: reply, refusal, failure,
// cancellation, missing host or field. Alerts are queued on the main queue,
// so they show after the handler that raised them has returned.
//
// A shake (more than 1.5 g for eleven samples in a row, net) moves to the
// next background picture; the screen stays the accelerometer's delegate
// while the home covers it.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/device/Accelerometer.h"
#include "platform/graphics/Geometry.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/LoginModel.h"

namespace platform {
class ActivityIndicator;
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class ScrollView;
}  // namespace platform

namespace nimbra {

class SelectView;
class UpdateOffer;

// A typed server address taken apart.
struct ServerAddress {
  std::string protocol;  // "http" or "https"
  std::string host;
  std::string port;
  std::string context;
  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

class LoginView : public platform::ViewController,
                  public platform::TextFieldDelegate,
                  public platform::AlertViewDelegate,
                  public platform::AccelerometerDelegate {
 public:
  using Ptr = std::shared_ptr<LoginView>;

  // How far the form goes up while the keyboard is shown, and the
  // challenge dialog while its field is edited.
  static constexpr double kPanelLift = 80;
  static constexpr double kDialogLift = 25;
  // The accelerometer's rate while the screen listens.
  static constexpr double kShakeUpdateInterval = 1.0 / 60;
  // A sample stronger than this (in g) counts towards a shake; more than
  // kShakeCount net strong samples change the background.
  static constexpr float kShakeThreshold = 1.5f;
  static constexpr int kShakeCount = 10;
  // The client-update notice.
  static constexpr int kUpdateVersionAlertTag = 2;
  // The server's own background stands in the cycle of pictures after the
  // last built-in one.
  static constexpr int kBuiltInBackgrounds = 9;

  LoginView();
  ~LoginView() override;
  static Ptr create() { return std::make_shared<LoginView>(); }
  std::string className() const override { return "LoginView"; }

  // ---- Life cycle ----
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- The form and the saved accounts ----
  void accountSelButtonPressed();
  void showLoginAccount();
  void hideLoginAccount();
  // An account picked from the list (the "updateLoginAccount" user info):
  // the form shows it, and another server's configuration is fetched.
  void updateLoginAccount(const platform::Value& userInfo);

  // ---- Keyboard and text fields ----
  void keyboardDidShow(const platform::Notification& note);
  void keyboardDidHide(const platform::Notification& note);
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  void cancelGestureTouched();

  // ---- Shake ----
  void didAccelerate(platform::Accelerometer& accelerometer,
                     const platform::Acceleration& acceleration) override;
  // The background after `current` ("bg_<n>.png" or "" for the server's
  // own): the nine built-in pictures in turn, with the server's picture
  // after the ninth when the server has one.
  static std::string nextBackgroundName(const std::string& current, bool hasServerBackground);

  // ---- The road ----
  // Fills the form from the current account (`fill`: the login id and
  // password unconditionally), fires the auto-login, queues the notices and
  // forgets the password after a logout.
  void updateData(bool fill);
  void loginButtonPressed();
  // Copies the fields into the session and takes the address apart; an
  // empty address keeps the server in use.
  void doSave();
  // Fetches the server's configuration.
  void loadData();
  void loadDataDone();
  void loadDataFailed(const platform::Error& failure);
  // Sends the login request, or says which of server, id and password is
  // missing.
  void doLogin();
  void requestLoginDone(const ShellServer::LoginReply& answer);
  void requestLoginFailed(const platform::Error& failure);
  // Hands the navigation over to the home's container (buildHomeContainer).
  // Without a home the session stays and so does this screen.
  void pushToMainView();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;

  // The address rules: a scheme of "https://" or "http://" in any case,
  // one trailing "/", one leading "/" and one trailing blank dropped, then
  // host, port and context path split at the last ":" and the last "/".
  // When the last "/" stands before the last ":" ("H/a:b"), host and port
  // come before the first "/" and the context path after it.
  static ServerAddress parseServerAddress(const std::string& typed);

  // ---- Challenge dialogs ----
  // Shows the dialog of a challenge number ("112"/"113" captcha,
  // "100"/"106" dynamic password, "108"/"109" token password); other
  // numbers show nothing.
  void showInputView(const std::string& errorNo);
  // OK of the captcha, dynamic-password and token-password dialogs.
  void ok();
  void okPress();
  void enterTokenpass();
  // Cancel of every dialog.
  void cancle();

  // ---- State (for the home, the account switch and tests) ----
  const std::string& loginBtnActivedFlag() const { return loginBtnActivedFlag_; }
  bool isLoginBtnPressed() const { return isLoginBtnPressed_; }
  bool isNeedLoadServerConfig() const { return isNeedLoadServerConfig_; }
  bool keyboardVisible() const { return keyboardVisible_; }
  int count() const { return count_; }
  bool isLoadingShown() const;

  const std::shared_ptr<platform::ImageView>& bg() const { return bg_; }
  const platform::View::Ptr& loginView() const { return loginView_; }
  const std::shared_ptr<platform::ScrollView>& loginScroll() const { return loginScroll_; }
  const platform::View::Ptr& loginPanel() const { return loginPanel_; }
  const std::shared_ptr<platform::ImageView>& loginLogo() const { return loginLogo_; }
  const std::shared_ptr<platform::ImageView>& serverUrlBg() const { return serverUrlBg_; }
  const std::shared_ptr<platform::ImageView>& loginIdBg() const { return loginIdBg_; }
  const std::shared_ptr<platform::ImageView>& passwordBg() const { return passwordBg_; }
  const std::shared_ptr<platform::TextField>& serverUrl() const { return serverUrl_; }
  const std::shared_ptr<platform::TextField>& loginId() const { return loginId_; }
  const std::shared_ptr<platform::TextField>& password() const { return password_; }
  const std::shared_ptr<platform::Button>& loginBtn() const { return loginBtn_; }
  const std::shared_ptr<platform::Button>& accountSelBtn() const { return accountSelBtn_; }
  const std::shared_ptr<platform::Label>& footLabel() const { return footLabel_; }
  const platform::View::Ptr& loadingView() const { return loadingView_; }
  const std::shared_ptr<platform::Label>& loadingLabel() const { return loadingLabel_; }
  const std::shared_ptr<SelectView>& selectView() const { return selectView_; }
  const platform::View::Ptr& selectMask() const { return selectMask_; }
  const std::shared_ptr<platform::TextField>& currentTextField() const { return currentTextField_; }
  const std::shared_ptr<platform::GestureRecognizer>& cancelGesture() const { return cancelGesture_; }

  const std::shared_ptr<platform::ImageView>& customView() const { return customView_; }
  const std::shared_ptr<platform::ImageView>& alertVi() const { return alertVi_; }
  const std::shared_ptr<platform::Label>& titleLab() const { return titleLab_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::TextField>& field() const { return field_; }
  const std::shared_ptr<platform::Button>& cancleBtn() const { return cancleBtn_; }
  const std::shared_ptr<platform::Button>& okBtn() const { return okBtn_; }

 private:
  Ptr self();
  void buildViews();
  std::shared_ptr<platform::TextField> makeRow(const std::shared_ptr<platform::ImageView>& row,
                                               const char* icon, const char* caption,
                                               const char* placeholder, bool roomForButton);
  void showLoading(const std::string& textKey);
  void hideLoading();
  void queueHideLoading();
  // An alert of the road, shown at the next turn of the main loop.
  void queueAlert(const std::string& titleKey, const std::string& message,
                  const std::string& buttonKey);
  void queueUpdateNotice();
  void showUpdateNotice(const std::string& notes);
  void forgetPassword();
  // The dialog layer moves while its field is edited, the form otherwise.
  bool editingDialogField() const;
  platform::View::Ptr movedView() const;
  std::shared_ptr<platform::TextField> makeDialogField(const platform::Rect& frame);
  enum class Challenge { Captcha, DynamicPassword, TokenPassword };
  // OK of a dialog: the typed answer goes out once with a new login, an
  // empty one brings the dialog back with its first-request title.
  void answer(Challenge kind);
  void observeKeyboard();
  void removeCancelGesture();

  LoginModel road_;
  std::string loginBtnActivedFlag_ = "0";
  bool isLoginBtnPressed_ = false;
  bool isNeedLoadServerConfig_ = false;
  bool keyboardVisible_ = false;
  platform::Rect oldRect_;
  int count_ = 0;

  std::shared_ptr<platform::ImageView> bg_;
  platform::View::Ptr loginView_;
  std::shared_ptr<platform::ScrollView> loginScroll_;
  platform::View::Ptr loginPanel_;
  std::shared_ptr<platform::ImageView> loginLogo_;
  std::shared_ptr<platform::ImageView> serverUrlBg_, loginIdBg_, passwordBg_;
  std::shared_ptr<platform::TextField> serverUrl_, loginId_, password_;
  std::shared_ptr<platform::Button> loginBtn_;
  std::shared_ptr<platform::Button> accountSelBtn_;
  std::shared_ptr<platform::Label> footLabel_;
  platform::View::Ptr loadingView_;
  std::shared_ptr<platform::Label> loadingLabel_;
  std::shared_ptr<platform::ActivityIndicator> activity_;
  std::shared_ptr<SelectView> selectView_;
  platform::View::Ptr selectMask_;
  std::shared_ptr<platform::TextField> currentTextField_;
  std::shared_ptr<platform::GestureRecognizer> cancelGesture_;

  std::shared_ptr<platform::ImageView> customView_;
  std::shared_ptr<platform::ImageView> alertVi_;
  std::shared_ptr<platform::Label> titleLab_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<platform::TextField> authcode_, dynapass_, tokenpass_;
  std::shared_ptr<platform::Button> cancleBtn_, okBtn_;

  // The account list's notifications (until the hand-over) and the
  // keyboard's (while the screen is shown, until the hand-over).
  platform::SubscriptionSet accountObservations_;
  platform::SubscriptionSet keyboardObservations_;
  platform::SubscriptionSet targets_;
  platform::SubscriptionSet dialogTargets_;
  platform::Subscription cancelGestureAction_;
  // The change notes of the update notice.
  std::unique_ptr<UpdateOffer> updateOffer_;
};

}  // namespace nimbra
