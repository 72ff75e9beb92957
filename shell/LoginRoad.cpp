// The login road: from the form to the server's configuration, the login
// request, its reply and the hand-over to the home.
//
// State of the road (main thread):
//   loginBtnActivedFlag  "1" once the login button fired while the screen is
//                        shown ("0" again when it disappears): auto-login
//                        fires at most once per appearance.
//   isLoginBtnPressed    a press is being served, from the press to the end
//                        of its configuration fetch and login request (or
//                        a refusal): the configuration fetch then shows no
//                        text of its own and the form filling leaves the
//                        overlay up; its configuration reply sends the login.
//   isNeedLoadServerConfig  the address was edited: the configuration is
//                        fetched again when the keyboard goes away.
#include <optional>

#include "core/ClientUpdate.h"
#include "core/UpdateOffer.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/HomeContainer.h"
#include "shell/LoginView.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Value;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

bool isOne(const std::string& flag) { return platform::intValue(flag) == 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Address

ServerAddress LoginView::parseServerAddress(const std::string& typed) {
  ServerAddress address;
  std::string text = typed;
  address.protocol = "http";
  if (platform::startsWith(platform::toLower(text), "https://")) {
    address.protocol = "https";
    text.erase(0, 8);
  }
  if (platform::startsWith(platform::toLower(text), "http://")) {
    address.protocol = "http";
    text.erase(0, 7);
  }
  // The order matters: "H:80/ " keeps its "/" here and loses the blank
  // below, which leaves an empty context path after the split.
  if (platform::endsWith(text, "/")) text.pop_back();
  if (platform::startsWith(text, "/")) text.erase(0, 1);
  if (platform::endsWith(text, " ")) text.pop_back();

  const size_t colon = text.rfind(':');
  size_t slash = text.rfind('/');
  if (colon != std::string::npos && slash != std::string::npos && slash < colon) {
    // "H/a:b": the ":" lies inside the context path, so host and port are
    // what stands before the first "/".
    slash = text.find('/');
    const std::string hostPort = text.substr(0, slash);
    address.context = text.substr(slash + 1);
    const size_t portColon = hostPort.rfind(':');
    if (portColon == std::string::npos) {
      address.host = hostPort;
    } else {
      address.host = hostPort.substr(0, portColon);
      address.port = hostPort.substr(portColon + 1);
    }
    return address;
  }
  if (colon == std::string::npos && slash == std::string::npos) {
    address.host = text;
  } else if (colon == std::string::npos) {
    address.host = text.substr(0, slash);
    address.context = text.substr(slash + 1);
  } else if (slash == std::string::npos) {
    address.host = text.substr(0, colon);
    address.port = text.substr(colon + 1);
  } else {
    address.host = text.substr(0, colon);
    address.port = text.substr(colon + 1, slash - colon - 1);
    address.context = text.substr(slash + 1);
  }
  return address;
}

void LoginView::doSave() {
  auto& data = Session::current();
  if (!serverUrl_) return;
  data.login().setLoginID(loginId_->text());
  data.login().setLoginPassword(password_->text());
  if (serverUrl_->text().empty()) {
    // The server of the earlier session stays in force.
    isNeedLoadServerConfig_ = false;
    return;
  }
  const ServerAddress address = parseServerAddress(serverUrl_->text());
  data.settings().setServerID("0");
  data.settings().setServerName("custom");
  data.settings().setServerProtocol(address.protocol);
  data.settings().setServerIP(address.host);
  data.settings().setServerPort(address.port);
  data.settings().setServerContext(address.context);
  // Written to the settings file only by a login that brings a session key.
  isNeedLoadServerConfig_ = true;
}

// ---------------------------------------------------------------------------
// Form filling

void LoginView::updateData(bool fill) {
  if (!loginPanel_) return;
  auto& data = Session::current();

  const std::string& logo = data.config().resultServerLogoUrl();
  if (!logo.empty()) {
    setImageWithURL(loginLogo_, logo, nullptr, false, false);
  } else {
    cancelCurrentImageLoad(loginLogo_);
    loginLogo_->setImage(platform::Image::named("loginlogo.png"));
  }

  const bool remember = isOne(data.login().loginRememberMe());
  if (fill || (remember && !data.login().loginID().empty())) loginId_->setText(data.login().loginID());
  if (fill || (remember && !data.login().loginPassword().empty()))
    password_->setText(data.login().loginPassword());
  if (!data.settings().serverIP().empty()) serverUrl_->setText(data.settings().serverAddress());

  if (isOne(data.login().loginAutoLogin()) && loginBtnActivedFlag_ != "1" && !data.flow().isLogOut()) {
    // As a tap on the button.
    loginBtn_->sendActions(platform::ControlEvent::TouchUpInside);
  } else {
    queueUpdateNotice();
    if (!data.login().resultServerMessage().empty())
      queueAlert("ServerInfo", data.login().resultServerMessage(), "Dismiss");
    data.login().setResultServerMessage("");
    if (data.flow().type() == 111 || data.flow().isForgetPassword()) forgetPassword();
  }

  if (!isLoginBtnPressed_) hideLoading();
}

void LoginView::forgetPassword() {
  auto& data = Session::current();
  // Only a file that could be read is written back: an unreadable one would
  // otherwise be replaced by an empty dictionary.
  Value file = Session::readClientData();
  if (file.is_object() && !file.empty()) {
    if (file.contains(Session::kKeyConfig) && file[Session::kKeyConfig].is_object() &&
        !file[Session::kKeyConfig].empty()) {
      Value& config = file[Session::kKeyConfig];
      if (config.contains(Session::kKeyServerList) && config[Session::kKeyServerList].is_array()) {
        for (Value& entry : config[Session::kKeyServerList]) {
          if (entry.is_object() && platform::stringOf(entry, ServerSettings::kLoginID) == data.login().loginID())
            entry[ServerSettings::kLoginPassword] = "";
        }
      }
    }
    // The field is cleared whatever the file says; a failed write leaves
    // the password in the file until the next login saves the entry.
    (void)data.saveClientData(file);
  }
  password_->setText("");
  data.flow().setIsForgetPassword(false);
  data.flow().setType(0);
}

void LoginView::queueUpdateNotice() {
  auto& data = Session::current();
  if (data.updateCheck().resultCheckedClientVersion().empty() ||
      data.settings().clientCheckVersionPolicy() != "0" ||
      ClientUpdate::offeredBefore(data.updateCheck().resultCheckedClientVersion()))
    return;
  std::weak_ptr<LoginView> weak = self();
  platform::dispatchMain([weak] {
    auto me = weak.lock();
    if (!me) return;
    auto& data = Session::current();
    // An auto-login is on its way to the home: no notice in between.
    if (data.login().loginAutoLogin() == "1") return;
    // The offer's "log" is the address of its change notes, not the notes:
    // they are fetched first, as the settings screen does, so the user reads
    // what changed rather than a link.
    if (!me->updateOffer_) me->updateOffer_ = std::make_unique<UpdateOffer>();
    me->updateOffer_->fetchNotes(data.updateCheck().resultCheckedClientLog(),
                                 [weak](const platform::Result<std::string>& notes) {
                                   if (auto me = weak.lock())
                                     me->showUpdateNotice(notes ? *notes : tr("Change log unavailable"));
                                 });
  });
}

void LoginView::showUpdateNotice(const std::string& notes) {
  auto& check = Session::current().updateCheck();
  // Shown meanwhile elsewhere (or answered): nothing left to offer.
  if (check.resultCheckedClientVersion().empty()) return;
  auto alert = platform::AlertView::make(tr("UpdateVersion"), ClientUpdate::message(check, tr("Content"), notes),
                                         std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                         tr("Cancel"), {tr("Update"), tr("Never")});
  alert->setTag(kUpdateVersionAlertTag);
  alert->show();
  ClientUpdate::clearShown(check);
}

void LoginView::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (alert.tag() != kUpdateVersionAlertTag) return;
  auto& data = Session::current();
  if (index == 1) {
    (void)platform::Application::shared().openURL(data.updateCheck().resultCheckedClientURL());
  } else if (index == 2) {
    data.settings().setClientCheckVersionPolicy("1");
    // Asked again at the next start when the file cannot be written.
    (void)data.saveClientData();
  }
}

