/*
 * Builds and fills one row of the micro-blog's list. create() makes the cell and its views once,
 * most of them with empty frames; setStatusCellFrame then takes a computed layout, places the
 * views and fills them. Positions and comment rows are placed from frames set earlier in the same
 * fill, so its order matters. Touches on buttons, avatar, stars and comment rows end in report(),
 * which hands the delegate the touched object as sender. Handlers hold the cell weakly, so they
 * don't keep it alive.
 */
#include "microblog/StatusCell.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "microblog/HttpTool.h"
#include "microblog/StatusTool.h"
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

constexpr const char* kCellFont = "MicrosoftYaHei";
const Color kCellBlue = Color::rgba(1.0 / 255, 123.0 / 255, 1.0);
const Color kCellBorderGrey = Color::white(217.0 / 255);
const Color kCellStripGrey = Color::rgb255(245, 248, 251);
const Color kCellButtonGrey = Color::white(184.0 / 255);

// One line with a cut tail is what lets a long position text end in "…" in
// creatLocationButtonWithText.
std::shared_ptr<platform::Label> cellLabel(const Font& font, const Color& colour) {
  auto l = std::make_shared<platform::Label>(Rect());
  l->setFont(font);
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(platform::TextAlignment::Left);
  l->setNumberOfLines(1);
  l->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  return l;
}

// "0" (as a whole number) marks an entry the user has not read; an empty
// or any other value, none.
bool isUnread(const std::string& isnew) {
  const std::string text = platform::trim(isnew);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the whole text must be used up:
  // "00" counts as unread, "0a" and "0.5" do not, though both parse a 0.
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value == 0;
}

// The mood's picture: happy for "1", unhappy for any other id, none
// without one.
const char* moodPicture(const platform::Value& appItemVo) {
  if (!appItemVo.is_object() || !appItemVo.contains("id")) return nullptr;
  const platform::Value& id = appItemVo["id"];
  if (!id.is_string() && !id.is_number()) return nullptr;
  return platform::textOf(id) == "1" ? "blog_kaixin_hot.png" : "blog_bukaixin_hot1.png";
}

// The row shows whole stars: the score's whole part ("3.5" is three), 0
// for text that is no number.
double wholeStars(const std::string& score) {
  const std::string text = platform::trim(score);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // Text after the number is let through: "3 stars" gives 3. "1e999" is out of range and gives 0;
  // "inf" and "nan" do parse, so isfinite refuses them. trunc cuts toward zero: 4.9 gives 4.
  return error == std::errc() && std::isfinite(value) ? std::trunc(value) : 0;
}

}  // namespace

// The key is translated first and the count put after it: 3 with the word "Comments" gives
// "Comments(3)", 0 the bare word.
std::string commentButtonTitle(const char* key, int count) {
  const std::string word = platform::localizedString(key);
  return count > 0 ? word + "(" + std::to_string(count) + ")" : word;
}

// setUp takes shared_from_this() for its handlers, which needs a shared_ptr to own the cell
// already. The constructor can't do that, so a cell is made here and not by make_shared alone.
std::shared_ptr<StatusCell> StatusCell::create() {
  auto cell = std::make_shared<StatusCell>();
  cell->setUp();
  return cell;
}

StatusCell::StatusCell() : TableViewCell(platform::TableViewCellStyle::Default, "") {}

// The frame is left to setUp. The delegate tells the buttons apart by the tag, and the tap's
// subscription is kept in actions_ with the cell.
std::shared_ptr<platform::Button> StatusCell::stripButton(int tag, const char* image) {
  auto b = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  b->setTag(tag);
  b->setBackgroundColor(Color::clear());
  b->titleLabel()->setFont(Font::named(kCellFont, 10));
  b->setTitleColor(kCellButtonGrey);
  b->setTitleEdgeInsets(platform::EdgeInsets(2, 0, 0, 0));
  b->setImageEdgeInsets(platform::EdgeInsets(0, 0, 0, 10));
  b->setImage(platform::Image::named(image));
  actions_.push_back(onTap(*b));
  return b;
}

// The caller must keep the returned subscription. The cell owns the button, so a strong capture
// here would form a ring that keeps the cell from being freed.
platform::Subscription StatusCell::onTap(platform::Button& button) {
  std::weak_ptr<StatusCell> weak = std::static_pointer_cast<StatusCell>(shared_from_this());
  return button.addTarget(
      [weak](platform::Control& control) {
        auto cell = weak.lock();
        auto tapped = dynamic_cast<platform::Button*>(&control);
        if (cell && tapped) cell->report(tapped);
      },
      platform::ControlEvent::TouchUpInside);
}

