// Queues that run at most so many requests at once, in the order added,
// on top of the client's transfers.
//
// Every operation costs the same however many requests wait: the waiting
// list is a linked list indexed by id (start and cancel by id are O(1)),
// running requests are keyed by id, and ids grow in the order added, so
// the running map lists them in that order too.
#include <algorithm>
#include <list>
#include <unordered_map>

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
  std::list<Item> waiting;
  std::unordered_map<uint64_t, std::list<Item>::iterator> waitingById;
  // id -> transfer; the worker only reads a transfer's request, so the main
  // thread may read it too (tags, listing).
  std::map<uint64_t, std::shared_ptr<Transfer>> running;
  // Cancelled waiting items whose completion has not run yet: the queue is
  // not finished before they have.
  size_t cancelledPending = 0;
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
    waitingById.clear();
    running.clear();
    cancelledPending = 0;
  }

  void pump() {
    std::vector<std::shared_ptr<Transfer>> started;
    while (alive && !waiting.empty() && static_cast<int>(running.size()) < maxConcurrent) {
      Item item = std::move(waiting.front());
      waitingById.erase(item.id);
      waiting.pop_front();
      started.push_back(startItem(std::move(item)));
    }
    // Handed to the network thread in one go, with one wake-up.
    if (!started.empty()) HttpClient::shared().impl_->submitAll(std::move(started));
  }

  std::shared_ptr<Transfer> startItem(Item item) {
    HttpClient& client = HttpClient::shared();
    auto t = std::make_shared<Transfer>();
    t->id = item.id;
    t->generation = client.impl_->generation.load();
    t->request = std::move(item.request);
    std::weak_ptr<Impl> weak = shared_from_this();
    const uint64_t id = item.id;
    t->done = [weak, userDone = std::move(item.done), id](const HttpRequest& rq, HttpResponse&& rs) {
      auto self = weak.lock();
      if (!self) return;  // the queue is gone; so is interest in the reply
      self->running.erase(id);
      if (userDone) userDone(rq, std::move(rs));
      self->pump();
      self->checkFinished();
    };
    running[id] = t;
    client.impl_->addActive(t);
    return t;
  }

  void checkFinished() {
    if (alive && waiting.empty() && running.empty() && cancelledPending == 0 && onFinished) {
      auto hook = onFinished;
      hook();
    }
  }

  // Waiting items end with kCancelled on the next turn of the main loop;
  // the queue reports that it finished after the last of them.
  void cancelWaiting(std::vector<Item> gone) {
    if (gone.empty()) return;
    cancelledPending += gone.size();
    std::weak_ptr<Impl> weak = shared_from_this();
    uint64_t gen = HttpClient::shared().impl_->generation.load();
    dispatchMain([weak, gone = std::move(gone), gen]() mutable {
      auto self = weak.lock();
      if (!self || gen != HttpClient::shared().impl_->generation.load()) return;
      for (auto& item : gone) {
        --self->cancelledPending;
        if (item.done) item.done(item.request, cancelledResponse(item.request.url));
      }
      self->checkFinished();
    });
  }

  template <typename Pred>
  void cancelWaitingIf(Pred which) {
    std::vector<Item> gone;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (which(*it)) {
        waitingById.erase(it->id);
        gone.push_back(std::move(*it));
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
    cancelWaiting(std::move(gone));
  }
};

RequestQueue::RequestQueue(int maxConcurrent) : impl_(std::make_shared<Impl>()) {
  impl_->maxConcurrent = std::max(1, maxConcurrent);
}

RequestQueue::~RequestQueue() {
  // Completions are not called: their callers are going away with the queue.
  impl_->alive = false;
  impl_->waiting.clear();
  impl_->waitingById.clear();
  HttpClient& client = HttpClient::shared();
  for (auto& [id, running] : impl_->running) {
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
  impl_->waitingById.emplace(id, std::prev(impl_->waiting.end()));
  impl_->pump();
  return id;
}

void RequestQueue::cancelAll() {
  impl_->syncGeneration();
  std::vector<Impl::Item> gone;
  gone.reserve(impl_->waiting.size());
  for (auto& item : impl_->waiting) gone.push_back(std::move(item));
  impl_->waiting.clear();
  impl_->waitingById.clear();
  impl_->cancelWaiting(std::move(gone));
  std::vector<uint64_t> ids;
  for (auto& [id, t] : impl_->running) ids.push_back(id);
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancelTag(int tag) {
  impl_->syncGeneration();
  impl_->cancelWaitingIf([tag](const Impl::Item& item) { return item.request.tag == tag; });
  std::vector<uint64_t> ids;
  for (auto& [id, t] : impl_->running)
    if (t->request.tag == tag) ids.push_back(id);
  for (uint64_t id : ids) HttpClient::shared().cancel(id);
}

void RequestQueue::cancel(uint64_t id) {
  impl_->syncGeneration();
  if (auto it = impl_->waitingById.find(id); it != impl_->waitingById.end()) {
    std::vector<Impl::Item> gone;
    gone.push_back(std::move(*it->second));
    impl_->waiting.erase(it->second);
    impl_->waitingById.erase(it);
    impl_->cancelWaiting(std::move(gone));
    return;
  }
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
  out.reserve(impl_->running.size() + impl_->waiting.size());
  for (const auto& [id, t] : impl_->running) out.push_back(t->request);
  for (const auto& item : impl_->waiting) out.push_back(item.request);
  return out;
}

}  // namespace platform
