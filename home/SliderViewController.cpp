#include "home/SliderViewController.h"

#include <cstdlib>
#include <typeinfo>

#include "core/NetAccess.h"
#include "core/Registry.h"
#include "home/services/Home.h"
#include "home/LeftViewController.h"
#include "home/MainView.h"
#include "home/MainViewController.h"
#include "home/hub/LoginHub.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/KeyLayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace nimbra {

using platform::AffineTransform;
using platform::Rect;
using platform::View;

namespace {

// Where a drag began: the content's horizontal translation then. One value
// serves every container of the process, as only one is dragged at a time.
double gDragStart = 0;

bool systemFrom7() { return platform::Screen::systemMajorVersion() >= 7; }

// The open transform: the translation (x, 0) followed by the scale (s, s)
// about the content's centre, so the content moves x·s.
AffineTransform openTransform(double x, double s) {
  return AffineTransform::translation(x, 0).concat(AffineTransform::scale(s, s));
}

// A touch shield: takes the touches that land on it and does nothing with
// them, so the content beneath an open drawer gets none, while the drawer's
// recognisers on the content still see them.
class TouchShield : public View {
 public:
  using View::View;
  std::string className() const override { return "TouchShield"; }
  void touchesBegan(const platform::Touches&) override {}
  void touchesMoved(const platform::Touches&) override {}
  void touchesEnded(const platform::Touches&) override {}
  void touchesCancelled(const platform::Touches&) override {}
};

// A side panel's holder: while its panel is open it holds the keys, as it
// holds the finger, and nothing of the content it uncovered takes them;
// Escape closes the drawer, as a tap on the content does.
class DrawerPanel : public View, public platform::KeyLayer {
 public:
  DrawerPanel(const Rect& frame, std::weak_ptr<SliderViewController> drawer, int direction)
      : View(frame), drawer_(std::move(drawer)), direction_(direction) {}
  std::string className() const override { return "DrawerPanel"; }
  bool takesKeys() const override {
    auto drawer = drawer_.lock();
    return drawer && drawer->isNavClick() && drawer->openSide() == direction_;
  }
  bool keyCommand(platform::KeyCommand command) override {
    if (command != platform::KeyCommand::Cancel) return false;
    if (auto drawer = drawer_.lock()) drawer->closeSideBar();
    return true;
  }

 private:
  std::weak_ptr<SliderViewController> drawer_;
  int direction_;
};

}  // namespace

SliderViewController::SliderViewController() {
  std::string layout;
  if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache()) {
    auto stored = cache->stringForKey(LeftViewController::kMenuTypeKey);
    if (!stored) {
      // A first login: the list layout, stored for the menu and the settings.
      if (!cache->setString(LeftViewController::kMenuTypeList, LeftViewController::kMenuTypeKey)) {
        // Unwritable cache: the list layout still applies to this session.
      }
      stored = LeftViewController::kMenuTypeList;
    }
    layout = *stored;
  }
  LeftSContentOffset = layout == LeftViewController::kMenuTypeGrid ? kLeftOffsetGrid : kLeftOffsetList;
  LeftSContentScale = platform::doubleValue(platform::Screen::systemVersion()) >= 7 ? 0.85 : 0.9;
  isNavClick_ = false;
}

SliderViewController::~SliderViewController() = default;

std::shared_ptr<services::ModuleContainer> SliderViewController::moduleContainer() const {
  return moduleContainer_;
}

void SliderViewController::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  controllersDict_.clear();
  std::weak_ptr<SliderViewController> weak =
      std::static_pointer_cast<SliderViewController>(shared_from_this());
  // The container loads inside the login's hand-over, and the panels lie
  // hidden beneath the content until the drawer opens: they are built in a
  // main-loop item of their own right after, so the hand-over stays within
  // a frame. Posted before the centre screens load, so the panels are in
  // place before anything those screens post runs, as when they were built
  // here.
  panelsPending_ = true;
  platform::MainLoop::shared().post([weak] {
    if (auto self = weak.lock()) self->preparePanels();
  });
  initSubviews();
  startLogin();
  showContentControllerWithModel(services::classname::kMainView);
  showContentControllerWithModel(services::classname::kMainViewController);
  showContentControllerWithModel(services::classname::kWorkCenterViewController);
  closeSideBar();

  tapGestureRec_ = platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
    if (auto self = weak.lock()) self->closeSideBar();
  });
  panGestureRec_ = platform::PanGestureRecognizer::make([weak](platform::GestureRecognizer& r) {
    if (auto self = weak.lock()) self->moveViewWithGesture(static_cast<platform::PanGestureRecognizer&>(r));
  });
  tapGestureRec_->setDelegate(weak);
  panGestureRec_->setDelegate(weak);
  platform::addGestureRecognizer(mainContentView_, tapGestureRec_);
  platform::addGestureRecognizer(mainContentView_, panGestureRec_);
  tapGestureRec_->setEnabled(false);
  panGestureRec_->setEnabled(false);
}

