/*
 * Builds and fills a table cell that shows one blog day as a card: title dock, text or empty-day
 * placeholder, pictures, positions, bottom dock and comment rows. create() makes the fixed views
 * through setUp; setMyWeiboCellFrame then places them from a computed layout and adds the views
 * that depend on the day. Filling adds position buttons and comment rows without removing earlier
 * ones, so it suits a newly created cell. Taps on the buttons, the comment rows and the
 * placeholder all end in report, which passes them to the delegate.
 */
#include "microblog/MyWeiboCell.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "microblog/HttpTool.h"
#include "microblog/StatusCellFrame.h"
#include "microblog/StatusTool.h"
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

constexpr const char* kCellFont = "MicrosoftYaHei";
// Color::white takes a fraction from 0 to 1, hence the division by 255, while rgb255 takes the 0
// to 255 values directly.
const Color kBorderGrey = Color::white(217.0 / 255);
const Color kDockGrey = Color::rgb255(245, 248, 251);
const Color kButtonGrey = Color::white(184.0 / 255);
const Color kDarkText = Color::white(23.0 / 255);

std::shared_ptr<platform::Label> label(const Font& font, const Color& colour,
                                       platform::TextAlignment alignment = platform::TextAlignment::Left) {
  auto l = std::make_shared<platform::Label>(Rect());
  l->setFont(font);
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(alignment);
  l->setNumberOfLines(1);
  l->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  return l;
}

// Happy for "1", unhappy for any other id, none without one.
const char* moodPicture(const platform::Value& appItemVo) {
  // The id may arrive as a string or as a number. Any other kind, such as null or an object, shows
  // no picture, as does an empty string.
  if (!appItemVo.is_object() || !appItemVo.contains("id")) return nullptr;
  const platform::Value& id = appItemVo["id"];
  if (!id.is_string() && !id.is_number()) return nullptr;
  const std::string text = platform::textOf(id);
  if (text.empty()) return nullptr;
  return text == "1" ? "blog_kaixin_hot.png" : "blog_bukaixin_hot1.png";
}

// Whole stars: "3.5" shows three; text that is no number none.
double wholeStars(const std::string& score) {
  const std::string text = platform::trim(score);
  double value = 0;
  // from_chars accepts no leading blanks, which is why the text is trimmed first. It stops at the
  // first character that doesn't fit, so "4.5 points" still gives 4. It also reads "inf" and "nan"
  // as numbers; isfinite turns those into 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() && std::isfinite(value) ? std::trunc(value) : 0;
}

// A count of 3 gives the localized word followed by "(3)"; a count of 0 gives the bare word.
std::string dockTitle(const char* key, size_t count) {
  const std::string word = platform::localizedString(key);
  return count > 0 ? word + "(" + std::to_string(count) + ")" : word;
}

}  // namespace

// setUp calls shared_from_this for the tap handlers and the placeholder's delegate, which works
// only once a shared_ptr owns the cell. That is why it runs here and not in the constructor.
std::shared_ptr<MyWeiboCell> MyWeiboCell::create() {
  auto cell = std::make_shared<MyWeiboCell>();
  cell->setUp();
  return cell;
}

MyWeiboCell::MyWeiboCell() : TableViewCell(platform::TableViewCellStyle::Default, "") {}

// The handler holds the cell weakly: the cell owns the button, so a strong pointer in the handler
// would keep both alive for good. Callers store the returned subscription in actions_, next to the
// views it serves.
platform::Subscription MyWeiboCell::onTap(platform::Button& b) {
  std::weak_ptr<MyWeiboCell> weak = std::static_pointer_cast<MyWeiboCell>(shared_from_this());
  return b.addTarget(
      [weak](platform::Control& control) {
        auto cell = weak.lock();
        auto tapped = dynamic_cast<platform::Button*>(&control);
        if (cell && tapped) cell->report(tapped);
      },
      platform::ControlEvent::TouchUpInside);
}

