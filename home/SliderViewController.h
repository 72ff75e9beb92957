#pragma once
// The side-drawer container of a login: one centre controller at a time in
// a content view that slides and shrinks aside to uncover the module menu
// (left panel) or the personal centre (right panel) beneath it.
//
// The container is made by class name at every login (the login's
// hand-over registers it as the session's services::SideDrawer and gives it
// its panels before its view loads). When its view loads it makes the
// login's hub (hub::LoginHub, by the class name "LoginHub": the login's
// running work, no view), then the screen of the module pages "MainView"
// (handed the hub), the module container "MainViewController" and the
// work centre "WorkCenterViewController", in this order, and shows the work
// centre. The hub's observations, its databases and its checks are thus in
// place before any of those screens loads, and it ends when the logout
// ends it or with the container; the logout's login screen comes onto the
// container's navigation stack, over the container. The panels, hidden until the drawer opens, are built and put in
// place in the main loop's next item (or at once when a panel is opened or
// dragged before it). Every later screen reaches it as the registry's
// services::SideDrawer, and what the drawer holds through that interface
// (the module menu, the personal centre, the module container, the module
// opening): each is typed once, where the drawer is handed it or makes it,
// so no caller casts the drawer or a controller it keeps.
//
// Opening a panel moves the content by the panel's offset and scales it
// about its centre (the visible shift is offset × scale: 175.1 points for
// the list menu, 255 for the grid, −261 for the right panel); two touch
// shields then lie over the content so that its controls take no touches,
// a tap on the content closes the drawer and a drag of the content moves it
// and settles it open or closed where it is let go. The open flag
// (isNavClick) is YES exactly while a panel is open or opening, so the
// title bar's drawer buttons always do what they show: open when closed,
// close when open.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>

#include "core/Services.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class LeftViewController;
class MainViewController;
class WorkCenterViewController;
namespace hub {
class LoginHub;
}  // namespace hub
namespace services {
class MainViewHub;
class PersonalCentre;
}  // namespace services

