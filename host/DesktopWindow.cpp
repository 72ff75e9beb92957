#include "host/DesktopWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "host/MainLoopSource.h"
#include "host/WebKitBackend.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/KeyLayer.h"
#include "platform/ui/KeyPressable.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/PopoverList.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace host {

using platform::Point;
using platform::Rect;
using platform::View;

namespace {

// One wheel notch, in points: about three rows of a list.
constexpr double kWheelStep = 40;

Rect toPixels(const Rect& r, double scale) {
  return Rect(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale);
}

// The smallest rectangle of whole pixels around `r`.
Rect pixelAligned(const Rect& r, double scale) {
  double x0 = std::floor(r.minX() * scale), y0 = std::floor(r.minY() * scale);
  double x1 = std::ceil(r.maxX() * scale), y1 = std::ceil(r.maxY() * scale);
  return Rect(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
}

cairo_matrix_t matrixOf(const platform::AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

}  // namespace

struct DesktopWindow::Handlers {
  static void drawCanvas(GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
    static_cast<DesktopWindow*>(self)->drawCanvas(cr);
  }
  static void drawTop(GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
    auto* w = static_cast<DesktopWindow*>(self);
    w->drawAboveWebViews(cr);
    w->drawFocusRing(cr);
  }
  static gboolean closeRequest(GtkWindow*, gpointer self) {
    auto* w = static_cast<DesktopWindow*>(self);
    if (w->onClose_) w->onClose_();
    return TRUE;  // the owner decides when the window goes
  }
  static gboolean lookIdle(gpointer self) {
    auto* w = static_cast<DesktopWindow*>(self);
    w->lookSource_ = 0;
    w->look();
    return G_SOURCE_REMOVE;
  }
  static gboolean event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    auto* w = static_cast<DesktopWindow*>(self);
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS:
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY) return FALSE;
        return w->pointerDown(w->pointOf(event));
      case GDK_MOTION_NOTIFY: {
        Point p = w->pointOf(event);
        w->pointer_ = p;
        if (!w->pressing_) return FALSE;
        return w->pointerMove(p);
      }
      case GDK_BUTTON_RELEASE:
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY || !w->pressing_) return FALSE;
        return w->pointerUp(w->pointOf(event));
      case GDK_TOUCH_BEGIN:
        if (w->pressing_) return TRUE;  // one finger at a time, as the screens expect
        return w->pointerDown(w->pointOf(event));
      case GDK_TOUCH_UPDATE:
        if (!w->pressing_) return FALSE;
        return w->pointerMove(w->pointOf(event));
      case GDK_TOUCH_END:
      case GDK_TOUCH_CANCEL:
        if (!w->pressing_) return FALSE;
        return w->pointerUp(w->pointOf(event));
      case GDK_SCROLL: {
        double dx = 0, dy = 0;
        switch (gdk_scroll_event_get_direction(event)) {
          case GDK_SCROLL_UP: dy = -kWheelStep; break;
          case GDK_SCROLL_DOWN: dy = kWheelStep; break;
          case GDK_SCROLL_LEFT: dx = -kWheelStep; break;
          case GDK_SCROLL_RIGHT: dx = kWheelStep; break;
          case GDK_SCROLL_SMOOTH:
            gdk_scroll_event_get_deltas(event, &dx, &dy);
            if (gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_WHEEL) {
              dx *= kWheelStep;
              dy *= kWheelStep;
            } else {
              dx /= w->scale_;
              dy /= w->scale_;
            }
            break;
        }
        // Shift turns a plain wheel sideways, as desktop programs do.
        if ((gdk_event_get_modifier_state(event) & GDK_SHIFT_MASK) && dx == 0) std::swap(dx, dy);
        // Wheel events carry no position of their own: the pointer is
        // where it last moved.
        return w->scroll(w->pointer_, Point(dx, dy));
      }
      default:
        return FALSE;
    }
  }
  static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self) {
    return static_cast<DesktopWindow*>(self)->key(keyval, state);
  }
  static void commit(GtkIMContext*, const char* text, gpointer self) {
    static_cast<DesktopWindow*>(self)->commitText(text ? text : "");
  }
};

double DesktopWindow::fittingScale(double requested, double phoneHeight, int screenHeight) {
  const double scale = requested > 0 ? requested : 1;
  if (scale <= 1 || screenHeight <= 0) return scale;
  return phoneHeight * scale + kDesktopFrame <= screenHeight ? scale : 1;
}

namespace {

// The height in pixels of the desktop's first screen; 0 when none is known.
int desktopScreenHeight() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 0;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (!monitors || g_list_model_get_n_items(monitors) == 0) return 0;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  if (!monitor) return 0;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  g_object_unref(monitor);
  return area.height;
}

double openingScale(double requested, double phoneHeight) {
  const int screen = desktopScreenHeight();
  const double scale = DesktopWindow::fittingScale(requested, phoneHeight, screen);
  if (scale != (requested > 0 ? requested : 1))
    g_printerr("nimbra: the screen is %d pixels high, too low for the window at scale %g; it opens at scale %g\n",
               screen, requested, scale);
  return scale;
}

}  // namespace