// Makes a button of the bottom dock with its icon and tap handler. The frame stays empty and the
// title unset until the caller supplies them. The right inset of 10 on the image keeps the icon
// off the title.
std::shared_ptr<platform::Button> MyWeiboCell::dockButton(int tag, const char* image) {
  auto b = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  b->setTag(tag);
  b->setBackgroundColor(Color::clear());
  b->titleLabel()->setFont(Font::named(kCellFont, 10));
  b->setTitleColor(kButtonGrey);
  b->setTitleEdgeInsets(platform::EdgeInsets(2, 0, 0, 0));
  b->setImageEdgeInsets(platform::EdgeInsets(0, 0, 0, 10));
  b->setImage(platform::Image::named(image));
  actions_.push_back(onTap(*b));
  return b;
}

// Creates the views that every day shares. Many start with an empty frame and stay invisible until
// filling gives them a place, so a part the day lacks needs no removal. The order of the
// addSubview calls is the stacking order, later views lying on top.
void MyWeiboCell::setUp() {
  setBackgroundColor(Color::clear());
  contentView()->setBackgroundColor(Color::clear());
  selectionStyle = platform::TableViewCellSelectionStyle::None;

  cellBackgroudView = std::make_shared<platform::View>(Rect());
  cellBackgroudView->setBackgroundColor(Color::white());
  cellBackgroudView->layer().borderColor = kBorderGrey;
  cellBackgroudView->layer().borderWidth = 0.5;
  cellBackgroudView->layer().cornerRadius = 3;
  cellBackgroudView->setClipsToBounds(true);
  cellBackgroudView->setUserInteractionEnabled(true);
  contentView()->addSubview(cellBackgroudView);

  // ---- The title dock ----
  titleDock = std::make_shared<platform::Label>(Rect());
  titleDock->setUserInteractionEnabled(true);
  titleDock->setClipsToBounds(true);
  titleDock->layer().borderColor = kBorderGrey;
  titleDock->layer().borderWidth = 0.5;
  cellBackgroudView->addSubview(titleDock);

  dayTime = label(Font::named(kCellFont, 11), kDarkText, platform::TextAlignment::Center);
  dayTime->setFrame(Rect(2, 2, 35, 15));
  todaytime = label(Font::named(kCellFont, 9), Color::black(), platform::TextAlignment::Center);
  todaytime->setFrame(Rect(0, 18, 40, 15));
  // Sized for "今天" and "3月7日": a longer label ("Wednesday") shrinks to
  // fit instead of losing its end.
  for (const auto& day : {dayTime, todaytime}) {
    day->setAdjustsFontSizeToFitWidth(true);
    day->setMinimumScaleFactor(0.5);
  }
  nameImageView = std::make_shared<platform::ImageView>(Rect(45, 6, 22, 22));
  // Half of the 22-point side, so the clipped picture becomes a circle.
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
  // The touch area of the edit control; editImage only draws the icon. It comes last in the list
  // below so that it lies above the other title views and receives the touch.
  button = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  button->setTag(kEditTag);
  button->setBackgroundColor(Color::clear());
  actions_.push_back(onTap(*button));
  for (const platform::View::Ptr& v : std::initializer_list<platform::View::Ptr>{
           dayTime, todaytime, nameImageView, username, jobtitle, time, feelImage, editImage, button})
    titleDock->addSubview(v);

  // ---- The bottom dock ----
  BottomDock = std::make_shared<platform::View>(Rect());
  BottomDock->setUserInteractionEnabled(true);
  BottomDock->setBackgroundColor(kDockGrey);
  BottomDock->layer().borderColor = kBorderGrey;
  BottomDock->layer().borderWidth = 0.5;
  cellBackgroudView->addSubview(BottomDock);
  star = starView::initWithFrame(Rect(5, 7.5, 70, 14));  // shows the score; takes no rating
  BottomDock->addSubview(star);
  // The two labels carry no text and serve as one-point dividers at x = 170 and 240, the left
  // edges of the two comment buttons. The buttons are added after them but have clear backgrounds,
  // so the lines still show through.
  linelabel1 = label(Font::named(kCellFont, 10), Color::clear());
  linelabel2 = label(Font::named(kCellFont, 10), Color::clear());
  linelabel1->setFrame(Rect(170, 7, 1, 16));
  linelabel2->setFrame(Rect(240, 7, 1, 16));
  for (const auto& line : {linelabel1, linelabel2}) {
    line->setBackgroundColor(kBorderGrey.withAlpha(0.5));
    BottomDock->addSubview(line);
  }
  comment = dockButton(kCommentTag, "pinlun.png");
  comment->setFrame(Rect(170, 0, 70, 30));
  secretComment = dockButton(kSecretCommentTag, "sipin.png");
  secretComment->setFrame(Rect(240, 0, 70, 30));
  // Titles without counts, shown until fillComments sets them again with the day's numbers.
  comment->setTitle(platform::localizedString("Comments"));
  secretComment->setTitle(platform::localizedString("Private Comments"));
  BottomDock->addSubview(comment);
  BottomDock->addSubview(secretComment);

  // ---- The day ----
  noReferView = NoReferView::initWithFrame(Rect());
  noReferView->setBackgroundColor(Color::rgb255(244, 244, 244));
  noReferView->setClipsToBounds(true);
  // The cell owns the placeholder, so the placeholder refers back to it weakly; a strong reference
  // would form a cycle.
  noReferView->setDelegate(std::weak_ptr<NoReferViewDelegate>(std::static_pointer_cast<MyWeiboCell>(shared_from_this())));
  cellBackgroudView->addSubview(noReferView);
  content = std::make_shared<platform::RichTextLabel>();
  content->setTextColor(Color::white(65.0 / 255));
  content->setFont(Font::named(kCellFont, 12));
  content->setLineBreakMode(platform::LineBreakMode::WordWrap);
  content->setBackgroundColor(Color::clear());
  cellBackgroudView->addSubview(content);
  imageListView = ImageListView::initWithFrame();
  imageListView->setUserInteractionEnabled(true);
  imageListView->setHidden(true);
  cellBackgroudView->addSubview(imageListView);
}

