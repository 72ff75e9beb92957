#pragma once
// The view tree. A view has a centre, bounds and transform (its frame is
// derived from them), an ordered list of subviews (drawn back to front) and a
// weak link to its superview. Views are std::shared_ptr; build them with
// std::make_shared<View>(Rect(...)).
//
// Touches arrive through the Responder methods: the host or the test driver
// hit-tests the tree and calls touchesBegan/Moved/Ended on the view found; a
// view that does not handle them passes them to its next responder.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Context;
class View;

enum class ContentMode {
  ScaleToFill,
  ScaleAspectFit,
  ScaleAspectFill,
  Redraw,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Autoresizing flags: which margins and dimensions follow a change of the
// superview's size.
namespace Autoresizing {
enum : unsigned {
  None = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};
}

// One finger on the screen. Locations are kept in the coordinates of the
// root of the touched view's tree (the window).
struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Cancelled };
  std::weak_ptr<View> view;  // the view the touch began in
  Point windowLocation;
  Point previousWindowLocation;
  Phase phase = Phase::Began;
  int tapCount = 1;
  double timestamp = 0;
  Point locationIn(const View* view) const;
  Point previousLocationIn(const View* view) const;
};
using Touches = std::vector<Touch>;

// Anything in the responder chain: views and (in the UI layer above) view
// controllers.
class Responder {
 public:
  virtual ~Responder() = default;
  // The next object to offer unhandled touches to: for a view, the object
  // set with setNextResponder() (its controller) else its superview.
  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual void touchesBegan(const Touches& touches);
  virtual void touchesMoved(const Touches& touches);
  virtual void touchesEnded(const Touches& touches);
  virtual void touchesCancelled(const Touches& touches);
};

// Corner, border and shadow settings drawn with the view.
// Which layer a layer is: a number no other layer has had in this process,
// so what is kept for a layer (its animations) is never found again under
// a new layer made at the address of a freed one. A copy is a new layer.
class LayerIdentity {
 public:
  LayerIdentity();
  LayerIdentity(const LayerIdentity&) : LayerIdentity() {}
  LayerIdentity& operator=(const LayerIdentity&) { return *this; }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_;
};

struct Layer {
  LayerIdentity identity;
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  bool masksToBounds = false;  // the same flag as View::clipsToBounds
  Color shadowColor = Color::black();
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  using Ptr = std::shared_ptr<View>;

  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // For log lines and test failure messages.
  virtual std::string className() const { return "View"; }

