#pragma once
// The tool strips of the handwriting family: one view class whose mark
// chooses the panel it builds once, at creation. The panel of mark 5 is the
// photo upload panel that item pages, web pages and process screens show
// when a page asks for a picture; the palette's own bars and pickers
// (marks 0 to 4) are built by the handwriting screens and leave this view
// empty until then, as does any other mark.
//
// The view keeps no tool state. Every button reports itself by its tag, and
// the press does not go to `delegate`: the buttons are made before any host
// could be named, so a press travels up the responder chain from the button
// (the tool view, its superviews, the controller that owns them) and the
// first object that takes that kind of press gets it. A chain where nobody
// takes it ends the press unanswered.
//
// Upload panel (mark 5, 300 × 70): buttons 62 × 62 at x 10, 82, 154, 226,
// tags 301 take photos, 302 photo album, 303 clear, 304 cancel.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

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

  // initWithFrame:withMark:
  static Ptr initWithFrame(const platform::Rect& frame, int mark);
  DYPaletteToolView(const platform::Rect& frame, int mark);
  std::string className() const override { return "DYPaletteToolView"; }

  int mark() const { return mark_; }
  // Set by every host; routes nothing (see the top of this file).
  std::weak_ptr<DYPaletteToolViewDelegate> delegate;

  // `image` drawn into a new transparent bitmap of its size times
  // `factor`, at the screen's pixel scale.
  static platform::Image::Ptr scaleImage(const platform::Image::Ptr& image, double factor);

  // Hands the press of `button` to the first object up its responder
  // chain that takes `operation`. False when nobody does.
  static bool route(platform::Button& button, DYPaletteToolViewDelegate::Operation operation);

 protected:
  void initView(int mark);
  void showUploadView();
  // A button whose release inside it is routed as `operation`.
  void routeTaps(const std::shared_ptr<platform::Button>& button, DYPaletteToolViewDelegate::Operation operation);

 private:
  int mark_;
  std::vector<platform::Subscription> taps_;
};

}  // namespace nimbra
