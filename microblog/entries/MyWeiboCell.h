#pragma once
// One work day of a personal work log in its row: a rounded white card
// holding the title dock (the day's two labels, avatar, name, job title,
// clock and time, mood, the edit control), then either the empty-day
// placeholder or the entry's text, picture grid and positions (three, with
// a button for the rest), the bottom dock (stars, comment and
// private-comment buttons with their counts) and one row per comment.
//
// Every rectangle of the day comes from its layout (MyWeiboCellFrame);
// the cell makes only the time icon, the position rows and the comment
// rows while filling. A screen makes a new cell for every row and fills it
// once: nothing of one day can show in another's row.
//
// The cell sends nothing to the server (it only loads pictures, each load
// held as a subscription of the cell, so it ends with the cell). Every
// touch goes to the delegate with the control it came from; the screen
// decides what it means. The card, its docks, text, pictures, positions
// and comment rows are made and connected as in every entry row
// (EntryCell).
//
// Main thread only.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "microblog/entries/EntryCell.h"
#include "microblog/entries/models/MyWeiboCellFrame.h"
#include "microblog/entries/NoReferView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class RichTextLabel;
}  // namespace platform

namespace nimbra::microblog {

class MyWeiboCell;

// Who sent a touch of the cell:
//   a button of the cell: comment (tag 1), private comment (2), a position
//     row (3, its label of tag 11 holding the row's text), the edit button
//     (4) or the button for the other positions (5);
//   a comment row's reply (101) or delete (102) button: the row (tagged
//     with its place from 1, carrying its comment);
//   the placeholder's reminder button: the placeholder. (It is told apart
//     by its sender, not by its tag, which it shares with the button for
//     the other positions.)
//   a text cut at its bound ("…"): the text's label (its whole text is to
//     open on its own page).
using MyWeiboCellSender = std::variant<platform::Button*, commenView*, NoReferView*, platform::RichTextLabel*>;

class MyWeiboCellDelegate {
 public:
  virtual ~MyWeiboCellDelegate() = default;
  // `detail`: the pressed button of a comment row; null for every other sender.
  virtual void MyWeiboCellBtnClick(MyWeiboCell& cell, const MyWeiboCellSender& sender, platform::Button* detail) = 0;
};

class MyWeiboCell : public EntryCell<MyWeiboCellSender>, public NoReferViewDelegate {
 public:
  static constexpr int kCommentTag = 1;
  static constexpr int kSecretCommentTag = 2;
  static constexpr int kPositionTag = 3;
  static constexpr int kEditTag = 4;
  static constexpr int kMorePositionsTag = 5;
  static constexpr platform::Rect kEditButtonFrame{260, 0, 60, 35};

  // Builds every part once, empty.
  static std::shared_ptr<MyWeiboCell> create();
  MyWeiboCell() = default;
  std::string className() const override { return "MyWeiboCell"; }

  // Fills the cell for the layout's day. Once per cell.
  void setMyWeiboCellFrame(std::shared_ptr<const MyWeiboCellFrame> frame);
  const std::shared_ptr<const MyWeiboCellFrame>& myWeiboCellFrame() const { return frame_; }

  void setDelegate(std::weak_ptr<MyWeiboCellDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<MyWeiboCellDelegate> delegate() const { return delegate_.lock(); }

  // The title dock's own parts (timeImage is made while filling, for a day
  // with an entry only).
  std::shared_ptr<platform::Label> dayTime, todaytime;
  std::shared_ptr<platform::Label> time;
  std::shared_ptr<platform::ImageView> editImage;
  // The invisible edit button over the edit icon (tag 4).
  std::shared_ptr<platform::Button> button;
  std::shared_ptr<NoReferView> noReferView;

  // A position row (tag 3): the pin and the text in blue at `frame`'s
  // origin and height, as wide as the text needs within the card.
  std::shared_ptr<platform::Button> creatLocationButtonWithText(const std::string& text, const platform::Rect& frame);

  // NoReferViewDelegate: on to the delegate.
  void NoReferViewbtnClick(platform::Button& button) override;

 protected:
  void report(const MyWeiboCellSender& sender, platform::Button* detail = nullptr) override;

 private:
  void setUp();
  void fillTitle(const Status& status);
  void fillPositions(const Status& status);

  std::shared_ptr<const MyWeiboCellFrame> frame_;
  std::weak_ptr<MyWeiboCellDelegate> delegate_;
};

}  // namespace nimbra::microblog
