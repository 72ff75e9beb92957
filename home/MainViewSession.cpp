// Logout and the push road of the hub, both reached through the bus (the
// hub observes on the main thread, whoever posts).
#include "core/Session.h"
#include "core/Services.h"
#include "home/MainView.h"
#include "home/PushMessages.h"
#include "home/hub/SessionEnd.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"

namespace nimbra {

using platform::Value;

namespace {

constexpr double kLoginTransitionSeconds = 0.3;

// The hub's alert handler and the push road agree on the tags.
static_assert(MainView::kPushAlertTag == PushMessages::kItemTag);
static_assert(MainView::kCoworkAlertTag == PushMessages::kCollaborationTag);

// A child screen leaves the hub the way a container lets a child go.
void detachChild(const platform::ViewController::Ptr& child) {
  if (!child) return;
  child->willMoveToParentViewController(nullptr);
  child->beginAppearanceTransition(false, false);
  if (child->isViewLoaded()) child->view()->removeFromSuperview();
  child->removeFromParentViewController();
  child->endAppearanceTransition();
}

}  // namespace

// The session ends here. Everything it left behind is cleared at once,
// before the login screen shows; the server is told afterwards by a request
// that no later clearing cancels, and its answer changes nothing. A login
// begun quickly after therefore keeps its own requests and caches.
void MainView::logout() {
  if (tornDown_) return;
  // The address names the session that is ending: taken before anything
  // of it is cleared.
  const std::string url = SessionEnd::logoutURL();
  SessionEnd::beginLogout();
  // Only while this hub is the shown centre is its view in the window.
  SessionEnd::detachRootRightPanel(*view());

  // Observers, timers and pending work of this login stop with it.
  teardown();
  detachChild(std::exchange(currentController_, nullptr));
  for (const auto& child : std::exchange(controllers_, {})) detachChild(child);
  pageServices().busy().hide();
  if (containerView_)
    for (const auto& sub : std::vector<platform::View::Ptr>(containerView_->subviews())) sub->removeFromSuperview();
  for (const auto& sub : std::vector<platform::View::Ptr>(view()->subviews())) sub->removeFromSuperview();
  history_.clear();
  updatedHistory_.clear();

  // A schedule table that could not be emptied is dropped with the user's
  // database at the next login's initialisation; the rest is cleared.
  (void)SessionEnd::clearSession();

  gotoLoginView();
  platform::dispatchMain([url] { SessionEnd::sendLogoutRequest(url); });
  Session::current().flow().setIsLogOut(true);
}

void MainView::showPushMessage(const Value& userInfo) {
  (void)PushMessages::showPushMessage(userInfo, pushDict_,
                                      std::static_pointer_cast<platform::AlertViewDelegate>(self()));
}

void MainView::gotoMessage() { (void)PushMessages::gotoMessage(pushDict_); }

// A new login screen slides in from the left on the navigation stack of the
// drawer container (which stays beneath it); the hub leaves the container
// once the slide has ended. Without a login screen in this build nothing is
// pushed, and the hub still leaves.
void MainView::gotoLoginView() {
  auto login = platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kLoginView);
  auto container = parentViewController();
  auto navigation = container ? container->navigationController() : navigationController();
  auto me = self();
  auto leave = [me](bool) {
    if (me->isViewLoaded()) me->view()->removeFromSuperview();
    me->removeFromParentViewController();
  };
  if (!login || !navigation) {
    leave(true);
    return;
  }
  platform::Animation::animate(
      kLoginTransitionSeconds, 0, platform::AnimationCurve::EaseInOut,
      [navigation, login] {
        auto transition =
            platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromLeft);
        transition->duration = kLoginTransitionSeconds;
        transition->timing = platform::MediaTiming::EaseInEaseOut;
        platform::LayerAnimations::add(navigation->view(), transition);
        navigation->pushViewController(login, false);
      },
      leave);
}

}  // namespace nimbra
