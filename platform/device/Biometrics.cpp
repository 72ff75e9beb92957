/*
 * Simulates fingerprint checks from one process-wide setting. The setting and the list of prompted
 * reasons sit in a single state object behind one mutex. An evaluation copies the setting under
 * that lock, then posts the reply to a serial queue, so a later setAnswer() does not alter a check
 * already started.
 */
#include "platform/device/Biometrics.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  BiometricAnswer answer = BiometricAnswer::None;
  std::vector<std::string> reasons;
};

BiometricAnswer answerFromEnvironment() {
  const char* env = std::getenv("NIMBRA_BIOMETRICS");
  if (!env) return BiometricAnswer::None;
  return LocalAuthenticationContext::answerNamed(env).value_or(BiometricAnswer::None);
}

// Made once and never deleted, so the raw pointer held by the reset hook stays valid. The hook
// reads the environment again, so a variable changed since the start takes effect at the next
// reset.
State& state() {
  static State* s = [] {
    auto* made = new State;
    made->answer = answerFromEnvironment();
    registerResetHook([made] {
      std::lock_guard lock(made->mutex);
      made->answer = answerFromEnvironment();
      made->reasons.clear();
    });
    return made;
  }();
  return *s;
}

// The prompt answers on this queue, as the phone's does on one of its own.
SerialQueue& queue() {
  static SerialQueue* q = new SerialQueue("biometrics");
  return *q;
}

Error notAvailable() {
  return Error(Error::Code::RefusedInput, "biometry is not available on this device");
}

}  // namespace

std::optional<BiometricAnswer> LocalAuthenticationContext::answerNamed(const std::string& name) {
  if (name == "none") return BiometricAnswer::None;
  if (name == "accept") return BiometricAnswer::Accept;
  if (name == "refuse") return BiometricAnswer::Refuse;
  return std::nullopt;
}

void LocalAuthenticationContext::setAnswer(BiometricAnswer answer) {
  std::lock_guard lock(state().mutex);
  state().answer = answer;
}

BiometricAnswer LocalAuthenticationContext::answer() {
  std::lock_guard lock(state().mutex);
  return state().answer;
}

std::vector<std::string> LocalAuthenticationContext::promptedReasons() {
  std::lock_guard lock(state().mutex);
  return state().reasons;
}

// Only a snapshot: evaluatePolicy() reads the setting again and may find another answer.
Result<void> LocalAuthenticationContext::canEvaluatePolicy(Policy) const {
  if (answer() == BiometricAnswer::None) return notAvailable();
  return success();
}

void LocalAuthenticationContext::evaluatePolicy(Policy policy, const std::string& localizedReason,
                                                Reply reply) {
  BiometricAnswer now;
  {
    // The setting is read directly because answer() locks this same non-recursive mutex. One lock
    // over both steps keeps a reset from falling between the read and the recorded reason.
    std::lock_guard lock(state().mutex);
    now = state().answer;
    // No sensor: the phone fails at once without a prompt.
    if (now != BiometricAnswer::None) state().reasons.push_back(localizedReason);
  }
  queue().async([now, reply = std::move(reply)] {
    if (!reply) return;
    switch (now) {
      case BiometricAnswer::Accept:
        reply(true, std::nullopt);
        break;
      // A refusal carries Cancelled and a missing sensor RefusedInput, so the code tells them
      // apart.
      case BiometricAnswer::Refuse:
        reply(false, Error(Error::Code::Cancelled, "the finger was not recognised"));
        break;
      case BiometricAnswer::None:
        reply(false, notAvailable());
        break;
    }
  });
}

bool LocalAuthenticationContext::waitIdle(double timeout) { return queue().waitIdle(timeout); }

}  // namespace platform
