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

#include "platform/base/RunLoop.h"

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
    ++inFlight_;
    using R = std::invoke_result_t<Work&>;
    platform::postTaskAndReply(&queue(), std::move(work),
                               [owner, reply = std::move(reply)](R result) mutable {
                                 --inFlight_;
                                 if (T* self = owner.get()) reply(*self, std::move(result));
                               });
  }

 private:
  static std::atomic<int> inFlight_;
};

}  // namespace nimbra::microblog
