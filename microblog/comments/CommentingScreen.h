#pragma once
// What every screen that lists entries does alike (the timeline, the
// comments tab, one's own work log, a colleague's blog): it draws its own
// bar, so the navigation bar hides whenever it comes up; a thumbnail opens
// the picture browser on every picture of its entry; and a comment button
// or an answer pushes the comment editor, the screen hearing of the save
// (writeCommentSuccess, each screen's own).
//
// Main thread only.
#include "microblog/comments/WriteCommentViewController.h"
#include "microblog/entries/ImageListView.h"
#include "microblog/entries/models/EntryActions.h"
#include "platform/ui/ViewController.h"

namespace nimbra::microblog {

class CommentingScreen : public platform::ViewController,
                         public ImageListViewDelegate,
                         public WriteCommentDelegate {
 public:
  void viewWillAppear(bool animated) override;
  void imageListViewDeleate(ImageListView& grid, platform::ImageView& tapped) override;
  // Pushes the comment editor for `request`; nothing off a navigation stack.
  void openEditor(const CommentRequest& request);
};

}  // namespace nimbra::microblog