void LoginView::queueAlert(const std::string& titleKey, const std::string& message,
                           const std::string& buttonKey) {
  const std::string title = tr(titleKey);
  const std::string button = tr(buttonKey);
  platform::dispatchMain([title, message, button] {
    platform::AlertView::make(title, message, {}, button)->show();
  });
}

// ---------------------------------------------------------------------------
// Login button, configuration, login

void LoginView::loginButtonPressed() {
  loginBtnActivedFlag_ = "1";
  showLoading("LoadingHold");
  isLoginBtnPressed_ = true;
  if (keyboardVisible_ && currentTextField_) {
    // The keyboard's going away saves the fields.
    currentTextField_->resignFirstResponder();
    if (keyboardVisible_) doSave();
  } else {
    doSave();
  }
  loadData();
  Session::current().login().setLoginRememberMe("1");
}

void LoginView::loadData() {
  auto& data = Session::current();
  if (!isLoginBtnPressed_) showLoading("Loading");
  if (data.settings().serverIP().empty()) {
    hideLoading();
    queueAlert("Failedserver", tr("CheckConnection"), "OK");
    return;
  }
  std::weak_ptr<LoginView> weak = self();
  road_.loadConfiguration([weak](platform::Result<void> read) {
    auto me = weak.lock();
    if (!me) return;
    // Any answer of the server was read as a configuration; no answer is
    // told in words.
    if (read)
      me->loadDataDone();
    else
      me->loadDataFailed(read.error());
  });
}

