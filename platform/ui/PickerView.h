#pragma once
// A picker view: side by side wheels (components), each a column of rows
// whose titles come from the delegate. The row in the band across the
// middle is the component's selected row.
//
// A finger drawn up or down over a component turns that wheel; on lifting,
// the wheel settles on the row nearest the band in kSettleDuration seconds
// of the platform clock and then, when the row differs from the one
// selected before the touch, tells the delegate. A tap above or below the
// band turns the tapped row into it. selectRow() turns a wheel from code
// (in kSelectDuration when animated) and tells nobody.
//
// Drawn with cairo: the rows' titles centred in their column, the band's
// two lines, rows further from the band fainter.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
  virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string titleForRow(PickerView& picker, int row, int component) = 0;
  // The wheel came to rest on another row by the user's hand.
  virtual void didSelectRow(PickerView& picker, int row, int component) {}
  // A component's width; 0 or less shares the width evenly among the
  // components that do not ask for one.
  virtual double widthForComponent(PickerView& picker, int component) { return 0; }
};

class PickerView : public View {
 public:
  static constexpr double kRowHeight = 36;
  static constexpr double kSettleDuration = 0.25;
  static constexpr double kSelectDuration = 0.3;
  // A finger that moved less than this is a tap.
  static constexpr double kTapSlop = 6;

  explicit PickerView(const Rect& frame = Rect());
  ~PickerView() override;
  std::string className() const override { return "PickerView"; }

  void setDataSource(std::weak_ptr<PickerViewDataSource> source);
  void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

  int numberOfComponents() const;
  int numberOfRowsInComponent(int component) const;
  // Asks the data source again; selected rows past the new ends move to the
  // last row.
  void reloadAllComponents();

  // Turns `component` to `row` (clamped to its rows); the delegate is not
  // told.
  void selectRow(int row, int component, bool animated);
  // The row the wheel rests on, or is settling on; -1 for no such component.
  int selectedRowInComponent(int component) const;
  // The wheel's position now, in rows (fractional while it turns).
  double positionOf(int component) const;
  // Whether any wheel is turning under a finger or settling.
  bool isMoving() const;

  std::string titleFor(int row, int component) const;
  // The column of `component` in the picker's bounds.
  Rect rectOfComponent(int component) const;
  // The band's rectangle, across all components.
  Rect bandRect() const;

  Font font = Font::systemFont(20);
  Color textColor = Color::rgb255(34, 34, 34);
  Color bandColor = Color::rgb255(200, 200, 200);

  void draw(Context& context, const Rect& rect) override;
  void touchesBegan(const Touches& touches) override;
  void touchesMoved(const Touches& touches) override;
  void touchesEnded(const Touches& touches) override;
  void touchesCancelled(const Touches& touches) override;

 private:
  struct Wheel {
    int rows = 0;
    int selected = 0;
    // Position at rest, or where a motion starts.
    double position = 0;
    // The motion under way (no timer: at rest).
    double from = 0, to = 0, start = 0, duration = 0;
    uint64_t timer = 0;
    bool userTurn = false;  // a settle after a finger, to be reported
    int before = 0;         // the selected row when the finger came down
  };
  void ensureWheels() const;
  int componentAt(Point p) const;
  void move(int component, int row, double duration, bool reportWhenDone);
  void tick(int component);
  void stop(Wheel& wheel);

  std::weak_ptr<PickerViewDataSource> source_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  mutable std::vector<Wheel> wheels_;
  mutable bool loaded_ = false;

  // The finger.
  int touched_ = -1;
  double touchStartY_ = 0, touchStartPosition_ = 0;
  bool moved_ = false;
};

}  // namespace platform
