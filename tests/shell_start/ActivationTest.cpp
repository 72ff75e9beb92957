// Every activation of the app is guarded by the fingerprint lock or the
// gesture lock, by the two switches, the stored pattern and what the device
// answers.
#include <gtest/gtest.h>

#include <string>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Biometrics.h"
#include "shell/AppDelegate.h"
#include "shell/TestViewController.h"
#include "tests/shell_start/ShellFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::BiometricAnswer;
using platform::LocalAuthenticationContext;

// Sets the two lock switches, the stored pattern and the sensor's answer, activates the app and
// looks at what is presented, how many logouts were heard and what the switches say afterwards.
// The fingerprint check answers later, so a test activates, inspects the cover, calls answerCheck
// and only then inspects the outcome. The delegate's accessOK ties the activations together: it is
// set before the finger is asked and cleared when the app enters the background, and while it is
// set no further check starts.
constexpr int kNoLock = -1;

class ActivationTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Whether the fingerprint cover was still up when "logout" was heard.
    watch_ = platform::NotificationCenter::defaultCenter().observe(
        services::notification::kLogout, [this](const platform::Notification&) {
          // The cover itself must be tested for null: with no cover and nothing presented, both
          // sides of the comparison would be null and count as a cover that is up.
          coverUpAtLogout = delegate && delegate->fingerprintCover() && presented() == delegate->fingerprintCover();
        });
  }

  // Lets the fingerprint check answer and its reply run.
  void answerCheck() {
    // The order matters: the check has to finish before its reply is waiting on the main loop, so
    // draining first could find nothing to run.
    ASSERT_TRUE(LocalAuthenticationContext::waitIdle(nimbra::test::scaledWait(10)));
    platform::MainLoop::shared().drainMain();
  }

  // Anything presented that is not the gesture screen, the fingerprint cover included, counts as
  // no lock.
  int lockStatus() const {
    auto lock = presentedAs<TestViewController>();
    return lock ? lock->infoLabelStatus() : kNoLock;
  }

  // Written only when a logout is heard and otherwise left as it was, so it has to be cleared
  // before each activation under test.
  bool coverUpAtLogout = false;

 private:
  platform::Subscription watch_;
};

