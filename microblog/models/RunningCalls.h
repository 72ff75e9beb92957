#pragma once
// The calls one of the blog's server objects has on their way, and the
// one rule for their endings.
//
// A call's id is known only once it is sent; the helpers end calls on a
// later turn of the main loop, so an answer always finds its id already
// recorded. When the owner goes (its screen closed), every running call is
// cancelled. A call whose transfer was under way ends only when the
// transfer stops, on a later turn of the main loop, after the owner is
// gone: so an ending holds the calls' shared record, never the owner, and
// runs the caller's `done` only while the owner lives. `cancelAll` while
// the owner lives ends each call with its cancellation, as the caller asked.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "core/ServerCall.h"

namespace nimbra::microblog {

class RunningCalls {
 public:
  RunningCalls() = default;
  RunningCalls(const RunningCalls&) = delete;
  RunningCalls& operator=(const RunningCalls&) = delete;
  // The owner is going: the endings the cancels bring reach nobody.
  ~RunningCalls() {
    state_->closed = true;
    cancelAll();
  }

  // Sends a call through `start`, which is given the ending to send it
  // with and returns the call's id; `done` runs once when it ends, unless
  // the owner went first.
  template <class Start, class Done>
  uint64_t track(Start&& start, Done done) {
    auto id = std::make_shared<uint64_t>(0);
    *id = std::forward<Start>(start)([state = state_, id, done = std::move(done)](auto&&... answer) mutable {
      state->running.erase(*id);
      if (!state->closed) done(std::forward<decltype(answer)>(answer)...);
    });
    state_->running.insert(*id);
    return *id;
  }

  // Ends every running call: each `done` runs with the cancellation.
  void cancelAll() {
    const std::set<uint64_t> running = std::exchange(state_->running, {});
    for (uint64_t id : running) ServerCall::shared().cancel(id);
  }

 private:
  struct State {
    std::set<uint64_t> running;
    bool closed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace nimbra::microblog
