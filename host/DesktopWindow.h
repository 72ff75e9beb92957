#pragma once
// The phone-sized window on the desktop: shows every visible platform
// window (lowest level first) as platform::render draws it, and turns the
// mouse and the keyboard into the touches and text the phone's screen and
// keyboard would give.
//
// Drawing: after each turn of the platform's main loop that ran work, and
// after each input event, the window looks at the drawn trees, unless no
// view has changed since the last look (the views count their changes,
// platform::View::changeCount, so an idle screen costs a comparison of two
// numbers); when something changed it redraws only the changed areas into
// its backing image and GTK shows it. Nothing is drawn while nothing
// changes.
//
// Input: a press, drag and release of the left button (or a touch screen)
// becomes a touch through platform::TouchDispatcher, with the same hit
// testing and gesture recognisers the tests use. The wheel scrolls the
// scroll view under the pointer. Keys and input-method text (GTK's IM
// context, so Chinese input works) go to the first responder (with none,
// to the field typing starts editing); Backspace deletes, Ctrl+A selects
// the whole text, Return is the return key (an input that sends, a chat's,
// sends on it; Shift+Return or Ctrl+Return breaks its line and never
// sends), Tab moves through the text fields,
// the buttons, the rows of lists and the views a tap presses
// (platform::KeyPressable: a tab label); Return or Space presses what Tab
// reached (a row is chosen as by a tap), which wears a focus ring drawn
// above everything. The arrows walk as Tab does while no many-line text is
// edited, and on a list's row Up and Down walk that list's rows, scrolling
// it. A layer in front (platform::KeyLayer: an alert, a sheet, a list, a
// guide, an open drawer) keeps the keys: Tab and the arrows walk only its
// buttons, Escape is its way out (else Escape ends editing); the arrows and
// the other moving keys never reach the window, whose own focus moves would
// take the keys into a page behind.
// Ctrl+V pastes the desktop's clipboard into the field being edited, and
// every copy the client makes goes to that clipboard (platform::Pasteboard's
// mirror).
// Over a web view, a click gives the page the keys, and a layer coming up
// in front takes them back.
//
// Web views: each visible web view's engine (WebKitBackend) is placed over
// its frame, clipped by the views that clip it; views that lie above a web
// view (alerts, progress HUDs) are drawn again over the page.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/DrawnTree.h"
#include "platform/ui/KeyLayer.h"
#include "host/ScreenImage.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace host {

class DesktopWindow {
 public:
  // A window of the screen's size (platform::Screen) at `scale` pixels per
  // point (1 or 2), or at 1 when the desktop's screen is too low for the
  // phone's whole height at `scale` (fittingScale).
  explicit DesktopWindow(double scale = 1, const std::string& title = "Nimbra");

  // The scale the window opens at on a desktop screen `screenHeight` pixels
  // high (0: unknown): `requested` when the phone's `phoneHeight` points at
  // it leave room for the window's title bar and the desktop's panels,
  // else 1. At 2 on a 1024-pixel screen the bottom of the phone (its
  // operation bars, tabs and Home) lay below the screen where no click
  // reaches.
  static double fittingScale(double requested, double phoneHeight, int screenHeight);
  static constexpr int kDesktopFrame = 96;  // title bar and panels, in pixels
  // A pause this long (seconds) ends a run of wheel events, as lifting the
  // finger ends a drag.
  static constexpr double kWheelPause = 0.15;
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void present();
  GtkWindow* gtkWindow() const { return window_; }
  // The area showing the screen; its coordinates are window points × scale.
  GtkWidget* canvas() const { return canvas_; }
  double scale() const { return scale_; }
  platform::Size size() const { return size_; }

  // Looks for changes at the next idle turn of GLib's loop.
  void scheduleLook();
  // Looks now: notes what changed for the next redraw and places the web
  // views.
  void look();

  // Called when the person closes the window.
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

  // What the canvas shows now (the backing image, brought up to date).
  platform::Image::Ptr currentImage();
  // Redraws into the backing image done so far, and the share of the
  // screen the last one covered (1 = everything).
  uint64_t redrawCount() const { return image_ ? image_->redrawCount() : 0; }
  double lastRedrawShare() const { return image_ ? image_->lastRedrawShare() : 0; }
  // Looks that compared the drawn views with the last ones (a look after
  // which no view changed compares nothing).
  uint64_t looksCompared() const { return looksCompared_; }
  // Brings the backing image up to date now; answers whether anything was
  // drawn (benchmarks and tests; GTK does this when it paints).
  bool redrawNow();
  // Forgets what was drawn: the next redraw draws everything.
  void invalidate();

