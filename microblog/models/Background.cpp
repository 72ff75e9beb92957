#include "microblog/models/Background.h"

namespace nimbra::microblog {

std::atomic<int> Background::inFlight_{0};

platform::SerialQueue& Background::queue() {
  // Made on first use, kept for the process (its thread ends with it).
  static platform::SerialQueue* queue = new platform::SerialQueue("microblog layout");
  return *queue;
}

}  // namespace nimbra::microblog
