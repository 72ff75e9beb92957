// The screen's part in the logout its login's hub runs (hub::LoginHub): its
// pages go, and the login screen comes on top.
#include "core/Services.h"
#include "home/MainView.h"
#include "home/hub/SessionEnd.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"

namespace nimbra {

namespace {

constexpr double kLoginTransitionSeconds = 0.3;

}  // namespace

void MainView::loginEnded() {
  // Only while this screen is the shown centre is its view in the window.
  SessionEnd::detachRootRightPanel(*view());
  // The position is followed for this login's pages only, and a photo on
  // its way is not handed to the next login's conversation.
  if (pageServices_) pageServices_->stop();
  pageServices().busy().hide();
  if (containerView_)
    for (const auto& sub : std::vector<platform::View::Ptr>(containerView_->subviews())) sub->removeFromSuperview();
  for (const auto& sub : std::vector<platform::View::Ptr>(view()->subviews())) sub->removeFromSuperview();
}

// A new login screen slides in from the left on the navigation stack of the
// drawer container (which stays beneath it); the screen leaves the
// container once the slide has ended. Without a login screen in this build
// nothing is pushed, and the screen still leaves.
void MainView::showLogin() {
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
