#pragma once
// One micro-blog entry in its row: a rounded white card holding the title
// strip (avatar, name, job title, clock and time, mood, unread mark), the
// supplementary-entry line, the text with its markup, the picture grid,
// the positions with a more-positions button, the bottom strip (stars,
// comment and private-comment buttons with their counts) and one row per
// comment.
//
// The cell measures nothing of the entry itself: every rectangle comes
// from its layout (StatusCellFrame, or CommentCellFrame on the comment
// screen), except the position rows and comment rows it makes while
// filling. A screen makes a new cell for every row it draws and fills it
// once; nothing is reused, so nothing of one entry shows in another's row.
//
// Pictures load off the main thread through the server-picture facility;
// each load is a subscription held by the cell (or its comment row or
// grid), so it ends with the cell. An entry without an avatar path keeps
// the default avatar and asks the server nothing.
//
// Every touch goes to the delegate with the control it came from; the
// screen decides what it means. The card, its docks, text, pictures,
// positions and comment rows are made and connected as in every entry row
// (EntryCell). Main thread only.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "microblog/entries/EntryCell.h"
#include "microblog/entries/models/StatusCellFrame.h"

namespace platform {
class Button;
class ImageView;
class Label;
class RichTextLabel;
class TapGestureRecognizer;
}  // namespace platform

namespace nimbra::microblog {

class StatusCell;

// Who sent a touch of the cell:
//   the comment button (tag 1), the private-comment button (tag 2), a
//     position row (tag 0, its label tag 11 holding the row's text) or the
//     more-positions button (tag 4): the button;
//   the avatar: its tap recogniser;
//   a comment row's reply (101) or delete (102) button: the row (tagged
//     with its place from 1, carrying its comment);
//   the stars: the star view (carrying the touch point);
//   a text cut at its bound ("…"): the text's label (its whole text is to
//     open on its own page).
using StatusCellSender = std::variant<platform::Button*, platform::TapGestureRecognizer*, commenView*, starView*,
                                      platform::RichTextLabel*>;

class StatusCellDelegate {
 public:
  virtual ~StatusCellDelegate() = default;
  // `detail`: the pressed button of a comment row; null for every other
  // sender (our controls hand their actions no event to pass on).
  virtual void StatusCellBtnClick(StatusCell& cell, const StatusCellSender& sender, platform::Button* detail) = 0;
};

class StatusCell : public EntryCell<StatusCellSender>, public judgeScoreDelegate {
 public:
  static constexpr int kCommentTag = 1;
  static constexpr int kSecretCommentTag = 2;
  static constexpr int kMorePositionsTag = 4;

  // Builds every part once, empty and without frames.
  static std::shared_ptr<StatusCell> create();
  StatusCell() = default;
  std::string className() const override { return "StatusCell"; }

  // Fills the cell for the layout's entry. Once per cell.
  void setStatusCellFrame(std::shared_ptr<const StatusCellFrame> frame);
  const std::shared_ptr<const StatusCellFrame>& statusCellFrame() const { return frame_; }

  void setDelegate(std::weak_ptr<StatusCellDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<StatusCellDelegate> delegate() const { return delegate_.lock(); }

  // The title strip's own parts and the supplementary-entry line.
  std::shared_ptr<platform::Label> createtime;
  std::shared_ptr<platform::ImageView> isnewImage;
  std::shared_ptr<platform::Label> ReferLabel;

  // A position row: the pin and the text in blue, `frame`'s origin and
  // height, as wide as the text needs (within the card).
  std::shared_ptr<platform::Button> creatLocationButtonWithText(const std::string& text, const platform::Rect& frame);

  // judgeScoreDelegate: on to the delegate.
  void judgeScoreAction(starView& stars) override;

 protected:
  void report(const StatusCellSender& sender, platform::Button* detail = nullptr) override;

 private:
  void setUp();
  void fillTitle(const Status& status);
  void fillPositions(const Status& status);

  std::shared_ptr<const StatusCellFrame> frame_;
  std::weak_ptr<StatusCellDelegate> delegate_;
  std::shared_ptr<platform::TapGestureRecognizer> avatarTap_;
};

}  // namespace nimbra::microblog
