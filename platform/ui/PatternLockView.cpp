/*
 * Turns the touches of one finger into an ordered list of joined cells and hands the delegate that
 * list as a decimal number. Each touch sample extends the stroke by a segment from the last finger
 * position, and the free cells which that segment meets go into joined_, the list that draw()
 * follows for the line. When the finger lifts, touchesEnded() reports at once, arms a timer for a
 * lone tapped cell, or clears. Cell geometry comes from one square centred in the bounds, shared
 * by layout, hit testing and drawing.
 */
#include "platform/ui/PatternLockView.h"

#include <algorithm>
#include <utility>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

const Color kFreeRing = Color::rgb255(255, 255, 255, 0.7);
const Color kMarked = Color::rgb255(42, 169, 255);
const Color kMarkedFill = Color::rgb255(42, 169, 255, 0.18);
const Color kLine = Color::rgb255(42, 169, 255, 0.8);

}  // namespace

// ---------------------------------------------------------------------------
// PatternLockCell
// ---------------------------------------------------------------------------

PatternLockCell::PatternLockCell(const Rect& frame) : View(frame) {
  // Only the ring and dot are painted, so whatever lies behind shows through the rest of the
  // square.
  setOpaque(false);
  // Touches belong to the grid, which follows the finger across cells.
  setUserInteractionEnabled(false);
}

void PatternLockCell::setMarked(bool marked) {
  if (marked_ == marked) return;
  marked_ = marked;
  setNeedsDisplay();
}

void PatternLockCell::draw(Context& c, const Rect&) {
  const Rect b = bounds();
  const double side = std::min(b.size.width, b.size.height);
  if (side <= 0) return;
  // Strokes scale with the cell: a side of 64 gives 2 for the free ring and 3 for the marked one.
  // Below a side of 32 the free ring stays at 1.
  const double line = std::max(1.0, side / 32.0);
  const double markedLine = line * 1.5;
  // Both rings sit inside the cell with the wider stroke, so the marked
  // one is not cut at the cell's edge.
  const Rect ring(b.midX() - side / 2 + markedLine / 2, b.midY() - side / 2 + markedLine / 2, side - markedLine,
                  side - markedLine);
  if (marked_) {
    c.setFillColor(kMarkedFill);
    c.fillEllipseIn(ring);
    c.setStrokeColor(kMarked);
    c.setLineWidth(markedLine);
    c.strokeEllipseIn(ring);
    const double dot = side * 0.34;
    c.setFillColor(kMarked);
    c.fillEllipseIn(Rect(b.midX() - dot / 2, b.midY() - dot / 2, dot, dot));
  } else {
    c.setStrokeColor(kFreeRing);
    c.setLineWidth(line);
    c.strokeEllipseIn(ring);
  }
}

// ---------------------------------------------------------------------------
// PatternLockView
// ---------------------------------------------------------------------------

PatternLockView::PatternLockView(const Rect& frame) : View(frame) {
  setOpaque(false);
  for (int number = 1; number <= 9; ++number) {
    auto cell = std::make_shared<PatternLockCell>();
    // The tag is the 1-based number, while the cell's index in cells_ is one less.
    cell->setTag(number);
    addSubview(cell);
    cells_.push_back(cell);
  }
  // The base constructor cannot reach this class's setFrame(), so the new cells are placed
  // explicitly.
  placeCells();
}

PatternLockView::~PatternLockView() { cancelPendingTap(); }

std::shared_ptr<PatternLockCell> PatternLockView::cell(int number) const {
  if (number < 1 || number > 9) return nullptr;
  return cells_[static_cast<size_t>(number - 1)];
}

// An empty list gives 0. A stroke holds each cell once, so its largest number is 987654321.
// Entries must be single digits, since 10 or more would carry into the place before.
int64_t PatternLockView::patternNumber(const std::vector<int>& cells) {
  int64_t n = 0;
  for (int c : cells) n = n * 10 + c;
  return n;
}

void PatternLockView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  placeCells();
}

void PatternLockView::setBounds(const Rect& bounds) {
  View::setBounds(bounds);
  placeCells();
}

void PatternLockView::layoutSubviews() { placeCells(); }

// A grid of 300 by 360 has columns of 100 and a radius of 30. The same radius sizes the cells and
// decides whether a stroke hits them.
double PatternLockView::cellRadius() const {
  const Rect b = bounds();
  return std::min(b.size.width, b.size.height) / 3.0 * kCellRadiusShare;
}

// In a grid of 300 by 360 the square starts 30 down; cell 6 is column 2, row 1, so its centre is
// (250, 180).
Point PatternLockView::cellCenter(int number) const {
  const Rect b = bounds();
  const double side = std::min(b.size.width, b.size.height);
  const double column = side / 3.0;
  const int col = (number - 1) % 3, row = (number - 1) / 3;
  return Point(b.origin.x + (b.size.width - side) / 2 + column * (col + 0.5),
               b.origin.y + (b.size.height - side) / 2 + column * (row + 0.5));
}

