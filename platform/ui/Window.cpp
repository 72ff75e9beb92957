/*
 * Keeps a registry of shown and key windows and drives controllers' appearance callbacks as
 * windows show, hide or swap roots. Registry and key window are held weakly, so neither keeps a
 * window alive. Showing or making key registers a window; visibility changes then walk its
 * subviews for controllers. A root swap brackets the view change with begin and end transitions.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
std::vector<std::weak_ptr<Window>>& windows() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* w = new std::vector<std::weak_ptr<Window>>();
  return *w;
}
std::weak_ptr<Window> gKey;

// Prunes dead entries while adding, and skips a window already listed, so repeated calls keep its
// first position.
void remember(const Window::Ptr& w) {
  auto& list = windows();
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& x) { return x.expired(); }), list.end());
  for (auto& x : list) {
    if (x.lock() == w) return;
  }
  list.push_back(w);
}

struct WindowReset {
  WindowReset() {
    registerResetHook([] {
      windows().clear();
      gKey.reset();
    });
  }
};

// The function-local static registers the hook with the first window constructed and never again.
void ensureReset() { static WindowReset r; }

void collect(const View* v, std::vector<ViewController::Ptr>& out) {
  if (auto c = ViewController::controllerOfView(v)) out.push_back(c);
  for (auto& s : v->subviews()) collect(s.get(), out);
}
}  // namespace

Window::Ptr Window::make() { return std::make_shared<Window>(Screen::bounds()); }
Window::Ptr Window::make(const Rect& frame) { return std::make_shared<Window>(frame); }

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  ensureReset();
  Keyboard::install();
}

Window::~Window() = default;

void Window::setRootViewController(ViewController::Ptr controller) {
  if (controller == root_) return;
  // Read before anything changes, so the begin and end calls below agree on whether to run.
  bool shown = isVisible();
  ViewController::Ptr old = root_;
  AppearanceBatch batch;
  if (shown) {
    if (old) old->beginAppearanceTransition(false, false);
    if (controller) controller->beginAppearanceTransition(true, false);
  }
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  root_ = controller;
  if (controller) {
    View::Ptr v = controller->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Index 0 puts the root view beneath overlays already added to the window.
    insertSubview(v, 0);
  }
  if (shown) {
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
  }
}

void Window::appearRoot(bool appearing) {
  // Controllers are gathered from overlays as well as the root, and before any callback runs, so a
  // callback that adds or removes subviews cannot disturb the walk.
  std::vector<ViewController::Ptr> set;
  for (auto& s : subviews()) collect(s.get(), set);
  for (auto& c : set) c->beginAppearanceTransition(appearing, false);
  for (auto& c : set) c->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
  // shared_from_this needs the window to be owned by a shared_ptr already, so this cannot be
  // called from a constructor.
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  remember(self);
  gKey = self;
  if (isHidden()) View::setHidden(false);
  if (!visible_) {
    visible_ = true;
    appearRoot(true);
  }
}

void Window::makeKeyWindow() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  remember(self);
  gKey = self;
}

bool Window::isKeyWindow() const { return gKey.lock().get() == this; }

void Window::setHidden(bool hidden) {
  bool wasVisible = isVisible();
  View::setHidden(hidden);
  if (!hidden) {
    remember(std::static_pointer_cast<Window>(shared_from_this()));
    visible_ = true;
  }
  // Compares effective visibility: hiding a window that was never shown sends no callbacks, while
  // unhiding it does.
  if (wasVisible != isVisible()) appearRoot(isVisible());
}

Window::Ptr Window::keyWindow() { return gKey.lock(); }

std::vector<Window::Ptr> Window::visibleWindows() {
  std::vector<Window::Ptr> out;
  for (auto& w : windows()) {
    if (auto p = w.lock(); p && p->isVisible()) out.push_back(p);
  }
  // The stable sort keeps registration order within a level: an alert at 2000 registered first
  // still follows a normal window at 0.
  std::stable_sort(out.begin(), out.end(),
                   [](const Ptr& a, const Ptr& b) { return int(a->windowLevel()) < int(b->windowLevel()); });
  return out;
}

ViewController::Ptr Window::topViewController() const {
  ViewController::Ptr c = root_;
  while (c && c->presentedViewController()) c = c->presentedViewController();
  return c;
}

}  // namespace platform