// Takes only y and width from the frame given. The cell starts 5 points from the left and gives up
// 10 points of width, so a width of 320 becomes 310. The height is the one computed for the day,
// whatever height was passed in.
void MyWeiboCell::setFrame(const Rect& frame) {
  TableViewCell::setFrame(Rect(5, frame.y(), frame.width() - 10, cellHeight_));
}

// ---------------------------------------------------------------------------
// Filling

void MyWeiboCell::setMyWeiboCellFrame(std::shared_ptr<const MyWeiboCellFrame> layout) {
  // A null layout is stored but leaves the views as they are. The helpers called below read
  // frame_, so it must be set before them.
  frame_ = std::move(layout);
  if (!frame_) return;
  const MyWeiboCellFrame& f = *frame_;
  const Status& status = f.status();
  titleDock->setFrame(f.titleDockFrame());
  // Must come before fillComments, which starts the comment rows at the lower edge of this dock.
  BottomDock->setFrame(f.BottomDockFrame());

  if (status.createdate.empty()) {
    // No entry that day: the placeholder, no text, no edit control.
    noReferView->showDay(status, f.NoReferViewFrame());
    content->setFrame(Rect());
    editImage->setFrame(Rect());
  } else {
    // The placeholder and the text exclude each other: whichever the day doesn't use gets an empty
    // frame.
    noReferView->setFrame(Rect());
    content->setFrame(f.contentFrame());
    if (status.contents.is_object()) content->setText(HttpTool::cleanedText(StatusCellFrame::htmlText(status)));
    // For an entry that may not be edited, the icon and its button keep the empty frames from
    // setUp, so there is nothing to see or touch.
    if (MyWeiboCellFrame::editable(status)) {
      editImage->setFrame(f.editImageFrame());
      button->setFrame(kEditButtonFrame);
    }
  }
  fillTitle(status);

  if (status.contents.is_object()) {
    // The list view stays hidden, as setUp left it, unless the entry names at least one picture.
    const std::string ids = StatusCellFrame::imageIds(status);
    if (!ids.empty()) {
      imageListView->setHidden(false);
      imageListView->setFrame(f.imageListViewFrame());
      imageListView->setImageUrls(ImageListView::addressesForIds(ids));
    }
  }
  fillPositions(status);
  fillComments(status);
  cellBackgroudView->setFrame(f.cellBackgroudViewFrame());
  // The height has to be stored before setFrame runs, because setFrame reads cellHeight_ and
  // ignores the height in its argument.
  cellHeight_ = f.cellHeight();
  setFrame(frame());
}

