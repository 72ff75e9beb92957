#pragma once
// The sizes an entry's row is made of that more than one layout needs,
// worked out without any view: the room a number of pictures takes in the
// picture grid, and where the comment rows under an entry go and what
// each shows. The grid (ImageListView) and the comment rows (CommentRow)
// are laid out by these; the layouts (StatusCellFrame, MyWeiboCellFrame)
// add them up.
//
// Any thread (the text measure is the graphics layer's).
#include <string>
#include <vector>

#include "microblog/models/EntryText.h"
#include "microblog/models/Records.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::microblog {

// ---- The picture grid: 50-point thumbnails on a pitch of 55, five a row.
struct PictureGrid {
  static constexpr int kThumbnails = 10;
  static constexpr int kPerRow = 5;
  static constexpr double kSide = 50;
  static constexpr double kPitch = 55;
  // The room `count` pictures take: min(n, 5) · 55 − 5 wide, n/5 rows
  // (rounded up) · 55 − 5 high; every picture counts, also beyond the ten
  // the grid shows.
  static platform::Size sizeFor(int count);
};

// ---- The comment rows under an entry.

// Where one row goes and what it shows.
struct CommentRowPlan {
  int tag = 0;                         // its place + 1
  platform::Rect frame;                // (0, y, 310, h + 25)
  platform::Rect textFrame;            // (30, 20, 250, h); 215 wide beside a delete button
  std::string timeText;                // the day and time, "(Private Comments)" after a private one
  ShownText text;                      // the text as shown (cut with "…" past its bound)
  bool deletable = false;              // shows the delete button
  platform::Rect commentButtonFrame;   // (280, 10, 20, 20), or (245, …) beside a delete button
  platform::Rect deleteButtonFrame;    // (280, 10, 20, 20), or zero: unseen and untouchable
};

// How long an own comment may still be deleted.
inline constexpr double kDeletableMinutes = 10;

// The rows of `comments` stacked from `top` (the bottom of the entry's
// bar): each row's text at least 25 high, each row 25 higher than its text,
// the running total kept in whole points. The delete button goes to the
// last comment of `currentUser` that is at most ten minutes old now (a
// time that cannot be read is not recent); that row's text stops short of
// the comment button, which moves left beside the delete button.
std::vector<CommentRowPlan> planCommentRows(const std::vector<Reply>& comments, double top,
                                            const std::string& currentUser);

// How far below `top` the last of those rows ends: their heights alone,
// stacked as planCommentRows stacks them.
double commentRowsHeight(const std::vector<Reply>& comments, const std::string& currentUser);

// The height a comment's text takes in its row: as the row's label shows
// it, `width` points wide in "MicrosoftYaHei" 11, at least 25. (Measured
// as the layouts measure an entry's text, 300 wide in 12 points, a text of
// one line there can need two here, and its second line was cut off.)
double commentTextHeight(const ShownText& text, double width = 250);

}  // namespace nimbra::microblog
