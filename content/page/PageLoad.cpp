/*
 * Keeps one page request current by number: a new load or a stop moves serial_ on, so a reply
 * carrying an older number is dropped.
 */
#include "content/page/PageLoad.h"

#include <utility>

namespace nimbra::page {

PageLoad::~PageLoad() {
  weakFactory_.invalidateWeakPtrs();
  stop();
}

void PageLoad::load(ServerUrl address, Done done) {
  stop();
  const uint64_t serial = ++serial_;
  auto weak = weakFactory_.weak();
  call_ = server_.loadItemPage(std::move(address),
                               [weak, serial, done = std::move(done)](platform::Result<ContentServer::Page> page) {
                                 PageLoad* model = weak.get();
                                 if (!model || model->serial_ != serial) return;
                                 // Cleared before done runs, so a load started from inside done
                                 // keeps its own call_.
                                 model->call_ = 0;
                                 done(std::move(page));
                               });
}

void PageLoad::stop() {
  ++serial_;
  ContentServer::cancel(std::exchange(call_, 0));
}

}  // namespace nimbra::page
