// Calendar access: asked once through the installed prompt, the answer
// remembered in the client's settings and given off the asking thread;
// refused without anyone to ask; the environment's override for scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/CalendarAccess.h"
#include "platform/ui/AlertView.h"
#include "tests/support/ScriptedCalendarPrompt.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace platform {
namespace {

using nimbra::test::ScriptedCalendarPrompt;

// Replies of requests, counted from whichever thread they come on.
struct Replies {
  // These are running totals for the life of the object, atomic because the replies arrive on
  // another thread than the one that checks them.
  std::atomic<int> count{0}, granted{0};
  std::atomic<bool> onMain{false};
  CalendarAccess::Reply reply() {
    // The callback holds a pointer to this object, so the object has to outlive every request it
    // was passed to.
    return [this](bool g) {
      // Once set, onMain stays set, so one reply on the main thread is enough to fail a later
      // check.
      if (isMainThread()) onMain = true;
      granted += g ? 1 : 0;
      // The count goes up last: whoever sees n replies also sees what those replies added to
      // granted and onMain.
      ++count;
    };
  }
  // n is the total since construction, not the number of further replies, so successive calls pass
  // 1, 2, 3. Waiting for idle afterwards lets a surplus reply show up in the count too.
  bool waitFor(int n) {
    return nimbra::test::waitFor([&] { return count.load() >= n; }) &&
           CalendarAccess::waitIdle(nimbra::test::scaledWait(10));
  }
};

// Reads the setting directly rather than through CalendarAccess, so the tests check what was
// really stored; empty when nothing is remembered.
std::optional<std::string> rememberedText() {
  return UserDefaults::standardUserDefaults().stringForKey(CalendarAccess::kSettingKey);
}

TEST(CalendarAccessTest, TheFirstRequestsAskOnceAndTheAnswerIsRememberedForLaterOnes) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    // The first pass leaves "grant" behind; without forgetting it the second pass would not start
    // as NotDetermined and would never prompt.
    CalendarAccess::forgetAnswer();
    auto prompt = ScriptedCalendarPrompt::install();
    // The request count is static and carries over between passes, so it is compared with this
    // starting value: two requests while the question is open and one later make asked + 3.
    const int asked = CalendarAccess::requestCount();
    ASSERT_EQ(CalendarAccess::authorizationStatus(), CalendarAuthorization::NotDetermined);
    Replies replies;
    // Two requests while the question is open: one prompt, one answer for both.
    CalendarAccess::requestAccessToEvents(replies.reply());
    CalendarAccess::requestAccessToEvents(replies.reply());
    ASSERT_TRUE(nimbra::test::waitFor([&] { return prompt->isOpen(); }));
    // Runs whatever is still queued for the main thread, so that a second prompt, if one were
    // queued, would be counted before the check.
    MainLoop::shared().drainMain();
    EXPECT_EQ(prompt->shown, 1);
    EXPECT_EQ(replies.count, 0);
    prompt->answer(allow);
    ASSERT_TRUE(replies.waitFor(2));
    EXPECT_EQ(replies.granted, allow ? 2 : 0);
    EXPECT_FALSE(replies.onMain);
    EXPECT_EQ(rememberedText(), allow ? "grant" : "deny");
    EXPECT_EQ(CalendarAccess::answer(), allow ? CalendarAnswer::Grant : CalendarAnswer::Deny);

    // Later requests are told the remembered answer, without a prompt.
    CalendarAccess::requestAccessToEvents(replies.reply());
    ASSERT_TRUE(replies.waitFor(3));
    MainLoop::shared().drainMain();
    EXPECT_EQ(prompt->shown, 1);
    EXPECT_EQ(replies.granted, allow ? 3 : 0);
    EXPECT_EQ(CalendarAccess::requestCount(), asked + 3);
  }
}

TEST(CalendarAccessTest, AChangedAnswerHoldsAndAForgottenOneIsAskedAgain) {
  // The scripted answers are used in order: the first prompt is refused, the second, after the
  // answer is forgotten, is allowed.
  auto prompt = ScriptedCalendarPrompt::install({false, true});
  Replies replies;
  CalendarAccess::requestAccessToEvents(replies.reply());
  ASSERT_TRUE(replies.waitFor(1));
  EXPECT_EQ(replies.granted, 0);
  // The owner turns it on later (the sync settings' switch).
  CalendarAccess::setAnswer(CalendarAnswer::Grant);
  CalendarAccess::requestAccessToEvents(replies.reply());
  ASSERT_TRUE(replies.waitFor(2));
  // granted is a running total: 0 after the refusal, 1 after the switch is turned on, 2 after the
  // second prompt.
  EXPECT_EQ(replies.granted, 1);
  EXPECT_EQ(prompt->shown, 1);
  CalendarAccess::forgetAnswer();
  EXPECT_EQ(CalendarAccess::authorizationStatus(), CalendarAuthorization::NotDetermined);
  CalendarAccess::requestAccessToEvents(replies.reply());
  ASSERT_TRUE(replies.waitFor(3));
  EXPECT_EQ(prompt->shown, 2);
  EXPECT_EQ(replies.granted, 2);
}

