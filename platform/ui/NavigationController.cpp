/*
 * Keeps a stack of controllers, shows the top one's view in a container and fills a bar from its
 * navigation item. Pushes, pops and replacements first change the stack and then go through
 * transition(), which places the views, runs the appearance and delegate calls and refreshes the
 * bar. An animated change leaves its closing step in a table keyed by controller, and a timer or
 * the next transition runs it, whichever comes first. Before the view is loaded only the stack
 * changes, and viewDidLoad() puts the top view in.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <map>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/Screen.h"

namespace platform {

// ---- NavigationBar ----

NavigationBar::NavigationBar(const Rect& frame) : View(frame) { setBackgroundColor(barTintColor); }

// The strip has to be the first subview added, because showItem() recolours whatever subview is at
// the front of the list.
void NavigationBar::build() {
  Rect frame = this->frame();
  // The strip behind the status bar takes the bar's colour.
  auto strip = std::make_shared<View>(Rect(0, -Screen::statusBarHeight(), frame.width(), Screen::statusBarHeight()));
  strip->setBackgroundColor(barTintColor);
  strip->setAutoresizingMask(Autoresizing::FlexibleWidth);
  addSubview(strip);
  auto line = std::make_shared<View>(Rect(0, frame.height() - 0.5, frame.width(), 0.5));
  line->setBackgroundColor(Color::rgb255(178, 178, 178));
  line->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
  addSubview(line);
  // The title starts at 80, where the back button ends (5 + 75). A bar 320 wide leaves the title
  // 160.
  titleLabel_ = parts::label(Rect(80, 0, frame.width() - 160, frame.height()), "", Font::boldSystemFont(17),
                             titleColor);
  addSubview(titleLabel_);
}

void NavigationBar::showItem(NavigationItem* top, NavigationItem* previous, std::function<void()> back) {
  // Both side views are made anew for each item, so the earlier ones must leave first or they
  // would pile up in the bar.
  for (auto* v : {&left_, &right_}) {
    if (*v) (*v)->removeFromSuperview();
    v->reset();
  }
  // The previous item's title view leaves with its item.
  if (titleView_ && (!top || titleView_ != top->titleView) && titleView_->superview().get() == this)
    titleView_->removeFromSuperview();
  titleView_ = top ? top->titleView : nullptr;
  backTitle_.clear();
  setBackgroundColor(barTintColor);
  if (!subviews().empty()) subviews().front()->setBackgroundColor(barTintColor);
  titleLabel_->setTextColor(titleColor);
  titleLabel_->setText(top ? top->title : "");
  if (top && top->titleView) {
    titleLabel_->setHidden(true);
    Rect f = top->titleView->frame();
    // A title view keeps its own size and is only centred in the bar.
    top->titleView->setCenter(Point(bounds().midX(), bounds().midY()));
    (void)f;
    addSubview(top->titleView);
  } else {
    titleLabel_->setHidden(false);
  }
  double h = bounds().height(), w = bounds().width();
  // A custom view keeps its size, 5 points from its edge and centred in height: one of 30 by 30 on
  // the right of a bar 320 by 44 lands at x 285, y 7. Other items become text buttons 70 wide.
  auto makeItemView = [&](const BarButtonItem::Ptr& item, bool leftSide) -> View::Ptr {
    if (!item) return nullptr;
    if (item->customView) {
      Rect f = item->customView->frame();
      item->customView->setFrame(Rect(leftSide ? 5 : w - 5 - f.width(), (h - f.height()) / 2, f.width(), f.height()));
      return item->customView;
    }
    // The button holds its item weakly, so a press after the item has gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    return parts::textButton(Rect(leftSide ? 5 : w - 75, 0, 70, h), item->title,
                                               Font::systemFont(17), tintColor(), [weak] {
                                                 if (auto i = weak.lock()) i->press();
                                               });
  };
  // The item's own left button wins over the back button. A root has no previous item and so gets
  // no back button.
  if (top && top->leftBarButtonItem) {
    left_ = makeItemView(top->leftBarButtonItem, true);
  } else if (previous && top && !top->hidesBackButton) {
    // The previous item's back button title comes first, then its title, then "Back". With the
    // title "Inbox" and no back item, backTitle_ is "Inbox"; the arrow is added only to the
    // button's text.
    backTitle_ = previous->backBarButtonItem && !previous->backBarButtonItem->title.empty()
                     ? previous->backBarButtonItem->title
                     : (previous->title.empty() ? "Back" : previous->title);
    left_ = parts::textButton(Rect(5, 0, 75, h), "\u2039 " + backTitle_, Font::systemFont(17),
                                                tintColor(), back);
  }
  if (top && top->rightBarButtonItem) right_ = makeItemView(top->rightBarButtonItem, false);
  if (left_) addSubview(left_);
  if (right_) addSubview(right_);
}

// ---- NavigationController ----

NavigationController::NavigationController() = default;

NavigationController::Ptr NavigationController::withRoot(ViewController::Ptr root) {
  auto nav = std::make_shared<NavigationController>();
  if (root) nav->setViewControllers({root}, false);
  return nav;
}

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  container_ = std::make_shared<View>(v->bounds());
  container_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  v->addSubview(container_);
  bar_ = std::make_shared<NavigationBar>(
      Rect(0, Screen::statusBarHeight(), v->bounds().width(), NavigationBar::kHeight));
  bar_->build();
  bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
  // Applies a choice made through setNavigationBarHidden() before there was a bar.
  bar_->setHidden(barHidden_);
  v->addSubview(bar_);
  setView(v);
}

// Catches up with a stack filled before the view was loaded, for which transition() placed no view
// and left the bar alone.
void NavigationController::viewDidLoad() {
  if (auto top = topViewController()) {
    View::Ptr tv = top->view();
    tv->setFrame(contentFrame());
    container_->addSubview(tv);
  }
  updateNavigationBar();
}

// The container fills the whole view, so this rectangle is the same whether the bar is shown or
// hidden.
Rect NavigationController::contentFrame() const { return container_ ? container_->bounds() : Screen::bounds(); }

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  // Asking for the view first makes loadView() create the bar.
  view();
  return bar_;
}

ViewController::Ptr NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

ViewController::Ptr NavigationController::visibleViewController() const {
  if (auto p = presentedViewController()) return p;
  return topViewController();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
}

void NavigationController::updateNavigationBar() {
  if (!bar_) return;
  NavigationItem* top = stack_.empty() ? nullptr : &stack_.back()->navigationItem();
  NavigationItem* prev = stack_.size() < 2 ? nullptr : &stack_[stack_.size() - 2]->navigationItem();
  // The controller owns the bar, which keeps this callback in its back button. A strong pointer
  // here would close a cycle and keep both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  bar_->showItem(top, prev, [weak] {
    if (auto self = std::dynamic_pointer_cast<NavigationController>(weak.lock())) self->popViewController(true);
  });
}

namespace {
// An animated change still to be closed: finish is empty when none is waiting, and timer is the
// dispatch that would run it.
struct PendingTransition {
  uint64_t timer = 0;
  std::function<void()> finish;
};
std::map<const NavigationController*, PendingTransition>& pendingTransitions() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* m = new std::map<const NavigationController*, PendingTransition>();
  static bool reg = [] {
    registerResetHook([] { pendingTransitions().clear(); });
    return true;
  }();
  (void)reg;
  return *m;
}
// Creates an empty entry on first use. The map's nodes stay in place, so the reference survives
// entries added for other controllers.
PendingTransition& pendingOf(const NavigationController* nav) { return pendingTransitions()[nav]; }
}  // namespace

// The table is keyed by address, so the entry must go, or a later controller at the same address
// would inherit it.
NavigationController::~NavigationController() { pendingTransitions().erase(this); }

// Swaps the view of from for that of to; callers have already changed the stack, since the bar is
// read from it. forward tells a push from a pop and decides the direction and which view lies on
// top. Without animation everything is finished on return; otherwise the old view and the
// did-callbacks wait for the closing step.
void NavigationController::transition(ViewController::Ptr from, ViewController::Ptr to, bool animated, bool forward) {
  // A transition still running ends first.
  auto& pending = pendingOf(this);
  if (pending.finish) {
    cancelDispatch(pending.timer);
    // The closing step clears pending.finish itself, so it is moved into a local first; otherwise
    // it would destroy the function being run.
    auto f = std::move(pending.finish);
    pending.finish = nullptr;
    f();
  }
  // The top stays when setViewControllers() changes only what lies beneath it. The back button may
  // still need a new title, but no delegate or appearance calls are made.
  if (from == to) {
    updateNavigationBar();
    return;
  }
  if (auto d = delegate(); d && to) d->willShowViewController(*this, *to, animated);
  if (!isViewLoaded()) {
    // Nothing on screen yet: the top view goes in when the view loads.
    if (auto d = delegate(); d && to) d->didShowViewController(*this, *to, animated);
    return;
  }
  // Appearance calls are passed on only while this controller is itself on screen, and finish uses
  // the same captured value so that begin and end stay paired.
  bool visible = appearanceState() == AppearanceState::Appeared;
  bool anim = animated && visible && !Animation::zeroDurationPolicy();
  AppearanceBatch batch;
  if (visible) {
    if (from) from->beginAppearanceTransition(false, anim);
    if (to) to->beginAppearanceTransition(true, anim);
  }
  Rect full = contentFrame();
  View::Ptr toView = to ? to->view() : nullptr;
  View::Ptr fromView = from && from->isViewLoaded() ? from->view() : nullptr;
  if (toView) {
    // At a width of 300 a push starts the new view at x 300 while the old one moves to -100. A pop
    // starts the new view at -100 and sends the old one to 300.
    toView->setFrame(anim ? full.offsetBy(forward ? full.width() : -full.width() / 3, 0) : full);
    // On a pop the returning view goes below the old one, which slides away and uncovers it.
    if (forward || !fromView || fromView->superview() != container_) {
      container_->addSubview(toView);
    } else {
      container_->insertSubviewBelow(toView, fromView);
    }
  }
  updateNavigationBar();
  transitioning_ = true;
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  // The closure keeps both controllers and their views alive until the end, even a popped one its
  // caller has dropped. It holds this controller weakly and does nothing once that is gone.
  auto finish = [weakSelf, from, to, toView, fromView, full, visible, anim] {
    auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
    if (!self) return;
    AppearanceBatch inner;
    pendingOf(self.get()).finish = nullptr;
    // The final frame is set again because the closing step may run early, before the animation
    // has arrived there.
    if (toView) toView->setFrame(full);
    // The old screen leaves unless it is still part of the stack's top.
    if (fromView && fromView != toView && fromView->superview() == self->container_) {
      fromView->setFrame(full);
      fromView->removeFromSuperview();
    }
    self->transitioning_ = false;
    if (visible) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    if (auto d = self->delegate(); d && to) d->didShowViewController(*self, *to, anim);
  };
  if (anim) {
    std::vector<View::Ptr> moving;
    if (toView) moving.push_back(toView);
    if (fromView) moving.push_back(fromView);
    Animation::animate(kTransitionDuration, 0, AnimationCurve::EaseInOut,
                       [=] {
                         if (toView) toView->setFrame(full);
                         if (fromView) fromView->setFrame(full.offsetBy(forward ? -full.width() / 3 : full.width(), 0));
                       },
                       nullptr, moving);
    pending.finish = finish;
    pending.timer = dispatchAfter(kTransitionDuration, [weakSelf] {
      auto self = weakSelf.lock();
      if (!self) return;
      auto& p = pendingOf(static_cast<NavigationController*>(self.get()));
      // As above, the function is moved out before it runs. An empty one means the transition has
      // already been closed.
      if (auto f = std::move(p.finish)) {
        p.finish = nullptr;
        f();
      }
    });
  } else {
    finish();
  }
}

// Refuses null, itself and a controller that already has a parent. The controller becomes a child
// before the transition asks for its view, and didMove follows at once, even while an animation is
// still running.
void NavigationController::pushViewController(const ViewController::Ptr& controller, bool animated) {
  if (!controller || controller.get() == this || controller->parentViewController()) return;
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  ViewController::Ptr from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  transition(from, controller, animated, true);
  controller->didMoveToParentViewController(this);
}

// The stack shrinks before the transition, so that the bar shows the new top. The popped
// controller loses its parent right away, though its view may still be sliding out.
ViewController::Ptr NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  ViewController::Ptr from = stack_.back();
  stack_.pop_back();
  from->willMoveToParentViewController(nullptr);
  transition(from, topViewController(), animated, false);
  from->removeFromParentViewController();
  return from;
}

// Keeps the entries up to and including index. With A, B, C, D and index 1, C and D are answered
// in that order and only the change from D to B is shown. An index at or past the top pops
// nothing.
std::vector<ViewController::Ptr> NavigationController::popToIndex(size_t index, bool animated) {
  if (index + 1 >= stack_.size()) return {};
  ViewController::Ptr from = stack_.back();
  std::vector<ViewController::Ptr> popped(stack_.begin() + static_cast<long>(index) + 1, stack_.end());
  stack_.resize(index + 1);
  for (auto& c : popped) c->willMoveToParentViewController(nullptr);
  transition(from, topViewController(), animated, false);
  for (auto& c : popped) {
    // The transition takes out only the old top's view, so any other popped view still in the
    // container is removed here.
    if (c != from && c->isViewLoaded() && c->view()->superview() == container_) c->view()->removeFromSuperview();
    c->removeFromParentViewController();
  }
  return popped;
}

std::vector<ViewController::Ptr> NavigationController::popToViewController(const ViewController::Ptr& controller,
                                                                            bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end()) return {};
  return popToIndex(static_cast<size_t>(it - stack_.begin()), animated);
}

std::vector<ViewController::Ptr> NavigationController::popToRootViewController(bool animated) {
  return popToIndex(0, animated);
}

// Nulls are dropped first, and a list left empty changes nothing. Going from A, B to A, C, B hears
// willMove and C becomes a child, the transition runs from B to C, then B loses its parent and C
// hears didMove. A stays a child throughout and hears neither.
void NavigationController::setViewControllers(std::vector<ViewController::Ptr> controllers, bool animated) {
  controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
  if (controllers.empty()) return;
  ViewController::Ptr from = topViewController();
  std::vector<ViewController::Ptr> old = stack_;
  for (auto& c : old) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
      c->willMoveToParentViewController(nullptr);
    }
  }
  for (auto& c : controllers) {
    if (c->parentViewController().get() != this) addChildViewController(c);
  }
  stack_ = controllers;
  transition(from, topViewController(), animated, true);
  for (auto& c : old) {
    if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) {
      // The view of from is left to the transition, which may still be animating it. container_ is
      // null until the view has been loaded.
      if (c != from && c->isViewLoaded() && container_ && c->view()->superview() == container_) {
        c->view()->removeFromSuperview();
      }
      c->removeFromParentViewController();
    }
  }
  for (auto& c : stack_) {
    if (std::find(old.begin(), old.end(), c) == old.end()) c->didMoveToParentViewController(this);
  }
}

}  // namespace platform
