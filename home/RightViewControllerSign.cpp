// The personal centre's sign road (button → map → server → alert) and the
// user details that fill its header.
#include "core/Session.h"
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
  // One sign at a time: a second map confirmed meanwhile sends nothing.
  if (type == 0 || centre_.signing()) return;
  if (HUD_) HUD_->removeFromSuperview();
  HUD_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
  HUD_->labelText = "正在" + signTitle();
  HUD_->setNeedsLayout();
  (void)centre_.sign(type == 1 ? centre::SignAction::In : centre::SignAction::Out,
                     centre::Position{platform::stringOf(record, "latitude"), platform::stringOf(record, "longitude"),
                                      platform::stringOf(record, "address")});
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

void RightViewController::signEnded(const platform::Result<centre::SignAnswer>& answer) {
  if (HUD_) HUD_->hide(true);
  const std::string title = signTitle();
  // The server's message, or why the sign was not made: its refusal in its
  // own words, or why no answer came.
  auto alert = platform::AlertView::make(signOutcome(title, answer.ok()),
                                         answer ? answer->message : answer.error().message(), {},
                                         platform::localizedString("OK"));
  alert->show();
  // The server names the next action; an answer without a name leaves the
  // button as it was rather than blank.
  if (answer && !answer->signName.empty()) setSignTitle(answer->signName);
}

void RightViewController::setSignTitle(const std::string& title) {
  if (!signWork_) return;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(signWork_->viewWithTag(kTitleTag))) label->setText(title);
}

void RightViewController::showSignState() {
  const auto& state = centre_.signState();
  if (!signWork_ || !state) return;
  signWork_->setHidden(!state->offered);
  if (!state->signName.empty()) setSignTitle(state->signName);
}

// ---------------------------------------------------------------------------
// User details

void RightViewController::userLoaded(const platform::Result<void>& loaded) {
  // The model has made the answer the client's user; a failure says why
  // under the name, while no name is known.
  userFailure_ = loaded ? "" : loaded.error().message();
  createHeaderView();
}

}  // namespace nimbra
