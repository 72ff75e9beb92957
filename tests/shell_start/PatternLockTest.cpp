// The gesture-pattern screen driven by a finger: setting a pattern up,
// unlocking with it, the five tries, the two ways out, the preview, and
// where everything sits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ProgressHUD.h"
#include "shell/TestViewController.h"
#include "tests/shell_start/ShellFixture.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Color;
using platform::localizedString;
using platform::Point;
using platform::Rect;

// These tests launch the app with the gesture lock on and draw on the pattern screen it presents.
// A pattern is kept as a number whose decimal digits are the cells in drawing order, so the stroke
// 1, 2, 3 becomes 123. The start helper writes the defaults before launching, because they decide
// whether the screen sets a pattern up or asks for one, and it stores the presented screen in lock
// for the other helpers. A test that starts twice resets the app in between. The clock is moved by
// hand, so delays are checked without waiting.
const Color kRed = Color::rgb255(209, 0, 11);

class PatternLockTest : public ShellFixture {
 protected:
  // The app comes up with the gesture lock on; `stored` is the pattern
  // kept from before (0: none, so the screen sets one up).
  void start(long long stored) {
    setDefault("OpenGesture", "1");
    // With 0 the key is left alone, not cleared, so set-up mode depends on no pattern having been
    // stored before.
    if (stored) { ASSERT_TRUE(defaults().setInteger(stored, "KeyForCurrentPatternToUnlock")); }
    launch();
    lock = presentedAs<TestViewController>();
    ASSERT_TRUE(lock);
  }

  // Draws the cells in order with one stroke.
  void draw(const std::vector<int>& cells) {
    // The path runs through the cell centers and is handed over as one drag, so the finger is not
    // lifted between cells and the whole list counts as one pattern.
    std::vector<Point> path;
    for (int c : cells) path.push_back(platform::TouchDriver::centerOf(lock->lockScreenView()->cell(c)));
    driver.drag(path);
  }

