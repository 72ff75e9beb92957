#pragma once
// What the two entry rows (the timeline's StatusCell and the work log's
// MyWeiboCell) are made of and do alike: the card with its title dock, the
// entry's text, picture grid, position rows with their button for the rest,
// the bottom dock with its comment buttons, and one row per comment; the
// row 5 points in from either edge, as high as its layout, showing no
// highlight or selection; and every touch of a button, a comment row or a
// cut text handed to the row's delegate with the control it came from.
// The rows differ in what their title dock holds, in their layouts and in
// what else a touch may come from (`Sender`, a variant that holds at least
// a Button*, a commenView* and a RichTextLabel*).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/CommentRow.h"
#include "microblog/entries/EntryCardParts.h"
#include "microblog/entries/ImageListView.h"
#include "microblog/entries/StarView.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/models/Records.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/TableView.h"

namespace nimbra::microblog {

template <class Sender>
class EntryCell : public platform::TableViewCell, public commenViewDelegate {
 public:
  static constexpr int kPositionLabelTag = 11;

  // 5 points in from either edge of the table, as high as the layout's row.
  void setFrame(const platform::Rect& frame) override {
    TableViewCell::setFrame(platform::Rect(5, frame.y(), frame.width() - 10, cellHeight_));
  }
  // A row shows no highlight or selection.
  void setSelected(bool, bool = false) override {}
  void setHighlighted(bool, bool = false) override {}
  double cellHeight() const { return cellHeight_; }

  // commenViewDelegate: on to the delegate.
  void commenViewBtnClick(commenView& row, platform::Button& button) override { report(&row, &button); }

  // The card and its parts.
  std::shared_ptr<platform::View> cellBackgroudView;
  std::shared_ptr<platform::Label> titleDock;
  std::shared_ptr<platform::ImageView> nameImageView;
  std::shared_ptr<platform::Label> username, jobtitle;
  std::shared_ptr<platform::ImageView> timeImage, feelImage;
  std::shared_ptr<platform::RichTextLabel> content;
  std::shared_ptr<ImageListView> imageListView;
  std::shared_ptr<platform::View> BottomDock;
  std::shared_ptr<starView> star;
  std::shared_ptr<platform::Label> linelabel1, linelabel2;
  std::shared_ptr<platform::Button> comment, secretComment;
  // The position rows in order (the last is locationButton), and the
  // button for the other positions with its arrow when there are more.
  std::vector<std::shared_ptr<platform::Button>> locationButtons;
  std::shared_ptr<platform::Button> locationButton;
  std::shared_ptr<platform::Button> moreLocationsButton;
  std::shared_ptr<platform::ImageView> moreLocationsArrow;
  // The comment rows in order; the last one made.
  std::vector<std::shared_ptr<commenView>> commentArray;
  std::shared_ptr<commenView> commentview;

 protected:
  EntryCell() : TableViewCell(platform::TableViewCellStyle::Default, "") {}

  // On to the row's delegate. `detail`: the pressed button of a comment
  // row; null for every other sender.
  virtual void report(const Sender& sender, platform::Button* detail = nullptr) = 0;

  // A tap on `button` reports it while the cell lives.
  platform::Subscription onTap(platform::Button& button) {
    std::weak_ptr<EntryCell> weak = self();
    return button.addTarget(
        [weak](platform::Control& control) {
          auto cell = weak.lock();
          auto tapped = dynamic_cast<platform::Button*>(&control);
          if (cell && tapped) cell->report(tapped);
        },
        platform::ControlEvent::TouchUpInside);
  }

  // A clear row without selection, holding the card and its title dock.
  void setUpCard() {
    setBackgroundColor(platform::Color::clear());
    contentView()->setBackgroundColor(platform::Color::clear());
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    cellBackgroudView = card::addCard(*contentView());
    titleDock = card::addTitleDock(*cellBackgroudView);
  }

  // The bottom dock, its comment buttons connected.
  void setUpBottomDock(int commentTag, int secretCommentTag) {
    auto bottom = card::addBottomDock(*cellBackgroudView, commentTag, secretCommentTag);
    BottomDock = bottom.dock;
    star = bottom.star;
    linelabel1 = bottom.line1;
    linelabel2 = bottom.line2;
    comment = bottom.comment;
    secretComment = bottom.secretComment;
    actions_.push_back(onTap(*comment));
    actions_.push_back(onTap(*secretComment));
  }

  // The entry's text and its picture grid (hidden until there are
  // pictures), added to the card.
  void setUpTextAndPictures() {
    content = card::addEntryText(*cellBackgroudView);
    imageListView = ImageListView::initWithFrame();
    imageListView->setUserInteractionEnabled(true);
    imageListView->setHidden(true);
    cellBackgroudView->addSubview(imageListView);
  }

  // A text cut at its bound opens whole on a tap.
  void offerWholeText() {
    actions_.push_back(card::onWholeText(*content, [this] { report(content.get()); }));
  }

  // The entry's pictures at `grid`, when it has any.
  void showPictures(const Status& status, const platform::Rect& grid) {
    if (!status.contents.is_object()) return;
    const std::string ids = StatusCellFrame::imageIds(status);
    if (ids.empty()) return;
    imageListView->setHidden(false);
    imageListView->setFrame(grid);
    imageListView->setImageUrls(ImageListView::addressesForIds(ids));
  }

  // A position row tagged `tag` (see card::positionButton), connected.
  std::shared_ptr<platform::Button> positionRow(const std::string& text, const platform::Rect& frame, int tag) {
    auto button = card::positionButton(text, frame, StatusCellFrame::kCardWidth, tag, kPositionLabelTag);
    actions_.push_back(onTap(*button));
    return button;
  }
  // A made position row: the last one, added to the card.
  void addPositionRow(std::shared_ptr<platform::Button> row) {
    locationButton = std::move(row);
    locationButtons.push_back(locationButton);
    cellBackgroudView->addSubview(locationButton);
  }
  // The button for the `more` positions not shown under the rows from
  // `top`, connected.
  void addMorePositions(double top, size_t more, int tag) {
    auto rest = card::addMorePositions(*cellBackgroudView, top, more, tag);
    moreLocationsButton = rest.button;
    moreLocationsArrow = rest.arrow;
    actions_.push_back(onTap(*moreLocationsButton));
  }

  // One row per comment under the bottom dock (a fresh one of
  // `currentUser`'s with its delete button), and the counts on the
  // comment buttons.
  void fillComments(const Status& status, const std::string& currentUser) {
    size_t publicCount = 0, privateCount = 0;
    for (const Reply& reply : status.replyVoArray) (reply.isPrivate() ? privateCount : publicCount) += 1;
    commentArray = makeCommentRows(status, BottomDock->frame().maxY(), currentUser,
                                   std::weak_ptr<commenViewDelegate>(self()));
    for (const auto& row : commentArray) cellBackgroudView->addSubview(row);
    if (!commentArray.empty()) commentview = commentArray.back();
    comment->setTitle(card::commentButtonTitle("Comments", publicCount));
    secretComment->setTitle(card::commentButtonTitle("Private Comments", privateCount));
  }

  double cellHeight_ = 0;
  std::vector<platform::Subscription> actions_;
  platform::Subscription avatarLoad_;

 private:
  std::shared_ptr<EntryCell> self() { return std::static_pointer_cast<EntryCell>(shared_from_this()); }
};

}  // namespace nimbra::microblog
