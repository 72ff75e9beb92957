// The two lock settings screens driven by taps: the switches and what they
// write, the row that draws a new pattern, and the rows as drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "shell/FingerprintVC.h"
#include "shell/GestureTableViewCell.h"
#include "shell/ResetGesView.h"
#include "shell/TestViewController.h"
#include "tests/shell_start/ShellFixture.h"
#include "tests/support/WindowFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;
using platform::localizedString;

// Each test taps its way through the two lock settings screens and then reads back the stored
// defaults, the session flag and the drawn rows. SetUp puts a plain controller at the root of a
// navigation stack, open pushes a new screen on it and close pops back to the root. The screens
// share state only through the defaults and the session, so closing and opening again shows what a
// newly built screen makes of the stored values. The flip helper asks the screen for its switch at
// each tap, so it must be called while that screen is on top.
class LockSettingsTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The settings screen under them, in the root stack, whose bar the
    // splash hid: the screens draw their own title bars.
    nav = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true, false);
    window->setRootViewController(nav);
  }

  // The push is not animated, so the screen can be tapped as soon as this returns. The caller's
  // pointer keeps the screen alive after close, which lets a test look at a popped screen.
  template <class Screen>
  std::shared_ptr<Screen> open() {
    auto screen = std::make_shared<Screen>();
    nav->pushViewController(screen, false);
    return screen;
  }
  void close() { (void)nav->popToRootViewController(false); }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
  static std::optional<std::string> value(const char* key) { return defaults().stringForKey(key); }

  // Taps the switch of the first row.
  void flip(const std::shared_ptr<LockSwitchScreen>& screen) { driver.tap(screen->chooseBtn()); }

  // The switch buttons the drawn rows carry, per row.
  static std::vector<int> switchesPerRow(const std::shared_ptr<LockSwitchScreen>& screen) {
    // The result has one entry per section, because each drawn row sits in a section of its own:
    // IndexPath(0, s) is row 0 of section s.
    std::vector<int> counts;
    auto table = screen->tableView();
    for (int s = 0; s < table->numberOfSections(); ++s) {
      auto cell = std::dynamic_pointer_cast<GestureTableViewCell>(table->cellForRow(IndexPath(0, s)));
      int n = 0;
      // A section whose cell is of another type still gets an entry, 0, so that positions in the
      // result keep matching the sections.
      if (cell) {
        for (const auto& sub : cell->contentView()->subviews()) {
          auto button = std::dynamic_pointer_cast<platform::Button>(sub);
          // The comparison adds 1 for a button that is not the cell's icon button and 0 for any
          // other subview. A row with an icon and a switch therefore counts 1, and a row with only
          // an icon counts 0.
          n += button && button != cell->iconButton();
        }
      }
      counts.push_back(n);
    }
    return counts;
  }

  platform::NavigationController::Ptr nav;
};

TEST_F(LockSettingsTest, TurningOneLockOnTurnsTheOtherOff) {
  struct Case {
    const char* name;
    const char* gestureBefore;
    const char* fingerprintBefore;
    std::vector<bool> taps;  // true: the gesture switch, false: the fingerprint switch
    const char* gestureAfter;
    const char* fingerprintAfter;
  };
  // A null value before the taps means the key is absent. Turning a lock on writes "1" to its own
  // key and "0" to the other, while turning it off writes only its own. In the last row, the first
  // tap gives gesture "0" and fingerprint "1", and the second brings fingerprint back to "0".
  const Case cases[] = {
      {"gesture on", nullptr, nullptr, {true}, "1", "0"},
      {"gesture on, then fingerprint on", nullptr, nullptr, {true, false}, "0", "1"},
      {"fingerprint on, then gesture on", nullptr, nullptr, {false, true}, "1", "0"},
      {"gesture off leaves the fingerprint key", "1", "0", {true}, "0", "0"},
      {"fingerprint off leaves the gesture key", "1", "1", {false}, "1", "0"},
      {"fingerprint on, then off", "0", nullptr, {false, false}, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [key, before] : {std::pair{"OpenGesture", c.gestureBefore},
                               std::pair{"OpenFingerprintProtection", c.fingerprintBefore}}) {
      // Null removes the key instead of skipping it, since the defaults still hold what the
      // previous case wrote.
      ASSERT_TRUE(before ? defaults().setString(before, key) : defaults().removeObjectForKey(key));
    }
    for (bool gesture : c.taps) {
      std::shared_ptr<LockSwitchScreen> screen;
      if (gesture) screen = open<ResetGesView>();
      else screen = open<FingerprintVC>();
      flip(screen);
      // Closing after every tap makes the next screen take its switch position from the defaults,
      // so a sequence such as gesture then fingerprint also checks that the first tap was stored.
      close();
    }
    EXPECT_EQ(value("OpenGesture"), c.gestureAfter);
    EXPECT_EQ(value("OpenFingerprintProtection"), c.fingerprintAfter);
  }
}