DesktopWindow::DesktopWindow(double scale, const std::string& title)
    : scale_(openingScale(scale, platform::Screen::bounds().size.height)), size_(platform::Screen::bounds().size) {
  window_ = GTK_WINDOW(gtk_window_new());
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_resizable(window_, FALSE);
  g_signal_connect(window_, "close-request", G_CALLBACK(Handlers::closeRequest), this);

  overlay_ = gtk_overlay_new();
  canvas_ = gtk_drawing_area_new();
  const int w = static_cast<int>(std::lround(size_.width * scale_));
  const int h = static_cast<int>(std::lround(size_.height * scale_));
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(canvas_), w);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(canvas_), h);
  gtk_widget_set_size_request(canvas_, w, h);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(canvas_), &Handlers::drawCanvas, this, nullptr);
  gtk_widget_set_focusable(canvas_, TRUE);
  gtk_widget_set_can_focus(canvas_, TRUE);
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), canvas_);

  webLayer_ = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), webLayer_);

  topLayer_ = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(topLayer_), &Handlers::drawTop, this, nullptr);
  gtk_widget_set_can_target(topLayer_, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), topLayer_);
  gtk_window_set_child(window_, overlay_);

  // Pointer events are looked at before the pages get them: what lies on
  // a web view's page goes on to the engine, the rest is the screen's.
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(Handlers::event), this);
  gtk_widget_add_controller(overlay_, legacy);

  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_use_preedit(im_, FALSE);  // the input method shows its own composing window
  g_signal_connect(im_, "commit", G_CALLBACK(Handlers::commit), this);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), im_);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(Handlers::keyPressed), this);
  gtk_widget_add_controller(canvas_, keys);
  gtk_im_context_set_client_widget(im_, canvas_);

  firstResponderObserver_ =
      View::addFirstResponderObserver([this](View*, View* current) { firstResponderChanged(current); });
  // Every copy of the client reaches the desktop's clipboard.
  platform::Pasteboard::setMirror([clipboard = gtk_widget_get_clipboard(canvas_)](const std::string& text) {
    gdk_clipboard_set_text(clipboard, text.c_str());
  });
}

DesktopWindow::~DesktopWindow() {
  platform::Pasteboard::setMirror(nullptr);
  View::removeFirstResponderObserver(firstResponderObserver_);
  if (wheelEnd_) platform::cancelDispatch(wheelEnd_);
  if (lookSource_) g_source_remove(lookSource_);
  // Engines that outlive the window leave its layer before it goes.
  for (WebKitBackend* backend : WebKitBackend::all())
    if (gtk_widget_get_parent(backend->box()) == webLayer_) backend->leaveLayer();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(im_, this);
  gtk_im_context_set_client_widget(im_, nullptr);
  g_object_unref(im_);
  gtk_window_destroy(window_);
  g_object_unref(window_);
}

void DesktopWindow::present() {
  gtk_window_present(window_);
  gtk_widget_grab_focus(canvas_);
  scheduleLook();
}

std::vector<View::Ptr> DesktopWindow::roots() const {
  std::vector<View::Ptr> out;
  for (auto& w : platform::Window::visibleWindows()) out.push_back(w);
  return out;
}

// ---- Looking for changes ----

void DesktopWindow::scheduleLook() {
  if (lookSource_) return;
  // Work that changed no view (a timer that found nothing to do) asks for
  // no look at all.
  if (platform::View::changeCount() == lookedAtChanges_ && !lookAgain_) {
    std::vector<View*> shown;
    for (auto& w : platform::Window::visibleWindows()) shown.push_back(w.get());
    if (shown == lookedAtWindows_) return;
  }
  // Before GTK's own redraw turn, so a change shows in the next frame.
  lookSource_ = g_idle_add_full(GDK_PRIORITY_REDRAW - 10, &Handlers::lookIdle, this, nullptr);
}

void DesktopWindow::look() {
  if (MainLoopSource::isHeld()) {
    // Inside a script's wait: the screens' views must not be laid out now.
    if (!lookSource_) lookSource_ = g_timeout_add(20, &Handlers::lookIdle, this);
    return;
  }
  auto keep = roots();
  std::vector<View*> raw;
  for (auto& r : keep) raw.push_back(r.get());
  // Nothing of any view changed since the last look (the views count their
  // changes as they happen), and the same windows are shown: nothing to
  // compare, draw or move.
  (void)image();  // a new backing image (another pixel scale) is looked at whole
  const uint64_t changes = platform::View::changeCount();
  if (changes == lookedAtChanges_ && raw == lookedAtWindows_ && !lookAgain_) return;
  ++looksCompared_;
  std::vector<DrawnView> drawn = flattenTrees(raw);
  bool changed = image().note(drawn);
  // Laying the trees out is part of this look: what it changed is seen.
  lookedAtChanges_ = platform::View::changeCount();
  lookedAtWindows_ = raw;
  lookAgain_ = false;
  const bool pagesBefore = anyWebViewShown_;
  placeWebViews(drawn);
  frontLayerSeen(drawn);
  // The layer above the pages keeps the last picture drawn into it: when
  // the last page leaves the screen, what lay over it must be wiped too.
  if (pagesBefore && !anyWebViewShown_) gtk_widget_queue_draw(topLayer_);
  if (!changed) return;
  gtk_widget_queue_draw(canvas_);
  // The ring follows its button as it moves (a drawer opening, a list
  // scrolling).
  if (anyWebViewShown_ || focused_.lock()) gtk_widget_queue_draw(topLayer_);
}

