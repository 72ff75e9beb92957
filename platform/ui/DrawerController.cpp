/*
 * Slides a centre view sideways over two drawer containers stacked beneath it. Opening, closing
 * and resizing an open drawer go through animateTo, which places the drawer, moves the centre,
 * applies the visual state and, once finished, records the open side and tells the listeners. A
 * pan moves the centre directly and hands over to animateTo on release. The centre container's x
 * is the current offset; openSide_ follows only when a move has finished, or when a pan ends in a
 * close. Callbacks use weak_from_this, so a shared_ptr must own the controller.
 */
#include "platform/ui/DrawerController.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {

View::Ptr drawerView(DrawerController& d, DrawerSide side) {
  auto c = side == DrawerSide::Left ? d.leftDrawerViewController() : d.rightDrawerViewController();
  return c && c->isViewLoaded() ? c->view() : nullptr;
}

double widthOf(DrawerController& d, DrawerSide side) {
  return side == DrawerSide::Left ? d.maximumLeftDrawerWidth() : d.maximumRightDrawerWidth();
}

}  // namespace

DrawerVisualState DrawerVisualStates::none() { return nullptr; }

DrawerVisualState DrawerVisualStates::parallax(double factor) {
  return [factor](DrawerController& d, DrawerSide side, double p) {
    auto v = drawerView(d, side);
    if (!v || factor == 0) return;
    double w = widthOf(d, side);
    // The shift shrinks to 0 as the drawer opens. With width 280, factor 2 and p 0.25 it is 0.75 *
    // 280 / 2 = 105 points towards the outer edge.
    double shift = (1 - std::min(p, 1.0)) * w / factor;
    v->setTransform(AffineTransform::translation(side == DrawerSide::Left ? -shift : shift, 0));
  };
}

// At factor 1 the drawer keeps touching the centre: at p 0.25 of 280 a left drawer is shifted by
// -210, so its right edge is at 70.
DrawerVisualState DrawerVisualStates::slide() { return parallax(1); }

DrawerVisualState DrawerVisualStates::slideAndScale() {
  return [](DrawerController& d, DrawerSide side, double p) {
    auto v = drawerView(d, side);
    if (!v) return;
    double q = std::min(p, 1.0);
    double s = 0.9 + 0.1 * q;
    double w = widthOf(d, side);
    double shift = (1 - q) * w / 2;
    v->setTransform(AffineTransform::scale(s, s).concat(
        AffineTransform::translation(side == DrawerSide::Left ? -shift : shift, 0)));
    v->setAlpha(q);
  };
}

DrawerVisualState DrawerVisualStates::swingingDoor() {
  return [](DrawerController& d, DrawerSide side, double p) {
    auto v = drawerView(d, side);
    if (!v) return;
    // The floor of 0.01 keeps the horizontal scale above zero, so the transform stays invertible.
    double q = std::clamp(p, 0.01, 1.0);
    double w = v->bounds().width();
    // Narrowed towards the hinge at the outer edge, as a door seen edge-on.
    double shift = (1 - q) * w / 2;
    // At q 0.5 a 280-point view shrinks about its middle to 140, leaving 70 points on each side;
    // the 70-point shift closes the outer gap.
    v->setTransform(AffineTransform::scale(q, 1).concat(
        AffineTransform::translation(side == DrawerSide::Left ? -shift : shift, 0)));
    v->setAlpha(q);
  };
}

DrawerController::DrawerController() = default;
DrawerController::~DrawerController() = default;

DrawerController::Ptr DrawerController::make(ViewController::Ptr center, ViewController::Ptr left,
                                             ViewController::Ptr right) {
  auto d = std::make_shared<DrawerController>();
  d->setCenterViewController(std::move(center));
  d->setLeftDrawerViewController(std::move(left));
  d->setRightDrawerViewController(std::move(right));
  return d;
}

void DrawerController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::black());
  Rect b = v->bounds();
  leftContainer_ = std::make_shared<View>(b);
  rightContainer_ = std::make_shared<View>(b);
  centerContainer_ = std::make_shared<View>(b);
  // The order of adding is the stacking order: the centre goes last and covers both drawers.
  for (auto& c : {leftContainer_, rightContainer_, centerContainer_}) {
    c->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(c);
  }
  setView(v);
}