void MyWeiboCell::fillTitle(const Status& status) {
  const MyWeiboCellFrame& f = *frame_;
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  // Without an avatar path there is nothing to ask for: the default shows.
  if (status.imageurl.empty()) nameImageView->setImage(placeholder);
  else avatarLoad_ = HttpTool::downloadImage(HttpTool::getBaseURLSring() + status.imageurl, placeholder, nameImageView);
  // The name and title frames come from the layout, while the time, the clock icon and the mood
  // picture have fixed places.
  username->setFrame(f.usernameFrame());
  jobtitle->setFrame(f.jobtitleFrame());
  username->setText(status.username);
  jobtitle->setText(status.jobtitle);
  star->setStar(wholeStars(status.score));

  if (status.createdate.empty()) {
    time->setFrame(Rect());
  } else {
    // The clock icon is made here and not in setUp, because only a day with an entry has a time to
    // show beside it.
    timeImage = std::make_shared<platform::ImageView>(Rect(73, 20, 14, 14));
    timeImage->setImage(platform::Image::named("shijian.png"));
    timeImage->setContentMode(platform::ContentMode::ScaleAspectFit);
    timeImage->setBackgroundColor(Color::clear());
    titleDock->addSubview(timeImage);
    time->setText(status.createtime());
  }
  dayTime->setText(StatusTool::getWorkDateFromString(status.workdate));
  todaytime->setText(StatusTool::getWorkDateFormatterFromString(status.workdate));
  // Without a mood, feelImage keeps its empty frame and shows nothing.
  if (const char* mood = moodPicture(status.appItemVo)) {
    feelImage->setFrame(Rect(265, 8, 14, 14));
    feelImage->setImage(platform::Image::named(mood));
  }
}

// Adds one button for each position of the entry, and a further one when the layout reports
// positions beyond those it shows. An empty day has neither.
void MyWeiboCell::fillPositions(const Status& status) {
  if (!frame_ || frame_->isEmptyDay()) return;
  for (size_t i = 0; i < status.locationArray.size(); ++i) {
    // The width of 0 is a placeholder: the helper measures the text and sets the real width. After
    // the loop locationButton is the last one made, while locationButtons holds them all.
    locationButton = creatLocationButtonWithText(status.locationArray[i].buttonText(),
                                                 Rect(5, frame_->positionTop(i), 0, 20));
    locationButtons.push_back(locationButton);
    cellBackgroudView->addSubview(locationButton);
  }
  const size_t more = frame_->morePositions();
  if (more == 0) return;
  const double top = frame_->positionTop(0);
  // Starts 60 points below the first position, the height of three 20-point buttons. The arrow
  // made below begins at x = 210, exactly where this button ends (90 + 120).
  moreLocationsButton = std::make_shared<platform::Button>(Rect(90, top + 60, 120, 20), platform::ButtonType::Custom);
  moreLocationsButton->setTag(kMorePositionsTag);
  moreLocationsButton->setBackgroundColor(Color::clear());
  moreLocationsButton->setTitleColor(kButtonGrey);
  moreLocationsButton->titleLabel()->setFont(Font::named(kCellFont, 11));
  // The count stands between two localized pieces, so each translation has to read properly around
  // a number.
  moreLocationsButton->setTitle(platform::localizedString("Other") + std::to_string(more) +
                                platform::localizedString("number Location"));
  actions_.push_back(onTap(*moreLocationsButton));
  cellBackgroudView->addSubview(moreLocationsButton);
  moreLocationsArrow = std::make_shared<platform::ImageView>(Rect(210, top + 65, 8, 8));
  moreLocationsArrow->setImage(platform::Image::named("下拉.png"));
  cellBackgroudView->addSubview(moreLocationsArrow);
}