void DesktopWindow::invalidate() {
  lookAgain_ = true;
  image().invalidate();
  gtk_widget_queue_draw(canvas_);
}

ScreenImage& DesktopWindow::image() {
  // Pixels per point: the window's scale times the monitor's.
  const double pixelScale = scale_ * gtk_widget_get_scale_factor(canvas_);
  if (!image_ || image_->pixelScale() != pixelScale) {
    image_ = std::make_unique<ScreenImage>(size_, pixelScale);
    lookAgain_ = true;
  }
  return *image_;
}

// ---- Drawing ----

void DesktopWindow::paintBacking() {
  auto keep = roots();
  std::vector<View*> raw;
  for (auto& r : keep) raw.push_back(r.get());
  // Drawing reads the views; what a view's drawing notes of itself (a
  // redraw it cleared, a layer it read) is no change since the look that
  // came just before.
  const bool lookedAtLatest = platform::View::changeCount() == lookedAtChanges_;
  image().redraw(raw);
  if (lookedAtLatest) lookedAtChanges_ = platform::View::changeCount();
}

bool DesktopWindow::redrawNow() {
  if (!MainLoopSource::isHeld()) look();
  if (!image().hasChanges()) return false;
  paintBacking();
  return true;
}

void DesktopWindow::drawCanvas(cairo_t* cr) {
  // Inside a script's wait the last picture stays: drawing would lay the
  // screens' views out in the middle of their own work.
  // What changed was noted by the look that ran before GTK's drawing turn
  // (it also moves the pages, which must not happen while GTK draws).
  if (!MainLoopSource::isHeld()) paintBacking();
  cairo_save(cr);
  cairo_scale(cr, scale_, scale_);
  cairo_set_source_surface(cr, image().surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The button Tab reached wears the desktop's focus ring, drawn above
// everything (the pages and what lies over them included). It is two
// colours, a blue band between two white lines, so it shows on every
// background: the white on the blue title bar and the dark drawer, the
// blue on white screens.
void DesktopWindow::drawFocusRing(cairo_t* cr) {
  auto control = focusedView();
  if (!control || View::currentFirstResponder()) return;
  const Rect r = windowRectOf(*control);
  cairo_save(cr);
  cairo_scale(cr, scale_, scale_);
  auto ring = [&](double outset, double width, double red, double green, double blue) {
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, r.minX() - outset, r.minY() - outset, r.width() + 2 * outset, r.height() + 2 * outset);
    cairo_stroke(cr);
  };
  ring(1.5, 1, 1, 1, 1);
  ring(3, 2, 0.1, 0.45, 0.95);
  ring(4.5, 1, 1, 1, 1);
  cairo_restore(cr);
}

void DesktopWindow::ringChanged() {
  gtk_widget_queue_draw(topLayer_);
}

platform::Image::Ptr DesktopWindow::currentImage() {
  redrawNow();
  return image().copy();
}

// Views painted after a web view lie on its page; the engine covers the
// canvas there, so they are drawn again above it, only within the page.
void DesktopWindow::drawAboveWebViews(cairo_t* cr) {
  if (!anyWebViewShown_ || MainLoopSource::isHeld()) return;
  auto keep = roots();
  std::vector<View*> raw;
  for (auto& r : keep) raw.push_back(r.get());
  std::vector<DrawnView> drawn = flattenTrees(raw);
  const double pixelScale = scale_ * gtk_widget_get_scale_factor(topLayer_);
  auto context = platform::Context::wrap(cr, size_, pixelScale);
  for (size_t i = 0; i < drawn.size(); ++i) {
    auto* web = dynamic_cast<platform::WebView*>(drawn[i].view);
    auto* backend = web ? WebKitBackend::of(*web) : nullptr;
    if (!backend || !backend->isShown()) continue;
    Rect page = drawn[i].toWindow.apply(web->bounds()).intersection(drawn[i].clip);
    cairo_save(cr);
    cairo_scale(cr, scale_, scale_);
    cairo_rectangle(cr, page.minX(), page.minY(), page.width(), page.height());
    cairo_clip(cr);
    for (size_t j = drawn[i].subtreeEnd; j < drawn.size(); j = drawn[j].subtreeEnd) {
      const DrawnView& d = drawn[j];
      if (!d.area.intersects(page)) continue;
      cairo_save(cr);
      cairo_rectangle(cr, d.clip.minX(), d.clip.minY(), d.clip.width(), d.clip.height());
      cairo_clip(cr);
      if (d.inheritedAlpha < 1) cairo_push_group(cr);
      cairo_matrix_t m = matrixOf(d.toWindow);
      cairo_transform(cr, &m);
      platform::renderInContext(*d.view, *context);
      if (d.inheritedAlpha < 1) {
        cairo_pop_group_to_source(cr);
        cairo_identity_matrix(cr);
        cairo_paint_with_alpha(cr, d.inheritedAlpha);
      }
      cairo_restore(cr);
    }
    cairo_restore(cr);
  }
}

void DesktopWindow::placeWebViews(const std::vector<DrawnView>& drawn) {
  std::vector<std::weak_ptr<View>> placed;
  const Rect screen(0, 0, size_.width, size_.height);
  for (const DrawnView& d : drawn) {
    auto* web = dynamic_cast<platform::WebView*>(d.view);
    auto* backend = web ? WebKitBackend::of(*web) : nullptr;
    if (!backend) continue;
    Rect page = d.toWindow.apply(web->bounds());
    Rect visible = page.intersection(d.clip).intersection(screen);
    if (visible.isEmpty()) continue;
    Rect visiblePx = toPixels(pixelAligned(visible, scale_), scale_);
    backend->place(webLayer_, visiblePx, toPixels(page, scale_), scale_);
    placed.push_back(web->weak_from_this());
  }
  // Web views no longer on screen (hidden, removed, covered by nothing
  // drawn) take their engine away.
  for (auto& weak : placedWebViews_) {
    auto v = weak.lock();
    if (!v) continue;
    bool still = std::any_of(placed.begin(), placed.end(), [&](auto& p) { return p.lock() == v; });
    if (!still)
      if (auto* backend = WebKitBackend::of(static_cast<platform::WebView&>(*v))) backend->hide();
  }
  anyWebViewShown_ = !placed.empty();
  placedWebViews_ = std::move(placed);
}

// ---- Input ----

Point DesktopWindow::pointOf(GdkEvent* event) const {
  double x = 0, y = 0;
  gdk_event_get_position(event, &x, &y);
  GtkNative* native = gtk_widget_get_native(canvas_);
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  double cx = 0, cy = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(native), canvas_, x - nx, y - ny, &cx, &cy);
  return Point(cx / scale_, cy / scale_);
}

