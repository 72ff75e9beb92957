/*
 * Gives the commenting screens their shared behaviour: hiding the navigation bar, opening tapped
 * pictures and pushing the comment editor with the screen as its delegate.
 */
#include "microblog/comments/CommentingScreen.h"

#include <memory>

#include "microblog/entries/EntryTouches.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::microblog {

void CommentingScreen::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void CommentingScreen::imageListViewDeleate(ImageListView& grid, platform::ImageView& tapped) {
  openPhotos(grid, tapped);
}

void CommentingScreen::openEditor(const CommentRequest& request) {
  auto nav = navigationController();
  if (!nav) return;
  const auto self = std::static_pointer_cast<CommentingScreen>(shared_from_this());
  // The editor gets the screen weakly, so an open editor doesn't keep it alive.
  nav->pushViewController(
      std::make_shared<WriteCommentViewController>(request, std::weak_ptr<WriteCommentDelegate>(self)), true);
}

}  // namespace nimbra::microblog