class SliderViewController : public platform::ViewController,
                             public services::SideDrawer,
                             public platform::GestureRecognizerDelegate {
 public:
  // Offsets, scales and the settle distance, in points.
  static constexpr double kLeftOffsetList = 206;
  static constexpr double kLeftOffsetGrid = 300;
  static constexpr double kRightOffset = 290;
  static constexpr double kRightScale = 0.9;
  static constexpr double kJudgeOffset = 100;
  static constexpr double kDuration = 0.15;

  // Reads the menu layout (storing the list layout when none is stored)
  // and sets the constants.
  SliderViewController();
  ~SliderViewController() override;
  std::string className() const override { return "SliderViewController"; }

  void viewDidLoad() override;
  // Builds the panels' views and puts them in place, once: the main loop's
  // next item after the view loaded does, or whatever opens a panel first.
  void preparePanels();

  // ---- services::SideDrawer -------------------------------------------------
  void setLeftVC(std::shared_ptr<platform::ViewController> controller) override;
  void setRightVC(std::shared_ptr<platform::ViewController> controller) override;
  std::shared_ptr<platform::ViewController> LeftVC() const override { return LeftVC_; }
  std::shared_ptr<services::LeftMenu> menu() const override;
  std::shared_ptr<platform::ViewController> MainVC() const override { return MainVC_; }
  void workCentreToFirstPage() override;
  bool isNavClick() const override { return isNavClick_; }
  void leftItemClick() override;
  void rightItemClick() override;
  void closeSideBar() override;
  void setLeftSContentOffset(float offset) override { LeftSContentOffset = offset; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  std::shared_ptr<services::PersonalCentre> personalCentre() const override { return personalCentre_; }
  std::shared_ptr<services::ModuleContainer> moduleContainer() const override;
  bool showsWorkCentre() const override;
  void showContentControllerWithModel(const std::string& className) override;
  void openModule(const platform::Value& entry) override;
  void openInHub(const platform::Value& entry) override;

  std::shared_ptr<platform::ViewController> RightVC() const { return RightVC_; }
  // The side opened last (1 left, 0 right); a panel is open while
  // isNavClick.
  int openSide() const { return openSide_; }
  // The left panel as the module menu (null when it is another screen).
  std::shared_ptr<LeftViewController> leftMenu() const { return leftMenu_; }
  // The screen of the module pages this drawer made (null before).
  std::shared_ptr<services::MainViewHub> hub() const { return hub_; }
  // The running work of the drawer's login (null before its view loaded,
  // after the logout, or when the build registers none).
  const std::shared_ptr<hub::LoginHub>& loginHub() const { return loginHub_; }
  // The centre controllers made so far, by class name.
  const std::map<std::string, std::shared_ptr<platform::ViewController>>& controllersDict() const {
    return controllersDict_;
  }

  // The pan's action: a drag of an open drawer.
  void moveViewWithGesture(platform::PanGestureRecognizer& pan);
  // The open transform of a side (1 left, 0 right), after asking that
  // side's panel to refresh; also puts the shields in front, marks the
  // drawer open and lets the content be dragged.
  platform::AffineTransform transformWithDirection(int direction);
  void configureViewShadowWithDirection(int direction);

  // Touches on a plain table cell or on the A-Z index never reach the
  // drawer's recognisers, so lists beneath keep their own gestures.
  bool shouldReceiveTouch(platform::GestureRecognizer& recognizer, const platform::Touch& touch) override;

  // ---- Parts, for the screens that cooperate with the drawer and for tests -
  platform::View::Ptr mainContentView() const { return mainContentView_; }
  platform::View::Ptr leftSideView() const { return leftSideView_; }
  platform::View::Ptr rightSideView() const { return rightSideView_; }
  platform::View::Ptr breakContol() const { return breakContol_; }
  platform::View::Ptr titlebreakContol() const { return titlebreakContol_; }
  std::shared_ptr<platform::TapGestureRecognizer> tapGestureRec() const { return tapGestureRec_; }
  std::shared_ptr<platform::PanGestureRecognizer> panGestureRec() const { return panGestureRec_; }

  // Distances, scales and durations (public settings; only the left offset
  // changes after creation, when the settings switch the menu layout).
  double LeftSContentOffset = kLeftOffsetList;
  double RightSContentOffset = kRightOffset;
  double LeftSContentScale = 0.85;
  double RightSContentScale = kRightScale;
  double LeftSJudgeOffset = kJudgeOffset;
  double RightSJudgeOffset = kJudgeOffset;
  double LeftSOpenDuration = kDuration;
  double RightSOpenDuration = kDuration;
  double LeftSCloseDuration = kDuration;
  double RightSCloseDuration = kDuration;

 private:
  void initSubviews();
  void startLogin();
  void showLoginScreen();
  void initChildControllers(const std::shared_ptr<platform::ViewController>& left,
                            const std::shared_ptr<platform::ViewController>& right);
  void openSide(int direction);
  void shieldsToFront();
  void shieldsToBack();

  platform::View::Ptr mainContentView_, leftSideView_, rightSideView_;
  platform::View::Ptr breakContol_, titlebreakContol_;
  std::shared_ptr<platform::TapGestureRecognizer> tapGestureRec_;
  std::shared_ptr<platform::PanGestureRecognizer> panGestureRec_;
  bool isNavClick_ = false;
  int openSide_ = 1;
  bool panelsPending_ = false;
  std::shared_ptr<platform::ViewController> LeftVC_, RightVC_, MainVC_;
  std::shared_ptr<LeftViewController> leftMenu_;
  std::shared_ptr<services::PersonalCentre> personalCentre_;
  std::shared_ptr<MainViewController> moduleContainer_;
  std::shared_ptr<services::MainViewHub> hub_;
  std::shared_ptr<hub::LoginHub> loginHub_;
  // The work centre made last (each home press makes a new one).
  std::shared_ptr<WorkCenterViewController> workCentre_;
  std::map<std::string, std::shared_ptr<platform::ViewController>> controllersDict_;
};

}  // namespace nimbra
