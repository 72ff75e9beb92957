#include "host/DesktopWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/MainLoopSource.h"
#include "host/WebKitBackend.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/PopoverList.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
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
// A pause this long (seconds) ends a run of wheel events, as lifting the
// finger ends a drag.
constexpr double kWheelPause = 0.15;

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
    static_cast<DesktopWindow*>(self)->drawAboveWebViews(cr);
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
}

DesktopWindow::~DesktopWindow() {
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
  // The layer above the pages keeps the last picture drawn into it: when
  // the last page leaves the screen, what lay over it must be wiped too.
  if (pagesBefore && !anyWebViewShown_) gtk_widget_queue_draw(topLayer_);
  if (!changed) return;
  gtk_widget_queue_draw(canvas_);
  if (anyWebViewShown_) gtk_widget_queue_draw(topLayer_);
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
  // The button Tab reached wears the desktop's focus ring.
  if (auto control = focusedControl(); control && !View::currentFirstResponder()) {
    const Rect r = control->convertRect(control->bounds(), nullptr);
    cairo_set_source_rgba(cr, 0.1, 0.45, 0.95, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, r.minX() - 2, r.minY() - 2, r.width() + 4, r.height() + 4);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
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
  if (focusedControl_.lock()) {
    focusedControl_.reset();
    gtk_widget_queue_draw(canvas_);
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

// Escape closes what is in front, as the phone's cancel (or a tap beside
// it) would: the newest alert by its cancel button (or its only button),
// the action sheet by its cancel, a popover list; else it ends editing.
// Answers whether anything closed.
bool closeFrontmost() {
  if (auto alert = platform::AlertView::topAlert()) {
    int index = alert->cancelButtonIndex();
    if (index < 0 && alert->numberOfButtons() == 1) index = 0;
    if (index < 0) return false;  // a choice the person has to make
    alert->pressButton(index);
    return true;
  }
  if (auto sheet = platform::ActionSheet::visibleSheet(); sheet && sheet->isVisible()) {
    if (sheet->cancelButtonIndex() >= 0) sheet->pressButton(sheet->cancelButtonIndex());
    else sheet->dismissWithClickedButtonIndex(-1, true);
    return true;
  }
  if (auto list = platform::PopoverList::visibleList(); list && list->isShowing()) {
    list->dismiss();
    return true;
  }
  if (auto fr = View::currentFirstResponder()) {
    fr->resignFirstResponder();
    return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<platform::Control> DesktopWindow::focusedControl() const {
  auto control = focusedControl_.lock();
  return control && reachedByClick(*control) ? control : nullptr;
}

bool DesktopWindow::key(guint keyval, GdkModifierType state) {
  static platform::TouchDriver keyboard;
  // Keys that work with or without a field being edited.
  switch (keyval) {
    case GDK_KEY_Tab:
      moveFocus((state & GDK_SHIFT_MASK) ? -1 : 1);
      return true;
    case GDK_KEY_ISO_Left_Tab:
      moveFocus(-1);
      return true;
    case GDK_KEY_Escape:
      act([this] {
        focusedControl_.reset();
        (void)closeFrontmost();
      });
      return true;
    default:
      break;
  }
  if (!View::currentFirstResponder()) {
    // A button Tab reached: Return or Space presses it.
    auto control = focusedControl_.lock();
    if (!control || (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter &&
                     keyval != GDK_KEY_space))
      return false;
    act([this, control] {
      // A screen pushed or presented since Tab reached the button covers it:
      // the keys are no longer its, and neither is the focus.
      if (!reachedByClick(*control)) {
        focusedControl_.reset();
        gtk_widget_queue_draw(canvas_);
        return;
      }
      if (control->isEnabled()) control->sendActions(platform::ControlEvent::TouchUpInside);
    });
    return true;
  }
  switch (keyval) {
    case GDK_KEY_BackSpace:
      act([] { keyboard.deleteBackward(); });
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      act([] { keyboard.pressReturn(); });
      return true;
    default:
      return false;
  }
}

void DesktopWindow::commitText(const std::string& text) {
  static platform::TouchDriver keyboard;
  if (text.empty()) return;
  act([this, text] {
    // Typing with no field being edited (a screen just shown: the login)
    // goes to the first empty field in front (else the first), as a
    // desktop form gives the focus to the field that wants input.
    if (!View::currentFirstResponder()) {
      const std::vector<View*> fields = focusStops(true);
      if (fields.empty()) return;
      View* chosen = fields.front();
      for (View* field : fields) {
        auto* textField = dynamic_cast<platform::TextField*>(field);
        if (textField && textField->text().empty()) {
          chosen = field;
          break;
        }
      }
      focusedControl_.reset();
      chosen->becomeFirstResponder();
    }
    keyboard.typeText(text);
  });
}

std::vector<View*> DesktopWindow::focusStops(bool fieldsOnly) const {
  auto keep = roots();
  std::vector<View*> raw;
  for (auto& r : keep) raw.push_back(r.get());
  // The fields and the buttons a click would reach, in the order they are
  // drawn: Tab goes from the fields on to the button that sends them (Log
  // in), as a desktop's form does. With an alert or a sheet up, only what
  // lies in front is reached.
  std::vector<View*> stops;
  for (const DrawnView& d : flattenTrees(raw)) {
    if (!d.view->isUserInteractionEnabled()) continue;
    auto* control = dynamic_cast<platform::Control*>(d.view);
    const bool button = !fieldsOnly && control && control->isEnabled() && dynamic_cast<platform::Button*>(d.view);
    if (!button && !d.view->canBecomeFirstResponder()) continue;
    if (reachedByClick(*d.view)) stops.push_back(d.view);
  }
  return stops;
}

void DesktopWindow::moveFocus(int direction) {
  act([this, direction] {
    const std::vector<View*> stops = focusStops(false);
    if (stops.empty()) return;
    View* current = View::currentFirstResponder().get();
    if (!current) current = focusedControl_.lock().get();
    auto at = std::find(stops.begin(), stops.end(), current);
    long index = at == stops.end() ? (direction > 0 ? -1 : 0) : at - stops.begin();
    long n = static_cast<long>(stops.size());
    View* next = stops[static_cast<size_t>(((index + direction) % n + n) % n)];
    if (next->canBecomeFirstResponder()) {
      focusedControl_.reset();
      next->becomeFirstResponder();
    } else {
      if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
      focusedControl_ = std::static_pointer_cast<platform::Control>(next->shared_from_this());
    }
    gtk_widget_queue_draw(canvas_);
  });
}

void DesktopWindow::firstResponderChanged(View* current) {
  gtk_im_context_reset(im_);
  if (!current) return;
  focusedControl_.reset();
  // Text goes where the person types: the canvas takes the keyboard, and
  // the input method places its window by the field.
  if (!gtk_widget_has_focus(canvas_)) gtk_widget_grab_focus(canvas_);
  Rect r = current->convertRect(current->bounds(), nullptr);
  GdkRectangle area{static_cast<int>(r.minX() * scale_), static_cast<int>(r.minY() * scale_),
                    static_cast<int>(r.width() * scale_), static_cast<int>(r.height() * scale_)};
  gtk_im_context_set_cursor_location(im_, &area);
}

}  // namespace host
