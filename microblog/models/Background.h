#pragma once
// The micro-blog's own worker: the queue where replies are read and rows
// laid out, away from the main thread (a page of a thousand entries, an
// entry of megabytes). One thread, so its text layouts share one font map
// (each thread that lays text out builds its own once).
//
// What a model hands it takes its inputs by value and lands on the main
// thread through platform::postTaskAndReply, with its owner's weak pointer
// so that it lands there or nowhere. Tests that wait for a screen wait for
// it too (work()).
#include <atomic>
#include <functional>
#include <utility>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace nimbra::microblog {

class Background {
 public:
  static platform::SerialQueue& queue();
  // Jobs handed over whose answer has not run on the main thread yet.
  static int inFlight() { return inFlight_.load(); }

  // Runs `work` on the queue and `reply(owner, result)` on the main thread
  // while `owner` lives (else nothing).
  template <class T, class Work, class Reply>
  static void run(platform::WeakPtr<T> owner, Work work, Reply reply) {
    const int generation = handedOver();
    using R = std::invoke_result_t<Work&>;
    platform::postTaskAndReply(&queue(), std::move(work),
                               [owner, generation, reply = std::move(reply)](R result) mutable {
                                 answered(generation);
                                 if (T* self = owner.get()) reply(*self, std::move(result));
                               });
  }

  // A reply read on the worker: `read(value)` (returning a Result) runs
  // there, `done(result)` on the main thread while `owner` lives; a failed
  // reply goes to `done` at once.
  template <class T, class Read, class Done>
  static void readAside(platform::WeakPtr<T> owner, platform::Result<platform::Value> reply, Read read, Done done) {
    if (!reply) {
      done(reply.error());
      return;
    }
    run(owner, [value = std::move(*reply), read = std::move(read)] { return read(value); },
        [done = std::move(done)](T&, auto result) { done(std::move(result)); });
  }

 private:
  // Counts a job handed over; its answer counts it off, unless the main
  // loop was reset since (a test's end drops the answers queued there).
  static int handedOver();
  static void answered(int generation);
  static std::atomic<int> inFlight_;
  static std::atomic<int> generation_;
};

}  // namespace nimbra::microblog