  // ---- The input path (GTK's event handlers call these; tests may too) ----
  // Points are window points. Each answers whether the screen took the
  // event (false: it belongs to the page of a web view, or nothing).
  bool pointerDown(platform::Point p);
  bool pointerMove(platform::Point p);
  bool pointerUp(platform::Point p);
  // `delta` in points, positive to see further down and right.
  bool scroll(platform::Point p, platform::Point delta);
  bool key(guint keyval, GdkModifierType state);
  void commitText(const std::string& text);
  // Ctrl+V: the desktop's clipboard into the field being edited.
  void paste();
  // The field being edited; with none, the one typing goes to (the first
  // empty field in front, else the first), which starts being edited.
  // Null when there is no field in front.
  std::shared_ptr<platform::View> editedField();

  // What Tab reached, while no field is being edited (null: none): a
  // button, or a row or tab label a key presses as a tap does.
  std::shared_ptr<platform::View> focusedView() const;
  // The same when it is a control (a button, a switch).
  std::shared_ptr<platform::Control> focusedControl() const;

  // The input-method context keys go through.
  GtkIMContext* imContext() const { return im_; }

 private:
  struct Handlers;
  struct PasteAsk;
  std::vector<platform::View::Ptr> roots() const;
  platform::Point pointOf(GdkEvent* event) const;
  ScreenImage& image();
  void paintBacking();
  void drawCanvas(cairo_t* cr);
  void drawAboveWebViews(cairo_t* cr);
  void placeWebViews(const std::vector<DrawnView>& drawn);
  bool isOverWebView(const platform::View::Ptr& hit) const;
  void act(std::function<void()> work);
  // What the keys reach now: the drawn views and, with a layer in front,
  // the range of its subtree among them.
  struct KeyScope {
    std::vector<DrawnView> drawn;
    platform::View::Ptr layer;  // null: no layer, the whole screen
    size_t begin = 0, end = 0;
  };
  KeyScope keyScope() const;
  // A command for the layer in front, or what the host does when it leaves
  // it; the arrows (`everywhere` false) walk only within a layer.
  void keyCommand(platform::KeyCommand command, bool everywhere);
  // Return or Space with no field edited: the button Tab reached, else the
  // layer's own.
  void activate();
  void moveFocus(const KeyScope& scope, int direction);
  // Up or Down on a list's row: the row before or after it in its list,
  // scrolled into view (false: the ring is on no row).
  bool moveAlongRows(int direction);
  // The views Tab stops at, in order: the fields (and, unless
  // `fieldsOnly`, the enabled buttons) a click would reach, within the
  // layer in front.
  std::vector<platform::View*> focusStops(const KeyScope& scope, bool fieldsOnly) const;
  // At every look: a layer that came to the front takes the keys.
  void frontLayerSeen(const std::vector<DrawnView>& drawn);
  void firstResponderChanged(platform::View* current);
  void drawFocusRing(cairo_t* cr);
  void ringChanged();
  // `view`'s bounds in points of the screen (its window's place added).
  static platform::Rect windowRectOf(platform::View& view);
  void endWheel();

  double scale_;
  platform::Size size_;
  GtkWindow* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* canvas_ = nullptr;
  GtkWidget* webLayer_ = nullptr;
  GtkWidget* topLayer_ = nullptr;
  GtkIMContext* im_ = nullptr;
  std::function<void()> onClose_;

  std::unique_ptr<ScreenImage> image_;
  guint lookSource_ = 0;
  // What the last look saw: the views' change count and the windows shown.
  uint64_t lookedAtChanges_ = 0;
  std::vector<platform::View*> lookedAtWindows_;
  bool lookAgain_ = true;  // the next look compares whatever the count says
  uint64_t looksCompared_ = 0;
  std::vector<std::weak_ptr<platform::View>> placedWebViews_;
  bool anyWebViewShown_ = false;

  bool pressing_ = false;                // a touch of ours is down
  platform::Point pointer_;              // where the pointer last moved
  uint64_t firstResponderObserver_ = 0;
  // What Tab reached (no field is being edited then).
  std::weak_ptr<platform::View> focused_;
  // The key layer in front at the last look, and the button that had the
  // ring when the first of the layers now up came.
  std::weak_ptr<platform::View> frontLayer_;
  std::weak_ptr<platform::View> ringBeforeLayers_;
  std::weak_ptr<platform::ScrollView> wheelTarget_;
  // Whether the window still lives, for replies that come later.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t wheelEnd_ = 0;
};

}  // namespace host
