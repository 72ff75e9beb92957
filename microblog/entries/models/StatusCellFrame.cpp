/*
 * Stacks one entry's parts from the title strip down to the comment rows and derives the card and
 * row height from where the last part ends. Both setStatus overloads and showAllPositions end in
 * compute, which resets the stacked rectangles and then places each part below the ones before it.
 * The helpers for text, picture ids and title widths feed it, and the card's top and the row
 * margin come from the constructor.
 */
#include "microblog/entries/models/StatusCellFrame.h"

#include <algorithm>

#include "core/Session.h"
#include "microblog/entries/models/EntryGeometry.h"
#include "platform/graphics/Font.h"

namespace nimbra::microblog {

using platform::Font;
using platform::Rect;

namespace {

// A member of the entry's body as text: a text, or a number written out;
// anything else is absent.
std::string bodyText(const platform::Value& contents, const char* key) {
  if (!contents.is_object()) return "";
  return platform::stringOf(contents, key);
}

}  // namespace

std::string StatusCellFrame::htmlText(const Status& status) { return bodyText(status.contents, "htmlstr"); }

std::string StatusCellFrame::imageIds(const Status& status) { return bodyText(status.contents, "imageids"); }

int StatusCellFrame::pictureCount(const Status& status) {
  const std::string ids = imageIds(status);
  if (ids.empty()) return 0;
  // Counts separators, not ids: "12,15,18" has two commas and gives 3. Nothing between two commas
  // still counts as a picture.
  return static_cast<int>(std::count(ids.begin(), ids.end(), ',')) + 1;
}

double StatusCellFrame::titleWidth(const std::string& text, double fontSize) {
  if (text.empty()) return 0;
  const double w = platform::measureText(text, Font::named(StatusCellFrame::kLayoutFont, fontSize)).width;
  // Widths up to 110 stay as measured, so 108 remains 108 while 115 becomes 100.
  return w > kWideName ? kNarrowedWidth : w;
}

std::string StatusCellFrame::measuredPositionText(const LocationModel& position) {
  return position.createtime + " " + position.locationName;
}

void StatusCellFrame::setStatus(Status status) {
  // The user is read from the session at this call and then stored, so a later recompute keeps the
  // same one.
  setStatus(std::move(status), Session::current().login().resultServerCurrentId());
}

void StatusCellFrame::setStatus(Status status, const std::string& currentUser) {
  status_ = std::move(status);
  currentUser_ = currentUser;
  compute();
}

void StatusCellFrame::showAllPositions() {
  status_.locationArray = status_.locationList;
  // hasMorePositions looks at this list, so clearing it removes the extra 20 points in compute.
  status_.locationList.clear();
  compute();
}

void StatusCellFrame::compute() {
  // From nothing: a rectangle this entry does not need is zero, whatever
  // an earlier entry of this layout needed.
  for (Rect* r : {&card_, &titleDock_, &refer_, &content_, &imageList_, &location_, &bottomDock_})
    *r = Rect();
  cellHeight_ = positionsHeight_ = commentsHeight_ = 0;
  shownText_ = ShownText();

  titleDock_ = Rect(0, 0, kCardWidth, kTitleHeight);
  const bool hasContents = status_.contents.is_object();
  if (hasContents) {
    if (status_.isReplenish == "1") refer_ = Rect(kTextX, kTitleHeight + 5, kTextWidth, kReferHeight);
    shownText_ = ShownText::of(htmlText(status_));
    const double t = shownText_.height(kTextWidth, 12);
    // An unset refer_ is zero high, so the text starts at 40, or at 60 below a supplementary line.
    // This is why refer_ has to be set first.
    content_ = Rect(kTextX, kTitleHeight + refer_.height() + 5, kTextWidth, std::max(t, kTextFloor));
    if (const int n = pictureCount(status_); n > 0) {
      const auto size = PictureGrid::sizeFor(n);
      imageList_ = Rect(kTextX, content_.maxY(), size.width, size.height);
    }
  }

  // Positions: one row each below the grid, the last row's rectangle kept.
  const auto& shown = status_.locationArray;
  const Font positionFont = Font::named(StatusCellFrame::kLayoutFont, 10);
  for (size_t i = 0; i < shown.size(); ++i) {
    const double w = platform::boundingSize(measuredPositionText(shown[i]), positionFont, kTextWidth).width;
    location_ = Rect(5, content_.maxY() + imageList_.height() + kPositionHeight * i, w, kPositionHeight);
  }
  // With no row shown there is no room for the more-positions row either, however long the full
  // list is. Three rows out of five positions take 60 + 20 = 80.
  if (!shown.empty())
    positionsHeight_ = kPositionHeight * shown.size() + (hasMorePositions() ? kPositionHeight : 0);

  if (hasContents) {
    const bool pictures = imageList_.height() > 0, positions = positionsHeight_ > 0;
    const double gap = (pictures ? 5 : 0) + (positions ? 5 : 0);
    bottomDock_ = Rect(0, content_.maxY() + imageList_.height() + positionsHeight_ + gap, kCardWidth, kBottomHeight);
    commentsHeight_ = commentRowsHeight(status_.replyVoArray, currentUser_);
    // Text 40 high and three pictures (50) without positions put the strip at 80 + 50 + 5 = 135,
    // so the card is 165 high before comments. With the default margin of 5 the row is 170.
    card_ = Rect(0, cardTop_, kCardWidth, bottomDock_.maxY() + commentsHeight_);
  }
  cellHeight_ = card_.height() + rowMargin_;

  nameImage_ = Rect(5, 5, 25, 25);
  username_ = Rect(35, 5, titleWidth(status_.username, 12), 20);
  // Follows the name's final width: a name 60 wide puts the job title at 35 + 10 + 60 = 105.
  jobtitle_ = Rect(username_.x() + 10 + username_.width(), 5, titleWidth(status_.jobtitle, 10), 20);
  timeImage_ = Rect(33, 22, 14, 14);
  createtime_ = Rect(52, 20, 120, 15);
  feelImage_ = Rect(280, 10, 14, 14);
  isnewImage_ = Rect(titleDock_.width() - 12, 0, 12, 12);
  star_ = Rect(5, 7.5, 70, 14);
  line1_ = Rect(170, 5, 1, 20);
  comment_ = Rect(170, 0, 70, 30);
  line2_ = Rect(240, 5, 1, 20);
  secretComment_ = Rect(240, 0, 70, 30);
}

}  // namespace nimbra::microblog
