/*
 * Keeps one process-wide factory slot, filled by the install calls and called by make, which
 * yields null while the slot is empty.
 */
#include "speech/SpeechDispatch.h"

#include "platform/base/RunLoop.h"

namespace nimbra::speech {

namespace {
SpeechCommandDispatcher::Factory& factory() {
  static auto* f = [] {
    auto* made = new SpeechCommandDispatcher::Factory;
    // The reset empties the slot but keeps it allocated, so references to it stay valid.
    platform::registerResetHook([made] { *made = nullptr; });
    return made;
  }();
  return *f;
}
}  // namespace

void SpeechCommandDispatcher::install(Factory f) { factory() = std::move(f); }

void SpeechCommandDispatcher::installUnlessInstalled(Factory f) {
  if (!factory()) factory() = std::move(f);
}

std::shared_ptr<SpeechCommandDispatcher> SpeechCommandDispatcher::make() {
  return factory() ? factory()() : nullptr;
}

}  // namespace nimbra::speech