void DesktopWindow::act(std::function<void()> work) {
  // Inside a script's wait the screens are in the middle of their own
  // work: the input waits for the loop's next turn.
  if (MainLoopSource::isHeld()) platform::dispatchMain(std::move(work));
  else work();
  scheduleLook();
}

bool DesktopWindow::isOverWebView(const View::Ptr& hit) const {
  for (View::Ptr v = hit; v; v = v->superview()) {
    if (auto* web = dynamic_cast<platform::WebView*>(v.get())) {
      auto* backend = WebKitBackend::of(*web);
      return backend && backend->isShown();
    }
  }
  return false;
}

bool DesktopWindow::pointerDown(Point p) {
  // A click moves on from the button Tab reached.
  if (focused_.lock()) {
    focused_.reset();
    ringChanged();
  }
  // The top-most window with a view under the pointer takes the touch.
  auto windows = platform::Window::visibleWindows();
  View::Ptr root, hit;
  for (auto it = windows.rbegin(); it != windows.rend() && !hit; ++it) {
    Rect f = (*it)->frame();
    const Rect& b = (*it)->bounds();
    hit = (*it)->hitTest(Point(p.x - f.minX() + b.minX(), p.y - f.minY() + b.minY()));
    if (hit) root = *it;
  }
  if (!hit) return true;
  if (isOverWebView(hit)) return false;
  gtk_widget_grab_focus(canvas_);
  pressing_ = true;
  act([this, p, root] {
    // The wheel's drag is a finger that only its pause lifts; a press is a
    // new finger, so that one lifts first. Otherwise the list under it
    // would still be dragging at the press, and its drag would end in the
    // middle of the click when the pause came.
    if (wheelEnd_) {
      platform::cancelDispatch(wheelEnd_);
      wheelEnd_ = 0;
      endWheel();
    }
    platform::TouchDispatcher::touchDown(p, root);
  });
  return true;
}

bool DesktopWindow::pointerMove(Point p) {
  act([p] { platform::TouchDispatcher::touchMove(p); });
  return true;
}

bool DesktopWindow::pointerUp(Point p) {
  pressing_ = false;
  act([p] { platform::TouchDispatcher::touchUp(p); });
  return true;
}

bool DesktopWindow::scroll(Point p, Point delta) {
  auto windows = platform::Window::visibleWindows();
  View::Ptr hit;
  for (auto it = windows.rbegin(); it != windows.rend() && !hit; ++it) {
    Rect f = (*it)->frame();
    const Rect& b = (*it)->bounds();
    hit = (*it)->hitTest(Point(p.x - f.minX() + b.minX(), p.y - f.minY() + b.minY()));
  }
  if (!hit) return true;
  if (isOverWebView(hit)) return false;
  // The innermost scroll view under the pointer that can move that way.
  std::shared_ptr<platform::ScrollView> target;
  for (View::Ptr v = hit; v && !target; v = v->superview()) {
    auto s = std::dynamic_pointer_cast<platform::ScrollView>(v);
    if (!s || !s->scrollEnabled) continue;
    Point lo = s->minimumContentOffset(), hi = s->maximumContentOffset();
    bool canX = delta.x != 0 && hi.x > lo.x;
    bool canY = delta.y != 0 && hi.y > lo.y;
    if (canX || canY) target = s;
  }
  if (!target) return true;
  act([this, target, delta] {
    auto current = wheelTarget_.lock();
    if (current != target) {
      if (current) current->endDragging(Point());
      target->beginDragging();
      wheelTarget_ = target;
    }
    // The wheel stops at the edges: no pulling past them and springing back.
    Point off = target->contentOffset();
    Point lo = target->minimumContentOffset(), hi = target->maximumContentOffset();
    Point wanted(std::clamp(off.x + delta.x, lo.x, std::max(lo.x, hi.x)),
                 std::clamp(off.y + delta.y, lo.y, std::max(lo.y, hi.y)));
    // dragBy moves the content with a finger: the opposite way.
    target->dragBy(Point(off.x - wanted.x, off.y - wanted.y));
    if (wheelEnd_) platform::cancelDispatch(wheelEnd_);
    wheelEnd_ = platform::dispatchAfter(kWheelPause, [this] {
      wheelEnd_ = 0;
      endWheel();
    });
  });
  return true;
}