  // ---- Geometry ----
  // The bounding box of the transformed bounds around the centre, in the
  // superview's coordinates. Setting it with an identity transform moves the
  // centre and sizes the bounds; with another transform only the centre and
  // the size before the transform are changed.
  Rect frame() const;
  virtual void setFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center) {
    if (center.x != center_.x || center.y != center_.y) noteChange();
    center_ = center;
  }
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t) {
    if (!(t == transform_)) noteChange();
    transform_ = t;
  }

  // Maps points and rectangles between this view and `other`; null means the
  // window (the coordinates of the root of this view's tree, placed at its
  // frame's origin). Views of different trees map through the window.
  Point convertPoint(Point p, const View* toView) const;
  Point convertPointFrom(Point p, const View* fromView) const;
  Rect convertRect(const Rect& r, const View* toView) const;
  Rect convertRectFrom(const Rect& r, const View* fromView) const;
  // This view's transform from its own coordinates to the window's.
  AffineTransform transformToWindow() const;

  // ---- Look ----
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  const Color& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(const Color& c);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) {
    if (opaque != opaque_) noteChange();
    opaque_ = opaque;
  }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool clips) {
    if (clips != layer_.masksToBounds) noteChange();
    layer_.masksToBounds = clips;
  }
  // The layer to change (counted as a change); read it through a const view.
  Layer& layer() {
    noteChange();
    return layer_;
  }
  const Layer& layer() const { return layer_; }
  ContentMode contentMode() const { return contentMode_; }
  virtual void setContentMode(ContentMode m);
  const Color& tintColor() const { return tintColor_; }
  void setTintColor(const Color& c) {
    noteChange();
    tintColor_ = c;
  }

  // ---- Identity ----
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  // This view or the first descendant (depth first, in subview order) with `tag`.
  Ptr viewWithTag(int64_t tag);
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

  // ---- Hierarchy ----
  const std::vector<Ptr>& subviews() const { return subviews_; }
  Ptr superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
  // The root of the tree this view is in (itself when it has no superview).
  Ptr rootView();
  // Adding a view that already has a superview moves it; adding a view to
  // itself or to one of its descendants is refused.
  void addSubview(const Ptr& view);
  void insertSubview(const Ptr& view, size_t index);
  void insertSubviewBelow(const Ptr& view, const Ptr& sibling);
  void insertSubviewAbove(const Ptr& view, const Ptr& sibling);
  void bringSubviewToFront(const Ptr& view);
  void sendSubviewToBack(const Ptr& view);
  void exchangeSubviews(size_t index1, size_t index2);
  void removeFromSuperview();
  void removeAllSubviews();
  bool isDescendantOf(const View* view) const;  // true for the view itself
  // Index in the superview's subviews, or -1.
  int indexInSuperview() const;

  // Hooks for subclasses.
  virtual void didAddSubview(const Ptr& subview) {}
  virtual void willRemoveSubview(const Ptr& subview) {}
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}

  // ---- Layout ----
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  // Runs layoutSubviews when needed, then does the same for the subviews.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return bounds_.size; }
  void sizeToFit();

  // ---- Drawing ----
  void setNeedsDisplay() {
    needsDisplay_ = true;
    ++displayCount_;
    noteChange();
  }
  void setNeedsDisplayInRect(const Rect&) { setNeedsDisplay(); }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }
  // How many times a redraw was requested (tests count redraws with it).
  uint64_t displayRequestCount() const { return displayCount_; }
  // Custom drawing in bounds coordinates, over the background and under the
  // subviews. The context starts transparent for each view, so the clear
  // blend mode erases only what this view drew.
  virtual void draw(Context& context, const Rect& rect) {}
  // Whether the renderer should call draw() (subclasses that draw say yes).
  virtual bool drawsContent() const { return true; }

  // ---- Events ----
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
  // The deepest visible, interactive view containing `point` (in this view's
  // bounds coordinates), front-most subviews first; null when none.
  // Hidden views, views with alpha below 0.01 and views with interaction
  // off are skipped together with their subviews.
  virtual Ptr hitTest(Point point);
  virtual bool pointInside(Point point) const;

  std::shared_ptr<Responder> nextResponder() const override;
  // A view controller makes itself its view's next responder.
  void setNextResponder(std::weak_ptr<Responder> responder) { nextResponderOverride_ = std::move(responder); }

  // ---- First responder (text input) ----
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static Ptr currentFirstResponder();
  // Makes the first responder inside this view's subtree resign. True when
  // none is left.
  bool endEditing(bool force = true);
  // Called whenever the first responder changes (old, new; either may be
  // null). The keyboard follows text input through this. Returns an id.
  using FirstResponderObserver = std::function<void(View* previous, View* current)>;
  static uint64_t addFirstResponderObserver(FirstResponderObserver observer);
  static void removeFirstResponderObserver(uint64_t id);

  // Called around every change of a view's superview: before, with the new
  // superview (null when it leaves), and after. The controller layer follows
  // views entering and leaving windows through this (appearance callbacks).
  enum class TreeChange { WillMove, DidMove };
  using TreeObserver = std::function<void(View* view, View* newSuperview, TreeChange phase)>;
  static void setTreeObserver(TreeObserver observer);

  // Text description of the subtree (class, frame, tag), for debugging.
  std::string treeDescription(int indent = 0) const;

  // Changes to anything a view shows, counted over all views: geometry,
  // look, the tree (a view added, removed or moved among its siblings), a
  // window shown or hidden, a redraw asked. A host that draws the views
  // looks at them again only when the count has moved, instead of
  // comparing every view at every turn. Main thread.
  static uint64_t changeCount() { return changeCount_; }

 protected:
  // Moves subviews by their autoresizing flags after this view's size changed.
  void resizeSubviews(Size oldSize);
  static void notifyFirstResponderChange(View* previous, View* current);
  static void noteChange() { ++changeCount_; }

 private:
  void attach(const Ptr& view, size_t index);
  void detach(const Ptr& view);

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1.0;
  bool hidden_ = false;
  bool opaque_ = true;
  Color backgroundColor_ = Color::clear();
  Color tintColor_ = Color::rgb255(0, 122, 255);
  Layer layer_;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  int64_t tag_ = 0;
  std::string accessibilityLabel_;
  std::vector<Ptr> subviews_;
  // A plain pointer, so that views that add subviews in their constructor
  // (before a shared pointer owns them) still link their children; the
  // superview owns its subviews and clears this when it lets one go or dies.
  View* superview_ = nullptr;
  unsigned autoresizingMask_ = Autoresizing::None;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  uint64_t displayCount_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  std::weak_ptr<Responder> nextResponderOverride_;
  inline static uint64_t changeCount_ = 0;
};

}  // namespace platform