void DrawerController::viewDidLoad() {
  if (center_) {
    View::Ptr cv = center_->view();
    cv->setFrame(centerContainer_->bounds());
    cv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    centerContainer_->addSubview(cv);
  }
  // The controller owns the recognizers and they own these lambdas, so a strong capture would be a
  // cycle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  pan_ = PanGestureRecognizer::make([weak](GestureRecognizer& r) {
    if (auto self = std::static_pointer_cast<DrawerController>(weak.lock())) {
      self->panChanged(static_cast<PanGestureRecognizer&>(r));
    }
  });
  // With no drawer open the open mask decides, otherwise the close mask. The bezel mode takes a
  // strip at either edge: in a view 320 wide, x up to 20 or from 300 on.
  pan_->shouldReceiveTouch = [weak](GestureRecognizer&, const Touch& t) {
    auto self = std::static_pointer_cast<DrawerController>(weak.lock());
    if (!self) return false;
    View* touched = t.view.lock().get();
    bool inCenter = touched && touched->isDescendantOf(self->centerContainer_.get());
    Point p = t.locationIn(self->view().get());
    double w = self->view()->bounds().width();
    bool custom = self->gestureShouldRecognizeTouch && self->gestureShouldRecognizeTouch(*self, touched);
    if (self->openSide_ == DrawerSide::None) {
      unsigned m = self->openDrawerGestureModeMask;
      bool bezel = p.x <= kBezelRange || p.x >= w - kBezelRange;
      return (inCenter && (m & OpenDrawerGestureMode::PanningCenterView)) ||
             (inCenter && bezel && (m & OpenDrawerGestureMode::BezelPanningCenterView)) ||
             ((m & OpenDrawerGestureMode::Custom) && custom);
    }
    unsigned m = self->closeDrawerGestureModeMask;
    return (inCenter && (m & (CloseDrawerGestureMode::PanningCenterView |
                              CloseDrawerGestureMode::BezelPanningCenterView))) ||
           (!inCenter && (m & CloseDrawerGestureMode::PanningDrawerView)) ||
           ((m & CloseDrawerGestureMode::Custom) && custom);
  };
  tap_ = TapGestureRecognizer::make([weak](GestureRecognizer&) {
    if (auto self = std::static_pointer_cast<DrawerController>(weak.lock())) self->closeDrawer(true);
  });
  tap_->shouldReceiveTouch = [weak](GestureRecognizer&, const Touch& t) {
    auto self = std::static_pointer_cast<DrawerController>(weak.lock());
    if (!self || self->openSide_ == DrawerSide::None) return false;
    View* touched = t.view.lock().get();
    bool inCenter = touched && touched->isDescendantOf(self->centerContainer_.get());
    return inCenter && (self->closeDrawerGestureModeMask & CloseDrawerGestureMode::TapCenterView);
  };
  addGestureRecognizer(view(), pan_);
  addGestureRecognizer(view(), tap_);
}