void DesktopWindow::endWheel() {
  if (auto s = wheelTarget_.lock()) s->endDragging(Point());
  wheelTarget_.reset();
  scheduleLook();
}

namespace {

// The shown window `view` lies in, or null.
platform::Window::Ptr shownWindowOf(View& view) {
  auto window = std::dynamic_pointer_cast<platform::Window>(view.rootView());
  return window && window->isVisible() ? window : nullptr;
}

// Whether a click at the middle of `view` would reach it: it is shown, and
// nothing lies over it there, neither a screen pushed or presented later
// in its window nor another window in front (an alert, a sheet).
bool reachedByClick(View& view) {
  auto window = shownWindowOf(view);
  if (!window) return false;
  const Rect r = view.convertRect(view.bounds(), nullptr);
  if (r.width() < 1 || r.height() < 1) return false;
  // Window points of the view's window, then of each window from the front.
  const Point p(r.midX() + window->frame().minX() - window->bounds().minX(),
                r.midY() + window->frame().minY() - window->bounds().minY());
  auto windows = platform::Window::visibleWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Rect f = (*it)->frame();
    const Rect& b = (*it)->bounds();
    auto hit = (*it)->hitTest(Point(p.x - f.minX() + b.minX(), p.y - f.minY() + b.minY()));
    if (!hit) continue;
    for (auto h = hit; h; h = h->superview())
      if (h.get() == &view) return true;
    return false;
  }
  return false;
}

// The scroll view `view` lies in whose visible area leaves it out, when
// scrolling that one would bring it into view (an entry of the drawer's
// menu below its fold).
std::shared_ptr<platform::ScrollView> scrolledAway(View& view) {
  for (View::Ptr up = view.superview(); up; up = up->superview()) {
    auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(up);
    if (!scroll) continue;
    const Rect r = view.convertRect(view.bounds(), scroll.get());
    const Rect content(Point(), scroll->contentSize());
    if (!content.contains(Point(r.midX(), r.midY()))) return nullptr;
    return scroll->bounds().contains(Point(r.midX(), r.midY())) ? nullptr : scroll;
  }
  return nullptr;
}

// The list whose row `cell` is, when a tap on the row chooses it.
std::shared_ptr<platform::TableView> choosingTableOf(View& view) {
  auto* cell = dynamic_cast<platform::TableViewCell*>(&view);
  if (!cell) return nullptr;
  auto table = std::dynamic_pointer_cast<platform::TableView>(cell->superview());
  if (!table || !table->allowsSelection || (table->isEditing() && !table->allowsSelectionDuringEditing)) return nullptr;
  return table->indexPathForCell(cell) ? table : nullptr;
}

// What Return or Space presses: a button, a switch, a control that acts on
// a tap, a view that acts on a tap of its own (a tab label), a list's row
// that a tap chooses. Fields are edited, not pressed.
bool pressable(View& view) {
  if (dynamic_cast<platform::KeyPressable*>(&view)) return true;
  if (choosingTableOf(view)) return true;
  auto* control = dynamic_cast<platform::Control*>(&view);
  if (!control || !control->isEnabled() || dynamic_cast<platform::TextField*>(&view)) return false;
  return dynamic_cast<platform::Button*>(&view) || dynamic_cast<platform::Switch*>(&view) ||
         control->hasActions(platform::ControlEvent::TouchUpInside);
}

void press(View& view) {
  if (auto* pressed = dynamic_cast<platform::KeyPressable*>(&view)) {
    pressed->keyPress();
    return;
  }
  if (auto table = choosingTableOf(view)) {
    // As a tap on the row: the list's delegate hears it chosen.
    if (auto path = table->indexPathForCell(static_cast<platform::TableViewCell*>(&view))) table->userSelectRow(*path);
    return;
  }
  auto* control = dynamic_cast<platform::Control*>(&view);
  if (!control || !control->isEnabled()) return;
  // A switch flips as under a finger; every other control hears its tap.
  if (dynamic_cast<platform::Switch*>(control)) control->simulateTap();
  else control->sendActions(platform::ControlEvent::TouchUpInside);
}

bool isWithin(const View* view, const View* ancestor) {
  for (const View* v = view; v; v = v->superview().get())
    if (v == ancestor) return true;
  return false;
}

