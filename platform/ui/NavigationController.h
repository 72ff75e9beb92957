#pragma once
// A stack of controllers with a navigation bar. The top controller's view
// fills the area under the bar (or the whole view while the bar is
// hidden). Pushes and pops run the appearance callbacks in the order
// old-will-disappear, new-will-appear, old-did-disappear, new-did-appear;
// animated ones end when the clock has passed 0.35 s.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class Label;

// The bar: a title in the middle and the top item's bar buttons (or a back
// button naming the previous screen).
class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  explicit NavigationBar(const Rect& frame);
  // Adds the title and the status-bar strip (once a shared pointer owns the bar).
  void build();
  std::string className() const override { return "NavigationBar"; }

  Color barTintColor = Color::rgb255(247, 247, 247);
  Color titleColor = Color::black();
  bool translucent = true;

  // Rebuilds the bar for `top` with the previous item's back title.
  void showItem(NavigationItem* top, NavigationItem* previous, std::function<void()> back);
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  View::Ptr leftView() const { return left_; }
  View::Ptr rightView() const { return right_; }
  // The back button's text, "" when none is shown.
  const std::string& backTitle() const { return backTitle_; }

 private:
  std::shared_ptr<Label> titleLabel_;
  View::Ptr left_, right_;
  View::Ptr titleView_;  // the shown item's own title view, if any
  std::string backTitle_;
};

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController& nav, ViewController& controller, bool animated) {}
  virtual void didShowViewController(NavigationController& nav, ViewController& controller, bool animated) {}
};

class NavigationController : public ViewController {
 public:
  using Ptr = std::shared_ptr<NavigationController>;
  // Duration of an animated push or pop.
  static constexpr double kTransitionDuration = 0.35;

  NavigationController();
  ~NavigationController() override;
  static Ptr withRoot(ViewController::Ptr root);
  std::string className() const override { return "NavigationController"; }

  const std::vector<ViewController::Ptr>& viewControllers() const { return stack_; }
  // Replaces the whole stack (the last one shows); an empty list is refused.
  void setViewControllers(std::vector<ViewController::Ptr> controllers, bool animated = false);
  ViewController::Ptr topViewController() const;
  // The top controller, or what it presents.
  ViewController::Ptr visibleViewController() const;

  // A controller already in a stack (this one or another) is refused.
  void pushViewController(const ViewController::Ptr& controller, bool animated);
  // The root stays: popping it answers null.
  ViewController::Ptr popViewController(bool animated);
  // Pops down to `controller` (kept); answers the popped ones.
  std::vector<ViewController::Ptr> popToViewController(const ViewController::Ptr& controller, bool animated);
  std::vector<ViewController::Ptr> popToIndex(size_t index, bool animated);
  std::vector<ViewController::Ptr> popToRootViewController(bool animated);

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<NavigationBar> navigationBar();
  // Transition in progress (an animated push or pop not yet ended).
  bool isTransitioning() const { return transitioning_; }

  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }

  void loadView() override;
  void viewDidLoad() override;
  // Refreshes the bar from the top controller's navigation item (after a
  // screen changed its title or buttons).
  void updateNavigationBar();

 private:
  void transition(ViewController::Ptr from, ViewController::Ptr to, bool animated, bool forward);
  Rect contentFrame() const;
  std::vector<ViewController::Ptr> stack_;
  std::shared_ptr<NavigationBar> bar_;
  View::Ptr container_;
  bool barHidden_ = false;
  bool transitioning_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace platform
