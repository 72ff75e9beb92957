// Queues that run at most so many requests at once, in the order added,
// on top of the client's transfers.
#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClientImpl.h"

namespace platform {

using net_detail::cancelledResponse;
using net_detail::Transfer;

struct RequestQueue::Impl : std::enable_shared_from_this<RequestQueue::Impl> {
  struct Item {
    uint64_t id;
    HttpRequest request;
    HttpCompletion done;
  };
  int maxConcurrent;
  std::vector<Item> waiting;
  std::map<uint64_t, HttpRequest> running;  // id -> request (for tags and listing)
  std::vector<uint64_t> runningOrder;
  std::function<void()> onFinished;
  bool alive = true;
  uint64_t generation = HttpClient::shared().impl_->generation.load();

  // Between tests the client drops every request of the previous test
  // without completions; a queue that outlives a test (one held by a shared
  // object) forgets them too, or they would hold their slots for good.
  void syncGeneration() {
    uint64_t current = HttpClient::shared().impl_->generation.load();
    if (current == generation) return;
    generation = current;
    waiting.clear();
    running.clear();
    runningOrder.clear();
  }

  void pump() {
    while (alive && !waiting.empty() && static_cast<int>(running.size()) < maxConcurrent) {
      Item item = std::move(waiting.front());
      waiting.erase(waiting.begin());
      startItem(std::move(item));
    }
  }

  void startItem(Item item) {
    HttpClient& client = HttpClient::shared();
    auto t = std::make_shared<Transfer>();
    t->id = item.id;
    t->generation = client.impl_->generation.load();
    t->request = item.request;
    std::weak_ptr<Impl> weak = shared_from_this();
    HttpCompletion userDone = std::move(item.done);
    const uint64_t id = item.id;
    t->done = [weak, userDone, id](const HttpRequest& rq, const HttpResponse& rs) {
      auto self = weak.lock();
      if (!self) return;  // the queue is gone; so is interest in the reply
      self->ended(id);
      if (userDone) userDone(rq, rs);
      self->pump();
      self->checkFinished();
    };
    running[id] = item.request;
    runningOrder.push_back(id);
    client.impl_->addActive(t);
    client.impl_->submit(t);
  }

  void ended(uint64_t id) {
    running.erase(id);
    runningOrder.erase(std::remove(runningOrder.begin(), runningOrder.end(), id), runningOrder.end());
  }

  void checkFinished() {
    if (alive && waiting.empty() && running.empty() && onFinished) {
      auto hook = onFinished;
      hook();
    }
  }

  // Waiting items end with kCancelled on the next turn of the main loop.
  void cancelWaiting(const std::function<bool(const Item&)>& which) {
    std::vector<Item> gone;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (which(*it)) {
        gone.push_back(std::move(*it));
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
    if (gone.empty()) return;
    std::weak_ptr<Impl> weak = shared_from_this();
    uint64_t gen = HttpClient::shared().impl_->generation.load();
    for (auto& item : gone) {
      dispatchMain([weak, item = std::move(item), gen] {
        auto self = weak.lock();
        if (!self || gen != HttpClient::shared().impl_->generation.load()) return;
        if (item.done) item.done(item.request, cancelledResponse(item.request.url));
        self->checkFinished();
      });
    }
  }
};

RequestQueue::RequestQueue(int maxConcurrent) : impl_(std::make_shared<Impl>()) {
  impl_->maxConcurrent = std::max(1, maxConcurrent);
}

RequestQueue::~RequestQueue() {
  // Completions are not called: their callers are going away with the queue.
  impl_->alive = false;
  impl_->waiting.clear();
  HttpClient& client = HttpClient::shared();
  for (auto& [id, rq] : impl_->running) {
    std::shared_ptr<Transfer> t = client.impl_->takeActive(id);
    if (t && !t->delivered.exchange(true)) {
      // The completion (and what it holds) goes now, on this thread; the
      // network thread drops the rest of the transfer later.
      HttpCompletion dropped = std::move(t->done);
      client.impl_->requestRemove(id);
    }
  }
}

uint64_t RequestQueue::add(HttpRequest request, HttpCompletion done) {
  impl_->syncGeneration();
  uint64_t id = HttpClient::shared().impl_->nextId++;
  impl_->waiting.push_back({id, std::move(request), std::move(done)});
  impl_->pump();
  return id;
}

void RequestQueue::cancelAll() {
  impl_->syncGeneration();
  impl_->cancelWaiting([](const Impl::Item&) { return true; });
  std::vector<uint64_t> ids = impl_->runningOrder;
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancelTag(int tag) {
  impl_->syncGeneration();
  impl_->cancelWaiting([tag](const Impl::Item& item) { return item.request.tag == tag; });
  std::vector<uint64_t> ids;
  for (uint64_t id : impl_->runningOrder)
    if (impl_->running[id].tag == tag) ids.push_back(id);
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancel(uint64_t id) {
  impl_->syncGeneration();
  impl_->cancelWaiting([id](const Impl::Item& item) { return item.id == id; });
  if (impl_->running.count(id)) HttpClient::shared().cancel(id);
}

void RequestQueue::setOnFinished(std::function<void()> hook) { impl_->onFinished = std::move(hook); }
int RequestQueue::maxConcurrent() const { return impl_->maxConcurrent; }
void RequestQueue::setMaxConcurrent(int count) {
  impl_->maxConcurrent = std::max(1, count);
  impl_->pump();
}
size_t RequestQueue::runningCount() const {
  impl_->syncGeneration();
  return impl_->running.size();
}
size_t RequestQueue::waitingCount() const {
  impl_->syncGeneration();
  return impl_->waiting.size();
}
size_t RequestQueue::count() const { return runningCount() + waitingCount(); }

std::vector<HttpRequest> RequestQueue::requests() const {
  impl_->syncGeneration();
  std::vector<HttpRequest> out;
  for (uint64_t id : impl_->runningOrder) out.push_back(impl_->running.at(id));
  for (const auto& item : impl_->waiting) out.push_back(item.request);
  return out;
}

}  // namespace platform