// Swaps the child in `slot`. The old child is told, loses its view and is detached; the new one is
// attached and hears that the move is done only after its view is placed. Null just empties the
// slot.
void DrawerController::setChild(ViewController::Ptr& slot, ViewController::Ptr controller, View::Ptr& container) {
  if (slot == controller) return;
  if (slot) {
    slot->willMoveToParentViewController(nullptr);
    if (slot->isViewLoaded()) slot->view()->removeFromSuperview();
    slot->removeFromParentViewController();
  }
  slot = std::move(controller);
  if (!slot) return;
  addChildViewController(slot);
  // The address of `container` tells which slot this is. A drawer's view isn't placed here but
  // waits for showDrawer.
  if (isViewLoaded() && &container == &centerContainer_) {
    View::Ptr v = slot->view();
    v->setFrame(centerContainer_->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    centerContainer_->addSubview(v);
  }
  slot->didMoveToParentViewController(this);
}

void DrawerController::setCenterViewController(ViewController::Ptr controller, bool close,
                                               std::function<void(bool)> completion) {
  setChild(center_, std::move(controller), centerContainer_);
  if (close && openSide_ != DrawerSide::None) {
    closeDrawer(true, std::move(completion));
  } else if (completion) {
    completion(true);
  }
}

void DrawerController::setLeftDrawerViewController(ViewController::Ptr controller) {
  // Closing without animation finishes before the next line. It has to come first, because
  // showDrawer finds the old view through left_ to take it out.
  if (openSide_ == DrawerSide::Left) closeDrawer(false);
  setChild(left_, std::move(controller), leftContainer_);
}

void DrawerController::setRightDrawerViewController(ViewController::Ptr controller) {
  if (openSide_ == DrawerSide::Right) closeDrawer(false);
  setChild(right_, std::move(controller), rightContainer_);
}

void DrawerController::setMaximumLeftDrawerWidth(double width, bool animated) {
  maxLeft_ = width;
  placeDrawers();
  if (openSide_ == DrawerSide::Left) animateTo(width, animated, DrawerSide::Left, nullptr);
}

void DrawerController::setMaximumRightDrawerWidth(double width, bool animated) {
  maxRight_ = width;
  placeDrawers();
  if (openSide_ == DrawerSide::Right) animateTo(-width, animated, DrawerSide::Right, nullptr);
}

double DrawerController::centerOffset() const { return centerContainer_ ? centerContainer_->frame().x() : 0; }

void DrawerController::placeDrawers() {
  if (!isViewLoaded()) return;
  Rect b = view()->bounds();
  if (left_ && left_->isViewLoaded()) left_->view()->setFrame(Rect(0, 0, maxLeft_, b.height()));
  if (right_ && right_->isViewLoaded()) right_->view()->setFrame(Rect(b.width() - maxRight_, 0, maxRight_, b.height()));
}

void DrawerController::setCenterOffset(double x) {
  // Needs a loaded view, since loadView makes the container; animateTo and the bounce call view()
  // first.
  Rect f = centerContainer_->frame();
  centerContainer_->setFrame(Rect(x, f.y(), f.width(), f.height()));
}

namespace {
// Puts the drawer of `side` in its container (and the other one out).
void showDrawer(DrawerController& d, DrawerSide side, View::Ptr& leftBox, View::Ptr& rightBox) {
  auto put = [&](ViewController::Ptr c, View::Ptr& box, bool on, double x, double w) {
    if (!c) return;
    View::Ptr v = c->view();
    if (on) {
      // A pan calls this on each change, so a drawer already in place is left alone; resetting it
      // would wipe the visual state's transform and alpha.
      if (v->superview() != box) {
        v->setTransform(AffineTransform());
        v->setAlpha(1);
        v->setFrame(Rect(x, 0, w, box->bounds().height()));
        box->addSubview(v);
      }
    } else if (v->superview() == box) {
      v->removeFromSuperview();
    }
  };
  double W = d.view()->bounds().width();
  put(d.leftDrawerViewController(), leftBox, side == DrawerSide::Left, 0, d.maximumLeftDrawerWidth());
  put(d.rightDrawerViewController(), rightBox, side == DrawerSide::Right, W - d.maximumRightDrawerWidth(),
      d.maximumRightDrawerWidth());
  // The uncovered side's container lies above the other one.
  if (side == DrawerSide::Left) d.view()->insertSubviewAbove(leftBox, rightBox);
  if (side == DrawerSide::Right) d.view()->insertSubviewAbove(rightBox, leftBox);
}
}  // namespace

// Moves the centre to `x`: 0 closes, anything else opens `side`. The drawer goes in before the
// move and comes out only after a close has finished.
void DrawerController::animateTo(double x, bool animated, DrawerSide side, std::function<void(bool)> completion) {
  view();
  bool opening = x != 0;
  if (opening) showDrawer(*this, side, leftContainer_, rightContainer_);
  centerContainer_->layer().shadowOpacity = showsShadow ? 0.8 : 0;
  centerContainer_->layer().shadowRadius = 10;
  double from = centerOffset();
  // Distance over speed: 280 points at 840 a second take a third of a second, and moves under 126
  // points get the 0.15 second minimum. The divisor is at least 1, so a zero velocity can't divide
  // by zero.
  double duration = animated && !Animation::zeroDurationPolicy()
                        ? std::max(0.15, std::abs(x - from) / std::max(1.0, animationVelocity))
                        : 0;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // When closing, openSide_ still names the drawer being covered, because done hasn't run yet.
  DrawerSide visualSide = opening ? side : openSide_;
  auto block = [this, x, visualSide] {
    setCenterOffset(x);
    if (visualState && visualSide != DrawerSide::None) {
      double w = visualSide == DrawerSide::Left ? maxLeft_ : maxRight_;
      visualState(*this, visualSide, w > 0 ? std::abs(x) / w : 0);
    }
  };
  auto done = [weak, x, side, opening, completion](bool) {
    auto self = std::static_pointer_cast<DrawerController>(weak.lock());
    if (!self) return;
    // Set before the callbacks run: openDrawerSide relies on finding None when a close's
    // completion calls it to open the other side.
    self->openSide_ = opening ? side : DrawerSide::None;
    // While a drawer is open the centre takes no touches of its own.
    if (self->center_ && self->center_->isViewLoaded()) self->center_->view()->setUserInteractionEnabled(!opening);
    if (!opening) showDrawer(*self, DrawerSide::None, self->leftContainer_, self->rightContainer_);
    if (self->gestureCompletion) self->gestureCompletion(*self, self->openSide_);
    if (completion) completion(true);
    (void)x;
  };
  std::vector<View::Ptr> moving{centerContainer_};
  if (auto v = drawerView(*this, visualSide)) moving.push_back(v);
  // Without a duration everything, callbacks included, has happened on return; the drawer setters
  // depend on that.
  if (duration <= 0) {
    block();
    done(true);
  } else {
    Animation::animate(duration, 0, AnimationCurve::EaseInOut, block, done, moving);
  }
}

void DrawerController::openDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion) {
  ViewController::Ptr c = side == DrawerSide::Left ? left_ : side == DrawerSide::Right ? right_ : nullptr;
  if (!c) {
    if (completion) completion(false);
    return;
  }
  if (openSide_ != DrawerSide::None && openSide_ != side) {
    // Close the other side first, then open this one.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The caller's completion is passed on to the second call, so it runs after the opening and
    // not after this close.
    closeDrawer(animated, [weak, side, animated, completion](bool) {
      if (auto self = std::static_pointer_cast<DrawerController>(weak.lock())) {
        self->openDrawerSide(side, animated, completion);
      }
    });
    return;
  }
  animateTo(side == DrawerSide::Left ? maxLeft_ : -maxRight_, animated, side, std::move(completion));
}