void PatternLockView::placeCells() {
  if (cells_.empty()) return;  // during construction
  const double r = cellRadius();
  for (int number = 1; number <= 9; ++number) {
    Point c = cellCenter(number);
    cells_[static_cast<size_t>(number - 1)]->setFrame(Rect(c.x - r, c.y - r, 2 * r, 2 * r));
  }
}

void PatternLockView::clear() {
  // The timer's callback reads joined_ when it fires, so a tap left pending here would report 0
  // for the emptied stroke.
  cancelPendingTap();
  joined_.clear();
  tracking_ = false;
  for (auto& cell : cells_) cell->setMarked(false);
  setNeedsDisplay();
}

void PatternLockView::cancelPendingTap() {
  if (pendingTap_) cancelDispatch(pendingTap_);
  pendingTap_ = 0;
}

void PatternLockView::join(int number) {
  if (std::find(joined_.begin(), joined_.end(), number) != joined_.end()) return;
  joined_.push_back(number);
  cells_[static_cast<size_t>(number - 1)]->setMarked(true);
}

// Projects each free cell's centre onto the segment and joins the cells within a radius of it. In
// a 300 square, a move from (50, 50) to (250, 50) with cell 1 joined meets 2 at t = 0.5 and 3 at t
// = 1. A segment of no length gives t = 0, a plain point test, which is how touchesBegan() uses
// it.
void PatternLockView::joinAlong(Point from, Point to) {
  const double r = cellRadius();
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length2 = dx * dx + dy * dy;
  std::vector<std::pair<double, int>> crossed;
  for (int number = 1; number <= 9; ++number) {
    if (std::find(joined_.begin(), joined_.end(), number) != joined_.end()) continue;
    Point c = cellCenter(number);
    // The point of the segment nearest the cell's centre.
    double t = length2 > 0 ? ((c.x - from.x) * dx + (c.y - from.y) * dy) / length2 : 0;
    // Without the clamp the whole infinite line would count, joining cells the finger has not
    // reached.
    t = std::clamp(t, 0.0, 1.0);
    Point nearest(from.x + dx * t, from.y + dy * t);
    if (nearest.distanceTo(c) <= r) crossed.emplace_back(t, number);
  }
  // Ordering by t follows the finger's direction rather than the cell numbers; equal t falls back
  // to the lower number.
  std::sort(crossed.begin(), crossed.end());
  for (const auto& [t, number] : crossed) join(number);
}

void PatternLockView::report(int64_t pattern) {
  // The delegate may take the grid away (a screen that closes).
  auto keep = shared_from_this();
  // The pattern was computed by the caller before this empties joined_.
  clear();
  if (auto d = delegate()) d->lockScreenDidFinishPattern(*this, pattern);
}

void PatternLockView::touchesBegan(const Touches& touches) {
  if (touches.empty()) return;
  clear();
  tracking_ = true;
  moved_ = false;
  start_ = finger_ = touches.front().locationIn(this);
  joinAlong(start_, start_);
  setNeedsDisplay();
}

void PatternLockView::touchesMoved(const Touches& touches) {
  if (!tracking_ || touches.empty()) return;
  Point p = touches.front().locationIn(this);
  // Stays set until the next touch, so a finger that wanders off and comes back is not a tap.
  if (p.distanceTo(start_) > kTapSlop) moved_ = true;
  joinAlong(finger_, p);
  finger_ = p;
  setNeedsDisplay();
}

void PatternLockView::touchesEnded(const Touches& touches) {
  if (!tracking_) return;
  if (!touches.empty()) {
    Point p = touches.front().locationIn(this);
    if (p.distanceTo(start_) > kTapSlop) moved_ = true;
    joinAlong(finger_, p);
  }
  tracking_ = false;
  if (joined_.size() >= 2) {
    report(patternNumber(joined_));
  } else if (joined_.size() == 1 && !moved_) {
    std::weak_ptr<View> weak = weak_from_this();
    pendingTap_ = dispatchAfter(kTapReportDelay, [weak] {
      auto self = std::static_pointer_cast<PatternLockView>(weak.lock());
      if (!self) return;
      // The timer is spent, so its id is dropped before report() calls clear(), which would
      // otherwise cancel it.
      self->pendingTap_ = 0;
      self->report(patternNumber(self->joined_));
    });
    setNeedsDisplay();
  } else {
    // No cell was joined, or one cell by a finger that moved too far for a tap.
    clear();
  }
}

void PatternLockView::touchesCancelled(const Touches&) { clear(); }

void PatternLockView::draw(Context& c, const Rect&) {
  if (joined_.empty()) return;
  c.setStrokeColor(kLine);
  c.setLineWidth(std::max(2.0, cellRadius() / 8.0));
  c.setLineCap(LineCap::Round);
  c.setLineJoin(LineJoin::Round);
  c.beginPath();
  c.moveTo(cellCenter(joined_.front()));
  for (size_t i = 1; i < joined_.size(); ++i) c.lineTo(cellCenter(joined_[i]));
  // While the finger is down, the line stretches from the last joined cell to it.
  if (tracking_) c.lineTo(finger_);
  c.strokePath();
}

}  // namespace platform
