/*
 * Tracks the page and group shown in a document and works out the catalogue strip from them.
 * Opening a document resets everything; after that loadPDFPage alone changes the state, storing
 * the marks of the page left and returning those kept for the page reached. The remaining methods
 * are const and read the group and neighbour flags it set, so the strip has no tiles until the
 * first switch.
 */
#include "handwriting/PdfPager.h"

#include <algorithm>

namespace nimbra::handwriting {

using platform::Rect;

// Assigning a fresh pager clears the history, position and flags together. 23 pages make 3 groups,
// and a negative count is taken as 0.
void PdfPager::open(int pages) {
  *this = PdfPager();
  frames_ = std::max(0, pages);
  groups_ = groupOf(frames_);
}

PdfPager::Switch PdfPager::loadPDFPage(int n, const StrokeData& marksShown) {
  Switch out;
  previousFrame_ = currentFrame_;
  currentFrame_ = n;
  previousGroup_ = currentGroup_;
  int group = groupOf(n);
  havePrevious_ = haveNext_ = true;
  // The order of the two clamps matters. In a document without pages groups_ is 0, so the group
  // goes to 1 and then back to 0, with no neighbours and no tiles. A document of one group passes
  // both tests and has no neighbours either.
  if (group <= 1) {
    group = 1;
    havePrevious_ = false;
  }
  if (group >= groups_) {
    group = groups_;
    haveNext_ = false;
  }
  currentGroup_ = group;
  out.groupChanged = currentGroup_ != previousGroup_;
  // Page 0 is "none shown": a document just opened keeps nothing.
  if (previousFrame_ >= 1) history_[previousFrame_] = marksShown;
  out.showsPage = n >= 1 && n <= frames_;
  // Looked up after the store above, so a switch to the page already shown returns the marks just
  // saved.
  if (auto kept = history_.find(n); kept != history_.end()) out.marks = kept->second;
  return out;
}

std::map<int, StrokeData> PdfPager::historyWith(const StrokeData& marksShown) const {
  auto all = history_;
  if (currentFrame_ >= 1 && currentFrame_ <= frames_) all[currentFrame_] = marksShown;
  return all;
}

double PdfPager::stripContentWidth() const {
  return kStripBaseWidth + (havePrevious_ ? kTileStep : 0) + (haveNext_ ? kTileStep : 0);
}

std::vector<int> PdfPager::groupPages() const {
  std::vector<int> pages;
  if (currentGroup_ < 1) return pages;
  // Group 3 starts at 30 − 9 = 21; with 23 pages the list is 21, 22, 23.
  const int first = kGroupSize * currentGroup_ - (kGroupSize - 1);
  for (int page = first; page <= std::min(first + kGroupSize - 1, frames_); ++page) pages.push_back(page);
  return pages;
}

std::vector<PdfPager::Tile> PdfPager::tiles() const {
  const double y = (kStripHeight - kTileHeight) / 2;
  auto tile = [y](TileKind kind, double x, int imageTag, int buttonTag) {
    Tile t;
    t.kind = kind;
    t.imageTag = imageTag;
    t.buttonTag = buttonTag;
    t.imageFrame = Rect(x, y, kTileWidth, kTileHeight);
    // The button: 5 points up and to the left of its tile, 5 smaller each way.
    t.buttonFrame = Rect(x - 5, y - 5, kTileWidth - 5, kTileHeight - 5);
    return t;
  };
  std::vector<Tile> out;
  if (currentGroup_ < 1) return out;
  if (havePrevious_) {
    Tile t = tile(TileKind::Previous, kTileLeft, kPreviousImageTag, kPreviousButtonTag);
    t.labelFrame = Rect(kTileLeft, 25, kTileWidth, 10);
    t.label = "前" + std::to_string(kGroupSize) + "页";
    t.fontSize = 7;
    out.push_back(t);
  }
  double x = kTileLeft + (havePrevious_ ? kTileStep : 0);
  for (int page : groupPages()) {
    Tile t = tile(TileKind::Page, x, page, page + kButtonTagOffset);
    t.page = page;
    t.labelFrame = Rect(x, 44, kTileWidth, 10);
    t.label = std::to_string(page);
    t.shown = page == currentFrame_;
    out.push_back(t);
    x += kTileStep;
  }
  if (haveNext_) {
    // With both neighbours the strip is 610 wide and this tile starts at 560, right after the
    // tenth page at 510. A group that has a next one is always full, so no gap opens.
    const double nx = stripContentWidth() - kTileStep;
    Tile t = tile(TileKind::Next, nx, kNextImageTag, kNextButtonTag);
    t.labelFrame = Rect(nx, 25, kTileWidth, 10);
    t.label = "后" + std::to_string(kGroupSize) + "页";
    t.fontSize = 7;
    out.push_back(t);
  }
  return out;
}

int PdfPager::pageForButton(int buttonTag) const {
  if (buttonTag > 0) return buttonTag - kButtonTagOffset;
  // From group 3 this gives 30 − 19 = 11; from group 1 it would give −9 and is raised to 1.
  if (buttonTag == kPreviousButtonTag) return std::max(1, kGroupSize * currentGroup_ - (2 * kGroupSize - 1));
  if (buttonTag == kNextButtonTag) return std::min(kGroupSize * currentGroup_ + 1, frames_);
  return 0;
}

}  // namespace nimbra::handwriting