void LoginView::loadDataDone() {
  auto& data = Session::current();
  if (footLabel_) footLabel_->setText(data.config().resultServerFootText());
  updateData(false);
  if (isLoginBtnPressed_) {
    doLogin();
    showLoading("");
  }
  isLoginBtnPressed_ = false;
}

void LoginView::loadDataFailed(const platform::Error& failure) {
  hideLoading();
  isLoginBtnPressed_ = false;
  if (!failure.is(platform::Error::Code::Cancelled)) queueAlert("Failedserver", failure.message(), "OK");
}

void LoginView::doLogin() {
  auto& data = Session::current();
  const char* missing = nullptr;
  if (data.settings().serverProtocol().empty() || data.settings().serverIP().empty())
    missing = "holdServer";
  else if (data.login().loginID().empty())
    missing = "holdID";
  else if (data.login().loginPassword().empty())
    missing = "holdPassword";

  if (missing) {
    const std::string message = tr(missing);
    std::weak_ptr<LoginView> weak = self();
    platform::dispatchMain([weak, message] {
      platform::AlertView::make(tr("Error"), message, {}, tr("Dismiss"))->show();
      if (auto me = weak.lock()) {
        me->hideLoading();
        me->isLoginBtnPressed_ = false;
      }
    });
    return;
  }

  showLoading("");
  // The analysis of the reply reads these, so they go first. Versions are
  // compared as numbers: "10.1" is a server of the fourth generation and
  // later, not an older one.
  data.saveServerVersionDefaults();
  shell::prepareHomeArtwork();
  // The home opens the session's databases as it is built, in the item
  // that takes the server's answer.
  platform::DatabaseQueue::loadLibraryAhead();
  std::weak_ptr<LoginView> weak = self();
  road_.logIn([weak](platform::Result<ShellServer::LoginReply> answer) {
    auto me = weak.lock();
    if (!me) return;
    if (answer)
      me->requestLoginDone(*answer);
    else
      me->requestLoginFailed(answer.error());
  });
}

void LoginView::requestLoginDone(const ShellServer::LoginReply& answer) {
  auto& data = Session::current();
  if (!answer.sessionKey.empty()) {
    pushToMainView();
  } else if (!answer.challenge.empty()) {
    showInputView(answer.challenge);
  } else {
    // A refusal in the server's words; anything else that is no session
    // (an empty refusal, a page that is no login reply) is a failed login.
    queueAlert("Login failure", answer.refusal.empty() ? tr("FailureLoginServer") : answer.refusal, "OK");
  }
  queueHideLoading();
  isLoginBtnPressed_ = false;
  data.login().setResultServerMessage("");
}

void LoginView::requestLoginFailed(const platform::Error& failure) {
  queueHideLoading();
  isLoginBtnPressed_ = false;
  if (!failure.is(platform::Error::Code::Cancelled)) queueAlert("Failedserver", failure.message(), "OK");
}

// ---------------------------------------------------------------------------
// Hand-over

void LoginView::pushToMainView() {
  auto nav = navigationController();
  if (!nav) return;
  shell::HomeContainer home = shell::buildHomeContainer();
  // Without a home the session stays and so does this screen, still
  // answering the keyboard and the account list.
  if (!home) return;
  accountObservations_.cancelAll();
  keyboardObservations_.cancelAll();
  nav->setViewControllers({self(), home.controller}, false);

  auto& defaults = platform::UserDefaults::standardUserDefaults();
  if (defaults.stringForKey("firstLaunched").value_or("") == "YES") {
    // Kept in memory when the file cannot be written: only the next start
    // counts as a first one again.
    (void)defaults.setString("YES", "everLaunched");
    defaults.synchronize();
  }
}

}  // namespace nimbra