std::shared_ptr<platform::Button> MyWeiboCell::creatLocationButtonWithText(const std::string& text, const Rect& frame) {
  const Font font = Font::named(kCellFont, 10);
  // The pin, the text and a margin stay within the card: a longer text
  // ends in "…" instead of running off the card's edge.
  const double room = MyWeiboCellFrame::kCardWidth - 5 - frame.x() - 47;
  // The 47 points are the 32 before the text and a margin of 15 after it. With x = 5 the room is
  // kCardWidth - 57, so the button ends at kCardWidth - 5 at the latest. The limit of 9999
  // measures the text on one line, and the max keeps a narrow card from giving a negative width.
  const double w = std::min(platform::boundingSize(text, font, 9999).width, std::max(room, 0.0));
  auto b = std::make_shared<platform::Button>(Rect(frame.x(), frame.y(), w + 47, frame.height()),
                                              platform::ButtonType::Custom);
  // Position buttons all share this tag. The label inside has a tag of its own, by which it can be
  // found among the button's subviews.
  b->setTag(kPositionTag);
  actions_.push_back(onTap(*b));
  // Centres the 17-point pin vertically: in a 20-point button it starts at 1.5.
  auto pin = std::make_shared<platform::ImageView>(Rect(10, (frame.height() - 17) / 2, 17, 17));
  pin->setImage(platform::Image::named("blog_loaction_ok.png"));
  b->addSubview(pin);
  auto text_ = label(font, Color::rgba(0, 0.35, 1));
  text_->setTag(kPositionLabelTag);
  text_->setFrame(Rect(32, 0, w, frame.height()));
  text_->setText(text);
  b->addSubview(text_);
  return b;
}

void MyWeiboCell::fillComments(const Status& status) {
  std::weak_ptr<MyWeiboCell> weak = std::static_pointer_cast<MyWeiboCell>(shared_from_this());
  // The rows start right under the bottom dock and get the cell as a weak reference, since the
  // cell owns them. The current user comes from the layout.
  commentArray = makeCommentRows(status, BottomDock->frame().maxY(), frame_->currentUser(), weak);
  for (const auto& row : commentArray) cellBackgroudView->addSubview(row);
  // Keeps the last row at hand; without comments the field is left untouched.
  if (!commentArray.empty()) commentview = commentArray.back();
  // The public and private counts are taken from the status separately, not from the number of
  // rows made.
  comment->setTitle(dockTitle("Comments", MyWeiboCellFrame::publicComments(status)));
  secretComment->setTitle(dockTitle("Private Comments", MyWeiboCellFrame::privateComments(status)));
}

// ---------------------------------------------------------------------------
// Touches

void MyWeiboCell::report(const MyWeiboCellSender& sender, platform::Button* detail) {
  // When the delegate is gone the tap is dropped silently. The sender is the pressed button, a
  // comment row or the placeholder; detail carries the button pressed within a comment row.
  if (auto d = delegate()) d->MyWeiboCellBtnClick(*this, sender, detail);
}

void MyWeiboCell::commenViewBtnClick(commenView& row, platform::Button& b) { report(&row, &b); }

// Reports the placeholder itself as the sender; which of its buttons was pressed is not passed on.
void MyWeiboCell::NoReferViewbtnClick(platform::Button&) { report(noReferView.get()); }

}  // namespace nimbra::microblog