  std::string status() const { return lock->infoLabel()->text(); }
  Color statusColor() const { return lock->infoLabel()->textColor(); }
  std::optional<long long> stored(const char* key) const {
    // The raw value is read because integerForKey could not express absence in its plain number.
    // An absent key, or one holding something other than an integer, gives nullopt.
    auto v = defaults().objectForKey(key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<long long>();
  }
  std::vector<int> markedInPreview() const {
    std::vector<int> marked;
    // Cells come back in subview order, not in the order drawn: the pattern 753 is reported as 3,
    // 5, 7. The tag of a preview cell is its number.
    for (const auto& sub : lock->lockScreenSmallView()->subviews()) {
      auto cell = std::dynamic_pointer_cast<platform::PatternLockCell>(sub);
      if (cell && cell->isMarked()) marked.push_back(static_cast<int>(cell->tag()));
    }
    return marked;
  }
  // This compares identity, so it turns false once the screen is dismissed, even though lock still
  // keeps the object alive.
  bool shown() const { return presented() == lock; }

  std::shared_ptr<TestViewController> lock;
};

TEST_F(PatternLockTest, APatternDrawnTwiceIsStoredAndTheScreenClosesASecondLater) {
  start(0);
  ASSERT_TRUE(lock->isSetUpMode());
  EXPECT_EQ(status(), localizedString("Please set the gesture password"));

  draw({1, 2, 3});
  EXPECT_EQ(lock->infoLabelStatus(), TestViewController::kStatusConfirmPattern);
  EXPECT_EQ(status(), localizedString("Please input again"));
  // The first drawing goes only to the temporary key. The real key stays empty until a second
  // drawing matches.
  EXPECT_EQ(stored("KeyForCurrentPatternToUnlockTemp"), 123);
  EXPECT_EQ(markedInPreview(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(stored("KeyForCurrentPatternToUnlock"));

  draw({1, 2, 3});
  EXPECT_EQ(stored("KeyForCurrentPatternToUnlock"), 123);
  // The pattern is on disk, in a file only its owner reads.
  ASSERT_TRUE(platform::UserDefaults::waitForWrites());
  struct stat info {};
  ASSERT_EQ(::stat(defaults().path().c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto hud = platform::ProgressHUD::HUDForView(lock->view());
  ASSERT_TRUE(hud) << "the notice shows on the screen";
  EXPECT_EQ(hud->labelText, localizedString("Gestures set success"));
  EXPECT_EQ(status(), localizedString("Please input again")) << "the status line stays as it was";

  // The two steps land just before and just after the closing time, 0.01 seconds on either side,
  // so a screen that closes too early or too late fails.
  Clock::advance(TestViewController::kCloseAfterStored - 0.01);
  EXPECT_TRUE(shown());
  Clock::advance(0.02);
  EXPECT_FALSE(shown());
}

TEST_F(PatternLockTest, AConfirmationThatDiffersStartsOver) {
  start(0);
  draw({1, 2, 3});
  // The confirmation begins with the same three cells and then goes on, so matching only the
  // beginning is not enough: 1234 is not 123.
  draw({1, 2, 3, 4});
  EXPECT_EQ(lock->infoLabelStatus(), TestViewController::kStatusMismatch);
  EXPECT_EQ(status(), localizedString("Input error, please input again"));
  EXPECT_EQ(statusColor(), kRed);
  // The preview is emptied along with the first drawing, which no longer counts after a mismatch.
  EXPECT_TRUE(markedInPreview().empty());
  EXPECT_FALSE(stored("KeyForCurrentPatternToUnlock"));

  draw({4, 5, 6});  // the new first drawing
  EXPECT_EQ(lock->infoLabelStatus(), TestViewController::kStatusConfirmPattern);
  EXPECT_EQ(statusColor(), Color::white());
  EXPECT_EQ(markedInPreview(), (std::vector<int>{4, 5, 6}));
  // The confirmation is compared with 456, the drawing made after the mismatch, and not with the
  // earlier 123.
  draw({4, 5, 6});
  EXPECT_EQ(stored("KeyForCurrentPatternToUnlock"), 456);
  Clock::advance(TestViewController::kCloseAfterStored);
  EXPECT_FALSE(shown());
}

TEST_F(PatternLockTest, TheBackButtonLeavesWithoutStoring) {
  start(0);
  // One drawing is made first, so leaving happens halfway through the set-up, with a pattern
  // waiting to be confirmed.
  draw({1, 2, 3});
  driver.tap(lock->backBtn());
  EXPECT_FALSE(shown());
  EXPECT_FALSE(stored("KeyForCurrentPatternToUnlock"));
}

TEST_F(PatternLockTest, TheStoredPatternUnlocksAtOnce) {
  start(123);
  ASSERT_FALSE(lock->isSetUpMode());
  EXPECT_EQ(status(), localizedString("Please enter the password to unlock"));
  draw({1, 2, 3});
  // The clock is not advanced here: unlocking closes the screen at once, while a finished set-up
  // waits first.
  EXPECT_FALSE(shown());
  EXPECT_TRUE(logouts.empty());
}

TEST_F(PatternLockTest, FiveWrongPatternsEndTheSession) {
  start(123);
  const std::string wrong = localizedString("Wrong password, you can also enter");
  // The counter is the number of tries the status line still offers. The first wrong drawing shows
  // 4 with a guess count of 1, and the fifth shows 0 with a count of 5.
  for (int left = 4; left >= 0; --left) {
    SCOPED_TRACE(left);
    // Checked before each drawing, this shows that the first four wrong patterns raise no alert
    // and that only the fifth does.
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    draw({4, 5, 6});
    EXPECT_EQ(status(), wrong + std::to_string(left) + localizedString("time"));
    EXPECT_EQ(statusColor(), kRed);
    EXPECT_EQ(lock->wrongGuessCount(), 5 - left);
  }
  auto alert = platform::AlertView::topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, localizedString("Warning"));
  EXPECT_EQ(alert->message, localizedString("You have 5 consecutive errors, gesture unlocking closed, please re login"));
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), localizedString("OK"));
  EXPECT_TRUE(logouts.empty());

  // The session ends when the alert is confirmed, not when the fifth pattern is drawn, which is
  // why logouts is still empty just before.
  alert->pressButton(0);
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0], lock.get());
  EXPECT_FALSE(shown());
  EXPECT_EQ(lock->wrongGuessCount(), 0);
  EXPECT_EQ(defaults().stringForKey("isloginview"), "YES");
  // The next activation asks for the same pattern again.
  EXPECT_EQ(stored("KeyForCurrentPatternToUnlock"), 123);
  EXPECT_EQ(defaults().stringForKey("OpenGesture"), "1");
}

