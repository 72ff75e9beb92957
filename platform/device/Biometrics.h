#pragma once
// Fingerprint checks (the device-owner policy with biometrics).
//
// There is no sensor here: whether the device can check a finger, and how a
// check ends, come from one setting, the answer:
//   None    no sensor or no finger enrolled: canEvaluatePolicy says no and
//           an evaluation fails at once;
//   Accept  the finger matched;
//   Refuse  the finger did not match (or the user cancelled).
// The answer starts from $NIMBRA_BIOMETRICS ("none", "accept", "refuse";
// none when unset or unknown) and goes back to it between tests; tests and
// the host change it with setAnswer().
//
// As on the phone, an evaluation answers on a queue of its own, never on the
// thread that asked: the reply hands its work to the main thread itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

enum class BiometricAnswer { None, Accept, Refuse };

class LocalAuthenticationContext {
 public:
  enum class Policy { DeviceOwnerAuthenticationWithBiometrics };
  // Success, or the reason the check failed (the user's refusal included).
  using Reply = std::function<void(bool success, std::optional<Error> error)>;

  // The title of the prompt's fallback button; "" offers none.
  std::string localizedFallbackTitle;

  // Whether `policy` can be evaluated now, or why not.
  [[nodiscard]] Result<void> canEvaluatePolicy(Policy policy) const;
  // Shows the prompt with `localizedReason` and calls `reply` once, on the
  // biometrics queue, where it is also released: what it captures must be
  // safe to release off the main thread (weak pointers to screens).
  void evaluatePolicy(Policy policy, const std::string& localizedReason, Reply reply);

  static void setAnswer(BiometricAnswer answer);
  static BiometricAnswer answer();
  // The answer named by a text ("none", "accept", "refuse"), nullopt for
  // any other text.
  static std::optional<BiometricAnswer> answerNamed(const std::string& name);
  // The reasons prompted with so far, oldest first (tests).
  static std::vector<std::string> promptedReasons();
  // Waits (real time) until every evaluation started so far has replied.
  static bool waitIdle(double timeout = 10.0);
};

}  // namespace platform
