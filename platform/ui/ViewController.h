#pragma once
// View controllers: a lazily loaded view, the appearance callbacks, child
// controllers and modal presentation.
//
// Appearance follows windows: a controller "appears" when its view enters a
// visible window and "disappears" when it leaves one, parents before their
// children (every controller whose view lies in the moved subtree is told).
// Containers (navigation, presentation, the window's root) drive the
// callbacks themselves, in the order old-will-disappear, new-will-appear,
// old-did-disappear, new-did-appear, and the automatic rule is paused while
// they move views.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class NavigationController;
class ViewController;
class Image;

// A button of a navigation bar: a title or a custom view, and an action.
class BarButtonItem {
 public:
  using Ptr = std::shared_ptr<BarButtonItem>;
  enum class Style { Plain, Bordered, Done };
  using Action = std::function<void(BarButtonItem&)>;

  static Ptr withTitle(std::string title, Action action = nullptr, Style style = Style::Plain);
  static Ptr withCustomView(View::Ptr view);

  std::string title;
  Style style = Style::Plain;
  View::Ptr customView;
  Action action;
  bool enabled = true;
  int64_t tag = 0;
  // Runs the action (as a tap on the bar would).
  void press();
};

// What a controller shows in a navigation bar while it is on top.
class NavigationItem {
 public:
  std::string title;
  View::Ptr titleView;
  BarButtonItem::Ptr leftBarButtonItem;
  BarButtonItem::Ptr rightBarButtonItem;
  // Shown on the next screen's back button; the title when unset.
  BarButtonItem::Ptr backBarButtonItem;
  bool hidesBackButton = false;
};

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, Custom, OverFullScreen };

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  using Ptr = std::shared_ptr<ViewController>;

  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // For log lines, the class registry and test messages.
  virtual std::string className() const { return "ViewController"; }

  // ---- The view ----
  // Loads the view on first use (loadView, then viewDidLoad).
  View::Ptr view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Replaces the view (null unloads it).
  void setView(View::Ptr view);
  // Makes the view; the default is a plain view of the application frame.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}

  // ---- Appearance ----
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  AppearanceState appearanceState() const { return appearance_; }
  bool isVisible() const { return appearance_ == AppearanceState::Appeared; }
  // Drives the callbacks of this controller and of every controller whose
  // view lies inside this one's view (unless shouldAutomaticallyForward...
  // says no). Calls that would repeat the current state are ignored.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

  // ---- Children ----
  const std::vector<Ptr>& childViewControllers() const { return children_; }
  // Calls willMoveToParentViewController on the child (removing it from a
  // former parent first); the caller adds the child's view and then calls
  // didMoveToParentViewController.
  void addChildViewController(const Ptr& child);
  // The caller calls willMoveToParentViewController(nullptr) first; this
  // calls didMoveToParentViewController(nullptr).
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  Ptr parentViewController() const { return parent_.lock(); }

  // ---- Modal presentation ----
  // Shows `controller` over the whole window, above the top-most
  // presentation already shown. `completion` runs when the transition ends
  // (at once without animation, after the clock passed 0.4 s with it).
  // Presenting from a controller that already presents something, or a
  // controller that is already shown somewhere, is refused (returns false).
  bool presentViewController(const Ptr& controller, bool animated, std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (or, when it presents nothing,
  // this controller itself), together with everything presented above it.
  void dismissViewController(bool animated, std::function<void()> completion = nullptr);
  // What this controller (or the container it sits in) presents.
  Ptr presentedViewController() const;
  // The controller that presented this one (or the container it sits in).
  Ptr presentingViewController() const;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;

  // ---- Navigation ----
  NavigationItem& navigationItem() { return navigationItem_; }
  const std::string& title() const { return navigationItem_.title; }
  virtual void setTitle(std::string title) { navigationItem_.title = std::move(title); }
  // The nearest navigation controller among this controller and its parents.
  std::shared_ptr<NavigationController> navigationController() const;
  bool hidesBottomBarWhenPushed = false;
  bool wantsFullScreenLayout = false;
  bool automaticallyAdjustsScrollViewInsets = true;

  // ---- Editing ----
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated) { editing_ = editing; }

  // The responder chain: the view's superview (or, for a presented
  // controller, the presenting one).
  std::shared_ptr<Responder> nextResponder() const override;

  // The controller whose view this is, if any.
  static Ptr controllerOfView(const View* view);

 protected:
  // Used by containers.
  friend class NavigationController;
  friend class Window;
  friend struct AppearanceAccess;
  void setParent(const Ptr& parent) { parent_ = parent; }
  void setAppearanceState(AppearanceState s) { appearance_ = s; }

 private:
  View::Ptr view_;
  std::weak_ptr<ViewController> parent_;
  std::vector<Ptr> children_;
  Ptr presented_;
  std::weak_ptr<ViewController> presenting_;
  NavigationItem navigationItem_;
  AppearanceState appearance_ = AppearanceState::Disappeared;
  bool editing_ = false;
  bool loading_ = false;
  bool responderLinked_ = false;
  void linkResponder();
  // Presentation bookkeeping: where the presenter's view stood.
  std::weak_ptr<View> hiddenContextView_;
  std::weak_ptr<View> hiddenContextSuperview_;
  int hiddenContextIndex_ = -1;
  // Controllers whose callbacks this transition drives.
  std::vector<std::weak_ptr<ViewController>> transitionSet_;
  bool transitionAppearing_ = false;
  bool transitionAnimated_ = false;
};

// Pauses the automatic appearance rule while alive (containers moving views).
class AppearanceBatch {
 public:
  AppearanceBatch();
  ~AppearanceBatch();
  AppearanceBatch(const AppearanceBatch&) = delete;
  AppearanceBatch& operator=(const AppearanceBatch&) = delete;
};

// Whether `view` is inside a visible window.
bool isInVisibleWindow(const View* view);

}  // namespace platform
