#pragma once
// The side-drawer container: a centre controller over a left and a right
// drawer. Opening a drawer slides the centre aside by the drawer's maximum
// width, uncovering the drawer beneath; gestures open and close it as the
// two masks allow; a visual-state function shapes the drawer as it opens.
#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace platform {

class PanGestureRecognizer;
class TapGestureRecognizer;

enum class DrawerSide { None, Left, Right };

namespace OpenDrawerGestureMode {
enum : unsigned {
  None = 0,
  PanningNavigationBar = 1 << 1,
  PanningCenterView = 1 << 2,
  BezelPanningCenterView = 1 << 3,
  Custom = 1 << 4,
  All = PanningNavigationBar | PanningCenterView | BezelPanningCenterView,
};
}

namespace CloseDrawerGestureMode {
enum : unsigned {
  None = 0,
  PanningNavigationBar = 1 << 1,
  PanningCenterView = 1 << 2,
  BezelPanningCenterView = 1 << 3,
  TapNavigationBar = 1 << 4,
  TapCenterView = 1 << 5,
  PanningDrawerView = 1 << 6,
  Custom = 1 << 7,
  All = PanningNavigationBar | PanningCenterView | BezelPanningCenterView | TapNavigationBar | TapCenterView |
        PanningDrawerView,
};
}

class DrawerController;
// Shapes the drawer controller's view of `side` for `percentVisible` (0…1+).
using DrawerVisualState = std::function<void(DrawerController&, DrawerSide side, double percentVisible)>;

// Ready-made visual states.
struct DrawerVisualStates {
  // The drawer stays put and is uncovered.
  static DrawerVisualState none();
  // The drawer slides in with the centre.
  static DrawerVisualState slide();
  static DrawerVisualState slideAndScale();
  // The drawer opens like a door hinged at its outer edge (its width grows
  // from nothing while it fades in).
  static DrawerVisualState swingingDoor();
  // The drawer moves at a fraction of the centre's speed.
  static DrawerVisualState parallax(double factor);
};

class DrawerController : public ViewController {
 public:
  using Ptr = std::shared_ptr<DrawerController>;
  static constexpr double kDefaultMaximumWidth = 280;
  static constexpr double kBezelRange = 20;
  // Points per second of the open/close animation.
  static constexpr double kDefaultAnimationVelocity = 840;

  DrawerController();
  static Ptr make(ViewController::Ptr center, ViewController::Ptr left = nullptr, ViewController::Ptr right = nullptr);
  ~DrawerController() override;
  std::string className() const override { return "DrawerController"; }

  ViewController::Ptr centerViewController() const { return center_; }
  void setCenterViewController(ViewController::Ptr controller, bool closeDrawer = false,
                               std::function<void(bool)> completion = nullptr);
  ViewController::Ptr leftDrawerViewController() const { return left_; }
  void setLeftDrawerViewController(ViewController::Ptr controller);
  ViewController::Ptr rightDrawerViewController() const { return right_; }
  void setRightDrawerViewController(ViewController::Ptr controller);

  double maximumLeftDrawerWidth() const { return maxLeft_; }
  void setMaximumLeftDrawerWidth(double width, bool animated = false);
  double maximumRightDrawerWidth() const { return maxRight_; }
  void setMaximumRightDrawerWidth(double width, bool animated = false);
  double animationVelocity = kDefaultAnimationVelocity;
  bool showsShadow = true;
  bool shouldStretchDrawer = true;
  unsigned openDrawerGestureModeMask = OpenDrawerGestureMode::None;
  unsigned closeDrawerGestureModeMask = CloseDrawerGestureMode::None;
  DrawerVisualState visualState;
  // For the Custom gesture modes: whether a touch on `view` may start one.
  std::function<bool(DrawerController&, View* touched)> gestureShouldRecognizeTouch;
  // Heard at the end of every open or close.
  std::function<void(DrawerController&, DrawerSide openSide)> gestureCompletion;

  DrawerSide openSide() const { return openSide_; }
  // The completion gets true when the drawer ended open/closed as asked.
  void openDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion = nullptr);
  void closeDrawer(bool animated, std::function<void(bool)> completion = nullptr);
  void toggleDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion = nullptr);
  // Opens `side` a little and closes it again.
  void bouncePreviewForDrawerSide(DrawerSide side, std::function<void(bool)> completion = nullptr);

  // The centre's horizontal offset now (0 closed, +width left open).
  double centerOffset() const;
  View::Ptr centerContainerView() const { return centerContainer_; }

  void loadView() override;
  void viewDidLoad() override;

 private:
  void placeDrawers();
  void setCenterOffset(double x);
  void panChanged(PanGestureRecognizer& pan);
  void animateTo(double x, bool animated, DrawerSide side, std::function<void(bool)> completion);
  void setChild(ViewController::Ptr& slot, ViewController::Ptr controller, View::Ptr& container);
  ViewController::Ptr center_, left_, right_;
  View::Ptr centerContainer_, leftContainer_, rightContainer_;
  double maxLeft_ = kDefaultMaximumWidth, maxRight_ = kDefaultMaximumWidth;
  DrawerSide openSide_ = DrawerSide::None;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  double panStart_ = 0;
};

}  // namespace platform
