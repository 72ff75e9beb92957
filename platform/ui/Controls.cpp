/*
 * Implements small widgets that paint themselves from a few stored values. Setters store or clamp
 * the value and ask for a redraw without telling the actions; ValueChanged goes out just from
 * touch handling. Taps arrive through didTapInside(), which Control calls before it sends
 * TouchUpInside, while the slider overrides the touch methods to follow a drag. Drawing and hit
 * testing rely on the same measures, so change both together.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace platform {

// ---- Switch ----

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, Size(51, 31))) { setOpaque(false); }

// Takes the origin and ignores the size, so a switch stays 51 by 31 through this call.
void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, Size(51, 31))); }

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::didTapInside(Point) {
  on_ = !on_;
  setNeedsDisplay();
  sendActions(ControlEvent::ValueChanged);
}

void Switch::draw(Context& c, const Rect&) {
  Rect b = bounds();
  Path track = Path::roundedRect(b.insetBy(0.5, 0.5), b.height() / 2 - 0.5);
  if (on_) {
    c.fill(track, onTint_);
  } else {
    c.fill(track, Color::white());
    track.lineWidth = 1.5;
    c.stroke(track, Color::white(0.9));
  }
  // At 31 high the knob is 27 across, with x at 2 when off and 51 - 2 - 27 = 22 when on.
  double d = b.height() - 4;
  double x = on_ ? b.maxX() - 2 - d : b.minX() + 2;
  Path knob = Path::ellipseIn(Rect(x, b.minY() + 2, d, d));
  c.fill(knob, Color::white());
  knob.lineWidth = 0.5;
  c.stroke(knob, Color::white(0.75));
  if (!isEnabled()) c.fill(Path::roundedRect(b, b.height() / 2), Color::white(1, 0.5));
}

// ---- Slider ----

Slider::Slider(const Rect& frame) : Control(frame) { setOpaque(false); }

void Slider::setValue(double v, bool) {
  // std::clamp needs an upper bound not below the lower one, which the inner max ensures.
  value_ = std::clamp(v, min_, std::max(min_, max_));
  setNeedsDisplay();
}

// Pushes the maximum along when needed, then clamps the value again. A range of 0 to 1 given a
// minimum of 5 becomes 5 to 5, with value 5.
void Slider::setMinimumValue(double v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  setValue(value_);
}

void Slider::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

// A slider 128 wide has 100 points of travel, so x = 39 gives 0.25, or 2.5 in a range of 0 to 10.
// Touches beyond the ends give the end values, and a width of 28 or less gives the minimum.
double Slider::valueForX(double x) const {
  // The thumb's centre travels between half a thumb from each end.
  const double inset = 14;
  double w = bounds().width() - 2 * inset;
  double f = w > 0 ? std::clamp((x - bounds().minX() - inset) / w, 0.0, 1.0) : 0;
  return min_ + f * (max_ - min_);
}

void Slider::track(const Touches& touches, bool final) {
  if (touches.empty() || !isEnabled()) return;
  double old = value_;
  setValue(valueForX(touches.front().locationIn(this).x));
  // A continuous slider reports every move; another reports once at the
  // end when the drag changed the value.
  if (continuous_ ? value_ != old : (final && value_ != dragStartValue_)) sendActions(ControlEvent::ValueChanged);
}

void Slider::touchesBegan(const Touches& touches) {
  // Saved before track() moves the value, so that a jump at the first touch counts as a change
  // when the drag ends.
  dragStartValue_ = value_;
  Control::touchesBegan(touches);
  track(touches, false);
}

void Slider::touchesMoved(const Touches& touches) {
  Control::touchesMoved(touches);
  track(touches, false);
}

void Slider::touchesEnded(const Touches& touches) {
  // Runs before the base method, so ValueChanged precedes TouchUpInside.
  track(touches, true);
  Control::touchesEnded(touches);
}

void Slider::draw(Context& c, const Rect&) {
  Rect b = bounds();
  // Must equal the inset in valueForX(), or the thumb is drawn away from the finger.
  const double inset = 14;
  double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  double x = b.minX() + inset + f * (b.width() - 2 * inset);
  double y = b.midY();
  c.fill(Path::roundedRect(Rect(b.minX() + 2, y - 1, x - b.minX() - 2, 2), 1), minTint_);
  c.fill(Path::roundedRect(Rect(x, y - 1, b.maxX() - 2 - x, 2), 1), maxTint_);
  if (thumb_) {
    Size s = thumb_->size();
    thumb_->draw(c, Rect(x - s.width / 2, y - s.height / 2, s.width, s.height));
  } else {
    Path knob = Path::ellipseIn(Rect(x - 14, y - 14, 28, 28));
    c.fill(knob, Color::white());
    knob.lineWidth = 0.5;
    c.stroke(knob, Color::white(0.7));
  }
}

// ---- ProgressView ----

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 150, 2)), style_(style) { setOpaque(false); }

ProgressView::ProgressView(const Rect& frame) : View(Rect(frame.origin, Size(frame.size.width, 2))),
                                                style_(ProgressViewStyle::Default) {
  setOpaque(false);
}

void ProgressView::setProgress(double p, bool) {
  // std::clamp would let NaN through, so it is turned into 0 first.
  progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
  setNeedsDisplay();
}

void ProgressView::draw(Context& c, const Rect&) {
  Rect b = bounds();
  Rect done(b.minX(), b.minY(), b.width() * progress_, b.height());
  if (trackImage_) trackImage_->draw(c, b);
  else if (style_ == ProgressViewStyle::Default) c.fill(Path::rect(b), track_);
  if (progressImage_) progressImage_->draw(c, done);
  else c.fill(Path::rect(done), tint_);
}

// ---- ActivityIndicator ----

namespace {
Size indicatorSize(ActivityIndicatorStyle s) {
  return s == ActivityIndicatorStyle::WhiteLarge ? Size(37, 37) : Size(20, 20);
}
Color indicatorColor(ActivityIndicatorStyle s) {
  return s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
}
}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect(Point(), indicatorSize(style))), style_(style), color_(indicatorColor(style)) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  color_ = indicatorColor(s);
  // The old centre is kept, so the indicator resizes around it: going from 20 to 37 points moves
  // each edge out by 8.5.
  Rect f = frame();
  setBounds(Rect(Point(), indicatorSize(s)));
  setCenter(f.center());
  setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool on) {
  hidesWhenStopped_ = on;
  // A stopped indicator follows the new setting at once; a running one waits for stopAnimating().
  if (!animating_) setHidden(on);
}

void ActivityIndicator::draw(Context& c, const Rect&) {
  Rect b = bounds();
  double r = std::min(b.width(), b.height()) / 2;
  Point center = b.center();
  // Twelve spokes fading round the circle.
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    Path spoke;
    spoke.moveTo(Point(center.x + std::cos(a) * r * 0.5, center.y + std::sin(a) * r * 0.5));
    spoke.lineTo(Point(center.x + std::cos(a) * r * 0.95, center.y + std::sin(a) * r * 0.95));
    spoke.lineWidth = std::max(1.5, r * 0.16);
    spoke.lineCap = LineCap::Round;
    // Opacity rises from 0.25 at the first spoke to 1.0 at the twelfth, as a share of the colour's
    // own alpha.
    c.stroke(spoke, color_.withAlpha(color_.a * (0.25 + 0.75 * i / 11.0)));
  }
}

// ---- PageControl ----

PageControl::PageControl(const Rect& frame) : Control(frame) { setOpaque(false); }

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // Clamps the page to the new count: page 4 of 5 becomes 2 when 3 pages remain.
  setCurrentPage(current_);
  updateVisibility();
  setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
  current_ = pages_ == 0 ? 0 : std::clamp(page, 0, pages_ - 1);
  setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on) {
  hidesForSingle_ = on;
  updateVisibility();
}

void PageControl::updateVisibility() {
  if (hidesForSingle_) setHidden(pages_ <= 1);
}

Size PageControl::sizeForNumberOfPages(int n) {
  if (n <= 0) return Size(0, 37);
  // Dots are 7 wide with gaps of 9, a step of 16; three pages take 21 + 18 = 39.
  return Size(n * 7 + (n - 1) * 9, 37);
}

// Steps one page towards the tapped side of the current dot, not to the dot tapped. In a width of
// 100 with three pages, the dots start at 30.5 and page 1 is centred at 50, so a tap at 60 goes to
// page 2. At either end the clamp leaves the page as it was and nothing is sent.
void PageControl::didTapInside(Point p) {
  if (pages_ == 0) return;
  Rect b = bounds();
  Size s = sizeForNumberOfPages(pages_);
  double x0 = b.midX() - s.width / 2;
  double dotX = x0 + current_ * 16 + 3.5;
  int old = current_;
  if (p.x < dotX) setCurrentPage(current_ - 1);
  else if (p.x > dotX) setCurrentPage(current_ + 1);
  if (current_ != old) sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(Context& c, const Rect&) {
  if (pages_ == 0) return;
  Rect b = bounds();
  Size s = sizeForNumberOfPages(pages_);
  double x = b.midX() - s.width / 2;
  for (int i = 0; i < pages_; ++i) {
    c.fill(Path::ellipseIn(Rect(x + i * 16, b.midY() - 3.5, 7, 7)), i == current_ ? currentDot_ : dot_);
  }
}

// ---- SegmentedControl ----

SegmentedControl::SegmentedControl(std::vector<std::string> items) : Control(Rect(0, 0, 0, 29)) {
  setOpaque(false);
  for (auto& t : items) items_.push_back({t, true});
  double w = 0;
  // Sizes all segments for the widest title plus 20: three segments with a widest title of 40 get
  // 180.
  for (auto& it : items_) w = std::max(w, measureText(it.title, Font::systemFont(13)).width + 20);
  setFrame(Rect(0, 0, std::ceil(w * items_.size()), 29));
}

void SegmentedControl::insertSegment(const std::string& title, int index) {
  int at = std::clamp(index, 0, numberOfSegments());
  items_.insert(items_.begin() + at, Item{title, true});
  // Keeps the same segment selected: with 1 selected, inserting at 1 makes it 2.
  if (selected_ >= at) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegment(int index) {
  if (index < 0 || index >= numberOfSegments()) return;
  items_.erase(items_.begin() + index);
  // Removing the selected segment clears the selection; removing one before it shifts the index
  // down.
  if (selected_ == index) selected_ = kNoSegment;
  else if (selected_ > index) --selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  items_.clear();
  selected_ = kNoSegment;
  setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int index) const {
  return index >= 0 && index < numberOfSegments() ? items_[index].title : std::string();
}

void SegmentedControl::setTitle(const std::string& title, int index) {
  if (index >= 0 && index < numberOfSegments()) items_[index].title = title;
  setNeedsDisplay();
}

bool SegmentedControl::isSegmentEnabled(int index) const {
  return index >= 0 && index < numberOfSegments() && items_[index].enabled;
}

void SegmentedControl::setSegmentEnabled(bool enabled, int index) {
  if (index >= 0 && index < numberOfSegments()) items_[index].enabled = enabled;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = (index >= 0 && index < numberOfSegments()) ? index : kNoSegment;
  setNeedsDisplay();
}

int SegmentedControl::segmentAt(Point p) const {
  int n = numberOfSegments();
  Rect b = bounds();
  // Control accepts a release up to 70 points outside, so a tap can end beyond the segments and
  // pick none.
  if (n == 0 || !b.contains(p)) return kNoSegment;
  int i = static_cast<int>((p.x - b.minX()) / (b.width() / n));
  // Guards the right edge, where the division could reach n.
  return std::clamp(i, 0, n - 1);
}

void SegmentedControl::didTapInside(Point p) {
  int i = segmentAt(p);
  if (i == kNoSegment || !isSegmentEnabled(i)) return;
  // Tapping the segment already selected sends nothing unless the control is momentary.
  bool changed = i != selected_ || momentary_;
  selected_ = momentary_ ? kNoSegment : i;
  setNeedsDisplay();
  if (changed) sendActions(ControlEvent::ValueChanged);
}

void SegmentedControl::draw(Context& c, const Rect&) {
  Rect b = bounds().insetBy(0.5, 0.5);
  int n = numberOfSegments();
  Color tint = tintColor();
  Path outline = Path::roundedRect(b, 4);
  outline.lineWidth = 1;
  c.fill(outline, Color::white());
  if (n == 0) {
    c.stroke(outline, tint);
    return;
  }
  double w = b.width() / n;
  for (int i = 0; i < n; ++i) {
    Rect seg(b.minX() + i * w, b.minY(), w, b.height());
    bool on = i == selected_;
    if (on) {
      c.save();
      // Clips to the rounded outline so that an end segment's square fill does not cover the
      // corners; restore() lifts the clip before the text is drawn.
      c.beginPath();
      c.addPath(Path::roundedRect(b, 4));
      c.clip();
      c.fill(Path::rect(seg), tint);
      c.restore();
    }
    if (i > 0) {
      Path line;
      line.moveTo(Point(seg.minX(), b.minY()));
      line.lineTo(Point(seg.minX(), b.maxY()));
      c.stroke(line, tint);
    }
    TextStyle style;
    style.font = Font::systemFont(13);
    style.color = on ? Color::white() : (items_[i].enabled ? tint : Color::white(0.7));
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 1;
    style.lineBreak = LineBreakMode::TruncateTail;
    double lh = style.font.lineHeight();
    drawText(c, items_[i].title, Rect(seg.minX() + 4, seg.midY() - lh / 2, seg.width() - 8, lh), style);
  }
  c.stroke(outline, tint);
}

}  // namespace platform
