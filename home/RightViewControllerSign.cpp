// The personal centre's sign road (button → map → server → alert) and the
// user details that fill its header.
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/UserId.h"
#include "home/MapViewController.h"
#include "home/RightViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Location.h"
#include "platform/device/MapLocationFeed.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "widgets/AlertView.h"

namespace nimbra {

using platform::Value;

std::string RightViewController::signTitle() const {
  if (!signWork_) return "";
  auto label = std::dynamic_pointer_cast<platform::Label>(signWork_->viewWithTag(kTitleTag));
  return label ? label->text() : "";
}

void RightViewController::startSign() {
  if (!platform::LocationManager::locationServicesEnabled()) {
    AlertView::alertWithMessage(platform::localizedString("Turn on location services"));
    return;
  }
  if (!platform::LocationManager::canDeterminePosition()) {
    // A desktop knows its position only when told: say how, at once, rather
    // than open a map that waits for a fix that never comes.
    platform::AlertView::make(platform::localizedString("No position"),
                              platform::localizedString("No position on this computer"), {},
                              platform::localizedString("OK"))
        ->show();
    return;
  }
  // The action is chosen here, by the button as the user saw it; the map's
  // answer later sends exactly this action.
  signType_ = signTitle() == platform::localizedString("Sign in") ? MapViewController::kSignIn
                                                                   : MapViewController::kSignOut;
  auto map = std::make_shared<MapViewController>();
  map->setType(signType_);
  std::weak_ptr<RightViewController> weak = self();
  map->setDelegate(weak);
  map->setMethod([weak](const Value& record) {
    if (auto panel = weak.lock()) panel->signWithLocation(record);
  });
  (void)presentViewController(map, true);
}

void RightViewController::signWithLocation(const Value& record) {
  const int type = signType_ == MapViewController::kSignIn ? 1 : signType_ == MapViewController::kSignOut ? 2 : 0;
  signType_ = 0;
  if (type == 0) return;
  if (HUD_) HUD_->removeFromSuperview();
  HUD_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  HUD_->labelText = "正在" + signTitle();
  HUD_->setNeedsLayout();
  NetAccess::sharedNetAccess().signInOrSignOutWithType(type, platform::stringOf(record, "latitude"),
                                                       platform::stringOf(record, "longitude"),
                                                       platform::stringOf(record, "address"));
}

namespace {

// "Signed in", "Sign-out failed": the outcome in words of the language. A
// name of the server's own for the action is followed by the outcome.
std::string signOutcome(const std::string& action, bool success) {
  struct Words {
    const char* action;
    const char* done;
    const char* failed;
  };
  for (const Words& w : {Words{"Sign in", "Signed in", "Sign-in failed"},
                         Words{"Sign out", "Signed out", "Sign-out failed"}})
    if (action == platform::localizedString(w.action)) return platform::localizedString(success ? w.done : w.failed);
  return action + ": " + platform::localizedString(success ? "Success" : "Failure");
}

}  // namespace

void RightViewController::signInOrSignOut(const Value& reply) {
  if (HUD_) HUD_->hide(true);
  const std::string title = signTitle();
  const bool success = platform::stringOf(reply, "result") == "success";
  auto alert = platform::AlertView::make(signOutcome(title, success),
                                         platform::stringOf(reply, success ? "msg" : "error"), {},
                                         platform::localizedString("OK"));
  alert->show();
  if (!success) return;
  // The server names the next action; a reply without a name leaves the
  // button as it was rather than blank.
  const std::string next = platform::stringOf(reply, "signName");
  if (next.empty() || !signWork_) return;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(signWork_->viewWithTag(kTitleTag))) label->setText(next);
}

void RightViewController::signInOrSignOutFailed() {
  if (HUD_) HUD_->hide(true);
  AlertView::alertWithMessage(platform::localizedString("Network error"));
}

void RightViewController::checkSignStatus(const Value& reply) {
  if (!signWork_) return;
  signWork_->setHidden(platform::stringOf(reply, "isEnableCheckin") != "1");
  const std::string name = platform::stringOf(reply, "signName");
  if (name.empty()) return;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(signWork_->viewWithTag(kTitleTag))) label->setText(name);
}

void RightViewController::checkSignStatusFailed() {
  // The button keeps its state.
}

// ---------------------------------------------------------------------------
// User details

void RightViewController::deliverUserinfoParam(const Value& reply) {
  MobileData& data = MobileData::sharedInstance();
  // The id names the user's conversation store: a reply without a usable
  // one (cut, an HTML page, null or an object) is a failed request and
  // leaves the user as they were.
  const std::optional<std::string> checked = userIdOf(reply);
  if (!checked) {
    deliverUserinfoParamFailed();
    return;
  }
  const std::string& id = *checked;
  data.login().setResultServerCurrentId(id);
  data.login().setResultServerCurrentName(platform::stringOf(reply, "name"));
  data.login().setResultServerHeaderUrl(data.avatarURL(platform::stringOf(reply, "headerpic")).render(""));
  createHeaderView();
  NetAccess& net = NetAccess::sharedNetAccess();
  auto directory = services::Registry::get<services::DirectoryServices>();
  if (auto me = net.myPersonMode(); me && directory) directory->setUId(*me, id);
  net.getWorkMateArrayAndsubordinateArrayWithmyID(id, false);
}

void RightViewController::deliverUserinfoParamFailed() { createHeaderView(); }

}  // namespace nimbra