TEST(CalendarAccessTest, WithNoOneToAskARequestIsRefusedAndNothingIsRemembered) {
  // Tests start with no prompt, no remembered answer and no override.
  EXPECT_EQ(CalendarAccess::authorizationStatus(), CalendarAuthorization::NotDetermined);
  // With nothing decided the status is NotDetermined, yet answer() already reads as Deny.
  EXPECT_EQ(CalendarAccess::answer(), CalendarAnswer::Deny);
  Replies replies;
  CalendarAccess::requestAccessToEvents(replies.reply());
  ASSERT_TRUE(replies.waitFor(1));
  EXPECT_EQ(replies.granted, 0);
  // Had the refusal been stored, the request after the prompt is installed would be answered from
  // it and shown would stay 0.
  EXPECT_FALSE(rememberedText());
  // A prompt installed afterwards still asks.
  auto prompt = ScriptedCalendarPrompt::install({true});
  CalendarAccess::requestAccessToEvents(replies.reply());
  ASSERT_TRUE(replies.waitFor(2));
  EXPECT_EQ(prompt->shown, 1);
  EXPECT_EQ(replies.granted, 1);
}

TEST(CalendarAccessTest, TheEnvironmentOverridesWithoutAskingOrRemembering) {
  struct Case {
    const char* value;
    bool granted;
  };
  const Case cases[] = {{"grant", true}, {"deny", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CalendarAccess::forgetAnswer();
    auto prompt = ScriptedCalendarPrompt::install({true});
    // The remembered answer is the opposite of the override, so the reply shows which one was
    // used: with "grant" set and Deny remembered, granted must be 1.
    CalendarAccess::setAnswer(c.granted ? CalendarAnswer::Deny : CalendarAnswer::Grant);
    ASSERT_EQ(setenv(CalendarAccess::kEnvironment, c.value, 1), 0);
    Replies replies;
    CalendarAccess::requestAccessToEvents(replies.reply());
    // The result is kept and asserted only after unsetenv, because a failing ASSERT returns at
    // once and would leave the variable set for later tests.
    const bool waited = replies.waitFor(1);
    unsetenv(CalendarAccess::kEnvironment);
    ASSERT_TRUE(waited);
    EXPECT_EQ(replies.granted, c.granted ? 1 : 0);
    EXPECT_EQ(prompt->shown, 0);
    // The owner's own answer is still there once the override is gone.
    EXPECT_EQ(rememberedText(), c.granted ? "deny" : "grant");
  }
  // An unknown value is no override.
  ASSERT_EQ(setenv(CalendarAccess::kEnvironment, "yes", 1), 0);
  const auto status = CalendarAccess::authorizationStatus();
  unsetenv(CalendarAccess::kEnvironment);
  // The loop's last case, "deny", left Grant remembered, so Authorized here means that "yes" was
  // ignored and the stored answer used.
  EXPECT_EQ(status, CalendarAuthorization::Authorized);
  EXPECT_FALSE(CalendarAccess::answerNamed("yes"));
}

TEST(CalendarAccessTest, TheAlertPromptAsksInTheWindowAndItsButtonsAnswer) {
  struct Case {
    bool allow;
    const char* remembered;
  };
  for (const Case& c : {Case{true, "grant"}, Case{false, "deny"}}) {
    SCOPED_TRACE(c.allow);
    CalendarAccess::forgetAnswer();
    CalendarAccess::installPrompt(CalendarAccess::alertPrompt());
    Replies replies;
    CalendarAccess::requestAccessToEvents(replies.reply());
    ASSERT_TRUE(nimbra::test::waitFor([] { return AlertView::topAlert() != nullptr; }));
    auto alert = AlertView::topAlert();
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Don't Allow");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "Allow");
    // The button is chosen by its role, not by a fixed position, so the test does not depend on
    // the order of the two buttons.
    alert->pressButton(c.allow ? alert->firstOtherButtonIndex() : alert->cancelButtonIndex());
    ASSERT_TRUE(replies.waitFor(1));
    EXPECT_EQ(replies.granted, c.allow ? 1 : 0);
    EXPECT_EQ(rememberedText(), c.remembered);
    EXPECT_FALSE(AlertView::topAlert());
  }
}

}  // namespace
}  // namespace platform
