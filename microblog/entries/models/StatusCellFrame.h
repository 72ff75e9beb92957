#pragma once
// Where everything of one micro-blog entry goes in its row, worked out
// before any cell exists: the screens turn each entry into a layout as its
// page arrives, take the row height from it, and hand it to a fresh
// StatusCell when the row is drawn. The cell only reads the rectangles.
//
// Top to bottom inside a card 310 wide: the title strip (35), the
// supplementary-entry line (20, only for an entry written after its day),
// the text (at least 40), the picture grid, one 20-point row per position
// shown (and 20 more for the more-positions row when there are more than
// three), a gap of 0, 5 or 10 as pictures and positions are present, the
// bottom strip (30) and one row per comment.
//
// Measuring: the text as the cell's rich-text label shows it (read once
// here, up to its bound: models/EntryText.h), 290 wide in 12 points
// (measured wider, a text whose last line only fits the wider measure was
// cut by the grid drawn over it); the comment rows exactly as the cell's
// comment rows stack them (EntryGeometry.h), so the card ends where the
// last row does; names and job titles on one line with Pango.
//
// An entry whose "contents" is null (or no object) has no card: the row is
// only its margin high and shows nothing. A member of the wrong type reads
// as absent (Records.h).
//
// The comment screen's layout, CommentCellFrame, is this layout with its
// card 10 points down and its row 10 points taller than the card.
//
// Computing draws nothing and needs no window or view: any thread may
// compute a layout (it measures with the graphics layer's text layout,
// the one the labels draw with) and hand it to the main thread.
#include <string>
#include <vector>

#include "microblog/models/EntryText.h"
#include "microblog/models/Records.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::microblog {

class StatusCellFrame {
 public:
  // The font every text of an entry's row is measured in.
  static constexpr const char* kLayoutFont = "MicrosoftYaHei";
  static constexpr double kCardWidth = 310;
  static constexpr double kTitleHeight = 35;
  static constexpr double kReferHeight = 20;
  static constexpr double kTextX = 10;
  static constexpr double kTextWidth = 290;
  static constexpr double kTextFloor = 40;
  static constexpr double kPositionHeight = 20;
  static constexpr double kBottomHeight = 30;
  // Positions shown before the more-positions row takes over.
  static constexpr size_t kPositionsShown = 3;
  // A name or job title wider than this is given kNarrowedWidth.
  static constexpr double kWideName = 110;
  static constexpr double kNarrowedWidth = 100;

  StatusCellFrame() : StatusCellFrame(0, 5) {}
  virtual ~StatusCellFrame() = default;

  // Stores `status` and computes every rectangle and the row height anew
  // (nothing of an earlier entry stays). The delete button of a comment is
  // decided for `currentUser`; without one, for the signed-in user.
  void setStatus(Status status);
  void setStatus(Status status, const std::string& currentUser);
  // What the more-positions button asks: every position becomes a row of
  // its own, the more-positions row goes, and the layout is computed again.
  void showAllPositions();

  const Status& status() const { return status_; }
  // The entry's text as the cell shows it (cut past its bound).
  const ShownText& shownText() const { return shownText_; }
  const std::string& currentUser() const { return currentUser_; }
  double cellHeight() const { return cellHeight_; }

  // Relative to the cell's content view.
  const platform::Rect& cellBackgroudViewFrame() const { return card_; }
  // Relative to the card.
  const platform::Rect& titleDockFrame() const { return titleDock_; }
  const platform::Rect& ReferLabelFrame() const { return refer_; }
  const platform::Rect& contentFrame() const { return content_; }
  const platform::Rect& imageListViewFrame() const { return imageList_; }
  // The last position row.
  const platform::Rect& locationViewFrame() const { return location_; }
  const platform::Rect& BottomDockFrame() const { return bottomDock_; }
  // Relative to the title strip.
  const platform::Rect& nameImageViewFrame() const { return nameImage_; }
  const platform::Rect& usernameFrame() const { return username_; }
  const platform::Rect& jobtitleFrame() const { return jobtitle_; }
  const platform::Rect& timeImageFrame() const { return timeImage_; }
  const platform::Rect& createtimeFrame() const { return createtime_; }
  const platform::Rect& feelImageFrame() const { return feelImage_; }
  const platform::Rect& isnewImageFrame() const { return isnewImage_; }
  // Relative to the bottom strip.
  const platform::Rect& starFrame() const { return star_; }
  const platform::Rect& linelabel1Frame() const { return line1_; }
  const platform::Rect& commentFrame() const { return comment_; }
  const platform::Rect& linelabel2Frame() const { return line2_; }
  const platform::Rect& secretCommentFrame() const { return secretComment_; }

  // The room the positions take below the grid (rows and the
  // more-positions row), and whether that row shows.
  double positionsHeight() const { return positionsHeight_; }
  bool hasMorePositions() const { return status_.locationList.size() > kPositionsShown; }
  // The height of all comment rows together.
  double commentsHeight() const { return commentsHeight_; }

  // The entry's "htmlstr" and "imageids" ("" when absent, null or of a
  // type that is no text), and how many pictures the ids name.
  static std::string htmlText(const Status& status);
  static std::string imageIds(const Status& status);
  static int pictureCount(const Status& status);
  // A name or job title's width on one line, narrowed when too wide.
  static double titleWidth(const std::string& text, double fontSize);
  // A position row's text as the layout measures it: the time and the
  // place name (empty or not).
  static std::string measuredPositionText(const LocationModel& position);

 protected:
  // The two values the comment screen's layout sets otherwise: where the
  // card starts in its row and how much taller the row is than the card.
  StatusCellFrame(double cardTop, double rowMargin) : cardTop_(cardTop), rowMargin_(rowMargin) {}

 private:
  void compute();

  double cardTop_;
  double rowMargin_;
  Status status_;
  ShownText shownText_;
  std::string currentUser_;
  double cellHeight_ = 0;
  double positionsHeight_ = 0;
  double commentsHeight_ = 0;
  platform::Rect card_, titleDock_, refer_, content_, imageList_, location_, bottomDock_;
  platform::Rect nameImage_, username_, jobtitle_, timeImage_, createtime_, feelImage_, isnewImage_;
  platform::Rect star_, line1_, comment_, line2_, secretComment_;
};

// The same entry on the comment screen: the card 10 points below the top
// of its row, the row 10 taller than the card (10 for an entry without
// contents); every other rectangle as StatusCellFrame's.
class CommentCellFrame final : public StatusCellFrame {
 public:
  CommentCellFrame() : StatusCellFrame(10, 10) {}
};

}  // namespace nimbra::microblog
