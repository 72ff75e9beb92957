#pragma once
// The layout of one work day of a personal work log, computed from the
// day's record before any cell exists, so the table answers row heights
// from these objects alone: the title dock with its day labels, name and
// job title; the empty-day placeholder or the entry's text, picture grid
// and up to three positions with a row for the rest; the bottom dock; the
// comment rows; the white card and the row height. Text heights come from
// the micro-blog's rich-text measure, widths from Pango in the text font;
// the comment rows are as high as the rows the cell makes for them
// (commentRowsHeight, EntryGeometry.h), so the card never cuts a comment's last line.
//
// It also decides what a day offers its owner, by the device's today
// (platform::Clock): an entry written up to 3 days ago may be edited, a day
// without one up to 7 days back (or ahead) may be filled. A day whose date
// does not read offers neither.
//
// A layout is computed when given a record, and again only when given one
// again. No window, no server.
#include <cstddef>
#include <optional>
#include <string>

#include "microblog/models/EntryText.h"
#include "microblog/models/Records.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::microblog {

class MyWeiboCellFrame {
 public:
  static constexpr double kCardWidth = 310;
  static constexpr double kTitleHeight = 35;
  static constexpr double kNameCap = 90;
  static constexpr size_t kPositionsShown = 3;
  static constexpr double kEditDays = 4;      // fewer days back than this: editable
  static constexpr double kFillDays = 7;      // at most this many days back: fillable
  static constexpr double kFreshMinutes = 10; // own comments younger than this may go

  MyWeiboCellFrame() = default;
  // `currentUser`: whose fresh comment offers its delete button (its row's
  // text is narrower, so may be taller).
  explicit MyWeiboCellFrame(Status status, std::string currentUser = {}) {
    currentUser_ = std::move(currentUser);
    setStatus(std::move(status));
  }

  // Stores `status` and computes every rectangle anew.
  void setStatus(Status status);
  const std::string& currentUser() const { return currentUser_; }
  // The more-positions button: every position shown, the row for the rest
  // gone, the layout computed again.
  void showAllPositions();

  const Status& status() const { return status_; }
  // The day's text as the cell shows it (cut past its bound).
  const ShownText& shownText() const { return shownText_; }
  // Relative to the card.
  const platform::Rect& titleDockFrame() const { return titleDock_; }
  const platform::Rect& NoReferViewFrame() const { return noRefer_; }
  const platform::Rect& contentFrame() const { return content_; }
  const platform::Rect& imageListViewFrame() const { return imageList_; }
  const platform::Rect& BottomDockFrame() const { return bottomDock_; }
  // Relative to the title dock.
  const platform::Rect& editImageFrame() const { return editImage_; }
  const platform::Rect& usernameFrame() const { return username_; }
  const platform::Rect& jobtitleFrame() const { return jobtitle_; }
  // Relative to the cell's content view.
  const platform::Rect& cellBackgroudViewFrame() const { return card_; }
  double cellHeight() const { return cellHeight_; }

  // A day without an entry (the server sends no contents for it).
  bool isEmptyDay() const { return !status_.contents.is_object(); }
  // The room the positions take (rows and the row for the rest).
  double positionsHeight() const { return positions_; }
  // How many positions the row for the rest stands for (0: no such row).
  size_t morePositions() const;
  // The top of position row `i`, and of the row for the rest.
  double positionTop(size_t i) const { return content_.maxY() + imageList_.height() + 5 + 20 * static_cast<double>(i); }

  // ---- What the day offers ----
  // An entry written fewer than 4 days ago (by its "createdate").
  static bool editable(const Status& status);
  // A day without an entry ("createdate" empty) at most 7 days back.
  static bool fillable(const Status& status);
  // The comment whose delete button shows: the last of `currentUser`'s
  // comments written at most 10 minutes ago.
  static std::optional<size_t> deletableComment(const Status& status, const std::string& currentUser);
  // Public and private comments.
  static size_t publicComments(const Status& status);
  static size_t privateComments(const Status& status);

 private:
  void compute();

  Status status_;
  ShownText shownText_;
  std::string currentUser_;
  platform::Rect titleDock_, editImage_, username_, jobtitle_, noRefer_, content_, imageList_, bottomDock_, card_;
  double positions_ = 0;
  double cellHeight_ = 0;
};

}  // namespace nimbra::microblog
