// The screen's part in the logout its login's hub runs (hub::LoginHub): its
// pages go. The login screen that comes on top is the drawer container's.
#include "home/MainView.h"
#include "home/hub/SessionEnd.h"

namespace nimbra {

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

}  // namespace nimbra
