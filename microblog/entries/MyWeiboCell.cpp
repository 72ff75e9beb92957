/*
 * Builds the parts of a work day's row once, then fills them from a layout that brings both the
 * day's record and its rectangles. create runs setUp, which leaves several parts at a zero frame;
 * filling gives frames to those the day needs. setMyWeiboCellFrame keeps the layout in frame_
 * first, because fillTitle and fillPositions read it from there. An empty createdate decides
 * between the placeholder and the entry. Touches go out through report, which hands them to the
 * delegate.
 */
#include "microblog/entries/MyWeiboCell.h"

#include "microblog/entries/EntryCardParts.h"
#include "microblog/models/HttpTool.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kCellFont = card::kFont;
const Color kDarkText = Color::white(23.0 / 255);
using card::label;

}  // namespace

std::shared_ptr<MyWeiboCell> MyWeiboCell::create() {
  // setUp asks for shared_from_this, which works only once a shared_ptr owns the cell, so the
  // constructor cannot do this work.
  auto cell = std::make_shared<MyWeiboCell>();
  cell->setUp();
  return cell;
}

void MyWeiboCell::setUp() {
  setUpCard();

  // ---- The title dock ----
  titleDock->setClipsToBounds(true);

  dayTime = label(Font::named(kCellFont, 11), kDarkText, platform::TextAlignment::Center);
  dayTime->setFrame(Rect(2, 2, 35, 15));
  todaytime = label(Font::named(kCellFont, 9), Color::black(), platform::TextAlignment::Center);
  todaytime->setFrame(Rect(0, 18, 40, 15));
  // Sized for "今天" and "3月7日": a longer label ("Wednesday") shrinks to
  // fit instead of losing its end.
  for (const auto& day : {dayTime, todaytime}) {
    day->setAdjustsFontSizeToFitWidth(true);
    // Half size is the floor: dayTime goes from 11 points down to 5.5 at the least, todaytime from
    // 9 to 4.5.
    day->setMinimumScaleFactor(0.5);
  }
  nameImageView = std::make_shared<platform::ImageView>(Rect(45, 6, 22, 22));
  // Half of the side of 22, so the square becomes a circle; the clipping cuts the picture to it.
  nameImageView->layer().cornerRadius = 11;
  nameImageView->setClipsToBounds(true);
  nameImageView->setBackgroundColor(Color::lightGray());
  nameImageView->setImage(platform::Image::named("我的微博-2.png"));
  username = label(Font::named(kCellFont, 11), kDarkText);
  jobtitle = label(Font::named(kCellFont, 9), Color::white(132.0 / 255));
  time = label(Font::named(kCellFont, 8), Color::white(170.0 / 255));
  time->setFrame(Rect(90, 20, 175, 14));
  feelImage = std::make_shared<platform::ImageView>(Rect());
  feelImage->setBackgroundColor(Color::clear());
  editImage = std::make_shared<platform::ImageView>(Rect());
  editImage->setImage(platform::Image::named("blog_edit.png"));
  // Starts without a frame, so it has no area to tap until a day turns out to be editable.
  button = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  button->setTag(kEditTag);
  button->setBackgroundColor(Color::clear());
  actions_.push_back(onTap(*button));
  for (const platform::View::Ptr& v : std::initializer_list<platform::View::Ptr>{
           dayTime, todaytime, nameImageView, username, jobtitle, time, feelImage, editImage, button})
    titleDock->addSubview(v);

  // ---- The bottom dock ----
  setUpBottomDock(kCommentTag, kSecretCommentTag);  // the stars show the score; they take no rating
  comment->setTitle(platform::localizedString("Comments"));
  secretComment->setTitle(platform::localizedString("Private Comments"));

  // ---- The day ----
  noReferView = NoReferView::initWithFrame(Rect());
  noReferView->setBackgroundColor(Color::rgb255(244, 244, 244));
  // The icon and label inside have fixed frames, so without clipping they would still be drawn
  // when a day with an entry gives the placeholder a zero frame.
  noReferView->setClipsToBounds(true);
  noReferView->setDelegate(std::weak_ptr<NoReferViewDelegate>(std::static_pointer_cast<MyWeiboCell>(shared_from_this())));
  cellBackgroudView->addSubview(noReferView);
  setUpTextAndPictures();
}

// ---------------------------------------------------------------------------
// Filling