// The login's running work starts before any centre screen loads; the
// logout lets it go.
void SliderViewController::startLogin() {
  loginHub_ = platform::ClassRegistry::shared().create<hub::LoginHub>(hub::LoginHub::kClassName);
  if (!loginHub_) return;
  std::weak_ptr<SliderViewController> weak = std::static_pointer_cast<SliderViewController>(shared_from_this());
  loginHub_->setShowLogin([weak] {
    if (auto self = weak.lock()) self->showLoginScreen();
  });
  loginHub_->setEnded([weak] {
    if (auto self = weak.lock()) self->loginHub_.reset();
  });
  loginHub_->start();
}

// A new login screen slides in from the left on the container's navigation
// stack (the container stays beneath it); the screen of the module pages
// leaves the container once the slide has ended. Without a login screen in
// this build nothing is pushed, and that screen still leaves.
void SliderViewController::showLoginScreen() {
  constexpr double kLoginTransitionSeconds = 0.3;
  auto login = platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kLoginView);
  auto navigation = navigationController();
  const auto found = controllersDict_.find(services::classname::kMainView);
  auto pages = found == controllersDict_.end() ? nullptr : found->second;
  auto leave = [pages](bool) {
    if (!pages) return;
    if (pages->isViewLoaded()) pages->view()->removeFromSuperview();
    pages->removeFromParentViewController();
  };
  if (!login || !navigation) {
    leave(true);
    return;
  }
  platform::Animation::animate(
      kLoginTransitionSeconds, 0, platform::AnimationCurve::EaseInOut,
      [navigation, login] {
        auto transition =
            platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromLeft);
        transition->duration = kLoginTransitionSeconds;
        transition->timing = platform::MediaTiming::EaseInEaseOut;
        platform::LayerAnimations::add(navigation->view(), transition);
        navigation->pushViewController(login, false);
      },
      leave);
}

void SliderViewController::initSubviews() {
  const Rect bounds = view()->bounds();
  const unsigned fill = platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight;
  std::weak_ptr<SliderViewController> weak = std::static_pointer_cast<SliderViewController>(shared_from_this());
  rightSideView_ = std::make_shared<DrawerPanel>(bounds, weak, 0);
  leftSideView_ = std::make_shared<DrawerPanel>(bounds, weak, 1);
  mainContentView_ = std::make_shared<View>(bounds);
  for (const auto& v : {rightSideView_, leftSideView_, mainContentView_}) {
    v->setAutoresizingMask(fill);
    view()->addSubview(v);
  }
  // The content hides the panels beneath it wholly: a centre screen that
  // leaves a strip free (a page laid out under the phone's status bar, a
  // hidden bottom bar) shows white there, not the menu's Home bar.
  mainContentView_->setBackgroundColor(platform::Color::white());
  const double width = platform::Screen::width(), height = platform::Screen::height();
  const double top = systemFrom7() ? 64 : 44;
  breakContol_ = std::make_shared<TouchShield>(Rect(0, top, width, height - 64));
  titlebreakContol_ = std::make_shared<TouchShield>(Rect(80, systemFrom7() ? 20 : 0, 160, 44));
  mainContentView_->addSubview(breakContol_);
  mainContentView_->addSubview(titlebreakContol_);
}

void SliderViewController::preparePanels() {
  if (!panelsPending_ || !isViewLoaded()) return;
  panelsPending_ = false;
  initChildControllers(LeftVC_, RightVC_);
}

void SliderViewController::initChildControllers(const std::shared_ptr<platform::ViewController>& left,
                                                const std::shared_ptr<platform::ViewController>& right) {
  auto install = [this](const std::shared_ptr<platform::ViewController>& child, const View::Ptr& holder) {
    if (!child) return;
    addChildViewController(child);
    View::Ptr v = child->view();
    v->setFrame(Rect(0, 0, v->frame().width(), v->frame().height()));
    holder->addSubview(v);
    child->didMoveToParentViewController(this);
  };
  install(left, leftSideView_);
  install(right, rightSideView_);
}