void StatusCell::setUp() {
  setBackgroundColor(Color::clear());
  contentView()->setBackgroundColor(Color::clear());
  selectionStyle = platform::TableViewCellSelectionStyle::None;

  cellBackgroudView = std::make_shared<platform::View>(Rect());
  cellBackgroudView->setBackgroundColor(Color::white());
  cellBackgroudView->layer().borderColor = kCellBorderGrey;
  cellBackgroudView->layer().borderWidth = 0.5;
  cellBackgroudView->layer().cornerRadius = 3;
  cellBackgroudView->setClipsToBounds(true);
  cellBackgroudView->setUserInteractionEnabled(true);
  contentView()->addSubview(cellBackgroudView);

  titleDock = std::make_shared<platform::Label>(Rect());
  titleDock->setUserInteractionEnabled(true);
  titleDock->layer().borderColor = kCellBorderGrey;
  titleDock->layer().borderWidth = 0.5;
  cellBackgroudView->addSubview(titleDock);

  nameImageView = std::make_shared<platform::ImageView>(Rect());
  nameImageView->setBackgroundColor(Color::lightGray());
  nameImageView->layer().cornerRadius = 12.2;
  nameImageView->setClipsToBounds(true);
  nameImageView->setUserInteractionEnabled(true);
  avatarTap_ = platform::TapGestureRecognizer::make();
  std::weak_ptr<StatusCell> weak = std::static_pointer_cast<StatusCell>(shared_from_this());
  actions_.push_back(avatarTap_->addTarget([weak](platform::GestureRecognizer& tap) {
    auto cell = weak.lock();
    // Only the Ended state counts, so the other states of a gesture send no report. The recognizer
    // is reached through the locked cell, which keeps it alive during the call.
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
  // An empty frame hides the picture: fillTitle gives this one a size only for an unread entry,
  // and feelImage only for an entry with a mood.
  isnewImage->setFrame(Rect());
  for (const platform::View::Ptr& v : std::initializer_list<platform::View::Ptr>{
           username, jobtitle, timeImage, createtime, feelImage, isnewImage})
    titleDock->addSubview(v);

  BottomDock = std::make_shared<platform::View>(Rect());
  BottomDock->setUserInteractionEnabled(true);
  BottomDock->setBackgroundColor(kCellStripGrey);
  BottomDock->layer().borderColor = kCellBorderGrey;
  BottomDock->layer().borderWidth = 0.5;
  cellBackgroudView->addSubview(BottomDock);
  star = starView::initWithFrame(Rect(5, 7.5, 70, 14));
  star->setDelegate(weak);
  BottomDock->addSubview(star);
  linelabel1 = cellLabel(Font::named(kCellFont, 10), Color::clear());
  linelabel2 = cellLabel(Font::named(kCellFont, 10), Color::clear());
  linelabel1->setFrame(Rect(170, 7, 1, 16));
  linelabel2->setFrame(Rect(240, 7, 1, 16));
  for (const auto& line : {linelabel1, linelabel2}) {
    line->setBackgroundColor(kCellBorderGrey.withAlpha(0.5));
    BottomDock->addSubview(line);
  }
  comment = stripButton(kCommentTag, "pinlun.png");
  comment->setFrame(Rect(170, 0, 70, 30));
  secretComment = stripButton(kSecretCommentTag, "sipin.png");
  secretComment->setFrame(Rect(240, 0, 70, 30));
  BottomDock->addSubview(comment);
  BottomDock->addSubview(secretComment);

  ReferLabel = cellLabel(Font::named(kCellFont, 10), kCellBlue);
  content = std::make_shared<platform::RichTextLabel>();
  content->setTextColor(Color::white(65.0 / 255));
  content->setFont(Font::named(kCellFont, 12));
  content->setLineBreakMode(platform::LineBreakMode::WordWrap);
  content->setBackgroundColor(Color::clear());
  imageListView = ImageListView::initWithFrame();
  imageListView->setUserInteractionEnabled(true);
  cellBackgroudView->addSubview(ReferLabel);
  cellBackgroudView->addSubview(content);
  cellBackgroudView->addSubview(imageListView);
}

// Takes only y and width from the caller: x 0 and width 320 become x 5 and width 310, a gap of 5
// on both sides. The height comes from cellHeight_, whatever is passed in.
void StatusCell::setFrame(const Rect& frame) {
  TableViewCell::setFrame(Rect(5, frame.y(), frame.width() - 10, cellHeight_));
}

// ---------------------------------------------------------------------------
// Filling

void StatusCell::setStatusCellFrame(std::shared_ptr<const StatusCellFrame> layout) {
  // Expects a fresh cell: positions, comment rows and their subscriptions are added without taking
  // earlier ones out. A null layout is stored too, but leaves the views as they are.
  frame_ = std::move(layout);
  if (!frame_) return;
  const StatusCellFrame& f = *frame_;
  const Status& status = f.status();
  cellBackgroudView->setFrame(f.cellBackgroudViewFrame());
  titleDock->setFrame(f.titleDockFrame());
  BottomDock->setFrame(f.BottomDockFrame());
  content->setFrame(f.contentFrame());

  const bool hasContents = status.contents.is_object();
  if (hasContents) {
    // Only an entry marked "1" gets the line with its work date and weekday; for the others
    // ReferLabel keeps its empty frame.
    if (status.isReplenish == "1") {
      ReferLabel->setFrame(f.ReferLabelFrame());
      ReferLabel->setText(platform::localizedString("Submit") + " " +
                          StatusTool::getWorkDateFormatterFromString(status.workdate) + " " +
                          StatusTool::getWeekDateFromString(status.workdate) + " " +
                          platform::localizedString("Work in Weibo"));
    }
    content->setText(HttpTool::cleanedText(StatusCellFrame::htmlText(status)));
  }
  fillTitle(status);

  // Set before fillPositions, which reads this flag: a hidden grid counts as height 0, and the
  // positions move up right under the text.
  imageListView->setHidden(true);
  if (hasContents) {
    const std::string ids = StatusCellFrame::imageIds(status);
    if (!ids.empty()) {
      imageListView->setHidden(false);
      imageListView->setFrame(f.imageListViewFrame());
      imageListView->setImageUrls(ImageListView::addressesForIds(ids));
    }
  }
  fillPositions(status);
  star->setStar(wholeStars(status.score));
  fillComments(status);
  // The height must be stored before setFrame, which reads it and would otherwise apply the old
  // one.
  cellHeight_ = f.cellHeight();
  setFrame(frame());
}

void StatusCell::fillTitle(const Status& status) {
  const StatusCellFrame& f = *frame_;
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  // Without an avatar path there is nothing to ask for: the default stays.
  if (status.imageurl.empty()) nameImageView->setImage(placeholder);
  else avatarLoad_ = HttpTool::downloadImage(HttpTool::getBaseURLSring() + status.imageurl, placeholder, nameImageView);
  nameImageView->setFrame(f.nameImageViewFrame());
  username->setFrame(f.usernameFrame());
  jobtitle->setFrame(f.jobtitleFrame());
  timeImage->setFrame(f.timeImageFrame());
  createtime->setFrame(f.createtimeFrame());
  username->setText(status.username);
  jobtitle->setText(status.jobtitle);
  createtime->setText(status.createtime());

  if (isUnread(status.isnew)) isnewImage->setFrame(f.isnewImageFrame());
  if (const char* mood = moodPicture(status.appItemVo)) {
    feelImage->setFrame(Rect(280, 10, 14, 14));
    feelImage->setImage(platform::Image::named(mood));
  }
}

void StatusCell::fillPositions(const Status& status) {
  const double gridHeight = imageListView->isHidden() ? 0 : imageListView->frame().height();
  // Both frames must be set by now. With a text ending at y 80 and a grid 60 high, top is 140 and
  // the positions stand at 140, 160, 180.
  const double top = content->frame().maxY() + gridHeight;
  const Font font = Font::named(kCellFont, 10);
  for (size_t i = 0; i < status.locationArray.size(); ++i) {
    const std::string text = status.locationArray[i].buttonText();
    // Only x, y and height of this frame count: creatLocationButtonWithText measures the text
    // again for its own width.
    const double w = platform::boundingSize(text, font, StatusCellFrame::kTextWidth).width;
    locationButton = creatLocationButtonWithText(text, Rect(5, top + 20.0 * i, w, 20));
    locationButtons.push_back(locationButton);
    cellBackgroudView->addSubview(locationButton);
  }
  // The early return also keeps the unsigned subtraction in the title below from wrapping round
  // under zero.
  if (status.locationList.size() <= StatusCellFrame::kPositionsShown) return;
  // 60 is three rows of 20, so the button stands right under the third position and depends on the
  // row height used above.
  moreLocationsButton = std::make_shared<platform::Button>(Rect(90, top + 60, 120, 20), platform::ButtonType::Custom);
  moreLocationsButton->setTag(kMorePositionsTag);
  moreLocationsButton->setBackgroundColor(Color::clear());
  moreLocationsButton->setTitleColor(kCellButtonGrey);
  moreLocationsButton->titleLabel()->setFont(Font::named(kCellFont, 11));
  moreLocationsButton->setTitle(platform::localizedString("Other") +
                                std::to_string(status.locationList.size() - StatusCellFrame::kPositionsShown) +
                                platform::localizedString("number Location"));
  actions_.push_back(onTap(*moreLocationsButton));
  cellBackgroudView->addSubview(moreLocationsButton);
  moreLocationsArrow = std::make_shared<platform::ImageView>(Rect(210, top + 65, 8, 8));
  moreLocationsArrow->setImage(platform::Image::named("下拉.png"));
  cellBackgroudView->addSubview(moreLocationsArrow);
}

std::shared_ptr<platform::Button> StatusCell::creatLocationButtonWithText(const std::string& text, const Rect& frame) {
  const Font font = Font::named(kCellFont, 10);
  // The pin, the text and a margin stay within the card: a longer text
  // ends in "…" instead of running off the card's edge.
  const double room = StatusCellFrame::kCardWidth - 5 - frame.x() - 47;
  // 47 is the 32 before the text, where the pin stands, plus 15 after it. At x 5 the text may take
  // kCardWidth - 57; the max with 0 keeps a frame far to the right from giving a negative width.
  const double w = std::min(platform::boundingSize(text, font, 9999).width, std::max(room, 0.0));
  auto button = std::make_shared<platform::Button>(Rect(frame.x(), frame.y(), w + 47, frame.height()),
                                                   platform::ButtonType::Custom);
  actions_.push_back(onTap(*button));
  auto pin = std::make_shared<platform::ImageView>(Rect(10, (frame.height() - 17) / 2, 17, 17));
  pin->setImage(platform::Image::named("blog_loaction_ok.png"));
  button->addSubview(pin);
  auto text_ = cellLabel(font, Color::rgba(0, 0.35, 1));
  text_->setTag(kPositionLabelTag);
  text_->setFrame(Rect(32, 0, w, frame.height()));
  text_->setText(text);
  button->addSubview(text_);
  return button;
}

void StatusCell::fillComments(const Status& status) {
  int publicCount = 0, privateCount = 0;
  // The conditional yields the counter itself, not a copy, so the += 1 lands on the right one: two
  // public replies and a private one leave 2 and 1.
  for (const Reply& reply : status.replyVoArray) (reply.isPrivate() ? privateCount : publicCount) += 1;
  std::weak_ptr<StatusCell> weak = std::static_pointer_cast<StatusCell>(shared_from_this());
  // The rows are laid out from the bottom strip's lower edge, so BottomDock must have its frame by
  // now. They get the cell weakly and report through commenViewBtnClick.
  commentArray = makeCommentRows(status, BottomDock->frame().maxY(), frame_->currentUser(), weak);
  for (const auto& row : commentArray) cellBackgroudView->addSubview(row);
  if (!commentArray.empty()) commentview = commentArray.back();
  comment->setTitle(commentButtonTitle("Comments", publicCount));
  secretComment->setTitle(commentButtonTitle("Private Comments", privateCount));
}

// ---------------------------------------------------------------------------
// Touches

void StatusCell::report(const StatusCellSender& sender, platform::Button* detail) {
  if (auto d = delegate()) d->StatusCellBtnClick(*this, sender, detail);
}

// The row goes as sender and the pressed button as detail, so the delegate learns both which
// comment was touched and, by the button's tag, what was pressed.
void StatusCell::commenViewBtnClick(commenView& row, platform::Button& button) { report(&row, &button); }

void StatusCell::judgeScoreAction(starView& stars) { report(&stars); }

}  // namespace nimbra::microblog
