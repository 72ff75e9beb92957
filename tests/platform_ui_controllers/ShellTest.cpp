// The side-drawer container and the application object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/DrawerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Opens and closes the side drawers of a DrawerController by call and by drag, and takes the
// shared Application through launch, background and foreground, push registration, badge and URLs.
// The screens and AppLog, the application's delegate, write each callback they handle as a string
// into a vector, so the tests can compare whole sequences. Two things move time on: Clock::advance
// runs the drawer animations, and draining the main loop delivers the registration answers. Checks
// placed before such a step show that nothing has happened early.
class Screen_ : public ViewController {
 public:
  explicit Screen_(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void viewDidAppear(bool) override { log_.push_back(name_ + " appeared"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + " disappeared"); }

 private:
  // A reference, so the three screens append to one vector in the order of their callbacks. The
  // vector has to outlive them.
  std::vector<std::string>& log_;
  std::string name_;
};

class DrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = Window::make();
    center = std::make_shared<Screen_>(log, "center");
    left = std::make_shared<Screen_>(log, "left");
    right = std::make_shared<Screen_>(log, "right");
    drawer = DrawerController::make(center, left, right);
    window->setRootViewController(drawer);
    window->makeKeyAndVisible();
  }
  // Declared before the window and the controllers, so it is destroyed after them and a screen
  // that logs while being torn down still has a vector to write to.
  std::vector<std::string> log;
  Window::Ptr window;
  std::shared_ptr<Screen_> center, left, right;
  DrawerController::Ptr drawer;
  TouchDriver driver;
};