void SliderViewController::showContentControllerWithModel(const std::string& className) {
  closeSideBar();
  std::shared_ptr<platform::ViewController> replaced;
  auto create = [&]() -> std::shared_ptr<platform::ViewController> {
    auto controller = platform::ClassRegistry::shared().create<platform::ViewController>(className);
    if (!controller) return nullptr;
    addChildViewController(controller);
    controllersDict_[className] = controller;
    // The parts the drawer's callers use, typed once as they are made.
    if (className == services::classname::kMainViewController)
      moduleContainer_ = std::dynamic_pointer_cast<MainViewController>(controller);
    else if (className == services::classname::kMainView)
      hub_ = std::dynamic_pointer_cast<services::MainViewHub>(controller);
    // The screen of the module pages shows the pages of this login.
    if (auto pages = std::dynamic_pointer_cast<MainView>(controller); pages && loginHub_)
      pages->showPagesOf(loginHub_);
    else if (className == services::classname::kWorkCenterViewController)
      workCentre_ = std::dynamic_pointer_cast<WorkCenterViewController>(controller);
    return controller;
  };
  std::shared_ptr<platform::ViewController> controller;
  auto it = controllersDict_.find(className);
  if (it != controllersDict_.end()) {
    controller = it->second;
    // The work centre is made anew at every request, so its home page is
    // loaded afresh; every other centre controller lives with the drawer.
    if (className == services::classname::kWorkCenterViewController) {
      replaced = controller;
      controllersDict_.erase(className);
      controller = create();
    }
  } else {
    controller = create();
  }
  if (!controller) return;  // an absent class: the centre stays as it is
  if (controller != MainVC_) {
    for (const auto& sub : std::vector<View::Ptr>(mainContentView_->subviews())) {
      if (sub != breakContol_ && sub != titlebreakContol_) sub->removeFromSuperview();
    }
    View::Ptr v = controller->view();
    // The content's bounds, not its frame: a closing animation may still be
    // under way, and the frame would be the moved, shrunk box.
    v->setFrame(mainContentView_->bounds());
    mainContentView_->addSubview(v);
    controller->didMoveToParentViewController(this);
    MainVC_ = controller;
  }
  // The work centre this one replaced leaves the container for good.
  if (replaced && replaced != MainVC_) {
    replaced->willMoveToParentViewController(nullptr);
    if (replaced->isViewLoaded()) replaced->view()->removeFromSuperview();
    replaced->removeFromParentViewController();
  }
}

void SliderViewController::setLeftVC(std::shared_ptr<platform::ViewController> controller) {
  LeftVC_ = std::move(controller);
  leftMenu_ = std::dynamic_pointer_cast<LeftViewController>(LeftVC_);
}

void SliderViewController::setRightVC(std::shared_ptr<platform::ViewController> controller) {
  RightVC_ = std::move(controller);
  personalCentre_ = std::dynamic_pointer_cast<services::PersonalCentre>(RightVC_);
}

std::shared_ptr<services::LeftMenu> SliderViewController::menu() const { return leftMenu_; }

bool SliderViewController::showsWorkCentre() const {
  const auto found = controllersDict_.find(services::classname::kWorkCenterViewController);
  return MainVC_ && found != controllersDict_.end() && found->second == MainVC_;
}

void SliderViewController::workCentreToFirstPage() {
  if (workCentre_ && MainVC_ == workCentre_) workCentre_->bottomBarClick();
}

void SliderViewController::openModule(const platform::Value& entry) {
  showContentControllerWithModel(services::classname::kMainViewController);
  if (moduleContainer_ && MainVC_ == moduleContainer_) moduleContainer_->moduleClick(entry);
}

void SliderViewController::openInHub(const platform::Value& entry) {
  showContentControllerWithModel(services::classname::kMainView);
  const auto shown = controllersDict_.find(services::classname::kMainView);
  if (hub_ && shown != controllersDict_.end() && shown->second == MainVC_) hub_->navigationItemPressed(entry);
}

AffineTransform SliderViewController::transformWithDirection(int direction) {
  preparePanels();  // opened in the same turn as the load: built now
  double x = 0, s = 1;
  if (direction == 1) {
    if (auto menu = leftMenu()) menu->loadAllBadge(true);
    x = LeftSContentOffset;
    s = LeftSContentScale;
  } else {
    x = -RightSContentOffset;
    s = RightSContentScale;
    if (auto centre = personalCentre_) {
      centre->getSignStatus();
      centre->reloadUserInfo();
      centre->loadRightNumbers();
    }
  }
  shieldsToFront();
  isNavClick_ = true;
  openSide_ = direction;
  if (panGestureRec_) panGestureRec_->setEnabled(true);
  return openTransform(x, s);
}

void SliderViewController::openSide(int direction) {
  if (!isViewLoaded()) return;
  const AffineTransform t = transformWithDirection(direction);
  view()->sendSubviewToBack(direction == 1 ? rightSideView_ : leftSideView_);
  configureViewShadowWithDirection(direction);
  std::weak_ptr<SliderViewController> weak =
      std::static_pointer_cast<SliderViewController>(shared_from_this());
  View::Ptr content = mainContentView_;
  platform::Animation::animate(
      direction == 1 ? LeftSOpenDuration : RightSOpenDuration, [content, t] { content->setTransform(t); },
      [weak](bool) {
        if (auto self = weak.lock()) {
          if (self->tapGestureRec_) self->tapGestureRec_->setEnabled(true);
        }
      });
}

