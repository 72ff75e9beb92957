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

// Where each row of an entry goes and what it shows.
struct CommentRowPlan {
  int tag = 0;                         // its place + 1
  platform::Rect frame;                // (0, y, 310, h + 25)
  platform::Rect textFrame;            // (30, 20, 250, h); 215 wide beside a delete button
  std::string timeText;                // the day and time, "(Private Comments)" after a private one
  std::string text;                    // the text as shown ("&nbsp;" a blank, double quotes single)
  bool deletable = false;              // shows the delete button
  platform::Rect commentButtonFrame;   // (280, 10, 20, 20), or (245, …) beside a delete button
  platform::Rect deleteButtonFrame;    // (280, 10, 20, 20), or zero: unseen and untouchable
};

// How long an own comment may still be deleted.
inline constexpr double kDeletableMinutes = 10;

// The rows of `comments` stacked from `top` (the bottom of the entry's
// bar): each row's text at least 25 high, each row 25 higher than its text,
// the running total kept in whole points. The delete button goes to the
// last comment of `currentUser` that is at most ten minutes old now (a
// time that cannot be read is not recent); that row's text stops short of
// the comment button, which moves left beside the delete button.
std::vector<CommentRowPlan> planCommentRows(const std::vector<Reply>& comments, double top,
                                            const std::string& currentUser);

// How far below `top` the last of those rows ends: their heights alone,
// stacked as planCommentRows stacks them (for the layouts, which need no
// texts made).
double commentRowsHeight(const std::vector<Reply>& comments, const std::string& currentUser);

// The height a comment's text takes in its row: as the row's label shows
// it, `width` points wide in "MicrosoftYaHei" 11, at least 25. (Measured
// as the layouts measure an entry's text, 300 wide in 12 points, a text of
// one line there can need two here, and its second line was cut off.)
double commentTextHeight(const std::string& shownText, double width = 250);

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
