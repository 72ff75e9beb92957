#pragma once
// The item page's request without its view: one page at a time. A new load
// or a stop makes the one before it unheard (its call is cancelled, and a
// reply that still comes finds another number). DetailView shows what the
// load it asked last ended with.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "content/ContentServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::page {

class PageLoad {
 public:
  using Done = std::function<void(platform::Result<ContentServer::Page>)>;

  PageLoad() = default;
  // A load still out is stopped.
  ~PageLoad();
  PageLoad(const PageLoad&) = delete;
  PageLoad& operator=(const PageLoad&) = delete;

  // Loads the page at `address`; `done` runs once unless a later load or
  // a stop comes first, and never after the model is gone.
  void load(ServerUrl address, Done done);
  // Whatever is still under way is no longer heard.
  void stop();
  bool isLoading() const { return call_ != 0; }

 private:
  ContentServer server_;
  uint64_t call_ = 0;
  uint64_t serial_ = 0;
  platform::WeakPtrFactory<PageLoad> weakFactory_{this};
};

}  // namespace nimbra::page
