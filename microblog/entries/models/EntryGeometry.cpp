/*
 * Works out the size of the picture grid and the place of each comment row before any view exists.
 * commentRowsHeight gives the room the rows need and planCommentRows the rows themselves; both
 * take the deletable row from lastDeletableRow and the text height from commentTextHeight. Their
 * widths and sums must stay in step, or the reserved height no longer fits the rows.
 */
#include "microblog/entries/models/EntryGeometry.h"

#include <algorithm>
#include <cmath>

#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Rect;

platform::Size PictureGrid::sizeFor(int count) {
  if (count <= 0) return platform::Size(0, 0);
  // Each picture takes one pitch, and the gap of 5 after the last one is taken off again, here and
  // in the height.
  const double width = std::min(count, kPerRow) * kPitch - 5;
  // Rounds up to whole rows: kPerRow pictures fill one row, one more starts a second.
  const double rows = std::floor((count + kPerRow - 1.0) / kPerRow);
  return platform::Size(width, rows * kPitch - 5);
}

namespace {

constexpr double kRowWidth = 310;
constexpr double kTextWidth = 250;
// Beside a delete button the comment button moves left, into the text's
// first line: the text of that row keeps clear of it.
constexpr double kTextWidthBesideDelete = 215;
constexpr double kTextFloor = 25;
const Rect kButtonAtEnd(280, 10, 20, 20);
const Rect kButtonBesideDelete(245, 10, 20, 20);

}  // namespace

// Text shorter than the floor still takes 25, so a row with one short line is 25 + 25 = 50 high.
double commentTextHeight(const ShownText& text, double width) { return std::max(text.height(width, 11), kTextFloor); }

namespace {

// Which row offers the delete button, known before any is placed; -1: none.
int lastDeletableRow(const std::vector<Reply>& comments, const std::string& currentUser) {
  int lastDeletable = -1;
  for (size_t i = 0; i < comments.size(); ++i) {
    const Reply& reply = comments[i];
    if (currentUser.empty() || reply.userid != currentUser) continue;
    const auto minutes = StatusTool::getMinuteFromDateString(reply.createtime());
    // Later matches overwrite earlier ones, so only the user's last comment that is still recent
    // enough gets the button. A time that cannot be read gives no minutes and never qualifies.
    if (minutes && *minutes <= kDeletableMinutes) lastDeletable = static_cast<int>(i);
  }
  return lastDeletable;
}

}  // namespace

double commentRowsHeight(const std::vector<Reply>& comments, const std::string& currentUser) {
  const int lastDeletable = lastDeletableRow(comments, currentUser);
  double total = 0, bottom = 0;
  for (size_t i = 0; i < comments.size(); ++i) {
    const bool deletable = static_cast<int>(i) == lastDeletable;
    const double h =
        commentTextHeight(ShownText::of(comments[i].content), deletable ? kTextWidthBesideDelete : kTextWidth);
    // The end of the last row is kept unrounded, while the next row starts at the rounded-down
    // sum. Two rows with texts 30.5 high end at 55.5 and 55 + 55.5 = 110.5, which is returned; a
    // plain floored total would cut off the last half point.
    bottom = total + h + 25;
    total = std::floor(total + h + 25);
  }
  return bottom;
}

std::vector<CommentRowPlan> planCommentRows(const std::vector<Reply>& comments, double top,
                                            const std::string& currentUser) {
  const int lastDeletable = lastDeletableRow(comments, currentUser);
  std::vector<CommentRowPlan> plans;
  double total = 0;
  for (size_t i = 0; i < comments.size(); ++i) {
    const Reply& reply = comments[i];
    CommentRowPlan plan;
    plan.tag = static_cast<int>(i) + 1;
    plan.deletable = static_cast<int>(i) == lastDeletable;
    plan.timeText = reply.createdate();
    if (reply.isPrivate()) plan.timeText += "(" + platform::localizedString("Private Comments") + ")";
    plan.text = ShownText::of(reply.content);
    const double width = plan.deletable ? kTextWidthBesideDelete : kTextWidth;
    const double h = commentTextHeight(plan.text, width);
    plan.textFrame = Rect(30, 20, width, h);
    // Tops follow the same rounded sum as in commentRowsHeight, counted from `top`, which is
    // itself not rounded.
    plan.frame = Rect(0, top + total, kRowWidth, h + 25);
    total = std::floor(total + h + 25);
    // The delete button takes the place at the row's end, and the comment button gives way to the
    // left of it.
    plan.commentButtonFrame = plan.deletable ? kButtonBesideDelete : kButtonAtEnd;
    if (plan.deletable) plan.deleteButtonFrame = kButtonAtEnd;
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace nimbra::microblog