TEST_F(LockSettingsTest, TheSecondRowComesAndGoesWithTheGestureSwitch) {
  auto screen = open<ResetGesView>();
  const std::string title = localizedString("Gesture password protection");
  const std::string modify = localizedString("Modify the gesture password");
  EXPECT_EQ(screen->arrayData(), std::vector<std::string>{title});
  EXPECT_FALSE(screen->chooseBtn()->isSelected());

  flip(screen);
  EXPECT_EQ(screen->arrayData(), (std::vector<std::string>{title, modify}));
  EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
  auto second = std::dynamic_pointer_cast<GestureTableViewCell>(screen->tableView()->cellForRow(IndexPath(0, 1)));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->titleLabel()->text(), modify);
  EXPECT_TRUE(screen->chooseBtn()->isSelected());
  // The counts are read in section order: one switch in the title row, none in the row that
  // modifies the pattern. A switch left behind in a reused cell would make the second number 1.
  EXPECT_EQ(switchesPerRow(screen), (std::vector<int>{1, 0})) << "a reused cell keeps no switch";

  flip(screen);
  EXPECT_EQ(screen->arrayData(), std::vector<std::string>{title});
  // One more round of on and off leaves a single row. Its count must still be 1, so redrawing the
  // table does not pile up switches in the cell.
  flip(screen);
  flip(screen);
  EXPECT_EQ(switchesPerRow(screen), std::vector<int>{1});

  // Opened again with the lock on: the switch is on and both rows show.
  close();
  // The flips above ended with the lock off, so the key is written directly to give the new screen
  // an "on" value to read.
  ASSERT_TRUE(defaults().setString("1", "OpenGesture"));
  auto again = open<ResetGesView>();
  EXPECT_TRUE(again->chooseBtn()->isSelected());
  EXPECT_EQ(again->tableView()->numberOfSections(), 2);

  // The fingerprint lock turned on meanwhile: off and one row.
  close();
  auto finger = open<FingerprintVC>();
  // The gesture lock is on here, so this tap also writes "0" to its key, and that is what the next
  // gesture screen reads.
  flip(finger);
  close();
  auto after = open<ResetGesView>();
  EXPECT_FALSE(after->chooseBtn()->isSelected());
  EXPECT_EQ(after->tableView()->numberOfSections(), 1);
}

TEST_F(LockSettingsTest, EachTapOnTheGestureSwitchInvertsTheSetUpFlag) {
  Session& data = Session::current();
  // The flag is set to a known value first, because the switch inverts it rather than copying its
  // own position: false becomes true, then false, then true.
  data.flow().setIsAlreadyShow(false);
  auto screen = open<ResetGesView>();
  for (bool expected : {true, false, true}) {
    flip(screen);
    EXPECT_EQ(data.flow().isAlreadyShow(), expected);
  }
  // The loop leaves the flag true, so a fingerprint switch that inverted it would be noticed after
  // a single tap.
  auto finger = open<FingerprintVC>();
  flip(finger);
  EXPECT_TRUE(data.flow().isAlreadyShow()) << "the fingerprint switch leaves it";
}