TEST_F(DrawerTest, OpensAndClosesOnTheClockWithItsDrawerAppearing) {
  // Only the centre has appeared: the drawers' screens hear nothing until their side opens.
  EXPECT_EQ(log, (std::vector<std::string>{"center appeared"}));
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  bool opened = false;
  drawer->openDrawerSide(DrawerSide::Left, true, [&](bool ok) { opened = ok; });
  // An animated opening leaves the centre where it is until the clock moves, although the drawer's
  // own view is already in the window.
  EXPECT_EQ(drawer->centerOffset(), 0);
  EXPECT_EQ(log.back(), "left appeared") << "the drawer enters the window as it starts to open";
  Clock::advance(1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  EXPECT_EQ(drawer->centerOffset(), DrawerController::kDefaultMaximumWidth);
  EXPECT_EQ(left->view()->frame().width(), DrawerController::kDefaultMaximumWidth);

  // Toggling the side that is open closes it. Unanimated, the change is complete when the call
  // returns, so no clock step follows.
  drawer->toggleDrawerSide(DrawerSide::Left, false);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  EXPECT_EQ(drawer->centerOffset(), 0);
  EXPECT_EQ(log.back(), "left disappeared");

  // The right drawer with its own width; opening the other side closes first.
  drawer->setMaximumRightDrawerWidth(213);
  drawer->openDrawerSide(DrawerSide::Right, false);
  // The sign tells the side: the centre moves right, to a positive offset, for the left drawer and
  // left, to a negative one, for the right drawer.
  EXPECT_EQ(drawer->centerOffset(), -213);
  // The drawer lies against the right edge: it starts at 320 - 213 = 107 and ends at 320.
  EXPECT_EQ(right->view()->frame(), Rect(320 - 213, 0, 213, 568));
  drawer->openDrawerSide(DrawerSide::Left, false);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  // The closed drawer's view has left the window's tree altogether; it is not merely covered by
  // the centre.
  EXPECT_EQ(right->view()->superview(), nullptr);

  // No drawer on a side: nothing opens.
  drawer->closeDrawer(false);
  drawer->setRightDrawerViewController(nullptr);
  // Starts as true, so the false below can only come from the completion, which is called even
  // when nothing opens.
  bool result = true;
  drawer->openDrawerSide(DrawerSide::Right, false, [&](bool ok) { result = ok; });
  EXPECT_FALSE(result);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
}

TEST_F(DrawerTest, GestureMasksDecideWhatOpensAndCloses) {
  // Opening gestures off (as the launch sets it), every close gesture on.
  drawer->openDrawerGestureModeMask = OpenDrawerGestureMode::None;
  drawer->closeDrawerGestureModeMask = 254;
  // A long drag starting near the left edge, so that only the mask can be what keeps the drawer
  // shut.
  driver.drag(Point(20, 300), Point(250, 300), 0.3, 10);
  Clock::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);

  drawer->openDrawerGestureModeMask = OpenDrawerGestureMode::BezelPanningCenterView;
  driver.drag(Point(160, 300), Point(300, 300), 0.3, 10);
  Clock::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None) << "not from the middle";
  // Starts 5 points from the edge, inside the strip this mode listens to; the drag before it
  // started at 160.
  driver.drag(Point(5, 300), Point(250, 300), 0.3, 10);
  Clock::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);

  // While open the centre takes no touches; a tap on it closes the drawer.
  auto button = std::make_shared<Control>(Rect(100, 100, 100, 40));
  int pressed = 0;
  button->addTarget(nullptr, [&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
  center->view()->addSubview(button);
  // The button lies off screen with the centre moved aside: tap the part
  // of the centre still showing, over the button's row.
  EXPECT_EQ(driver.tapAt(Point(300, 120)), drawer->centerContainerView());
  Clock::advance(1);
  // The tap was spent on closing the drawer and did not reach the button in the same row.
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  // The same button answers once the drawer is shut, which shows that the open drawer alone kept
  // the count at 0.
  driver.tap(button);
  EXPECT_EQ(pressed, 1);
}

TEST_F(DrawerTest, VisualStateShapesTheDrawer) {
  std::vector<double> seen;
  drawer->visualState = [&](DrawerController& d, DrawerSide side, double p) {
    // Notes the progress and then hands the same values to the ready-made effect, so the test sees
    // what the effect is given.
    seen.push_back(p);
    DrawerVisualStates::swingingDoor()(d, side, p);
  };
  drawer->openDrawerSide(DrawerSide::Left, false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1.0);
  // The door effect may turn the view on its way, but a fully open drawer has to end
  // untransformed; a scale of 1 by 1 is the identity.
  EXPECT_EQ(left->view()->transform(), AffineTransform::scale(1, 1));
  drawer->closeDrawer(false);
  EXPECT_EQ(seen.back(), 0.0);
}

class AppLog : public ApplicationDelegate {
 public:
  std::vector<std::string> events;
  Value launchOptions;
  Value payload;
  Bytes token;
  bool didFinishLaunching(Application&, const Value& options) override {
    launchOptions = options;
    events.push_back("launch");
    return true;
  }
  void didBecomeActive(Application&) override { events.push_back("active"); }
  void willResignActive(Application&) override { events.push_back("resign"); }
  void didEnterBackground(Application&) override { events.push_back("background"); }
  void willEnterForeground(Application&) override { events.push_back("foreground"); }
  void didRegisterUserNotificationSettings(Application& app, unsigned types) override {
    events.push_back("settings " + std::to_string(types));
    // Asks for the token from inside the settings callback, so one call by the test leads through
    // both steps of the registration.
    app.registerForRemoteNotifications(types);
  }
  void didRegisterForRemoteNotifications(Application&, const Bytes& t) override {
    token = t;
    events.push_back("token");
  }
  void didFailToRegisterForRemoteNotifications(Application&, const std::string&) override {
    events.push_back("no token");
  }
  void didReceiveRemoteNotification(Application&, const Value& p) override {
    payload = p;
    events.push_back("push");
  }
};

TEST(ApplicationTest, LifeCycleNotificationsBadgeAndUrls) {
  auto& app = Application::shared();
  auto d = std::make_shared<AppLog>();
  app.setDelegate(d);
  Value options{{kLaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "hi"}}}, {"module", "1"}}}};
  EXPECT_TRUE(app.launch(options));
  EXPECT_EQ(d->launchOptions[kLaunchOptionsRemoteNotificationKey]["module"], "1");
  app.enterBackground();
  app.enterForeground();
  app.becomeActive();  // already active: nothing
  // The launch and the return to the foreground each end in "active"; the extra becomeActive call
  // would show as a third one.
  EXPECT_EQ(d->events, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active"}));

  // Registration answers at the next turn; the token comes from the device layer.
  d->events.clear();
  app.setDeviceTokenSource([](Application::TokenReply reply) { reply(Bytes{0xab, 0xcd}); });
  app.registerUserNotificationSettings(7);
  // The source answers at once, yet the delegate hears nothing inside the registering call, only
  // when the main loop is drained.
  EXPECT_TRUE(d->events.empty());
  MainLoop::shared().drainMain();
  EXPECT_EQ(d->events, (std::vector<std::string>{"settings 7", "token"}));
  EXPECT_EQ(d->token, (Bytes{0xab, 0xcd}));
  EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u);
  // With no source to ask, registering ends in the failure callback instead of a token.
  app.setDeviceTokenSource(nullptr);
  app.registerForRemoteNotifications();
  MainLoop::shared().drainMain();
  EXPECT_EQ(d->events.back(), "no token");
  // A source that has no token yet answers later; the delegate hears then.
  Application::TokenReply later;
  // Keeps the reply instead of calling it, to play a device whose token arrives after the loop's
  // turn is over.
  app.setDeviceTokenSource([&](Application::TokenReply reply) { later = std::move(reply); });
  app.registerForRemoteNotifications();
  MainLoop::shared().drainMain();
  ASSERT_TRUE(later);
  // Still the entry from the failed attempt before: a source that has yet to answer is reported
  // neither as a success nor as a failure.
  EXPECT_EQ(d->events.back(), "no token");
  // The delegate is told inside this call, with no further turn of the main loop.
  later(Bytes{0xef});
  EXPECT_EQ(d->events.back(), "token");
  EXPECT_EQ(d->token, (Bytes{0xef}));
  app.setDeviceTokenSource(nullptr);
  app.deliverRemoteNotification(Value{{"detail", "42"}});
  EXPECT_EQ(d->payload["detail"], "42");

  app.setApplicationIconBadgeNumber(5);
  EXPECT_EQ(app.applicationIconBadgeNumber(), 5);
  // A negative number is stored as 0, so the badge does not go below nothing.
  app.setApplicationIconBadgeNumber(-3);
  EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

  // URLs go to the URL service; unknown schemes are refused.
  std::vector<std::string> handed;
  app.setUrlHandler([&](const std::string& u) {
    handed.push_back(u);
    return true;
  });
  EXPECT_TRUE(app.canOpenURL("tel:10086"));
  EXPECT_FALSE(app.canOpenURL("weixin://x"));
  EXPECT_TRUE(app.openURL("mailto:a@b.c"));
  EXPECT_FALSE(app.openURL("weixin://x"));
  // From here on the scheme refused above is accepted, with the same address and the same handler.
  app.addOpenableScheme("weixin");
  EXPECT_TRUE(app.openURL("weixin://x"));
  // Neither the canOpenURL questions nor the refused address reached the handler; only the two
  // successful openings did, in order.
  EXPECT_EQ(handed, (std::vector<std::string>{"mailto:a@b.c", "weixin://x"}));
  EXPECT_EQ(app.openedURLs(), handed);
}

}  // namespace
