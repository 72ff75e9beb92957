#pragma once
// One comment under a micro-blog entry (`commenView`), how an entry cell
// fills its rows, and the small reply menu the screens open on a row.
//
// A row shows the commenter's avatar, name and time (private comments
// marked), the text as rich text (links drawn, not followed), a comment
// button and, on the last of the current user's comments of the entry that
// is at most ten minutes old, a delete button. The row does nothing with a
// tap itself: it hands the button to its delegate (the cell), which hands
// row and button to its screen.
//
// Both entry cells (the timeline's and a blog's day cell) fill their rows
// with makeCommentRows(); the layout it follows is planCommentRows(), a
// function of the comments, the current user and the clock, tested without
// a window.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/models/EntryGeometry.h"
#include "microblog/models/Records.h"
#include "platform/base/Subscription.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
class RichTextLabel;
}  // namespace platform

namespace nimbra::microblog {

class commenView;

// The cell that holds the rows.
class commenViewDelegate {
 public:
  virtual ~commenViewDelegate() = default;
  virtual void commenViewBtnClick(commenView& row, platform::Button& button) = 0;
};

class commenView : public platform::View {
 public:
  static constexpr int kCommentButtonTag = 101;
  static constexpr int kDeleteButtonTag = 102;
  // The reply menu's parts.
  static constexpr int kPublicReplyTag = 1;
  static constexpr int kPrivateReplyTag = 2;
  static constexpr int kMenuSeparatorTag = 3;

  // Builds the subviews (the hosts make rows with a zero frame and place
  // them later).
  static std::shared_ptr<commenView> initWithFrame(const platform::Rect& frame);
  explicit commenView(const platform::Rect& frame);
  std::string className() const override { return "commenView"; }

  std::shared_ptr<platform::ImageView> nameImageView;
  std::shared_ptr<platform::Label> username;
  std::shared_ptr<platform::Label> createtime;
  std::shared_ptr<platform::RichTextLabel> content;
  std::shared_ptr<platform::Button> deleteButton;
  std::shared_ptr<platform::Button> comentButton;
  // The comment shown (empty until the host sets one).
  Reply reply;
  // The open reply menu, or null.
  std::shared_ptr<platform::View> buttonView;

  void setDelegate(std::weak_ptr<commenViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<commenViewDelegate> delegate() const { return delegate_.lock(); }

  // Either button: to the delegate, when there is one; else nothing.
  void CommentButtonClick(platform::Button& button);

  // The avatar's load, kept as long as the row shows it.
  void setAvatarLoad(platform::Subscription load) { avatarLoad_ = std::move(load); }
  // The reply menu's button actions, kept while the menu is open.
  void setMenuActions(std::vector<platform::Subscription> actions) { menuActions_ = std::move(actions); }

 private:
  void setUp();

  std::weak_ptr<commenViewDelegate> delegate_;
  std::vector<platform::Subscription> buttonActions_;
  std::vector<platform::Subscription> menuActions_;
  platform::Subscription avatarLoad_;
};

// Makes the rows of `status` below `top`, filled by the plan: look, time,
// text, buttons, tag, comment, avatar (the server's base followed by the
// comment's avatar path, the default avatar until it comes) and name. The
// host adds them to itself in order.
std::vector<std::shared_ptr<commenView>> makeCommentRows(const Status& status, double top,
                                                         const std::string& currentUser,
                                                         std::weak_ptr<commenViewDelegate> delegate);

// The reply menu. It opens at x 162 on a row whose delete button shows
// (two buttons of some height) and at x 200 on any other.
double replyMenuX(const commenView& row);
// Opens the menu on `row` ("Comments" and "Private Comments" with a
// separator between) and selects the row's comment button; a tap on
// either menu button calls its action with the row.
void openReplyMenu(commenView& row, std::function<void(commenView&)> publicReply,
                   std::function<void(commenView&)> privateReply);
// Closes it: the menu leaves the row and the comment button is deselected.
void closeReplyMenu(commenView& row);

}  // namespace nimbra::microblog
