/*
 * Keeps a tree of views: their geometry, the order of siblings, layout passes, hit testing and the
 * one first responder of the process. Placement is stored as centre, bounds and transform; frames
 * and window coordinates are computed from these on request. Changes of superview run through
 * attach, detach and removeFromSuperview, which call the hooks and the tree observer in a fixed
 * order. A touch goes down the tree in hitTest and, when unhandled, back up through nextResponder.
 * The screen bounds, first responder, observers and change count are plain shared state without
 * locks.
 */
#include "platform/ui/View.h"

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/base/RunLoop.h"
#include "platform/ui/Screen.h"

namespace platform {

// ---- Screen ----

namespace {
Rect gScreenBounds(0, 0, 320, 568);

// Weak, so being first responder does not keep a view alive; once the view is freed, lock() gives
// null and there is simply no first responder.
std::weak_ptr<View> gFirstResponder;
// True only while becomeFirstResponder makes the previous view resign. It silences that
// resignation's own notification, so observers get one call (old, new) instead of (old, null)
// followed by (null, new).
bool gSwitchingResponder = false;
std::map<uint64_t, View::FirstResponderObserver>& responderObservers() {
  // Never destroyed: a view or controller ended by the exit handlers (or
  // never, kept by a leaked singleton) may still use it.
  static auto* observers = new std::map<uint64_t, View::FirstResponderObserver>();
  return *observers;
}
// The reset hook leaves this counter alone, so an id handed out before a reset is not given to a
// later observer.
uint64_t gNextObserverId = 1;
View::TreeObserver& treeObserver() {
  static View::TreeObserver observer;
  return observer;
}
void notifyTree(View* view, View* newSuperview, View::TreeChange phase) {
  if (auto& fn = treeObserver()) fn(view, newSuperview, phase);
}

// Registers the reset hook during static initialisation. The hook restores the screen and
// responder state, but the responder observers and the tree observer stay installed.
struct ResetRegistration {
  ResetRegistration() {
    registerResetHook([] {
      gScreenBounds = Rect(0, 0, 320, 568);
      gFirstResponder.reset();
      gSwitchingResponder = false;
    });
  }
} gResetRegistration;
}  // namespace

Rect Screen::bounds() { return gScreenBounds; }
void Screen::setBounds(const Rect& bounds) { gScreenBounds = bounds; }

// ---- Touches and responders ----

Point Touch::locationIn(const View* v) const {
  // A null view means the window, so the stored location is returned unconverted.
  return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}
Point Touch::previousLocationIn(const View* v) const {
  return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

// The four default handlers only pass the touches on. A class that overrides one without calling
// the base ends the journey there; otherwise it ends where nextResponder() is null.
void Responder::touchesBegan(const Touches& t) {
  if (auto next = nextResponder()) next->touchesBegan(t);
}
void Responder::touchesMoved(const Touches& t) {
  if (auto next = nextResponder()) next->touchesMoved(t);
}
void Responder::touchesEnded(const Touches& t) {
  if (auto next = nextResponder()) next->touchesEnded(t);
}
void Responder::touchesCancelled(const Touches& t) {
  if (auto next = nextResponder()) next->touchesCancelled(t);
}

// ---- View ----

LayerIdentity::LayerIdentity() {
  static std::atomic<uint64_t> next{1};
  // Relaxed order is enough, since only the uniqueness of the number matters and no other data is
  // published with it.
  value_ = next.fetch_add(1, std::memory_order_relaxed);
}

View::View() = default;

View::View(const Rect& frame) {
  Rect f = frame.standardized();
  const Point center = f.center();
  if (center.x != center_.x || center.y != center_.y) noteChange();
  center_ = center;
  // Writes the field directly instead of calling the virtual setBounds, which would not reach a
  // subclass override from a constructor.
  bounds_ = Rect(0, 0, f.size.width, f.size.height);
}

View::~View() {
  // Subviews held elsewhere outlive this view, and their plain back pointer would otherwise
  // dangle.
  for (auto& sub : subviews_) sub->superview_ = nullptr;
}

Rect View::frame() const {
  if (transform_.isIdentity()) {
    return Rect(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                bounds_.size.height);
  }
  // Centred on the origin so that the transform pivots about the view's centre. With bounds
  // 100x40, scale 2 and centre (100, 100), the box is (-100, -40, 200, 80) and the frame (0, 60,
  // 200, 80).
  Rect local(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height);
  Rect r = transform_.apply(local);
  return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
  Rect f = frame.standardized();
  const Point center = f.center();
  if (center.x != center_.x || center.y != center_.y) noteChange();
  center_ = center;
  Size size = f.size;
  if (!transform_.isIdentity()) {
    // Keep the size before the transform: undo the transform's scale along
    // each axis for an axis-aligned transform, else keep the current size.
    if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
      // With a scale of 2, a frame 200 wide gives bounds 100 wide. The absolute value keeps the
      // size positive for a mirrored view.
      size = Size(size.width / std::abs(transform_.a), size.height / std::abs(transform_.d));
    } else {
      size = bounds_.size;
    }
  }
  // Goes through the virtual setBounds so that overrides run and subviews are resized. The bounds
  // origin is kept.
  setBounds(Rect(bounds_.origin, size));
}

void View::setBounds(const Rect& bounds) {
  Size old = bounds_.size;
  if (!(bounds == bounds_)) noteChange();
  bounds_ = bounds;
  // A change of the origin alone is counted but neither resizes subviews nor asks for layout or a
  // redraw.
  if (old != bounds_.size) {
    if (autoresizesSubviews_) resizeSubviews(old);
    setNeedsLayout();
    setNeedsDisplay();
  }
}

namespace {
// Grows the flexible parts of one axis by `delta`, each in proportion to its
// current length (equal shares when all are zero).
void distribute(double& margin1, double& length, double& margin2, bool f1, bool fl, bool f2, double delta) {
  // Negative parts count as zero. Example: margins 20 and 20, length 60, delta 60, with the length
  // and second margin flexible: total is 80, so the length gains 45 and the margin 15, and 20 +
  // 105 + 35 fills the new 160.
  double total = (f1 ? std::max(margin1, 0.0) : 0) + (fl ? std::max(length, 0.0) : 0) +
                 (f2 ? std::max(margin2, 0.0) : 0);
  int count = int(f1) + int(fl) + int(f2);
  if (count == 0) return;
  auto share = [&](double v) { return total > 0 ? delta * std::max(v, 0.0) / total : delta / count; };
  double d1 = f1 ? share(margin1) : 0, dl = fl ? share(length) : 0, d2 = f2 ? share(margin2) : 0;
  margin1 += d1;
  length += dl;
  margin2 += d2;
}
}  // namespace

void View::resizeSubviews(Size oldSize) {
  Size newSize = bounds_.size;
  // Iterates over a copy because setFrame is virtual and an override may edit the subview list.
  for (auto& sub : std::vector<Ptr>(subviews_)) {
    unsigned m = sub->autoresizingMask_;
    if (m == Autoresizing::None) continue;
    Rect f = sub->frame();
    // The far margins must come from the old size, as bounds_ already holds the new one.
    double left = f.origin.x, width = f.size.width, right = oldSize.width - f.origin.x - f.size.width;
    double top = f.origin.y, height = f.size.height, bottom = oldSize.height - f.origin.y - f.size.height;
    distribute(left, width, right, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
               m & Autoresizing::FlexibleRightMargin, newSize.width - oldSize.width);
    distribute(top, height, bottom, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
               m & Autoresizing::FlexibleBottomMargin, newSize.height - oldSize.height);
    // Shrinking can push a length below zero: a flexible width of 50 between fixed margins of 30,
    // with the superview going from 110 to 40, gives -20, which becomes 0.
    sub->setFrame(Rect(left, top, std::max(width, 0.0), std::max(height, 0.0)));
  }
}

AffineTransform View::transformToWindow() const {
  // Moves the bounds centre to the origin, transforms, then moves to the centre in the superview.
  // With bounds (0, 20, 100, 100) and centre (50, 50), the point (0, 20) lands on (0, 0), which is
  // how a bounds origin scrolls the content.
  AffineTransform local = AffineTransform::translation(-bounds_.midX(), -bounds_.midY())
                              .concat(transform_)
                              .concat(AffineTransform::translation(center_.x, center_.y));
  // The receiver of concat is applied first, so the steps run from this view outwards to the root.
  if (superview_) return local.concat(superview_->transformToWindow());
  return local;
}

Point View::convertPoint(Point p, const View* toView) const {
  Point w = transformToWindow().apply(p);
  return toView ? toView->transformToWindow().inverted().apply(w) : w;
}

Point View::convertPointFrom(Point p, const View* fromView) const {
  Point w = fromView ? fromView->transformToWindow().apply(p) : p;
  return transformToWindow().inverted().apply(w);
}

Rect View::convertRect(const Rect& r, const View* toView) const {
  AffineTransform t = transformToWindow();
  // The matrices are joined before the rectangle is mapped, so a bounding box is taken once.
  // Boxing in the window first could enlarge the result when the views are rotated.
  if (toView) t = t.concat(toView->transformToWindow().inverted());
  return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* fromView) const {
  AffineTransform t = fromView ? fromView->transformToWindow() : AffineTransform();
  t = t.concat(transformToWindow().inverted());
  return t.apply(r);
}

void View::setAlpha(double a) {
  // Compared after clamping, so setting 1.5 on a view already at 1 counts as no change.
  const double clamped = std::clamp(a, 0.0, 1.0);
  if (clamped != alpha_) noteChange();
  alpha_ = clamped;
}

void View::setHidden(bool hidden) {
  if (hidden != hidden_) noteChange();
  hidden_ = hidden;
}

void View::setBackgroundColor(const Color& c) {
  backgroundColor_ = c;
  setNeedsDisplay();
}

void View::setContentMode(ContentMode m) {
  contentMode_ = m;
  setNeedsDisplay();
}

View::Ptr View::viewWithTag(int64_t tag) {
  // Tags start at 0, so a search for 0 from an untagged view finds that view itself.
  // shared_from_this() needs the view to be owned by a shared pointer.
  if (tag_ == tag) return shared_from_this();
  for (auto& sub : subviews_) {
    if (auto found = sub->viewWithTag(tag)) return found;
  }
  return nullptr;
}

View::Ptr View::rootView() {
  Ptr v = shared_from_this();
  while (auto p = v->superview()) v = p;
  return v;
}

bool View::isDescendantOf(const View* view) const {
  if (!view) return false;
  for (const View* v = this; v;) {
    if (v == view) return true;
    v = v->superview_;
  }
  return false;
}

int View::indexInSuperview() const {
  const View* p = superview_;
  if (!p) return -1;
  for (size_t i = 0; i < p->subviews_.size(); ++i) {
    if (p->subviews_[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

void View::attach(const Ptr& view, size_t index) {
  // Adding an ancestor would close a loop in the tree, and walks such as isDescendantOf or
  // transformToWindow would not end.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  // `view` may refer to a slot of a subviews list that this call edits (the
  // old superview's or ours), and the old superview may hold the last
  // reference: work on a copy from here on.
  Ptr keep = view;
  View* old = keep->superview_;
  noteChange();
  // A move among siblings keeps the superview, so no hook or tree observer is called.
  if (old == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), keep);
    size_t at = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // Erasing shifts later slots down by one. In [A, B, C], inserting A at 2 gives index 1 after
    // the erase and the result [B, A, C], so A still lands just before C.
    if (index > at) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
    return;
  }
  notifyTree(keep.get(), this, TreeChange::WillMove);
  keep->willMoveToSuperview(this);
  // The old superview gets willRemoveSubview, but the moved view sees one will/did pair for the
  // whole move. Unlike removeFromSuperview, this path does not make a first responder resign.
  if (old) old->detach(keep);
  // The index is clamped here, after the hooks have run, because they may have changed the list.
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), keep);
  keep->superview_ = this;
  keep->didMoveToSuperview();
  didAddSubview(keep);
  notifyTree(keep.get(), this, TreeChange::DidMove);
  setNeedsLayout();
}

// `view` is still read after the erase, so it must not refer to a slot of subviews_; both callers
// pass a pointer of their own. The hook runs while the view is still in the list and linked.
void View::detach(const Ptr& view) {
  noteChange();
  willRemoveSubview(view);
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it != subviews_.end()) subviews_.erase(it);
  view->superview_ = nullptr;
}