void MyWeiboCell::setMyWeiboCellFrame(std::shared_ptr<const MyWeiboCellFrame> layout) {
  frame_ = std::move(layout);
  // A null layout stops here, with frame_ empty and the parts as they were.
  if (!frame_) return;
  const MyWeiboCellFrame& f = *frame_;
  const Status& status = f.status();
  titleDock->setFrame(f.titleDockFrame());
  BottomDock->setFrame(f.BottomDockFrame());

  // The placeholder and the text take turns: the one this day does not need gets a zero frame.
  if (status.createdate.empty()) {
    // No entry that day: the placeholder, no text, no edit control.
    noReferView->showDay(status, f.NoReferViewFrame());
    content->setFrame(Rect());
    editImage->setFrame(Rect());
  } else {
    noReferView->setFrame(Rect());
    content->setFrame(f.contentFrame());
    // Contents that are not an object leave the label without text, though it still takes its
    // frame.
    if (status.contents.is_object()) content->setRichText(f.shownText().text);
    if (f.shownText().cut) offerWholeText();
    // The icon and its button get their frames together, so an entry that may not be edited offers
    // neither.
    if (MyWeiboCellFrame::editable(status)) {
      editImage->setFrame(f.editImageFrame());
      button->setFrame(kEditButtonFrame);
    }
  }
  fillTitle(status);

  showPictures(status, f.imageListViewFrame());
  fillPositions(status);
  fillComments(status, frame_->currentUser());
  cellBackgroudView->setFrame(f.cellBackgroudViewFrame());
  cellHeight_ = f.cellHeight();
  setFrame(frame());
}

void MyWeiboCell::fillTitle(const Status& status) {
  const MyWeiboCellFrame& f = *frame_;
  avatarLoad_ = card::showAvatar(nameImageView, status.imageurl);
  username->setFrame(f.usernameFrame());
  jobtitle->setFrame(f.jobtitleFrame());
  username->setText(status.username);
  jobtitle->setText(status.jobtitle);
  star->setStar(card::wholeStars(status.score));

  if (status.createdate.empty()) {
    time->setFrame(Rect());
  } else {
    // Each fill for a day with an entry adds a new icon, so a second fill would put another on top
    // of the first.
    timeImage = std::make_shared<platform::ImageView>(Rect(73, 20, 14, 14));
    timeImage->setImage(platform::Image::named("shijian.png"));
    timeImage->setContentMode(platform::ContentMode::ScaleAspectFit);
    timeImage->setBackgroundColor(Color::clear());
    titleDock->addSubview(timeImage);
    time->setText(status.createtime());
  }
  dayTime->setText(StatusTool::getWorkDateFromString(status.workdate));
  todaytime->setText(StatusTool::getWorkDateFormatterFromString(status.workdate));
  // A null here means no mood picture, and feelImage then keeps its zero frame.
  if (const char* mood = card::moodPicture(status.appItemVo)) {
    feelImage->setFrame(Rect(265, 8, 14, 14));
    feelImage->setImage(platform::Image::named(mood));
  }
}

// The tops of the rows come from the layout. Their width is passed as 0, since the row takes its
// width from the text. When morePositions is zero, no button is added.
void MyWeiboCell::fillPositions(const Status& status) {
  if (!frame_ || frame_->isEmptyDay()) return;
  for (size_t i = 0; i < status.locationArray.size(); ++i)
    addPositionRow(creatLocationButtonWithText(status.locationArray[i].buttonText(),
                                               Rect(5, frame_->positionTop(i), 0, 20)));
  if (const size_t more = frame_->morePositions()) addMorePositions(frame_->positionTop(0), more, kMorePositionsTag);
}

std::shared_ptr<platform::Button> MyWeiboCell::creatLocationButtonWithText(const std::string& text, const Rect& frame) {
  return positionRow(text, frame, kPositionTag);
}

// ---------------------------------------------------------------------------
// Touches

void MyWeiboCell::report(const MyWeiboCellSender& sender, platform::Button* detail) {
  // The delegate is held weakly: a touch that comes after it has gone is dropped.
  if (auto d = delegate()) d->MyWeiboCellBtnClick(*this, sender, detail);
}

void MyWeiboCell::NoReferViewbtnClick(platform::Button&) { report(noReferView.get()); }

}  // namespace nimbra::microblog
