#pragma once
// The tool strips of the handwriting family: one view class whose mark
// chooses the panel it builds once, at creation.
//
//   0  top bar (full width, 44 high): back button (tag 1), the title
//      `titleLable` (tag 2, a label: it reports nothing) and the confirm
//      button at the right (tag 2)
//   1  bottom bar (full width, 55 high): six tool buttons 50 × 44 at y 8,
//      x 3, 56, 109, 162, 215, 268, tags 11, 13, 14, 12, 15, 16 (mode,
//      pen, colour, rubber or wrap, undo, clear), their icons over their
//      titles; `firstBtn`, `secondBtn`, `fourthBtn`, `fifthBtn` are the
//      ones the hosts restyle
//   2  colour grid (35 high): six squares 25 × 25 at y 5, x 64 + 41 i,
//      tags 101..106 = colour index + 100 (the rubber has no square)
//   3  pen picker: six dots at the same places, tags 201..206
//   4  font-size picker: "Small", "Medium", "Large" 32 × 32 at x 80, 162,
//      244, tags 401..403; "Small" carries the mark of choice (a black
//      border) until the host moves it
//   5  photo upload panel (300 × 70), which item pages, web pages and
//      process screens show when a page asks for a picture: buttons 62 × 62
//      at x 10, 82, 154, 226, tags 301 take photos, 302 photo album,
//      303 clear, 304 cancel
//   any other mark: an empty view
//
// The buttons of the pickers are the view's direct subviews, so a host
// walks them to mark the chosen one. Only the top bar's title and confirm
// button follow a width other than 320; the rest keep their places.
//
// The view keeps no tool state. Every button reports itself by its tag, and
// the press does not go to `delegate`: the buttons are made before any host
// could be named, so a press travels up the responder chain from the button
// (the tool view, its superviews, the controller that owns them) and the
// first object that takes that kind of press gets it. A chain where nobody
// takes it ends the press unanswered.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/PenTables.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra {

// Implemented by the screens that contain a tool strip. Each operation
// gets the pressed button; its tag tells which one it was.
class DYPaletteToolViewDelegate {
 public:
  enum class Operation { Button, Color, Width, Size, Upload };
  virtual ~DYPaletteToolViewDelegate() = default;
  // Whether this object takes presses of `operation`; the others travel on
  // up the chain.
  virtual bool answersToolOperation(Operation operation) const = 0;
  virtual void buttonClick(platform::Button& sender) {}
  virtual void colorBtnClick(platform::Button& sender) {}
  virtual void widthBtnClick(platform::Button& sender) {}
  virtual void sizeBtnClick(platform::Button& sender) {}
  virtual void uploadBtnClick(platform::Button& sender) {}
};

class DYPaletteToolView : public platform::View {
 public:
  using Ptr = std::shared_ptr<DYPaletteToolView>;
  enum Mark { kTopBar = 0, kBottomBar = 1, kColors = 2, kWidths = 3, kSizes = 4, kUpload = 5 };
  enum UploadTag { kTakePhotosTag = 301, kPhotoAlbumTag = 302, kClearTag = 303, kCancelTag = 304 };
  // The bars' button tags (kBackTag … kClearAllTag), shared with the
  // models that hear them.
  using BarTag = pen::BarTag;
  using enum pen::BarTag;
  // A picker button's tag is its index plus its picker's base.
  static constexpr int kColorTagBase = 100;
  static constexpr int kWidthTagBase = 200;
  static constexpr int kSizeTagBase = 400;
  static constexpr double kTopBarHeight = 44;
  static constexpr double kBottomBarHeight = 55;
  static constexpr double kPickerHeight = 35;

  // initWithFrame:withMark:
  static Ptr initWithFrame(const platform::Rect& frame, int mark);
  DYPaletteToolView(const platform::Rect& frame, int mark);
  std::string className() const override { return "DYPaletteToolView"; }

  int mark() const { return mark_; }
  // Set by every host; routes nothing (see the top of this file).
  std::weak_ptr<DYPaletteToolViewDelegate> delegate;

  // The parts the hosts restyle (null on the marks that have none).
  std::shared_ptr<platform::Label> titleLable;  // mark 0
  std::shared_ptr<platform::Button> firstBtn;    // mark 1, tag 11
  std::shared_ptr<platform::Button> secondBtn;   // mark 1, tag 13
  std::shared_ptr<platform::Button> fourthBtn;   // mark 1, tag 12
  std::shared_ptr<platform::Button> fifthBtn;    // mark 1, tag 15

  // `image` drawn into a new transparent bitmap of its size times
  // `factor`, at the screen's pixel scale.
  static platform::Image::Ptr scaleImage(const platform::Image::Ptr& image, double factor);

  // Hands the press of `button` to the first object up its responder
  // chain that takes `operation`. False when nobody does.
  static bool route(platform::Button& button, DYPaletteToolViewDelegate::Operation operation);

 protected:
  void initView(int mark);
  void showTopView();
  void showBottomView();
  void showColorView();
  void showWidthView();
  void showSizeView();
  void showUploadView();
  // A button whose release inside it is routed as `operation`.
  void routeTaps(const std::shared_ptr<platform::Button>& button, DYPaletteToolViewDelegate::Operation operation);

 private:
  int mark_;
  std::vector<platform::Subscription> taps_;
};

}  // namespace nimbra
