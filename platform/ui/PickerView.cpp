/*
 * Shows columns of rows and turns them by finger or from code. A wheel's place is a fractional row
 * number: stored while it rests or follows a finger, and computed from the clock by positionOf()
 * while a timer is set. Touches write the place directly and, on lifting, pass the nearest row to
 * move(), as selectRow() does with its own row. move() either jumps or starts a motion that tick()
 * carries on with one timer per frame. The wheel's userTurn and before fields decide whether the
 * delegate hears of the row it stops on.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"

namespace platform {

namespace {

// Redraws while a wheel moves, about 60 a second.
constexpr double kFrame = 1.0 / 60;

// Fast at first, slow at the end: half the time covers 1 - 0.125 = 0.875 of the way. The clamp
// holds the result at 1 when it is asked after the end.
double easeOut(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

}  // namespace

PickerView::PickerView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setClipsToBounds(true);
}

PickerView::~PickerView() {
  for (Wheel& w : wheels_)
    if (w.timer) MainLoop::shared().cancel(w.timer);
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> source) {
  source_ = std::move(source);
  // Row counts come from the source, so a new one is asked at once; a new delegate supplies only
  // titles and widths and needs just a redraw.
  reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  setNeedsDisplay();
}

void PickerView::ensureWheels() const {
  // Lets the const queries load the wheels on first use. loaded_ stays false while there is no
  // living data source, so a later query tries again.
  if (loaded_) return;
  const_cast<PickerView*>(this)->reloadAllComponents();
}

void PickerView::reloadAllComponents() {
  auto source = source_.lock();
  const int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
  // The resize below drops these wheels along with their timer ids, so the timers are cancelled
  // while the ids are still known.
  for (size_t c = static_cast<size_t>(count); c < wheels_.size(); ++c)
    if (wheels_[c].timer) MainLoop::shared().cancel(wheels_[c].timer);
  wheels_.resize(static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) {
    Wheel& w = wheels_[static_cast<size_t>(c)];
    w.rows = std::max(0, source->numberOfRowsInComponent(*this, c));
    const int last = std::max(0, w.rows - 1);
    // A wheel on row 9 reloaded with 5 rows jumps to row 4 without animation. One whose selected
    // row still exists keeps its place, and its motion if it is turning.
    if (w.selected > last) {
      stop(w);
      w.selected = last;
      w.position = last;
    }
  }
  loaded_ = source != nullptr;
  setNeedsDisplay();
}

int PickerView::numberOfComponents() const {
  ensureWheels();
  return static_cast<int>(wheels_.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
  ensureWheels();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return 0;
  return wheels_[static_cast<size_t>(component)].rows;
}

int PickerView::selectedRowInComponent(int component) const {
  ensureWheels();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return -1;
  return wheels_[static_cast<size_t>(component)].selected;
}

// With a timer set, the place follows from the clock alone, so it is right between frames too.
// Halfway in time from row 2 to row 6 it is 2 + 4 * 0.875 = 5.5.
double PickerView::positionOf(int component) const {
  ensureWheels();
  if (component < 0 || component >= static_cast<int>(wheels_.size())) return 0;
  const Wheel& w = wheels_[static_cast<size_t>(component)];
  if (!w.timer) return w.position;
  const double t = w.duration > 0 ? (Clock::now() - w.start) / w.duration : 1;
  return w.from + (w.to - w.from) * easeOut(t);
}

bool PickerView::isMoving() const {
  if (touched_ >= 0) return true;
  for (const Wheel& w : wheels_)
    if (w.timer) return true;
  return false;
}

std::string PickerView::titleFor(int row, int component) const {
  auto delegate = delegate_.lock();
  if (!delegate || row < 0 || row >= numberOfRowsInComponent(component)) return "";
  return delegate->titleForRow(const_cast<PickerView&>(*this), row, component);
}

// Columns with no asked width split what the others leave. In a width of 300, asking 100, 0 and 0
// gives three columns of 100; asking only 80 and 120 leaves no open column, so the first starts at
// 50. If the asked widths exceed the picker, the open columns get 0.
Rect PickerView::rectOfComponent(int component) const {
  const int count = numberOfComponents();
  if (component < 0 || component >= count) return Rect();
  auto delegate = delegate_.lock();
  const Rect b = bounds();
  std::vector<double> widths(static_cast<size_t>(count), 0);
  double asked = 0;
  int open = 0;
  for (int c = 0; c < count; ++c) {
    const double w = delegate ? delegate->widthForComponent(const_cast<PickerView&>(*this), c) : 0;
    widths[static_cast<size_t>(c)] = w > 0 ? w : 0;
    asked += widths[static_cast<size_t>(c)];
    open += w > 0 ? 0 : 1;
  }
  const double share = open ? std::max(0.0, b.size.width - asked) / open : 0;
  double x = b.origin.x;
  // Asked widths that do not fill the picker are centred in it.
  if (!open) x += std::max(0.0, (b.size.width - asked) / 2);
  for (int c = 0; c < component; ++c) {
    const double w = widths[static_cast<size_t>(c)];
    x += w > 0 ? w : share;
  }
  const double w = widths[static_cast<size_t>(component)];
  return Rect(x, b.origin.y, w > 0 ? w : share, b.size.height);
}

// One row high and centred: in a height of 216 it runs from 90 to 126.
Rect PickerView::bandRect() const {
  const Rect b = bounds();
  return Rect(b.origin.x, b.origin.y + (b.size.height - kRowHeight) / 2, b.size.width, kRowHeight);
}

void PickerView::stop(Wheel& w) {
  if (w.timer) MainLoop::shared().cancel(w.timer);
  w.timer = 0;
}

void PickerView::selectRow(int row, int component, bool animated) {
  if (component < 0 || component >= numberOfComponents()) return;
  Wheel& w = wheels_[static_cast<size_t>(component)];
  // An empty wheel has no row to select, and the clamp below needs an upper bound of at least 0.
  if (w.rows <= 0) return;
  row = std::clamp(row, 0, w.rows - 1);
  // A code-made turn is never reported, even over a settle of the finger.
  w.userTurn = false;
  move(component, row, animated ? kSelectDuration : 0, false);
}

void PickerView::move(int component, int row, double duration, bool reportWhenDone) {
  Wheel& w = wheels_[static_cast<size_t>(component)];
  // Read before stop(): once the timer is gone, positionOf() returns the stored position, and a
  // wheel caught mid-turn would jump back to where its motion began.
  const double now = positionOf(component);
  stop(w);
  // The target counts as selected as soon as the turn starts, before the wheel reaches it.
  w.selected = row;
  w.userTurn = reportWhenDone;
  if (duration <= 0 || std::abs(now - row) < 1e-9) {
    w.position = row;
    setNeedsDisplay();
    if (reportWhenDone) {
      // Cleared before the delegate is called, as it may start another turn. The wheel is not used
      // after the call, because a reload made there may reallocate wheels_ and leave the reference
      // dangling.
      w.userTurn = false;
      if (row != w.before)
        if (auto delegate = delegate_.lock()) delegate->didSelectRow(*this, row, component);
    }
    return;
  }
  w.from = now;
  w.to = row;
  w.position = now;
  w.start = Clock::now();
  w.duration = duration;
  tick(component);
}

// Schedules a single wake-up, whose callback redraws and calls tick() again until the motion's
// end. The callback keeps a component index instead of a reference, since a reload may resize
// wheels_ in the meantime.
void PickerView::tick(int component) {
  Wheel& w = wheels_[static_cast<size_t>(component)];
  const double end = w.start + w.duration;
  std::weak_ptr<View> weak = weak_from_this();
  auto next = [weak, component] {
    auto me = std::static_pointer_cast<PickerView>(weak.lock());
    if (!me || component >= static_cast<int>(me->wheels_.size())) return;
    Wheel& wheel = me->wheels_[static_cast<size_t>(component)];
    wheel.timer = 0;
    // The small tolerance lets a timer that fires a hair early count as the end instead of
    // scheduling one more tiny step.
    if (Clock::now() + 1e-9 < wheel.start + wheel.duration) {
      me->setNeedsDisplay();
      me->tick(component);
      return;
    }
    // At rest.
    wheel.position = wheel.to;
    me->setNeedsDisplay();
    if (wheel.userTurn) {
      wheel.userTurn = false;
      if (wheel.selected != wheel.before)
        if (auto delegate = me->delegate_.lock()) delegate->didSelectRow(*me, wheel.selected, component);
    }
  };
  // Taking the earlier of the two times makes the last wake-up fall on the end of the motion, not
  // up to a frame after it.
  w.timer = MainLoop::shared().schedule(std::min(end, Clock::now() + kFrame), next);
}

int PickerView::componentAt(Point p) const {
  for (int c = 0; c < numberOfComponents(); ++c) {
    const Rect r = rectOfComponent(c);
    // The right edge is excluded, so a point on the border of two columns belongs to the right one
    // only.
    if (p.x >= r.minX() && p.x < r.maxX()) return c;
  }
  return -1;
}

void PickerView::touchesBegan(const Touches& touches) {
  if (touches.empty()) return;
  const Point p = touches.front().locationIn(this);
  touched_ = componentAt(p);
  if (touched_ < 0 || numberOfRowsInComponent(touched_) <= 0) {
    touched_ = -1;
    return;
  }
  Wheel& w = wheels_[static_cast<size_t>(touched_)];
  // A finger catches a settling wheel where it is; the row it held before
  // this turn began is still what a later report compares with.
  const double at = positionOf(touched_);
  // Starting on row 3, a wheel let go towards 5, caught and brought back to 3 still has 3 here, so
  // nothing is reported.
  if (!w.userTurn) w.before = w.selected;
  stop(w);
  w.userTurn = false;
  w.position = at;
  touchStartY_ = p.y;
  touchStartPosition_ = at;
  moved_ = false;
}

void PickerView::touchesMoved(const Touches& touches) {
  if (touched_ < 0 || touches.empty()) return;
  const Point p = touches.front().locationIn(this);
  // Small jitter leaves the wheel still. Once past the slop the flag stays set, even if the finger
  // returns to its start.
  if (std::abs(p.y - touchStartY_) >= kTapSlop) moved_ = true;
  if (!moved_) return;
  Wheel& w = wheels_[static_cast<size_t>(touched_)];
  // Drawing the finger up brings later rows into the band; half a row of
  // give past either end.
  const double position = touchStartPosition_ - (p.y - touchStartY_) / kRowHeight;
  // With 5 rows the range is -0.5 to 4.5. A finger 72 higher than its start moves the wheel on by
  // 2 rows.
  w.position = std::clamp(position, -0.5, w.rows - 0.5);
  setNeedsDisplay();
}

void PickerView::touchesEnded(const Touches& touches) {
  if (touched_ < 0) return;
  const int component = touched_;
  // Let go before move(), which may call the delegate at once; isMoving() then no longer counts
  // this finger.
  touched_ = -1;
  Wheel& w = wheels_[static_cast<size_t>(component)];
  int row;
  if (moved_ || touches.empty()) {
    row = static_cast<int>(std::lround(w.position));
  } else {
    // A tap brings the tapped row into the band.
    const double y = touches.front().locationIn(this).y;
    const Rect band = bandRect();
    // At position 3, a tap 40 below the band's middle gives 3 + 1.11, which rounds to row 4.
    row = static_cast<int>(std::lround(w.position + (y - band.midY()) / kRowHeight));
  }
  // Needed after a pull past either end, since -0.5 rounds to -1, and also for a tap on the blank
  // space beyond the rows.
  row = std::clamp(row, 0, w.rows - 1);
  move(component, row, kSettleDuration, true);
}

// Ends like a lifted drag: the wheel settles on the row nearest its position, and a changed row is
// reported. Where the touch was plays no part.
void PickerView::touchesCancelled(const Touches&) {
  if (touched_ < 0) return;
  const int component = touched_;
  touched_ = -1;
  Wheel& w = wheels_[static_cast<size_t>(component)];
  move(component, std::clamp(static_cast<int>(std::lround(w.position)), 0, std::max(0, w.rows - 1)),
       kSettleDuration, true);
}

void PickerView::draw(Context& c, const Rect&) {
  View::draw(c, bounds());
  const Rect band = bandRect();
  const double middle = band.midY();
  const double lineHeight = font.lineHeight();
  for (int component = 0; component < numberOfComponents(); ++component) {
    const Rect column = rectOfComponent(component);
    const int rows = numberOfRowsInComponent(component);
    const double position = positionOf(component);
    c.save();
    // Keeps a long title from running into the neighbouring column; the restore at the end of the
    // loop lifts the clip.
    c.clipToRect(column);
    // A height of 216 shows 3 rows either side of the middle; the extra one covers rows partly in
    // view while the wheel is between rows.
    const int reach = static_cast<int>(std::ceil(bounds().size.height / 2 / kRowHeight)) + 1;
    const int centre = static_cast<int>(std::lround(position));
    for (int row = std::max(0, centre - reach); row <= std::min(rows - 1, centre + reach); ++row) {
      const double offset = (row - position) * kRowHeight;
      const double away = std::abs(offset) / (bounds().size.height / 2);
      TextStyle style;
      style.font = font;
      style.alignment = TextAlignment::Center;
      style.lineBreak = LineBreakMode::Clip;
      style.numberOfLines = 1;
      Color colour = textColor;
      // In a height of 216, the row next to the band has away = 1/3 and keeps 0.75 of its alpha;
      // one centred on the picker's edge keeps 0.25.
      colour.a *= std::clamp(1.0 - away * 0.75, 0.15, 1.0);
      style.color = colour;
      const Rect r(column.minX() + 4, middle + offset - lineHeight / 2, column.size.width - 8, lineHeight + 2);
      drawText(c, titleFor(row, component), r, style);
    }
    c.restore();
  }
  // Drawn after the columns, so the band's lines lie over the titles and outside the column clips.
  c.setStrokeColor(bandColor);
  c.setLineWidth(0.5);
  c.strokeLineSegments({Point(band.minX(), band.minY()), Point(band.maxX(), band.minY()),
                        Point(band.minX(), band.maxY()), Point(band.maxX(), band.maxY())});
}

}  // namespace platform