TEST_F(PatternLockTest, TheTwoButtonsEndTheSessionAndOnlyForgettingDropsThePattern) {
  struct Case {
    const char* name;
    bool forget;
  };
  for (const Case& c : {Case{"forgotten pattern", true}, Case{"other account", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases launch the app, so the previous run is reset and its logouts are dropped before
    // the next one counts its own.
    app().reset();
    logouts.clear();
    ASSERT_TRUE(defaults().setInteger(789, "KeyForCurrentPatternToUnlockTemp"));  // an earlier set-up's
    // The flags start with the values the buttons should change: the first must become false in
    // both cases, the second true only for the forgotten pattern.
    data().flow().setIsAlreadyShow(true);
    data().flow().setIsForgetPassword(false);
    start(123);

    driver.tap(c.forget ? lock->forgetBtn() : lock->otherLoginBtn());
    EXPECT_FALSE(shown());
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0], lock.get());
    EXPECT_EQ(defaults().stringForKey("isloginview"), "YES");
    EXPECT_FALSE(data().flow().isAlreadyShow());
    EXPECT_EQ(data().flow().isForgetPassword(), c.forget);
    // Forgetting removes the pattern, while choosing another account keeps it.
    EXPECT_EQ(stored("KeyForCurrentPatternToUnlock").has_value(), !c.forget);
    EXPECT_EQ(stored("KeyForCurrentPatternToUnlockTemp"), 789) << "never removed";
  }
}

TEST_F(PatternLockTest, ThePreviewMarksTheCellsOfAPattern) {
  start(0);
  draw({1, 5, 9});
  EXPECT_EQ(markedInPreview(), (std::vector<int>{1, 5, 9}));
  lock->lockScreenSmallReset();
  EXPECT_TRUE(markedInPreview().empty());
  // The number is split into digits 7, 5 and 3, and the cells with those numbers are marked
  // without any drawing.
  lock->lockScreenSmallChangeStateWithPattern(753);
  EXPECT_EQ(markedInPreview(), (std::vector<int>{3, 5, 7}));
  lock->lockScreenSmallReset();
  // A pattern of 0 marks nothing. The next call adds to whatever is marked, so a cell wrongly
  // marked here would show up in the final comparison.
  lock->lockScreenSmallChangeStateWithPattern(0);
  lock->lockScreenSmallChangeStateWithPattern(105);  // no cell 0: only 1 and 5
  EXPECT_EQ(markedInPreview(), (std::vector<int>{1, 5}));
}