TEST_F(ActivationTest, EachActivationAppliesTheLockTheSettingsAsk) {
  struct Case {
    const char* name;
    bool fingerprint, gesture, pattern;
    BiometricAnswer device;
    // What the delegate's accessOK is set to before the activation; true means the finger was
    // already dealt with since the last stay in the background.
    bool accessOK;
    // What follows the activation.
    bool cover;            // the fingerprint cover shown while the finger is asked
    int logouts;           // the session ended
    int lock;              // the gesture screen's status, or kNoLock
    bool alreadyShow;      // flow().isAlreadyShow() afterwards
    bool fingerprintAfter;  // the fingerprint switch afterwards
  };
  using A = BiometricAnswer;
  // The row "finger already let in" has the sensor refuse on purpose: a check that ran would log
  // out, so zero logouts proves that none did. With both switches on, the stored pattern stays
  // unused as long as there is a sensor. Only without a sensor and without a pattern does the
  // fingerprint switch itself change, from on to off.
  const Case cases[] = {
      {"finger accepted", true, false, false, A::Accept, false, true, 0, kNoLock, false, true},
      {"finger refused", true, false, false, A::Refuse, false, true, 1, kNoLock, false, true},
      {"finger already let in", true, false, false, A::Refuse, true, false, 0, kNoLock, false, true},
      {"both switches: the finger alone", true, true, true, A::Accept, false, true, 0, kNoLock, false, true},
      {"no sensor, a pattern: the pattern guards", true, false, true, A::None, false, false, 0,
       TestViewController::kStatusUnlock, false, true},
      {"no sensor, no pattern: switched off and logged out", true, false, false, A::None, false, false, 1,
       kNoLock, false, false},
      {"gesture, no pattern: set one up", false, true, false, A::Accept, false, false, 0,
       TestViewController::kStatusSetPattern, true, false},
      {"gesture with a pattern: unlock", false, true, true, A::Accept, false, false, 0,
       TestViewController::kStatusUnlock, false, false},
      {"a pattern without the switch: nothing", false, false, true, A::Accept, false, false, 0, kNoLock, false,
       false},
      {"no lock", false, false, false, A::Accept, false, false, 0, kNoLock, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().reset();
    // Both switches go off before the launch, because launching also activates the app and a
    // switch left on by the previous row would already bring up its lock.
    setDefault("OpenFingerprintProtection", "0");
    setDefault("OpenGesture", "0");
    launch();  // with both switches off: no lock yet
    ASSERT_EQ(presented(), nullptr);

    setDefault("OpenFingerprintProtection", c.fingerprint ? "1" : "0");
    setDefault("OpenGesture", c.gesture ? "1" : "0");
    if (c.pattern) {
      ASSERT_TRUE(defaults().setInteger(123, "KeyForCurrentPatternToUnlock"));
    } else {
      // Removed explicitly, since an earlier row may have stored a pattern.
      ASSERT_TRUE(defaults().removeObjectForKey("KeyForCurrentPatternToUnlock"));
    }
    // Cleared so that a "YES" found afterwards can only come from this row's logout.
    ASSERT_TRUE(defaults().removeObjectForKey("isloginview"));
    LocalAuthenticationContext::setAnswer(c.device);
    delegate->setAccessOK(c.accessOK);
    // From here on, the traces that the launch may have left are wiped, so the checks below see
    // this activation alone.
    data().flow().setIsAlreadyShow(false);
    logouts.clear();
    coverUpAtLogout = false;

    // False means without a stay in the background. Going through it would clear accessOK and undo
    // the row where the finger was already let in.
    reactivate(false);
    // Kept from before the answer, so the later check can tell that this very cover is gone.
    auto cover = delegate->fingerprintCover();
    EXPECT_EQ(cover != nullptr && presented() == cover, c.cover);
    if (c.cover) {
      EXPECT_EQ(cover->view()->frame(), delegate->window()->bounds());
      EXPECT_TRUE(delegate->accessOK()) << "set before the finger is asked";
    }
    answerCheck();
    if (c.cover) {
      EXPECT_NE(presented(), cover) << "the cover goes on every answer";
      EXPECT_TRUE(delegate->accessOK()) << "until the app goes to the background";
    }
    EXPECT_EQ(static_cast<int>(logouts.size()), c.logouts);
    if (c.logouts) {
      EXPECT_EQ(logouts[0], nullptr);
      EXPECT_EQ(defaults().stringForKey("isloginview"), "YES");
    }
    // Checked only for rows with a cover; the logout for a missing sensor happens without one.
    if (c.logouts && c.cover) { EXPECT_TRUE(coverUpAtLogout) << "the home logs out before the cover goes"; }
    EXPECT_EQ(lockStatus(), c.lock);
    EXPECT_EQ(data().flow().isAlreadyShow(), c.alreadyShow);
    EXPECT_EQ(defaults().stringForKey("OpenFingerprintProtection") == "1", c.fingerprintAfter);
  }
}

TEST_F(ActivationTest, TheFingerIsAskedOncePerReturnFromTheBackground) {
  launch();
  setDefault("OpenFingerprintProtection", "1");
  LocalAuthenticationContext::setAnswer(BiometricAnswer::Accept);

  reactivate(false);
  answerCheck();
  reactivate(false);  // back to the front without having been in the background
  answerCheck();
  // Two activations but one prompt, as accessOK was still set at the second. The list grows over
  // the whole test, hence 1 here and 2 after the stay in the background. A fatal assertion,
  // because the first element is read next.
  ASSERT_EQ(LocalAuthenticationContext::promptedReasons().size(), 1u);
  EXPECT_EQ(LocalAuthenticationContext::promptedReasons()[0], AppDelegate::kFingerprintReason);

  reactivate(true);
  answerCheck();
  EXPECT_EQ(LocalAuthenticationContext::promptedReasons().size(), 2u);
}

TEST_F(ActivationTest, AFailedFingerKeepsTheAppClosedToFurtherChecksUntilTheBackground) {
  launch();
  setDefault("OpenFingerprintProtection", "1");
  LocalAuthenticationContext::setAnswer(BiometricAnswer::Refuse);
  reactivate(false);
  answerCheck();
  EXPECT_EQ(logouts.size(), 1u);
  // The refusal left accessOK set, so this activation asks nothing and cannot log out again.
  reactivate(false);
  answerCheck();
  EXPECT_EQ(logouts.size(), 1u) << "no second check, no second logout";
  app().enterBackground();
  EXPECT_FALSE(delegate->accessOK());
}

TEST_F(ActivationTest, TheGestureLockComesAtTheActivationAfterTheLaunchOverTheSplash) {
  setDefault("OpenGesture", "1");
  launch();
  // No pattern is stored, so the launch's own activation asks for one to be set up instead of
  // asking for an unlock.
  EXPECT_EQ(lockStatus(), TestViewController::kStatusSetPattern);
  EXPECT_TRUE(data().flow().isAlreadyShow());
  auto lock = presented();

  // Under the lock the splash still hands over to the login screen.
  platform::Clock::advance(1.5);
  EXPECT_EQ(topScreen()->className(), "LoginView");
  EXPECT_EQ(presented(), lock);

  // Coming back without having unlocked: the lock shown stays the only one.
  reactivate(true);
  EXPECT_EQ(presented(), lock);
  // A second lock could also be stacked on the first one, which the comparison above would not
  // necessarily show.
  EXPECT_FALSE(lock->presentedViewController());
}

TEST_F(ActivationTest, TheFingerprintCoverLooksLikeTheLock) {
  launch();
  setDefault("OpenFingerprintProtection", "1");
  LocalAuthenticationContext::setAnswer(BiometricAnswer::Accept);
  reactivate(false);
  ASSERT_TRUE(delegate->fingerprintCover());
  // Drawn before the check is answered, since every answer takes the cover away.
  renderForLook(*delegate->window(), "fingerprint_cover");
  answerCheck();
}

}  // namespace
}  // namespace nimbra::test
