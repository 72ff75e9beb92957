/*
 * Turns one day's record into rectangles and a row height, and answers which actions a day offers.
 * setStatus and showAllPositions change the stored record and then run compute, which rebuilds the
 * layout from zero and branches on whether the day has contents. The static checks keep no state:
 * they work on the record handed to them, with ages taken from StatusTool.
 */
#include "microblog/entries/models/MyWeiboCellFrame.h"

#include <algorithm>
#include <cmath>

#include "microblog/entries/models/EntryGeometry.h"
#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/models/StatusTool.h"
#include "platform/graphics/Font.h"

namespace nimbra::microblog {

using platform::Rect;

namespace {

// An empty text takes no width and a long one stops at 90. A name measured at 120 therefore puts
// the job title at 75 + 90 + 10 = 175.
double capped(const std::string& text, double size) {
  if (text.empty()) return 0;
  return std::min(platform::measureText(text, platform::Font::named(StatusCellFrame::kLayoutFont, size)).width,
                  MyWeiboCellFrame::kNameCap);
}

}  // namespace

void MyWeiboCellFrame::setStatus(Status status) {
  status_ = std::move(status);
  compute();
}

void MyWeiboCellFrame::showAllPositions() {
  status_.locationArray = status_.locationList;
  // With this list empty, morePositions gives 0 and compute reserves no row for the rest.
  status_.locationList.clear();
  compute();
}

size_t MyWeiboCellFrame::morePositions() const {
  return status_.locationList.size() > kPositionsShown ? status_.locationList.size() - kPositionsShown : 0;
}

void MyWeiboCellFrame::compute() {
  for (Rect* r : {&titleDock_, &editImage_, &username_, &jobtitle_, &noRefer_, &content_, &imageList_, &bottomDock_,
                  &card_})
    *r = Rect();
  positions_ = 0;
  shownText_ = ShownText();

  titleDock_ = Rect(0, 0, kCardWidth, kTitleHeight);
  editImage_ = Rect(290, 8, 15, 15);
  username_ = Rect(75, 5, capped(status_.username, 12), 20);
  jobtitle_ = Rect(username_.maxX() + 10, 5, capped(status_.jobtitle, 10), 20);

  // Needed by both branches, since an empty day's card also grows by its comment rows.
  const double comments = commentRowsHeight(status_.replyVoArray, currentUser_);

  if (isEmptyDay()) {
    noRefer_ = Rect(0, 35, kCardWidth, 50);
    bottomDock_ = Rect(0, 85, kCardWidth, 30);
    card_ = Rect(0, 10, kCardWidth, 115 + comments);
  } else {
    shownText_ = ShownText::of(StatusCellFrame::htmlText(status_));
    const double text = std::max(shownText_.height(300, 12), 40.0);
    content_ = Rect(10, 40, 290, text);
    double pictures = 0;
    if (const int n = StatusCellFrame::pictureCount(status_); n > 0) {
      const auto size = PictureGrid::sizeFor(n);
      imageList_ = Rect(10, 40 + text, size.width, size.height);
      pictures = size.height;
    }
    const size_t shown = status_.locationArray.size();
    if (shown > 0) positions_ = 20.0 * static_cast<double>(shown) + (morePositions() > 0 ? 20 : 0);
    const double gap = (pictures > 0 ? 5 : 0) + (positions_ > 0 ? 5 : 0);
    // Text 40 high, seven pictures (105), three rows out of five positions (60 + 20) and both gaps
    // put the dock at 40 + 40 + 105 + 80 + 10 = 275. It ends at 305, where the comment rows start.
    bottomDock_ = Rect(0, 40 + text + pictures + positions_ + gap, kCardWidth, 30);
    card_ = Rect(0, 10, kCardWidth, text + pictures + positions_ + gap + 70 + comments);
  }
  cellHeight_ = card_.height() + 10;
}

bool MyWeiboCellFrame::editable(const Status& status) {
  if (status.createdate.empty()) return false;
  const auto days = StatusTool::getNumberFromDateString(status.createdate);
  return days && *days < kEditDays;
}

bool MyWeiboCellFrame::fillable(const Status& status) {
  if (!status.createdate.empty()) return false;
  // Counted from the work day, because the creation date is empty here.
  const auto days = StatusTool::getNumberFromDateString(status.workdate);
  return days && *days <= kFillDays;
}

std::optional<size_t> MyWeiboCellFrame::deletableComment(const Status& status, const std::string& currentUser) {
  std::optional<size_t> last;
  for (size_t i = 0; i < status.replyVoArray.size(); ++i) {
    const Reply& reply = status.replyVoArray[i];
    // Without the test for an empty user, replies lacking a user id would count as own.
    if (currentUser.empty() || reply.userid != currentUser) continue;
    const auto minutes = StatusTool::getMinuteFromDateString(reply.createtime());
    // The loop runs on, so a later match replaces an earlier one: fresh own comments at 1 and 3
    // give 3.
    if (minutes && *minutes <= kFreshMinutes) last = i;
  }
  return last;
}

size_t MyWeiboCellFrame::publicComments(const Status& status) {
  return static_cast<size_t>(std::count_if(status.replyVoArray.begin(), status.replyVoArray.end(),
                                           [](const Reply& r) { return !r.isPrivate(); }));
}

size_t MyWeiboCellFrame::privateComments(const Status& status) {
  return status.replyVoArray.size() - publicComments(status);
}

}  // namespace nimbra::microblog
