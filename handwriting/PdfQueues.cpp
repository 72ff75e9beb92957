/*
 * Hands out two serial queues, made together when either is first asked for. At exit the flag goes
 * up before the waits, so drawing that checks it can end early.
 */
#include "handwriting/PdfQueues.h"

#include <atomic>
#include <cstdlib>

#include "platform/graphics/Pdf.h"

namespace nimbra::handwriting {

namespace {

std::atomic<bool> exiting{false};

struct Queues {
  platform::SerialQueue pages{"pdf pages"};
  platform::SerialQueue thumbnails{"pdf thumbnails"};
};

Queues& queues() {
  static Queues* made = [] {
    (void)platform::PdfDocument::available();
    // Never deleted, so work outlasting the waits still has its queue.
    auto* q = new Queues;
    std::atexit([] {
      exiting.store(true);
      (void)queues().pages.waitIdle(10.0);
      (void)queues().thumbnails.waitIdle(10.0);
    });
    return q;
  }();
  return *made;
}

}  // namespace

platform::SerialQueue& pageQueue() { return queues().pages; }
platform::SerialQueue& thumbnailQueue() { return queues().thumbnails; }
bool pdfQueuesExiting() { return exiting.load(); }

}  // namespace nimbra::handwriting