TEST_F(LockSettingsTest, SwitchingTheGestureLockOffAndOnKeepsThePattern) {
  ASSERT_TRUE(defaults().setInteger(123, "KeyForCurrentPatternToUnlock"));
  ASSERT_TRUE(defaults().setString("1", "OpenGesture"));
  auto screen = open<ResetGesView>();
  // The first tap turns the lock off and the second turns it on again. The pattern has its own
  // key, and neither tap may touch it.
  flip(screen);
  flip(screen);
  EXPECT_EQ(value("OpenGesture"), "1");
  EXPECT_EQ(defaults().integerForKey("KeyForCurrentPatternToUnlock"), 123);
  auto finger = open<FingerprintVC>();
  // Turning the fingerprint lock on switches the gesture lock off as a side effect, and even then
  // the stored pattern has to stay.
  flip(finger);
  flip(finger);
  EXPECT_EQ(defaults().integerForKey("KeyForCurrentPatternToUnlock"), 123);
}

TEST_F(LockSettingsTest, TheSecondRowDrawsANewPattern) {
  auto screen = open<ResetGesView>();
  // The second row exists only while the switch is on, so this tap must come before the row can be
  // looked up.
  flip(screen);
  driver.tap(screen->tableView()->cellForRow(IndexPath(0, 1)));
  auto lock = std::dynamic_pointer_cast<TestViewController>(screen->presentedViewController());
  ASSERT_TRUE(lock) << "presented at once, without animation";
  EXPECT_TRUE(lock->isVisible());
  EXPECT_EQ(lock->infoLabelStatus(), TestViewController::kStatusSetPattern);
  EXPECT_TRUE(lock->isSetUpMode());

  // The first row opens nothing.
  driver.tap(lock->backBtn());
  // The lock screen has to be dismissed first, otherwise the final check would see the screen
  // presented by the second row.
  driver.tap(screen->tableView()->cellForRow(IndexPath(0, 0))->contentView());
  EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(LockSettingsTest, RowsShowTheirIconsTitleAndSwitchAndTheBackButtonPops) {
  auto screen = open<ResetGesView>();
  EXPECT_EQ(screen->navBar()->frame(), platform::Rect(0, 0, 320, 64));
  // The table starts right below the 64 point bar and fills the rest of the window: 64 + 504 =
  // 568.
  EXPECT_EQ(screen->tableView()->frame(), platform::Rect(0, 64, 320, 504));
  EXPECT_FALSE(screen->tableView()->scrollEnabled);
  flip(screen);
  auto first = std::dynamic_pointer_cast<GestureTableViewCell>(screen->tableView()->cellForRow(IndexPath(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->iconButton()->frame(), platform::Rect(0, 0, 44, 44));
  EXPECT_EQ(first->titleLabel()->frame(), platform::Rect(44, 0, 150, 44));
  // The switch ends at the right edge of the row, 276 + 44 = 320.
  EXPECT_EQ(screen->chooseBtn()->frame(), platform::Rect(276, 0, 44, 44));
  EXPECT_EQ(screen->chooseBtn()->currentImage(), platform::Image::named("workfClick.png"));
  EXPECT_EQ(first->iconButton()->currentImage(), platform::Image::named("settinglock.png"));
  auto second = std::dynamic_pointer_cast<GestureTableViewCell>(screen->tableView()->cellForRow(IndexPath(0, 1)));
  EXPECT_EQ(second->iconButton()->currentImage(), platform::Image::named("work_center_redo_lock"));
  renderForLook(*window, "lock_settings_gesture");

  driver.tap(screen->navBar()->leftControl);
  // This pop is animated, unlike the one in close, so the top controller is checked only after the
  // transition time has passed.
  driver.wait(platform::NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), nav->viewControllers().front());

  auto finger = open<FingerprintVC>();
  EXPECT_EQ(finger->arrayData(), std::vector<std::string>{localizedString("Fingerprint password protection")});
  // The popped gesture screen is still held by the test and keeps its "on" image, while the
  // fingerprint screen, not tapped yet, shows the "off" one.
  EXPECT_EQ(screen->chooseBtn()->currentImage(), platform::Image::named("workfClick.png"));
  EXPECT_EQ(finger->chooseBtn()->currentImage(), platform::Image::named("workfNoClick.png"));
  renderForLook(*window, "lock_settings_fingerprint");
}

}  // namespace
}  // namespace nimbra::test