TEST_F(PatternLockTest, TheTwoModesLayOutTheirParts) {
  // The default screen measures 640 x 1136 pixels: the larger preview and
  // avatar.
  start(0);
  EXPECT_EQ(lock->view()->backgroundColor(), Color::rgb255(5, 38, 66));
  // The status line sits on the strip (0, 60, 320, 20), as tall as its font needs.
  EXPECT_EQ(lock->infoLabel()->center(), Point(160, 70));
  EXPECT_GE(lock->infoLabel()->frame().height(), 20);
  EXPECT_EQ(lock->infoLabel()->frame().width(), 320);
  EXPECT_EQ(lock->lockScreenView()->frame(), Rect(0, 214, 320, 320));
  EXPECT_EQ(lock->backBtn()->frame(), Rect(0, 20, 60, 44));
  EXPECT_EQ(lock->backBtn()->tag(), TestViewController::kBackButtonTag);
  EXPECT_EQ(lock->lockScreenSmallView()->frame(), Rect(112, 90, 96, 96));
  // Preview cells of radius 10 with gaps of 9.
  EXPECT_EQ(lock->lockScreenSmallView()->viewWithTag(1)->frame(), Rect(9, 10, 20, 20));
  // Cells are 20 wide with gaps of 9, so the step is 29. Cell 9 is two steps from cell 1 both
  // ways: 9 + 58 = 67 and 10 + 58 = 68.
  EXPECT_EQ(lock->lockScreenSmallView()->viewWithTag(9)->frame(), Rect(67, 68, 20, 20));
  // The parts of the unlocking mode are not created in set-up mode, and the reverse is checked
  // after the second start.
  EXPECT_FALSE(lock->forgetBtn());
  EXPECT_FALSE(lock->avatarView());
  draw({1, 5, 9});
  renderForLook(*delegate->window(), "pattern_setup_marked");

  app().reset();
  start(123);
  EXPECT_EQ(lock->lockScreenView()->frame(), Rect(0, 184, 320, 320));
  EXPECT_EQ(lock->forgetBtn()->frame(), Rect(20, 508, 120, 20));
  // The two buttons mirror each other, 20 points from either edge: 180 + 120 = 300 of 320.
  EXPECT_EQ(lock->otherLoginBtn()->frame(), Rect(180, 508, 120, 20));
  EXPECT_EQ(lock->forgetBtn()->tag(), TestViewController::kForgetButtonTag);
  EXPECT_EQ(lock->otherLoginBtn()->tag(), TestViewController::kOtherLoginButtonTag);
  EXPECT_EQ(lock->avatarView()->frame(), Rect(120, 90, 80, 80));
  // Half of the 80 point side makes the avatar a circle.
  EXPECT_EQ(lock->avatarView()->layer().cornerRadius, 40);
  EXPECT_TRUE(lock->avatarView()->image()) << "the default avatar without a server picture";
  EXPECT_FALSE(lock->backBtn());
  EXPECT_FALSE(lock->lockScreenSmallView());
  renderForLook(*delegate->window(), "pattern_unlock");

  // A stroke under way: the joined cells and the line to the finger.
  auto grid = lock->lockScreenView();
  auto at = [&](int c) { return platform::TouchDriver::centerOf(grid->cell(c)); };
  platform::TouchDispatcher::touchDown(at(1));
  // Going straight from cell 1 to cell 3 passes over cell 2, which joins the stroke by itself.
  // That is why 2 is in the expected list though the finger never stopped there.
  platform::TouchDispatcher::touchMove(at(3));
  platform::TouchDispatcher::touchMove(at(5));
  // The finger stops 20 points right of and 40 above the center of cell 7, near it but not on it,
  // so 7 is not joined yet and the line ends at the finger.
  platform::TouchDispatcher::touchMove(Point(at(7).x + 20, at(7).y - 40));
  EXPECT_EQ(grid->joinedCells(), (std::vector<int>{1, 2, 3, 5}));
  renderForLook(*delegate->window(), "pattern_unlock_drawing");
  platform::TouchDispatcher::touchUp(at(7));
  EXPECT_TRUE(grid->joinedCells().empty());
  // Lifting the finger submits the stroke and clears the grid. It contains cell 5, so it cannot
  // equal 123 and counts as a wrong guess.
  EXPECT_EQ(lock->wrongGuessCount(), 1);

  draw({4, 5, 6});
  renderForLook(*delegate->window(), "pattern_unlock_wrong");
}

}  // namespace
}  // namespace nimbra::test
