/*
 * Declares six small widgets that keep their state in private fields and paint it in draw(). The
 * four a finger can change derive from Control; the progress bar and the activity indicator derive
 * from View and are driven by code alone. Input arrives through didTapInside() for the switch,
 * page dots and segments, and through the raw touch calls for the slider. The inline colour and
 * image setters store the value and call setNeedsDisplay(), so a change shows at the next drawing,
 * not during the call.
 */
#pragma once
// Small controls: switch, slider, progress bar, activity indicator, page
// dots and segmented control. Each draws a plain look of its own and reports
// user changes with ValueChanged (programmatic changes send nothing).
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
 public:
  explicit Switch(const Rect& frame = Rect());  // always 51 × 31
  std::string className() const override { return "Switch"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  const Color& onTintColor() const { return onTint_; }
  void setOnTintColor(const Color& c) { onTint_ = c; setNeedsDisplay(); }
  void setFrame(const Rect& frame) override;
  // The size offered by the caller is ignored, so layout code gets 51 × 31 even when it has less
  // room.
  Size sizeThatFits(Size) const override { return Size(51, 31); }
  void draw(Context& context, const Rect& rect) override;

 protected:
  void didTapInside(Point) override;

 private:
  bool on_ = false;
  Color onTint_ = Color::rgb255(76, 217, 100);
};

class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = Rect());
  std::string className() const override { return "Slider"; }
  double value() const { return value_; }
  // Clamped to the range.
  void setValue(double v, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  // Stores the flag and nothing more: value_ stays as it is and no redraw is requested.
  void setContinuous(bool on) { continuous_ = on; }
  const Color& minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(const Color& c) { minTint_ = c; setNeedsDisplay(); }
  const Color& maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(const Color& c) { maxTint_ = c; setNeedsDisplay(); }
  void setThumbImage(Image::Ptr image) { thumb_ = std::move(image); setNeedsDisplay(); }
  // The value a touch at x (in the slider) stands for.
  double valueForX(double x) const;

  // The slider takes the raw touch calls because its value has to follow a moving finger; a single
  // tap would carry one position only.
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void draw(Context& context, const Rect& rect) override;

 private:
  // `final` is an ordinary parameter name here: C++ gives the word its special meaning only after
  // a class name or a virtual function's declarator.
  void track(const Touches& touches, bool final);
  // A new slider runs from 0 to 1 and stands at its low end. Code that changes one of the three
  // must keep value_ between min_ and max_.
  double value_ = 0, min_ = 0, max_ = 1;
  double dragStartValue_ = 0;
  bool continuous_ = true;
  Color minTint_ = Color::rgb255(0, 122, 255);
  Color maxTint_ = Color::white(0.72);
  Image::Ptr thumb_;
};

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
 public:
  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
  explicit ProgressView(const Rect& frame);
  std::string className() const override { return "ProgressView"; }
  double progress() const { return progress_; }
  void setProgress(double p, bool animated = false);  // clamped to 0…1
  ProgressViewStyle style() const { return style_; }
  void setStyle(ProgressViewStyle s) { style_ = s; setNeedsDisplay(); }
  const Color& progressTintColor() const { return tint_; }
  void setProgressTintColor(const Color& c) { tint_ = c; setNeedsDisplay(); }
  const Color& trackTintColor() const { return track_; }
  void setTrackTintColor(const Color& c) { track_ = c; setNeedsDisplay(); }
  void setProgressImage(Image::Ptr i) { progressImage_ = std::move(i); setNeedsDisplay(); }
  void setTrackImage(Image::Ptr i) { trackImage_ = std::move(i); setNeedsDisplay(); }
  void draw(Context& context, const Rect& rect) override;

 private:
  double progress_ = 0;
  // Has no initialiser, unlike progress_, so both constructors must set it; style() would
  // otherwise read an indeterminate value.
  ProgressViewStyle style_;
  Color tint_ = Color::rgb255(0, 122, 255);
  Color track_ = Color::white(0.72);
  // Both start null, so drawing has to cope with either image missing.
  Image::Ptr progressImage_, trackImage_;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  std::string className() const override { return "ActivityIndicator"; }
  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle s);
  const Color& color() const { return color_; }
  // Leaves style_ alone, so the two can differ: a Gray indicator given a red colour still answers
  // Gray from style().
  void setColor(const Color& c) { color_ = c; setNeedsDisplay(); }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // Stopped indicators are hidden (on by default).
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool on);
  void draw(Context& context, const Rect& rect) override;

 private:
  ActivityIndicatorStyle style_;
  Color color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

class PageControl : public Control {
 public:
  explicit PageControl(const Rect& frame = Rect());
  std::string className() const override { return "PageControl"; }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);  // clamped to the pages
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool on);
  const Color& pageIndicatorTintColor() const { return dot_; }
  void setPageIndicatorTintColor(const Color& c) { dot_ = c; setNeedsDisplay(); }
  const Color& currentPageIndicatorTintColor() const { return currentDot_; }
  void setCurrentPageIndicatorTintColor(const Color& c) { currentDot_ = c; setNeedsDisplay(); }
  // Dots are 7 pt with 9 pt between them; the control is 37 pt high.
  static Size sizeForNumberOfPages(int n);
  // By the measures above, five dots span 5 × 7 + 4 × 9 = 71 pt, as the last dot has no gap after
  // it. The answer follows pages_, so a size fetched earlier is stale once the number of pages
  // changes.
  Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
  void draw(Context& context, const Rect& rect) override;

 protected:
  // A tap left of the current dot goes back a page, right of it forward.
  void didTapInside(Point location) override;

 private:
  void updateVisibility();
  // With no pages current_ still starts at 0, which names no page; check numberOfPages() before
  // using it as an index.
  int pages_ = 0, current_ = 0;
  bool hidesForSingle_ = false;
  Color dot_ = Color::white(1, 0.2);
  Color currentDot_ = Color::white();
};

class SegmentedControl : public Control {
 public:
  // Segment indices start at 0, so -1 cannot clash with one.
  static constexpr int kNoSegment = -1;
  explicit SegmentedControl(std::vector<std::string> items = {});
  std::string className() const override { return "SegmentedControl"; }
  // The cast keeps comparisons signed: against the unsigned size(), kNoSegment would turn into a
  // huge number and a test such as -1 < size() would be false.
  int numberOfSegments() const { return static_cast<int>(items_.size()); }
  void insertSegment(const std::string& title, int index);
  void removeSegment(int index);
  void removeAllSegments();
  // Returned by value, so the text stays valid after segments are inserted or removed.
  std::string titleForSegment(int index) const;
  void setTitle(const std::string& title, int index);
  bool isSegmentEnabled(int index) const;
  void setSegmentEnabled(bool enabled, int index);
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);  // kNoSegment or a valid index
  bool isMomentary() const { return momentary_; }
  // Leaves selected_ alone: a segment selected before the call is still selected after it.
  void setMomentary(bool on) { momentary_ = on; }
  // The segment under a point (kNoSegment when none).
  int segmentAt(Point p) const;
  void draw(Context& context, const Rect& rect) override;

 protected:
  void didTapInside(Point location) override;

 private:
  // Title and enabled flag travel together, so inserting or removing a segment cannot put them out
  // of step.
  struct Item {
    std::string title;
    bool enabled = true;
  };
  std::vector<Item> items_;
  // A position, not a tie to an item: with 2 selected, removing segment 0 moves that same segment
  // to 1, so changes to items_ have to take this index into account.
  int selected_ = kNoSegment;
  bool momentary_ = false;
};

}  // namespace platform