// Whether something drawn after the layer at `index` takes the clicks over
// the whole of it: a screen slid in over everything while the drawer
// under it stays open (the chat drawer's "Create Groups"). Such a layer is
// no longer in front; the screen over it is.
bool coveredLater(const std::vector<DrawnView>& drawn, size_t index) {
  const DrawnView& layer = drawn[index];
  const Rect shown = layer.toWindow.apply(layer.view->bounds()).intersection(layer.clip);
  for (size_t j = layer.subtreeEnd; j < drawn.size(); ++j) {
    const DrawnView& d = drawn[j];
    const Rect over = d.toWindow.apply(d.view->bounds()).intersection(d.clip);
    if (!over.contains(shown)) continue;
    bool takesClicks = true;
    for (int up = static_cast<int>(j); up >= 0 && takesClicks; up = drawn[static_cast<size_t>(up)].parent)
      takesClicks = drawn[static_cast<size_t>(up)].view->isUserInteractionEnabled();
    if (takesClicks) return true;
  }
  return false;
}

// The layer that holds the keys: the last drawn view that is a key layer,
// takes them now and lies in front (an alert over an open drawer, a guide
// over the work centre; not a drawer that a screen slid in over). Its index
// in `drawn`, or -1 when none is up.
long frontLayerIndex(const std::vector<DrawnView>& drawn) {
  for (size_t i = drawn.size(); i-- > 0;) {
    auto* layer = dynamic_cast<platform::KeyLayer*>(drawn[i].view);
    if (layer && layer->takesKeys() && !coveredLater(drawn, i)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

Rect DesktopWindow::windowRectOf(View& view) {
  Rect r = view.convertRect(view.bounds(), nullptr);
  if (auto window = shownWindowOf(view))
    r.origin = Point(r.minX() + window->frame().minX() - window->bounds().minX(),
                     r.minY() + window->frame().minY() - window->bounds().minY());
  return r;
}

std::shared_ptr<platform::View> DesktopWindow::focusedView() const {
  auto view = focused_.lock();
  return view && reachedByClick(*view) ? view : nullptr;
}

std::shared_ptr<platform::Control> DesktopWindow::focusedControl() const {
  return std::dynamic_pointer_cast<platform::Control>(focusedView());
}

DesktopWindow::KeyScope DesktopWindow::keyScope() const {
  auto keep = roots();
  std::vector<View*> raw;
  for (auto& r : keep) raw.push_back(r.get());
  KeyScope scope;
  scope.drawn = flattenTrees(raw);
  const long front = frontLayerIndex(scope.drawn);
  if (front >= 0) {
    scope.layer = scope.drawn[static_cast<size_t>(front)].view->shared_from_this();
    scope.begin = static_cast<size_t>(front);
    scope.end = scope.drawn[scope.begin].subtreeEnd;
  } else {
    scope.end = scope.drawn.size();
  }
  return scope;
}

bool DesktopWindow::key(guint keyval, GdkModifierType state) {
  static platform::TouchDriver keyboard;
  const bool shift = state & GDK_SHIFT_MASK;
  // Keys that work with or without a field being edited.
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      act([this, shift] { keyCommand(shift ? platform::KeyCommand::Previous : platform::KeyCommand::Next, true); });
      return true;
    case GDK_KEY_ISO_Left_Tab:
      act([this] { keyCommand(platform::KeyCommand::Previous, true); });
      return true;
    case GDK_KEY_Escape:
      act([this] { keyCommand(platform::KeyCommand::Cancel, true); });
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // On a list's row Up and Down walk the list's rows; otherwise they
      // walk as Tab does (within a layer in front only what lies in it),
      // unless a many-line text is being edited, whose lines they are.
      // They never go on to the window: GTK would move its focus into a
      // page and scroll it.
      act([this, keyval] {
        const bool down = keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down;
        if (moveAlongRows(down ? 1 : -1)) return;
        auto editing = View::currentFirstResponder();
        const bool oneLine = !editing || dynamic_cast<platform::TextField*>(editing.get());
        keyCommand(down ? platform::KeyCommand::Next : platform::KeyCommand::Previous, oneLine);
      });
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
      // With nothing being edited, Left and Right walk as Shift-Tab and
      // Tab do (along a tab bar); in a field they are the caret's.
      act([this, keyval] {
        if (View::currentFirstResponder()) return;
        const bool right = keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right;
        keyCommand(right ? platform::KeyCommand::Next : platform::KeyCommand::Previous, true);
      });
      return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_Home:
    case GDK_KEY_End:
      return true;  // kept from the window's focus moves, as the arrows above
    default:
      break;
  }
  // Ctrl+V (or Shift+Insert) pastes what the desktop's clipboard holds
  // into the field being edited.
  if (((state & GDK_CONTROL_MASK) && (keyval == GDK_KEY_v || keyval == GDK_KEY_V)) ||
      (shift && (keyval == GDK_KEY_Insert || keyval == GDK_KEY_KP_Insert))) {
    paste();
    return true;
  }
  // Backspace and Ctrl+A go where typed letters go: the field being
  // edited, or the one typing would start editing (after a click elsewhere
  // ended the editing, letters went in and these two did nothing).
  if (keyval == GDK_KEY_BackSpace) {
    act([this] {
      if (editedField()) keyboard.deleteBackward();
    });
    return true;
  }
  if ((state & GDK_CONTROL_MASK) && (keyval == GDK_KEY_a || keyval == GDK_KEY_A)) {
    act([this] {
      auto field = editedField();
      if (auto* line = dynamic_cast<platform::TextField*>(field.get())) (void)line->selectAll();
      else if (auto* text = dynamic_cast<platform::TextView*>(field.get())) (void)text->selectAll();
    });
    return true;
  }
  const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
  if (!View::currentFirstResponder()) {
    // Return (Space comes as text, see commitText) presses the button Tab
    // reached, or is the layer's own.
    if (!enter) return false;
    act([this] { activate(); });
    return true;
  }
  if (enter) {
    // Return sends where the input sends (a chat's), and is the return key
    // elsewhere; Shift+Return or Ctrl+Return breaks the line where the
    // input holds lines, and never sends. A one-line field (an item's
    // conversation, a search) cannot break: it takes the space a pasted
    // line break becomes there, so the words on either side stay apart.
    if (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK))
      act([] {
        if (dynamic_cast<platform::TextField*>(View::currentFirstResponder().get())) keyboard.typeText(" ");
        else keyboard.insertLineBreak();
      });
    else act([] { keyboard.pressSend(); });
    return true;
  }
  return false;
}

void DesktopWindow::activate() {
  auto control = focused_.lock();
  if (control) {
    // A screen pushed or presented since Tab reached the button covers it,
    // or a layer came up in front of it: the keys are no longer its, and
    // neither is the focus.
    const KeyScope scope = keyScope();
    if (!reachedByClick(*control) || (scope.layer && !isWithin(control.get(), scope.layer.get()))) {
      focused_.reset();
      ringChanged();
      control.reset();
    }
  }
  if (control) {
    press(*control);
    return;
  }
  keyCommand(platform::KeyCommand::Activate, false);
}

void DesktopWindow::keyCommand(platform::KeyCommand command, bool everywhere) {
  const KeyScope scope = keyScope();
  auto* layer = dynamic_cast<platform::KeyLayer*>(scope.layer.get());
  if (layer) {
    // The ring of a button behind the layer goes: the keys are the layer's.
    if (auto control = focused_.lock(); control && !isWithin(control.get(), scope.layer.get())) {
      focused_.reset();
      ringChanged();
    }
    if (layer->keyCommand(command)) {
      if (command == platform::KeyCommand::Cancel) focused_.reset();
      ringChanged();
      return;
    }
  }
  switch (command) {
    case platform::KeyCommand::Next:
    case platform::KeyCommand::Previous:
      // The arrows walk only within a layer; Tab walks the whole screen too.
      if (layer || everywhere) moveFocus(scope, command == platform::KeyCommand::Next ? 1 : -1);
      break;
    case platform::KeyCommand::Activate:
      break;
    case platform::KeyCommand::Cancel:
      // Nothing of its own in front: Escape leaves the ring, or ends
      // editing.
      focused_.reset();
      ringChanged();
      if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
      break;
  }
}

// The clipboard answers later (another program may hold it): the text goes
// to the field it was asked for, if that one is still being edited, and
// nowhere else.
struct DesktopWindow::PasteAsk {
  std::weak_ptr<bool> window;  // DesktopWindow::alive_
  DesktopWindow* self = nullptr;
  std::weak_ptr<View> field;

  static void read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteAsk> ask(static_cast<PasteAsk*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::string pasted = text ? text : "";
    g_free(text);
    if (error) g_error_free(error);
    // Nothing on the desktop's clipboard: the client's own last copy.
    if (pasted.empty()) pasted = platform::Pasteboard::general().string().value_or("");
    if (pasted.empty() || ask->window.expired()) return;
    DesktopWindow* self = ask->self;
    self->act([field = ask->field, pasted = std::move(pasted)]() mutable {
      auto target = field.lock();
      if (!target || View::currentFirstResponder() != target) return;
      // A one-line field takes the lines as one.
      if (dynamic_cast<platform::TextField*>(target.get()))
        for (char& c : pasted)
          if (c == '\n' || c == '\r') c = ' ';
      static platform::TouchDriver keyboard;
      keyboard.typeText(pasted);
    });
  }
};

void DesktopWindow::paste() {
  auto field = View::currentFirstResponder();
  if (!field) return;
  auto* ask = new PasteAsk{alive_, this, field};
  gdk_clipboard_read_text_async(gtk_widget_get_clipboard(canvas_), nullptr, &PasteAsk::read, ask);
}

void DesktopWindow::commitText(const std::string& text) {
  static platform::TouchDriver keyboard;
  if (text.empty()) return;
  act([this, text] {
    if (!View::currentFirstResponder()) {
      // Space with nothing being edited presses as Return does (the input
      // method hands it over as text).
      if (text == " " && (focused_.lock() || keyScope().layer)) {
        activate();
        return;
      }
    }
    if (editedField()) keyboard.typeText(text);
  });
}

View::Ptr DesktopWindow::editedField() {
  if (auto editing = View::currentFirstResponder()) return editing;
  // Typing with no field being edited (a screen just shown: the login, or
  // a click elsewhere that ended the editing) goes to the first empty
  // field in front (else the first), as a desktop form gives the focus to
  // the field that wants input.
  const std::vector<View*> fields = focusStops(keyScope(), true);
  if (fields.empty()) return nullptr;
  View* chosen = fields.front();
  for (View* field : fields) {
    auto* textField = dynamic_cast<platform::TextField*>(field);
    if (textField && textField->text().empty()) {
      chosen = field;
      break;
    }
  }
  focused_.reset();
  chosen->becomeFirstResponder();
  return View::currentFirstResponder();
}

std::vector<View*> DesktopWindow::focusStops(const KeyScope& scope, bool fieldsOnly) const {
  // The fields and the buttons a click would reach, in the order they are
  // drawn: Tab goes from the fields on to the button that sends them (Log
  // in), as a desktop's form does. With a layer in front (an alert, a
  // sheet, an open drawer) only what lies in it is reached; a button of it
  // that its scroll view has scrolled away is reached too, and scrolled
  // into view when Tab lands on it.
  std::vector<View*> stops;
  for (size_t i = scope.begin; i < scope.end; ++i) {
    View* view = scope.drawn[i].view;
    if (!view->isUserInteractionEnabled()) continue;
    const bool field = view->canBecomeFirstResponder();
    if (!field && (fieldsOnly || !pressable(*view))) continue;
    if (reachedByClick(*view) || (scope.layer && !field && scrolledAway(*view))) stops.push_back(view);
  }
  return stops;
}

void DesktopWindow::moveFocus(const KeyScope& scope, int direction) {
  const std::vector<View*> stops = focusStops(scope, false);
  if (stops.empty()) return;
  View* current = View::currentFirstResponder().get();
  if (!current) current = focused_.lock().get();
  auto at = std::find(stops.begin(), stops.end(), current);
  long index = at == stops.end() ? (direction > 0 ? -1 : 0) : at - stops.begin();
  long n = static_cast<long>(stops.size());
  View* next = stops[static_cast<size_t>(((index + direction) % n + n) % n)];
  if (auto scroll = scrolledAway(*next))
    scroll->scrollRectToVisible(next->convertRect(next->bounds(), scroll.get()), false);
  if (next->canBecomeFirstResponder()) {
    focused_.reset();
    next->becomeFirstResponder();
  } else {
    if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
    focused_ = next->weak_from_this();
  }
  ringChanged();
}

bool DesktopWindow::moveAlongRows(int direction) {
  auto view = focusedView();
  if (!view || View::currentFirstResponder()) return false;
  auto table = choosingTableOf(*view);
  if (!table) return false;
  // Within a layer in front, only a list of that layer.
  const KeyScope scope = keyScope();
  if (scope.layer && !isWithin(table.get(), scope.layer.get())) return false;
  auto path = table->indexPathForCell(static_cast<platform::TableViewCell*>(view.get()));
  if (!path) return false;
  // The next row, past a section's end into the next section; at either
  // end of the list the ring stays.
  platform::IndexPath next = *path;
  for (;;) {
    next.row += direction;
    if (next.row >= 0 && next.row < table->numberOfRows(next.section)) break;
    next.section += direction;
    if (next.section < 0 || next.section >= table->numberOfSections()) return true;
    next.row = direction > 0 ? -1 : table->numberOfRows(next.section);
  }
  table->scrollToRow(next, platform::TableViewScrollPosition::None, false);
  table->layoutIfNeeded();
  auto cell = table->cellForRow(next);
  if (!cell) return true;
  focused_ = cell;
  ringChanged();
  return true;
}

void DesktopWindow::frontLayerSeen(const std::vector<DrawnView>& drawn) {
  const long index = frontLayerIndex(drawn);
  View* front = index >= 0 ? drawn[static_cast<size_t>(index)].view : nullptr;
  const auto before = frontLayer_.lock();
  if (front == before.get()) return;
  frontLayer_ = front ? front->weak_from_this() : std::weak_ptr<View>();
  if (!front) {
    // The last layer went: the ring goes back to the button it was on when
    // the first came up (the menu button that opened the drawer), unless
    // that one went too.
    auto back = std::exchange(ringBeforeLayers_, {}).lock();
    if (back && !focused_.lock() && !View::currentFirstResponder() && reachedByClick(*back)) {
      focused_ = back;
      ringChanged();
    }
    return;
  }
  // A layer came up (an alert, the drawer): the keys are its, wherever the
  // desktop's focus was (a page clicked before keeps it otherwise, and
  // Tab would walk the page's links behind the layer).
  if (!gtk_widget_has_focus(canvas_)) gtk_widget_grab_focus(canvas_);
  if (auto control = focused_.lock(); control && !isWithin(control.get(), front)) {
    if (!before) ringBeforeLayers_ = control;
    focused_.reset();
    ringChanged();
  }
}

void DesktopWindow::firstResponderChanged(View* current) {
  gtk_im_context_reset(im_);
  if (!current) return;
  focused_.reset();
  // Text goes where the person types: the canvas takes the keyboard, and
  // the input method places its window by the field.
  if (!gtk_widget_has_focus(canvas_)) gtk_widget_grab_focus(canvas_);
  Rect r = current->convertRect(current->bounds(), nullptr);
  GdkRectangle area{static_cast<int>(r.minX() * scale_), static_cast<int>(r.minY() * scale_),
                    static_cast<int>(r.width() * scale_), static_cast<int>(r.height() * scale_)};
  gtk_im_context_set_cursor_location(im_, &area);
}

}  // namespace host
