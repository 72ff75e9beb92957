// The fingerprint stand-in: what the device says it can do and how a check
// ends, for each setting, and that the answer never comes on the asking
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/device/Biometrics.h"
#include "tests/support/WaitScale.h"

namespace platform {
namespace {

using Policy = LocalAuthenticationContext::Policy;

TEST(BiometricsTest, EachSettingAnswersAsTheDeviceWould) {
  struct Case {
    BiometricAnswer answer;
    // A device without a sensor (None) cannot evaluate at all, while a refused finger still can:
    // Refuse has canEvaluate true and success false.
    bool canEvaluate;
    bool success;
    bool prompted;
  };
  const Case cases[] = {
      {BiometricAnswer::None, false, false, false},
      {BiometricAnswer::Accept, true, true, true},
      {BiometricAnswer::Refuse, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    LocalAuthenticationContext::setAnswer(c.answer);
    LocalAuthenticationContext context;
    context.localizedFallbackTitle = "";
    EXPECT_EQ(context.canEvaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics).ok(), c.canEvaluate);

    // The list of reasons is static and keeps growing from case to case, so each case compares
    // sizes before and after instead of expecting a fixed length.
    const size_t promptsBefore = LocalAuthenticationContext::promptedReasons().size();
    std::atomic<int> replies{0};
    // onMain starts true so that the EXPECT_FALSE below passes only if the reply ran and stored
    // false.
    std::atomic<bool> succeeded{false}, hadError{false}, onMain{true};
    context.evaluatePolicy(Policy::DeviceOwnerAuthenticationWithBiometrics, "Unlock with your finger",
                           [&](bool success, std::optional<Error> error) {
                             onMain = isMainThread();
                             succeeded = success;
                             hadError = error.has_value();
                             ++replies;
                           });
    // The reply writes to this iteration's locals from another thread, so the checks below read
    // them only after the wait has succeeded.
    ASSERT_TRUE(LocalAuthenticationContext::waitIdle(nimbra::test::scaledWait(10)));
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(succeeded, c.success);
    EXPECT_EQ(hadError, !c.success) << "a failure says why";
    EXPECT_FALSE(onMain) << "the reply comes on the biometrics queue";
    // The growth is 0 for None, which fails without asking, and 1 for Accept and Refuse.
    EXPECT_EQ(LocalAuthenticationContext::promptedReasons().size() - promptsBefore, c.prompted ? 1u : 0u);
  }
  // The last case is Refuse, which does prompt, so the newest entry is its reason, word for word.
  EXPECT_EQ(LocalAuthenticationContext::promptedReasons().back(), "Unlock with your finger");
}

TEST(BiometricsTest, TheSettingIsNamedInWordsAndStartsWithoutASensor) {
  EXPECT_EQ(LocalAuthenticationContext::answer(), BiometricAnswer::None);  // no NIMBRA_BIOMETRICS in tests
  EXPECT_EQ(LocalAuthenticationContext::answerNamed("accept"), BiometricAnswer::Accept);
  EXPECT_EQ(LocalAuthenticationContext::answerNamed("refuse"), BiometricAnswer::Refuse);
  EXPECT_EQ(LocalAuthenticationContext::answerNamed("none"), BiometricAnswer::None);
  // An unknown word gives no value rather than None, so a misspelt setting can be told from a
  // deliberate "none".
  EXPECT_EQ(LocalAuthenticationContext::answerNamed("yes"), std::nullopt);
}

}  // namespace
}  // namespace platform
