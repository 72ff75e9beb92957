/*
 * Builds the views of one entry's row, fills them from a laid-out entry and passes touches on.
 * create() makes the parts through setUp, with empty frames; setStatusCellFrame then places and
 * fills them in one pass through fillTitle, showPictures, fillPositions and fillComments. Parts
 * that an entry does not need keep their empty frame and so stay out of sight. Touches on the
 * avatar and the stars meet in report(), which hands them to the weakly held delegate.
 */
#include "microblog/entries/StatusCell.h"

#include <charconv>

#include "microblog/entries/EntryCardParts.h"
#include "microblog/models/HttpTool.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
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
const Color kCellBlue = Color::rgba(1.0 / 255, 123.0 / 255, 1.0);

std::shared_ptr<platform::Label> cellLabel(const Font& font, const Color& colour) { return card::label(font, colour); }

// "0" (as a whole number) marks an entry the user has not read; an empty
// or any other value, none.
bool isUnread(const std::string& isnew) {
  // The number must take up the whole trimmed text: " 0 " and "00" count as unread, while "0.5"
  // stops at the point and does not. The -1 start and the error check keep text without a number
  // from passing as 0.
  const std::string text = platform::trim(isnew);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value == 0;
}

}  // namespace

// setUp calls shared_from_this, which works only once a shared_ptr owns the cell, so it runs here
// and not in the constructor.
std::shared_ptr<StatusCell> StatusCell::create() {
  auto cell = std::make_shared<StatusCell>();
  cell->setUp();
  return cell;
}

void StatusCell::setUp() {
  setUpCard();

  nameImageView = std::make_shared<platform::ImageView>(Rect());
  nameImageView->setBackgroundColor(Color::lightGray());
  nameImageView->layer().cornerRadius = 12.2;
  nameImageView->setClipsToBounds(true);
  nameImageView->setUserInteractionEnabled(true);
  avatarTap_ = platform::TapGestureRecognizer::make();
  // The cell owns the recogniser and the subscription to its action; a strong pointer in the
  // handler would close a cycle and keep the cell alive for good.
  std::weak_ptr<StatusCell> weak = std::static_pointer_cast<StatusCell>(shared_from_this());
  actions_.push_back(avatarTap_->addTarget([weak](platform::GestureRecognizer& tap) {
    auto cell = weak.lock();
    // Other states of the gesture are passed over, so that only a completed tap is reported.
    if (cell && tap.state() == platform::GestureState::Ended) cell->report(cell->avatarTap_.get());
  }));
  platform::addGestureRecognizer(nameImageView, avatarTap_);
  titleDock->addSubview(nameImageView);

  username = cellLabel(Font::named(kCellFont, 12), kCellBlue);
  jobtitle = cellLabel(Font::named(kCellFont, 10), Color::white(132.0 / 255));
  timeImage = std::make_shared<platform::ImageView>(platform::Image::named("shijian.png"));
  timeImage->setFrame(Rect());
  timeImage->setContentMode(platform::ContentMode::ScaleAspectFit);
  createtime = cellLabel(Font::named(kCellFont, 8), Color::white(170.0 / 255));
  feelImage = std::make_shared<platform::ImageView>(Rect());
  isnewImage = std::make_shared<platform::ImageView>(platform::Image::named("blog_angle.png"));
  // Emptied because the picture is set from the start: without a frame the mark stays unseen until
  // fillTitle finds the entry unread.
  isnewImage->setFrame(Rect());
  for (const platform::View::Ptr& v : std::initializer_list<platform::View::Ptr>{
           username, jobtitle, timeImage, createtime, feelImage, isnewImage})
    titleDock->addSubview(v);

  setUpBottomDock(kCommentTag, kSecretCommentTag);
  star->setDelegate(weak);  // a touch on the stars rates the entry

  ReferLabel = cellLabel(Font::named(kCellFont, 10), kCellBlue);
  cellBackgroudView->addSubview(ReferLabel);
  setUpTextAndPictures();
}

// ---------------------------------------------------------------------------
// Filling