void View::addSubview(const Ptr& view) {
  attach(view, subviews_.size());
}

void View::insertSubview(const Ptr& view, size_t index) { attach(view, index); }

void View::insertSubviewBelow(const Ptr& view, const Ptr& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // With an unknown sibling the view goes to the front.
  attach(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const Ptr& view, const Ptr& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  attach(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

// Reorders without calling hooks or the tree observer; a view that is not a direct subview is
// ignored.
void View::bringSubviewToFront(const Ptr& viewRef) {
  Ptr view = viewRef;  // may be a slot of subviews_ itself
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  noteChange();
  subviews_.erase(it);
  subviews_.push_back(view);
}

void View::sendSubviewToBack(const Ptr& viewRef) {
  Ptr view = viewRef;  // may be a slot of subviews_ itself
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  noteChange();
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
}

void View::exchangeSubviews(size_t i1, size_t i2) {
  if (i1 < subviews_.size() && i2 < subviews_.size()) {
    noteChange();
    std::swap(subviews_[i1], subviews_[i2]);
  }
}

void View::removeFromSuperview() {
  View* p = superview_;
  if (!p) return;
  // The superview's own pointer keeps this view alive through the removal
  // (it may be the last one, and this view may not be owned elsewhere yet).
  Ptr self;
  for (auto& sub : p->subviews_) {
    if (sub.get() == this) self = sub;
  }
  if (!self) return;
  // A first responder that leaves the tree stops editing.
  if (auto fr = gFirstResponder.lock(); fr && fr->isDescendantOf(this)) fr->resignFirstResponder();
  // From here on the order mirrors attach: observer, hook, unlink, hook, observer. The answer of
  // resignFirstResponder is not consulted, so a refusal does not stop the removal.
  notifyTree(this, nullptr, TreeChange::WillMove);
  willMoveToSuperview(nullptr);
  p->detach(self);
  didMoveToSuperview();
  notifyTree(this, nullptr, TreeChange::DidMove);
}

void View::removeAllSubviews() {
  // Each removal edits subviews_, so the loop needs its own copy, which also keeps the views alive
  // meanwhile.
  auto subs = subviews_;
  for (auto& s : subs) s->removeFromSuperview();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before the call, so a setNeedsLayout() made inside layoutSubviews survives for the
    // next pass. Subviews come afterwards and so see the sizes their superview has just given
    // them.
    needsLayout_ = false;
    layoutSubviews();
  }
  for (auto& sub : std::vector<Ptr>(subviews_)) sub->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits(Size(0, 0));
  Rect f = frame();
  // Keeps the frame's origin rather than the centre, so the view grows to the right and downwards.
  setFrame(Rect(f.origin, s));
}

bool View::pointInside(Point p) const {
  // The far edges are excluded, so a point on the border shared by two adjacent views belongs to
  // only one of them.
  return p.x >= bounds_.minX() && p.x < bounds_.maxX() && p.y >= bounds_.minY() && p.y < bounds_.maxY();
}

View::Ptr View::hitTest(Point point) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  // Tested before the subviews, so a part of a subview that sticks out of these bounds gets no
  // touches, even when clipping is off.
  if (!pointInside(point)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const Ptr& sub = *it;
    // One level of the mapping in transformToWindow, inverted to go from this view into the
    // subview. For a 40x40 subview centred at (60, 60), the point (50, 50) becomes (10, 10).
    AffineTransform local = AffineTransform::translation(-sub->bounds_.midX(), -sub->bounds_.midY())
                                .concat(sub->transform_)
                                .concat(AffineTransform::translation(sub->center_.x, sub->center_.y));
    if (auto hit = sub->hitTest(local.inverted().apply(point))) return hit;
  }
  return shared_from_this();
}

std::shared_ptr<Responder> View::nextResponder() const {
  // The override is held weakly; once its object is gone, the chain falls back to the superview.
  if (auto r = nextResponderOverride_.lock()) return r;
  return superview();
}

// ---- First responder ----

bool View::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

View::Ptr View::currentFirstResponder() { return gFirstResponder.lock(); }

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  // This strong reference also keeps the old view alive until the observers have been told.
  auto previous = gFirstResponder.lock();
  if (previous.get() == this) return true;
  if (previous) {
    gSwitchingResponder = true;
    bool resigned = previous->resignFirstResponder();
    gSwitchingResponder = false;
    // An override of resignFirstResponder may refuse; this view then does not take over and
    // observers hear nothing from here.
    if (!resigned) return false;
  }
  gFirstResponder = weak_from_this();
  notifyFirstResponderChange(previous.get(), this);
  return true;
}

