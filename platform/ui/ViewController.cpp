/*
 * Loads controllers' views on demand, tells controllers when their views enter or leave a visible
 * window, and runs child containment and modal presentation. For ordinary moves the tree observer
 * sends the will callbacks before the move and the did callbacks after it, pairing the two phases
 * through a stack of records. Presentation and dismissal hold an AppearanceBatch, which silences
 * the observer, and drive the callbacks through beginAppearanceTransition and
 * endAppearanceTransition. Both routes end in AppearanceAccess, whose state checks drop repeats.
 * The owner map, batch depth and stack are shared by all controllers and take no lock, so this
 * code belongs on one thread.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <map>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Seconds. The slide and the dispatchAfter that ends the transition both use it; were they to
// differ, views would be removed and completions run before or after the slide's end.
constexpr double kPresentDuration = 0.4;

// View → its controller. Plain pointers, so that a controller that loads
// its view in its constructor (before a shared pointer owns it) is still
// found; a controller takes its entry away when it lets its view go or dies.
std::map<const View*, ViewController*>& owners() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* m = new std::map<const View*, ViewController*>();
  return *m;
}

// Yields null while no shared pointer owns the controller, which covers one still in its
// constructor as well as one being destroyed.
ViewController::Ptr lockOwner(ViewController* c) { return c ? c->weak_from_this().lock() : nullptr; }

int gBatchDepth = 0;

// One tree move between its two phases. The direction is stored because the old state can no
// longer be read after the move; weak pointers let a controller die in between.
struct PendingMove {
  std::vector<std::weak_ptr<ViewController>> set;
  bool appearing = false;
};
// Used as a stack: a move nested between the phases of another ends first, so the last record
// belongs to the phase now ending.
std::vector<PendingMove>& pendingMoves() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* v = new std::vector<PendingMove>();
  return *v;
}

// Depth first, adding a view's controller before going into its subviews; this order is what tells
// parents before children. Views without a controller are still searched.
void collectControllers(const View* v, std::vector<ViewController::Ptr>& out) {
  if (!v) return;
  auto it = owners().find(v);
  if (it != owners().end()) {
    if (auto c = lockOwner(it->second)) out.push_back(c);
  }
  for (auto& sub : v->subviews()) collectControllers(sub.get(), out);
}

void will(const ViewController::Ptr& c, bool appearing, bool animated);
void did(const ViewController::Ptr& c, bool appearing, bool animated);

void onTreeChange(View* view, View* newSuperview, View::TreeChange phase) {
  auto& pending = pendingMoves();
  if (phase == View::TreeChange::WillMove) {
    PendingMove move;
    if (gBatchDepth == 0) {
      // The view has not moved yet in this phase, so its present place is compared with its future
      // superview. A null superview means removal and counts as not visible. A move between two
      // visible places, or two hidden ones, gives equal values and no callbacks.
      bool was = isInVisibleWindow(view);
      bool now = newSuperview && isInVisibleWindow(newSuperview);
      if (was != now) {
        std::vector<ViewController::Ptr> set;
        collectControllers(view, set);
        move.appearing = now;
        // The set is complete before the first callback, since a callback may change the tree, and
        // its shared pointers keep the controllers alive through the loop.
        for (auto& c : set) {
          will(c, now, false);
          move.set.push_back(c);
        }
      }
    }
    // Pushed even when it is empty or a batch is open, because the other phase pops one record per
    // move. Without it that phase would take the record of an enclosing move.
    pending.push_back(std::move(move));
  } else {
    if (pending.empty()) return;
    // Taken off before the callbacks run, so that moves made inside them push and pop their own
    // records.
    PendingMove move = std::move(pending.back());
    pending.pop_back();
    for (auto& w : move.set) {
      if (auto c = w.lock()) did(c, move.appearing, false);
    }
  }
}

void installTreeObserver() {
  // The static initializer runs once, when the first controller is built. The reset hook leaves
  // the owner map alone, since controllers remove their own entries.
  static bool installed = [] {
    View::setTreeObserver(onTreeChange);
    registerResetHook([] {
      gBatchDepth = 0;
      pendingMoves().clear();
    });
    return true;
  }();
  (void)installed;
}

}  // namespace

// Appearance state changes live here so the rules are in one place.
struct AppearanceAccess {
  // The state changes before the callback runs, so a callback that triggers the same transition
  // again is not called twice. A transition may be reversed halfway: from Disappearing, an
  // appearing call goes straight to Appearing.
  static void will(const ViewController::Ptr& c, bool appearing, bool animated) {
    auto s = c->appearanceState();
    if (appearing) {
      if (s == AppearanceState::Appeared || s == AppearanceState::Appearing) return;
      c->view();  // a controller about to appear has its view
      c->appearance_ = AppearanceState::Appearing;
      c->viewWillAppear(animated);
    } else {
      if (s == AppearanceState::Disappeared || s == AppearanceState::Disappearing) return;
      c->appearance_ = AppearanceState::Disappearing;
      c->viewWillDisappear(animated);
    }
  }
  // Completes just the matching will. If Appearing was turned into Disappearing meanwhile, the
  // late did for appearing finds the wrong state and is dropped.
  static void did(const ViewController::Ptr& c, bool appearing, bool animated) {
    auto s = c->appearanceState();
    if (appearing) {
      if (s != AppearanceState::Appearing) return;
      c->appearance_ = AppearanceState::Appeared;
      c->viewDidAppear(animated);
    } else {
      if (s != AppearanceState::Disappearing) return;
      c->appearance_ = AppearanceState::Disappeared;
      c->viewDidDisappear(animated);
    }
  }
};

namespace {
void will(const ViewController::Ptr& c, bool appearing, bool animated) { AppearanceAccess::will(c, appearing, animated); }
void did(const ViewController::Ptr& c, bool appearing, bool animated) { AppearanceAccess::did(c, appearing, animated); }
}  // namespace

// Climbs to the root of the tree. A detached tree has a root that is no Window and so counts as
// not visible.
bool isInVisibleWindow(const View* view) {
  if (!view) return false;
  const View* v = view;
  while (auto p = v->superview()) v = p.get();
  auto* w = dynamic_cast<const Window*>(v);
  return w && w->isVisible();
}

AppearanceBatch::AppearanceBatch() { ++gBatchDepth; }
AppearanceBatch::~AppearanceBatch() { --gBatchDepth; }

// ---- BarButtonItem ----

BarButtonItem::Ptr BarButtonItem::withTitle(std::string title, Action action, Style style) {
  auto item = std::make_shared<BarButtonItem>();
  item->title = std::move(title);
  item->action = std::move(action);
  item->style = style;
  return item;
}

// Leaves the action empty, so press does nothing until the caller assigns one.
BarButtonItem::Ptr BarButtonItem::withCustomView(View::Ptr view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView = std::move(view);
  return item;
}

void BarButtonItem::press() {
  if (enabled && action) action(*this);
}

// ---- ViewController ----

ViewController::ViewController() { installTreeObserver(); }

// The view may outlive its controller, so the raw pointer must leave the map here. The entry is
// erased only while it still names this controller, since another one may have taken the same view
// over.
ViewController::~ViewController() {
  if (view_) {
    auto it = owners().find(view_.get());
    if (it != owners().end() && it->second == this) owners().erase(it);
  }
}

View::Ptr ViewController::view() {
  // While loading_ is set, a call to view() from inside loadView returns what is there, possibly
  // null, instead of loading again. The flag is cleared before viewDidLoad, when the view already
  // exists.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    // Covers a loadView override that sets no view.
    if (!view_) setView(std::make_shared<View>(Screen::bounds()));
    loading_ = false;
    viewDidLoad();
  }
  linkResponder();
  return view_;
}

void ViewController::linkResponder() {
  // Done once a shared pointer owns the controller (a view loaded in a
  // constructor gets its link at the next use).
  if (responderLinked_ || !view_ || weak_from_this().expired()) return;
  // A weak link: the controller owns its view, and a shared pointer back would keep both alive for
  // good.
  view_->setNextResponder(weak_from_this());
  responderLinked_ = true;
}

// Leaves the view tree alone: the old view keeps its superview and the new one is not added
// anywhere. A view set before the first view() call also means that viewDidLoad is not run for it.
void ViewController::setView(View::Ptr view) {
  if (view_) {
    auto it = owners().find(view_.get());
    if (it != owners().end() && it->second == this) owners().erase(it);
    view_->setNextResponder({});
  }
  view_ = std::move(view);
  responderLinked_ = false;
  // Overwrites an earlier owner, so the last controller to take a view is the one found for it.
  if (view_) owners()[view_.get()] = this;
  linkResponder();
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::bounds())); }

ViewController::Ptr ViewController::controllerOfView(const View* view) {
  auto it = owners().find(view);
  return it == owners().end() ? nullptr : lockOwner(it->second);
}

// A shared pointer must own the controller, or shared_from_this throws. Pair this with
// endAppearanceTransition: a second begin before the end replaces the recorded set and direction.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  std::vector<Ptr> set{shared_from_this()};
  if (shouldAutomaticallyForwardAppearanceMethods()) {
    // Loaded before the walk, so that controllers whose views are added during loading are found
    // too. A disappearing controller is not made to load a view.
    if (isAppearing) view();
    if (view_) {
      // Starts at the subviews because the controller itself already heads the set.
      for (auto& sub : view_->subviews()) collectControllers(sub.get(), set);
    }
  }
  transitionSet_.clear();
  transitionAppearing_ = isAppearing;
  transitionAnimated_ = animated;
  for (auto& c : set) {
    will(c, isAppearing, animated);
    transitionSet_.push_back(c);
  }
}

void ViewController::endAppearanceTransition() {
  // Moved to a local, so that a transition begun by a did callback does not alter the vector being
  // walked.
  auto set = std::move(transitionSet_);
  transitionSet_.clear();
  for (auto& w : set) {
    if (auto c = w.lock()) did(c, transitionAppearing_, transitionAnimated_);
  }
}

// A child coming from another parent hears will(null), did(null) and then will(this). Null, the
// controller itself and a present child are ignored, which keeps duplicates out of the list.
void ViewController::addChildViewController(const Ptr& child) {
  if (!child || child.get() == this) return;
  if (child->parent_.lock().get() == this) return;
  if (child->parent_.lock()) {
    child->willMoveToParentViewController(nullptr);
    child->removeFromParentViewController();
  }
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  // Parents hold children by shared pointer and children point back weakly, so the pair forms no
  // ownership cycle.
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // The parent's list may hold the last shared pointer; without this one the erase could destroy
  // the controller in the middle of the method.
  Ptr self = shared_from_this();
  auto& kids = parent->children_;
  kids.erase(std::remove(kids.begin(), kids.end(), self), kids.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

// The search begins at the parent, so the controller itself is not considered.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

// Climbs because presentations are recorded on the outermost container: a controller inside a
// navigation controller finds there what it presented itself.
ViewController::Ptr ViewController::presentedViewController() const {
  for (const ViewController* c = this; c;) {
    if (c->presented_) return c->presented_;
    auto p = c->parent_.lock();
    c = p.get();
  }
  return nullptr;
}

ViewController::Ptr ViewController::presentingViewController() const {
  for (const ViewController* c = this; c;) {
    if (auto p = c->presenting_.lock()) return p;
    auto parent = c->parent_.lock();
    c = parent.get();
  }
  return nullptr;
}

// The superview wins even for a presented controller; the presenter is used while the view is
// unloaded or stands in no tree. The parent controller is not asked.
std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto s = view_->superview()) return s;
  }
  if (auto p = presenting_.lock()) return p;
  return nullptr;
}

bool ViewController::presentViewController(const Ptr& controller, bool animated, std::function<void()> completion) {
  if (!controller || controller.get() == this) return false;
  // One presentation per container: a controller whose container already
  // presents something cannot present another.
  if (presentedViewController()) return false;
  if (controller->presenting_.lock() || controller->parent_.lock()) return false;
  // Catches a controller without parent or presenter whose view already stands in some tree.
  if (controller->isViewLoaded() && controller->view_->superview()) return false;

  // The presentation belongs to the outermost container, on top of what
  // that container already presents.
  Ptr presenter = shared_from_this();
  while (auto p = presenter->parent_.lock()) presenter = p;
  while (presenter->presented_) presenter = presenter->presented_;

  // Linked before view() below can run loadView and viewDidLoad, so that a further present call
  // made there on the presenter is already refused.
  presenter->presented_ = controller;
  controller->presenting_ = presenter;

  View::Ptr contextView = presenter->isViewLoaded() ? presenter->view_ : nullptr;
  // The presented view becomes a sibling of the presenter's view, not its subview, so the covered
  // view can leave without taking the presentation along.
  View::Ptr host = contextView ? contextView->superview() : nullptr;
  bool visible = contextView && isInVisibleWindow(contextView.get());
  bool anim = animated && !Animation::zeroDurationPolicy();
  View::Ptr shown = controller->view();

  if (!host) {
    // Nothing on screen to cover: the presentation is only recorded.
    if (completion) completion();
    return true;
  }
  Rect full = host->bounds();
  // Over the full screen: the covered screen stays in the window (and
  // shown) under the presentation, which lets it show through.
  const bool over = controller->modalPresentationStyle == ModalPresentationStyle::OverFullScreen;
  AppearanceBatch batch;
  if (visible) {
    // The covered controller goes first, to keep will-disappear ahead of will-appear. Under
    // OverFullScreen it stays Appeared and gets no callbacks.
    if (!over) presenter->beginAppearanceTransition(false, anim);
    controller->beginAppearanceTransition(true, anim);
  }
  // With bounds at 0,0 and a height of 480, an animated view starts at y 480 and slides up to 0.
  shown->setFrame(anim ? full.offsetBy(0, full.height()) : full);
  host->addSubview(shown);
  std::weak_ptr<ViewController> weakPresenter = presenter, weakShown = controller;
  std::weak_ptr<View> weakContext = contextView;
  // Holds the controllers weakly, so a waiting transition does not keep them alive. The completion
  // runs even when they are gone.
  auto finish = [weakPresenter, weakShown, weakContext, visible, over, completion] {
    // A delayed finish runs after the caller's batch has ended and needs its own. Without
    // animation the two nest and the depth goes 1, 2, 1, which is why it is a count.
    AppearanceBatch inner;
    auto pres = weakPresenter.lock();
    auto shownC = weakShown.lock();
    auto ctx = weakContext.lock();
    if (!over && pres && ctx && ctx->superview() && pres->presented_ == shownC) {
      // The covered screen leaves the window until the dismissal.
      pres->hiddenContextView_ = ctx;
      pres->hiddenContextSuperview_ = ctx->superview();
      // Read before the removal, while the view still has a place. Dismissal falls back on it when
      // the presented view is not in the same superview.
      pres->hiddenContextIndex_ = ctx->indexInSuperview();
      ctx->removeFromSuperview();
    }
    if (visible) {
      if (pres && !over) pres->endAppearanceTransition();
      if (shownC) shownC->endAppearanceTransition();
    }
    if (completion) completion();
  };
  if (anim) {
    Animation::animate(kPresentDuration, 0, AnimationCurve::EaseInOut, [shown, full] { shown->setFrame(full); },
                       nullptr, {shown});
    dispatchAfter(kPresentDuration, finish);
  } else {
    finish();
  }
  return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // Find the presenter and the presented controller to take away.
  Ptr presenter, target;
  // Say A presents B and B presents C. Called on A, this removes B and C; called on B, just C,
  // since B presents something; called on C, C itself.
  if (auto p = presentedViewController()) {
    target = p;
    presenter = p->presenting_.lock();
  } else if (auto pres = presentingViewController()) {
    presenter = pres;
    target = pres->presented_;
  }
  // With nothing to dismiss the call ends here and the completion is not run.
  if (!presenter || !target) return;

  std::vector<Ptr> chain;
  for (Ptr c = target; c; c = c->presented_) chain.push_back(c);
  bool anim = animated && !Animation::zeroDurationPolicy();

  AppearanceBatch batch;
  View::Ptr ctx = presenter->hiddenContextView_.lock();
  View::Ptr ctxSuper = presenter->hiddenContextSuperview_.lock();
  View::Ptr targetView = target->isViewLoaded() ? target->view_ : nullptr;
  // Only the top of the chain is still in the window.
  bool visible = chain.back()->isViewLoaded() && isInVisibleWindow(chain.back()->view_.get());
  if (visible) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, anim);
  }
  // There is nothing to put back under OverFullScreen, or when the dismissal comes before the
  // present slide has ended: the presenter's view has not left.
  if (ctx && ctxSuper && !ctx->superview()) {
    // Back under the presented screens while they go.
    int index = targetView && targetView->superview() == ctxSuper ? targetView->indexInSuperview()
                                                                  : presenter->hiddenContextIndex_;
    // Taking the presented view's own index puts the returning view right beneath it: with that
    // view at 0, this one goes in at 0 and the other moves to 1.
    ctxSuper->insertSubview(ctx, static_cast<size_t>(std::max(0, index)));
  }
  presenter->hiddenContextView_.reset();
  presenter->hiddenContextSuperview_.reset();
  // Comes after the view is back in the tree, so viewWillAppear finds it in its window.
  if (visible) presenter->beginAppearanceTransition(true, anim);
  // The presenter lets go at once; the shared pointers in `chain`, copied into finish, keep the
  // dismissed controllers alive until the slide is over.
  presenter->presented_.reset();
  for (auto& c : chain) {
    c->presenting_.reset();
  }
  auto finish = [chain, presenter, visible, completion] {
    AppearanceBatch inner;
    // Views leave from the top down, and all are out of the tree before the first did callback
    // runs.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if ((*it)->isViewLoaded()) (*it)->view_->removeFromSuperview();
      (*it)->presented_.reset();
    }
    if (visible) {
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
      presenter->endAppearanceTransition();
    }
    if (completion) completion();
  };
  if (anim && targetView) {
    Rect f = targetView->frame();
    Animation::animate(kPresentDuration, 0, AnimationCurve::EaseInOut,
                       [targetView, f] { targetView->setFrame(f.offsetBy(0, f.height())); }, nullptr, {targetView});
    dispatchAfter(kPresentDuration, finish);
  } else {
    finish();
  }
}

}  // namespace platform