void StatusCell::setStatusCellFrame(std::shared_ptr<const StatusCellFrame> layout) {
  frame_ = std::move(layout);
  // A null layout is stored but changes nothing on screen. Past this line frame_ is set, which
  // fillTitle relies on when it dereferences it.
  if (!frame_) return;
  const StatusCellFrame& f = *frame_;
  const Status& status = f.status();
  cellBackgroudView->setFrame(f.cellBackgroudViewFrame());
  titleDock->setFrame(f.titleDockFrame());
  BottomDock->setFrame(f.BottomDockFrame());
  content->setFrame(f.contentFrame());

  // An entry whose contents are no object gets neither text nor supplementary line, but its title,
  // pictures, positions, stars and comments are still filled.
  const bool hasContents = status.contents.is_object();
  if (hasContents) {
    // Only a supplementary entry gives this label a frame and words; both the date and the weekday
    // come from workdate.
    if (status.isReplenish == "1") {
      ReferLabel->setFrame(f.ReferLabelFrame());
      ReferLabel->setText(platform::localizedString("Submit") + " " +
                          StatusTool::getWorkDateFormatterFromString(status.workdate) + " " +
                          StatusTool::getWeekDateFromString(status.workdate) + " " +
                          platform::localizedString("Work in Weibo"));
    }
    content->setRichText(f.shownText().text);
    // A text cut at its bound also gets a way to open it whole.
    if (f.shownText().cut) offerWholeText();
  }
  fillTitle(status);

  // The pictures go before the positions, because fillPositions reads the grid's hidden state and
  // height to find where its first row starts.
  showPictures(status, f.imageListViewFrame());
  fillPositions(status);
  star->setStar(card::wholeStars(status.score));
  fillComments(status, frame_->currentUser());
  cellHeight_ = f.cellHeight();
  setFrame(frame());
}

void StatusCell::fillTitle(const Status& status) {
  const StatusCellFrame& f = *frame_;
  avatarLoad_ = card::showAvatar(nameImageView, status.imageurl);
  nameImageView->setFrame(f.nameImageViewFrame());
  username->setFrame(f.usernameFrame());
  jobtitle->setFrame(f.jobtitleFrame());
  timeImage->setFrame(f.timeImageFrame());
  createtime->setFrame(f.createtimeFrame());
  username->setText(status.username);
  jobtitle->setText(status.jobtitle);
  createtime->setText(status.createtime());

  // The mark has its picture already, so giving it a frame is all that shows it; for a read entry
  // the frame stays empty.
  if (isUnread(status.isnew)) isnewImage->setFrame(f.isnewImageFrame());
  // A null name means there is no mood to show, and feelImage then keeps both its empty frame and
  // no picture.
  if (const char* mood = card::moodPicture(status.appItemVo)) {
    feelImage->setFrame(Rect(280, 10, 14, 14));
    feelImage->setImage(platform::Image::named(mood));
  }
}

// Stacks the position rows straight below the text, or below the picture grid when that is shown.
// Rows are 20 high: with the text ending at 100 and a grid 65 high, the first starts at 165 and
// the third at 205.
void StatusCell::fillPositions(const Status& status) {
  const double gridHeight = imageListView->isHidden() ? 0 : imageListView->frame().height();
  const double top = content->frame().maxY() + gridHeight;
  const Font font = Font::named(kCellFont, 10);
  for (size_t i = 0; i < status.locationArray.size(); ++i) {
    const std::string text = status.locationArray[i].buttonText();
    // The text is measured in the font size given above, bounded by the card's text width, so that
    // the row is as wide as its words.
    const double w = platform::boundingSize(text, font, StatusCellFrame::kTextWidth).width;
    addPositionRow(creatLocationButtonWithText(text, Rect(5, top + 20.0 * i, w, 20)));
  }
  // Besides skipping the button when nothing is left over, this return keeps the unsigned
  // subtraction below from wrapping round to a huge count.
  if (status.locationList.size() <= StatusCellFrame::kPositionsShown) return;
  addMorePositions(top, status.locationList.size() - StatusCellFrame::kPositionsShown, kMorePositionsTag);
}

std::shared_ptr<platform::Button> StatusCell::creatLocationButtonWithText(const std::string& text, const Rect& frame) {
  return positionRow(text, frame, 0);
}

// ---------------------------------------------------------------------------
// Touches

void StatusCell::report(const StatusCellSender& sender, platform::Button* detail) {
  // The delegate is locked for the length of the call; when it is already gone, the touch is
  // dropped.
  if (auto d = delegate()) d->StatusCellBtnClick(*this, sender, detail);
}

void StatusCell::judgeScoreAction(starView& stars) { report(&stars); }

}  // namespace nimbra::microblog
