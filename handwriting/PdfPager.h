#pragma once
// Where the review stands in a document, without a window: the page shown
// and the one before it, the catalogue's group of ten pages and the one
// before it, whether groups lie before and after, the marks kept for every
// page visited, and the catalogue strip's tiles: their frames, tags and
// labels, the strip's width and the page each button loads. ReviewView and
// PdfCatalogue show what it says; tests drive it with tables.
//
// Pages and groups count from 1: group g holds pages 10g − 9 to 10g. A tile
// is 40 × 50 at y 5, one every 50 points from x 10; the strip is 510 wide,
// plus 50 for the previous-group tile and 50 for the next-group tile. Tags:
// a page's picture has the page number, its button the number + 1000; the
// previous group's picture −1 and button −2, the next group's −3 and −4.
//
// The history. Every switch keeps the marks of the page left (also when
// the page asked for is the page shown, so switching to it saves it); a
// page shown again gets its own marks back. A new document starts with an
// empty history and no page shown, so nothing of the last document's page
// is kept for, or carried onto, the new one's; its first switch always
// builds the strip (the group goes from 0 to 1).
//
// Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handwriting/StrokeData.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::handwriting {

class PdfPager {
 public:
  static constexpr int kGroupSize = 10;
  static constexpr double kStripHeight = 60;
  static constexpr double kTileWidth = 40, kTileHeight = 50, kTileStep = 50, kTileLeft = 10;
  static constexpr double kStripBaseWidth = 510;
  static constexpr int kPreviousImageTag = -1, kPreviousButtonTag = -2, kNextImageTag = -3, kNextButtonTag = -4;
  static constexpr int kButtonTagOffset = 1000;

  // A new document of `pages` pages (0 for one that could not be read).
  void open(int pages);

  int pdfFrameCount() const { return frames_; }
  int pdfPageCount() const { return groups_; }
  int pdfCurrentFrame() const { return currentFrame_; }
  int pdfPreviousFrame() const { return previousFrame_; }
  int pdfCurrentPage() const { return currentGroup_; }
  int pdfPreviousPage() const { return previousGroup_; }
  bool pdfIsHavePrevious() const { return havePrevious_; }
  bool pdfIsHaveNext() const { return haveNext_; }
  // The group page `page` lies in (before clamping).
  static int groupOf(int page) { return page / kGroupSize + (page % kGroupSize != 0 ? 1 : 0); }

  struct Switch {
    bool groupChanged = false;  // rebuild the strip, draw its thumbnails
    bool showsPage = false;     // the page is in the document (else the page area keeps the last picture)
    std::optional<StrokeData> marks;  // the page's own marks, when it has some kept
  };
  // Shows page `n`, keeping `marksShown`, the marks of the page shown.
  Switch loadPDFPage(int n, const StrokeData& marksShown);

  // ---- History ----
  const std::map<int, StrokeData>& pdfHistory() const { return history_; }
  // The history with the page shown at its newest marks: what the result
  // is written from.
  std::map<int, StrokeData> historyWith(const StrokeData& marksShown) const;

  // ---- The catalogue strip ----
  enum class TileKind { Previous, Page, Next };
  struct Tile {
    TileKind kind = TileKind::Page;
    int page = 0;  // pages only
    int imageTag = 0, buttonTag = 0;
    platform::Rect imageFrame, buttonFrame, labelFrame;
    std::string label;  // the page number, or the ten pages before / after
    double fontSize = 8;
    bool shown = false;  // the page shown: its border is red
  };
  double stripContentWidth() const;
  // The current group's tiles, left to right.
  std::vector<Tile> tiles() const;
  // The pages of the current group that are in the document.
  std::vector<int> groupPages() const;
  // The page a strip button loads (0: none): a page button its page, the
  // previous-group button the first page of the group before, the
  // next-group button the first page of the group after.
  int pageForButton(int buttonTag) const;

  // Dragged past the bottom while reading: the next page, the last page
  // itself again.
  int pageAfterDragToBottom() const { return std::min(currentFrame_ + 1, frames_); }

 private:
  int frames_ = 0, groups_ = 0;
  int currentFrame_ = 0, previousFrame_ = 0;
  int currentGroup_ = 0, previousGroup_ = 0;
  bool havePrevious_ = false, haveNext_ = false;
  std::map<int, StrokeData> history_;
};

}  // namespace nimbra::handwriting