bool View::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  // Reset before notifying, so an observer that asks for the current first responder gets null.
  gFirstResponder.reset();
  if (!gSwitchingResponder) notifyFirstResponderChange(this, nullptr);
  return true;
}

bool View::endEditing(bool force) {
  auto fr = gFirstResponder.lock();
  // A first responder outside this subtree is left alone and counts as success.
  if (!fr || !fr->isDescendantOf(this)) return true;
  return fr->resignFirstResponder();
}

uint64_t View::addFirstResponderObserver(FirstResponderObserver observer) {
  uint64_t id = gNextObserverId++;
  responderObservers()[id] = std::move(observer);
  return id;
}

void View::removeFirstResponderObserver(uint64_t id) { responderObservers().erase(id); }

void View::setTreeObserver(TreeObserver observer) { treeObserver() = std::move(observer); }

void View::notifyFirstResponderChange(View* previous, View* current) {
  // Works on a copy so observers may add or remove observers while being called. One removed
  // during the round is still called in it; one added waits for the next change.
  auto copy = responderObservers();
  for (auto& [id, fn] : copy) {
    if (fn) fn(previous, current);
  }
}

std::string View::treeDescription(int indent) const {
  char buf[256];
  Rect f = frame();
  // The width argument pads an empty string, giving two spaces per level: indent 2 writes four.
  std::snprintf(buf, sizeof buf, "%*s%s (%g %g; %g %g) tag=%lld%s%s\n", indent * 2, "", className().c_str(),
                f.origin.x, f.origin.y, f.size.width, f.size.height, static_cast<long long>(tag_),
                hidden_ ? " hidden" : "", alpha_ < 1 ? " translucent" : "");
  std::string s = buf;
  for (auto& sub : subviews_) s += sub->treeDescription(indent + 1);
  return s;
}

}  // namespace platform
