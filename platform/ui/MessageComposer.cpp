/*
 * Hands a text message to an installed presenter or, without one, records it as shown until
 * finish() ends it. One shared state serves every call, and compose() refuses while there is
 * neither a presenter nor the available flag.
 */
#include "platform/ui/MessageComposer.h"

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

struct ComposerState {
  MessageComposer::Presenter presenter;
  bool available = false;
  std::vector<MessageComposition> composed;
  MessageComposer::Done shown;  // headless: the composition waiting for its end
};

ComposerState& state() {
  static ComposerState* s = [] {
    auto* made = new ComposerState;
    registerResetHook([made] { *made = ComposerState{}; });
    return made;
  }();
  return *s;
}

}  // namespace

bool MessageComposer::canSendText() { return state().presenter || state().available; }

bool MessageComposer::compose(MessageComposition composition, Done done) {
  assertMainThread("MessageComposer::compose");
  if (!canSendText()) return false;
  state().composed.push_back(composition);
  if (state().presenter) {
    // Wherever the presenter answers from, dispatchMain brings done to the main thread.
    state().presenter(composition, [done = std::move(done)](MessageComposeResult r) {
      dispatchMain([done, r] { done(r); });
    });
    return true;
  }
  state().shown = std::move(done);
  return true;
}

void MessageComposer::installPresenter(Presenter presenter) { state().presenter = std::move(presenter); }
void MessageComposer::setAvailable(bool available) { state().available = available; }
const std::vector<MessageComposition>& MessageComposer::composed() { return state().composed; }

bool MessageComposer::finish(MessageComposeResult result) {
  // The callback is taken out before it runs, so done may call compose() again without losing the
  // new callback, and a second finish() answers false.
  auto done = std::exchange(state().shown, nullptr);
  if (!done) return false;
  done(result);
  return true;
}

void MessageComposer::reset() { state() = ComposerState{}; }

}  // namespace platform