void SliderViewController::leftItemClick() {
  openSide(1);
  if (auto menu = leftMenu()) menu->beginToRound();
}

void SliderViewController::rightItemClick() { openSide(0); }

void SliderViewController::closeSideBar() {
  if (!mainContentView_) {
    isNavClick_ = false;
    return;
  }
  const double duration =
      mainContentView_->transform().tx == LeftSContentOffset ? LeftSCloseDuration : RightSCloseDuration;
  std::weak_ptr<SliderViewController> weak =
      std::static_pointer_cast<SliderViewController>(shared_from_this());
  View::Ptr content = mainContentView_;
  platform::Animation::animate(
      duration, [content] { content->setTransform(AffineTransform::identity()); },
      [weak](bool) {
        if (auto self = weak.lock()) {
          if (self->tapGestureRec_) self->tapGestureRec_->setEnabled(false);
        }
      });
  shieldsToBack();
  // Closed, also when nothing was open: the next bar press opens a panel.
  isNavClick_ = false;
  if (panGestureRec_) panGestureRec_->setEnabled(false);
}

void SliderViewController::moveViewWithGesture(platform::PanGestureRecognizer& pan) {
  if (!mainContentView_) return;
  preparePanels();  // a drag uncovers them
  // The finger's travel in the container's own (unscaled) coordinates: the
  // settle distances are distances on the screen, and the content's scale
  // changes under the finger while it drags.
  const double travel = pan.translationInView(view().get()).x;
  switch (pan.state()) {
    case platform::GestureState::Began:
      gDragStart = mainContentView_->transform().tx;
      break;
    case platform::GestureState::Changed: {
      const double x = gDragStart + travel;
      const double f = mainContentView_->frame().minX();
      double s = 1;
      if (x > 0) {
        view()->sendSubviewToBack(rightSideView_);
        configureViewShadowWithDirection(1);
        s = f < LeftSContentOffset ? 1 - (f / LeftSContentOffset) * (1 - LeftSContentScale) : LeftSContentScale;
      } else {
        view()->sendSubviewToBack(leftSideView_);
        configureViewShadowWithDirection(0);
        s = f > -RightSContentOffset ? 1 + (f / RightSContentOffset) * (1 - RightSContentScale) : RightSContentScale;
      }
      // While dragging only the height shrinks; the width keeps its size.
      mainContentView_->setTransform(AffineTransform::translation(x, 0).concat(AffineTransform::scale(1, s)));
      break;
    }
    case platform::GestureState::Ended: {
      const double x = gDragStart + travel;
      View::Ptr content = mainContentView_;
      if (x > LeftSJudgeOffset || x < -RightSJudgeOffset) {
        const AffineTransform t = transformWithDirection(x > LeftSJudgeOffset ? 1 : 0);
        platform::Animation::animate(platform::Animation::kDefaultDuration,
                                     [content, t] { content->setTransform(t); });
        tapGestureRec_->setEnabled(true);
        panGestureRec_->setEnabled(true);
      } else {
        platform::Animation::animate(platform::Animation::kDefaultDuration,
                                     [content] { content->setTransform(AffineTransform::identity()); });
        tapGestureRec_->setEnabled(false);
        panGestureRec_->setEnabled(false);
        shieldsToBack();
        isNavClick_ = false;
      }
      break;
    }
    default: break;
  }
}

void SliderViewController::configureViewShadowWithDirection(int direction) {
  if (!mainContentView_) return;
  platform::Layer& layer = mainContentView_->layer();
  layer.shadowColor = platform::Color::black();
  layer.shadowOpacity = 0.8;
  layer.shadowOffset = direction == 1 ? platform::Size(-2, 1) : platform::Size(2, 1);
}

bool SliderViewController::shouldReceiveTouch(platform::GestureRecognizer&, const platform::Touch& touch) {
  View::Ptr v = touch.view.lock();
  if (!v) return true;
  // Exactly the plain cell class: cells of a class of their own still drag.
  if (typeid(*v) == typeid(platform::TableViewCell)) return false;
  if (dynamic_cast<platform::SectionIndexView*>(v.get())) return false;
  return true;
}

void SliderViewController::shieldsToFront() {
  if (!mainContentView_) return;
  mainContentView_->bringSubviewToFront(breakContol_);
  mainContentView_->bringSubviewToFront(titlebreakContol_);
}

void SliderViewController::shieldsToBack() {
  if (!mainContentView_) return;
  mainContentView_->sendSubviewToBack(titlebreakContol_);
  mainContentView_->sendSubviewToBack(breakContol_);
}

}  // namespace nimbra
