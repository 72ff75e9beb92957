#include "microblog/models/Background.h"

namespace nimbra::microblog {

std::atomic<int> Background::inFlight_{0};
std::atomic<int> Background::generation_{0};

int Background::handedOver() {
  static const bool hooked = [] {
    platform::registerResetHook([] {
      ++generation_;
      inFlight_ = 0;
    });
    return true;
  }();
  (void)hooked;
  ++inFlight_;
  return generation_.load();
}

void Background::answered(int generation) {
  if (generation == generation_.load()) --inFlight_;
}

platform::SerialQueue& Background::queue() {
  // Made on first use, kept for the process (its thread ends with it).
  static platform::SerialQueue* queue = new platform::SerialQueue("microblog layout");
  return *queue;
}

}  // namespace nimbra::microblog