void DrawerController::closeDrawer(bool animated, std::function<void(bool)> completion) {
  // No drawer can be open before the view is loaded, so this succeeds without loading it.
  if (!isViewLoaded()) {
    if (completion) completion(true);
    return;
  }
  animateTo(0, animated, openSide_, std::move(completion));
}

// `side` counts only when all is closed: with the right drawer open, toggling Left just closes the
// right one.
void DrawerController::toggleDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion) {
  if (openSide_ == DrawerSide::None) {
    openDrawerSide(side, animated, std::move(completion));
  } else {
    closeDrawer(animated, std::move(completion));
  }
}

// Bypasses animateTo, so openSide_ stays None and gestureCompletion isn't called. The steps are
// chained: 40 points out, back to 0, then the drawer is taken out.
void DrawerController::bouncePreviewForDrawerSide(DrawerSide side, std::function<void(bool)> completion) {
  ViewController::Ptr c = side == DrawerSide::Left ? left_ : right_;
  if (!c || openSide_ != DrawerSide::None) {
    if (completion) completion(false);
    return;
  }
  view();
  showDrawer(*this, side, leftContainer_, rightContainer_);
  double peek = side == DrawerSide::Left ? 40 : -40;
  std::weak_ptr<ViewController> weak = weak_from_this();
  Animation::animate(0.2, 0, AnimationCurve::EaseOut, [this, peek] { setCenterOffset(peek); },
                     [weak, completion](bool) {
                       auto self = std::static_pointer_cast<DrawerController>(weak.lock());
                       if (!self) return;
                       Animation::animate(0.2, 0, AnimationCurve::EaseIn, [self] { self->setCenterOffset(0); },
                                          [weak, completion](bool) {
                                            auto s = std::static_pointer_cast<DrawerController>(weak.lock());
                                            if (s) showDrawer(*s, DrawerSide::None, s->leftContainer_, s->rightContainer_);
                                            if (completion) completion(true);
                                          },
                                          {self->centerContainer_});
                     },
                     {centerContainer_});
}

// Each position is the start offset plus the whole translation, so no error adds up between
// events: a left drawer open at 280 and dragged by -100 gives 180.
void DrawerController::panChanged(PanGestureRecognizer& pan) {
  double t = pan.translationInView(view().get()).x;
  switch (pan.state()) {
    case GestureState::Began:
      panStart_ = centerOffset();
      [[fallthrough]];
    case GestureState::Changed: {
      // A missing drawer blocks its direction: without a right one `lo` is 0, and a leftward drag
      // from closed stays put.
      double lo = right_ ? -maxRight_ : 0, hi = left_ ? maxLeft_ : 0;
      double x = std::clamp(panStart_ + t, lo, hi);
      DrawerSide side = x > 0 ? DrawerSide::Left : x < 0 ? DrawerSide::Right : DrawerSide::None;
      if (side != DrawerSide::None) showDrawer(*this, side, leftContainer_, rightContainer_);
      setCenterOffset(x);
      if (visualState && side != DrawerSide::None) {
        // No zero check is needed: x is clamped to the width, so a side is chosen only if its
        // width is above 0.
        visualState(*this, side, std::abs(x) / (side == DrawerSide::Left ? maxLeft_ : maxRight_));
      }
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
      double x = centerOffset();
      double v = pan.velocityInView(view().get()).x;
      // A quick flick decides by its direction, else the halfway mark does.
      double projected = x + v * 0.2;
      if (left_ && projected > maxLeft_ / 2) {
        animateTo(maxLeft_, true, DrawerSide::Left, nullptr);
      } else if (right_ && projected < -maxRight_ / 2) {
        animateTo(-maxRight_, true, DrawerSide::Right, nullptr);
      } else {
        // After a drag from closed, openSide_ is still None, yet animateTo reads it to pick the
        // drawer for the closing visual state, so the side now showing is stored first.
        DrawerSide was = x > 0 ? DrawerSide::Left : x < 0 ? DrawerSide::Right : openSide_;
        openSide_ = was;
        animateTo(0, true, was, nullptr);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
