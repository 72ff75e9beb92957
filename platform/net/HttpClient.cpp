// The client: one worker thread runs libcurl's multi interface; requests
// reach it through a locked hand-over list, completions go back to the main
// queue. Each transfer ends exactly once, with a reply, an error or
// kCancelled, whichever comes first.
#include "platform/net/HttpClient.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <sstream>

#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/net/HttpClientImpl.h"

namespace platform {

using net_detail::cancelledResponse;
using net_detail::failedResponse;
using net_detail::responseFromCache;
using net_detail::Steady;
using net_detail::Transfer;

HttpClient::Impl::Impl() = default;

bool HttpClient::Impl::openCurl() {
  std::call_once(curlOpened, [this] {
    if (!net_detail::curlLibrary()) return;
    CURLM* made = curl().multi_init();
    // Kept-alive connections outlive the requests that made them: by default
    // curl keeps four per request in the multi handle, so a queue that drains
    // from a hundred requests down to none would close most of its
    // connections and open them again for the next burst.
    curl().multi_setopt(made, CURLMOPT_MAXCONNECTS, 2L * RequestQueue::kDefaultMaxConcurrent);
    CURLSH* shared = curl().share_init();
    curl().share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl().share_setopt(shared, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl().share_setopt(shared, CURLSHOPT_LOCKFUNC, &Impl::lockShare);
    curl().share_setopt(shared, CURLSHOPT_UNLOCKFUNC, &Impl::unlockShare);
    curl().share_setopt(shared, CURLSHOPT_USERDATA, this);
    std::lock_guard lock(mutex);
    share = shared;
    multi = made;
  });
  std::lock_guard lock(mutex);
  return multi != nullptr;
}

void HttpClient::Impl::failWithoutCurl(const std::shared_ptr<Transfer>& t) {
  const Error& why = net_detail::curlLibrary().error();
  t->response = failedResponse(t->request.url, http_error::kUnknown, why.message());
  t->response.reason = why.code();
  if (t->syncDone) {
    if (!t->delivered.exchange(true)) t->syncDone(t->response);
    return;
  }
  dispatchMain([this, t] { completeOnMain(t); });
}

void HttpClient::Impl::lockShare(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
  static_cast<Impl*>(userp)->shareLocks[data].lock();
}

void HttpClient::Impl::unlockShare(CURL*, curl_lock_data data, void* userp) {
  static_cast<Impl*>(userp)->shareLocks[data].unlock();
}

void HttpClient::Impl::ensureWorker() {
  std::lock_guard lock(mutex);
  if (workerStarted) return;
  workerStarted = true;
  worker = std::thread([this] { run(); });
  // Named from here, so that it has its name from its first instant, for
  // the tools that list threads (and the exit tests).
  (void)pthread_setname_np(worker.native_handle(), "HttpClient");
  // exit() runs the statics' destructors and then the libraries'
  // finalisers (OpenSSL's cleanup, libcurl's, those of the libraries under
  // it) while other threads go on. A worker still opening libcurl (it maps
  // two dozen libraries: hundreds of milliseconds on a loaded machine) or
  // sending as the process ends would call them half torn down and crash
  // the exit. The worker is stopped first: registered now, this runs before
  // whatever was made earlier is destroyed, and before every library's
  // finaliser.
  workerProcess = ::getpid();
  std::atexit([] { HttpClient::shared().impl_->stopForExit(); });
}

// How long an exit waits for the worker: its longest step is opening
// libcurl. A worker that takes longer is left (the exit goes on rather
// than hang).
constexpr auto kExitWait = std::chrono::seconds(10);

void HttpClient::Impl::stopForExit() {
  std::unique_lock lock(mutex);
  // A child made by fork() has no worker; exit() called by the worker itself
  // cannot wait for it.
  if (!workerStarted || ::getpid() != workerProcess || !worker.joinable() ||
      worker.get_id() == std::this_thread::get_id())
    return;
  exiting = true;
  CURLM* const wake = multi;
  lock.unlock();
  // Out of its poll at once; before libcurl is open it looks once it is.
  if (wake) curl().multi_wakeup(wake);
  lock.lock();
  if (!cv.wait_for(lock, kExitWait, [&] { return workerEnded; })) {
    worker.detach();
    return;
  }
  lock.unlock();
  // The thread's own end (its thread-local cleanups, OpenSSL's among them)
  // is over before the exit goes on.
  worker.join();
}

bool HttpClient::Impl::stopping() {
  std::lock_guard lock(mutex);
  return exiting;
}

void HttpClient::Impl::endWorker() {
  {
    std::lock_guard lock(mutex);
    workerEnded = true;
  }
  cv.notify_all();
}

void HttpClient::Impl::submit(std::shared_ptr<Transfer> t) {
  std::vector<std::shared_ptr<Transfer>> one;
  one.push_back(std::move(t));
  submitAll(std::move(one));
}

void HttpClient::Impl::submitAll(std::vector<std::shared_ptr<Transfer>> transfers) {
  ensureWorker();
  bool wake;
  {
    std::lock_guard lock(mutex);
    if (curlMissing) {
      for (const auto& t : transfers) failWithoutCurl(t);
      return;
    }
    // A list that already holds transfers has a wake-up on its way: the
    // worker takes the whole list at once. Before the worker has opened
    // libcurl there is nothing to wake: it takes the list when it starts.
    wake = toAdd.empty() && multi;
    if (toAdd.empty()) toAdd = std::move(transfers);
    else for (auto& t : transfers) toAdd.push_back(std::move(t));
  }
  if (wake) curl().multi_wakeup(multi);
}

void HttpClient::Impl::requestRemove(uint64_t id) {
  {
    std::lock_guard lock(mutex);
    // Without the multi handle the worker has not begun any transfer yet
    // (it takes the removal when it starts) or never will.
    if (!multi) {
      if (!curlMissing) toRemove.push_back(id);
      return;
    }
    toRemove.push_back(id);
  }
  curl().multi_wakeup(multi);
}

void HttpClient::Impl::addActive(const std::shared_ptr<Transfer>& t) {
  std::lock_guard lock(mutex);
  active[t->id] = t;
}

std::shared_ptr<Transfer> HttpClient::Impl::takeActive(uint64_t id) {
  std::lock_guard lock(mutex);
  auto it = active.find(id);
  if (it == active.end()) return nullptr;
  auto t = std::move(it->second);
  active.erase(it);
  return t;
}

void HttpClient::Impl::abortOldGenerations() {
  // The dropped transfers are freed after the lock is let go: their
  // completions may hold objects that call the client as they go.
  std::map<uint64_t, std::shared_ptr<Transfer>> dropped;
  std::unique_lock lock(mutex);
  dropped.swap(active);
  if (!workerStarted || curlMissing) return;
  uint64_t ticket = ++abortRequested;
  // A worker still opening libcurl takes the request when it starts.
  if (multi) curl().multi_wakeup(multi);
  cv.wait_for(lock, std::chrono::seconds(5), [&] { return abortDone >= ticket; });
}

// ---------------------------------------------------------------- main thread side

namespace {

// A request as the stall probe names it: the method and the URL without
// its query, which may carry a password or a session key; the server's
// "method" parameter is kept, as it says which call it was.
std::string stallLabel(const HttpRequest& rq) {
  const std::string& url = rq.url;
  const size_t query = url.find('?');
  std::string label = rq.method + " " + url.substr(0, query);
  if (query == std::string::npos) return label;
  size_t at = url.find("method=", query);
  while (at != std::string::npos && url[at - 1] != '?' && url[at - 1] != '&') at = url.find("method=", at + 1);
  if (at != std::string::npos) label += "?" + url.substr(at, url.find('&', at) - at);
  return label;
}

}  // namespace

constexpr int kIdlePollMs = 3600 * 1000;

void HttpClient::Impl::completeOnMain(const std::shared_ptr<Transfer>& t) {
  if (t->generation != generation.load()) return;
  if (t->delivered.exchange(true)) return;
  {
    std::lock_guard lock(mutex);
    active.erase(t->id);
  }
  // Taken out of the transfer so that what it holds is released here, on
  // the main thread, whichever thread lets go of the transfer last.
  HttpCompletion done = std::move(t->done);
  if (!done) return;
  stallprobe::Scope probe("request", [&t] { return stallLabel(t->request); });
  // The transfer has ended: its response is the completion's.
  done(t->request, std::move(t->response));
}

// ---------------------------------------------------------------- worker side

void HttpClient::Impl::deliver(const std::shared_ptr<Transfer>& t) {
  if (t->syncDone) {
    if (!t->delivered.exchange(true)) t->syncDone(t->response);
    return;
  }
  outbox.push_back(t);
}

void HttpClient::Impl::flushOutbox() {
  if (outbox.empty()) return;
  // One hand-off to the main thread for every transfer that ended in this
  // turn of the loop; completions run in the order the transfers ended.
  dispatchMain([this, ended = std::move(outbox)] {
    for (const auto& t : ended) completeOnMain(t);
  });
  outbox.clear();
}

void HttpClient::Impl::begin(const std::shared_ptr<Transfer>& t) {
  HttpRequest& rq = t->request;
  if (rq.url.empty()) {
    t->response = failedResponse(rq.url, http_error::kBadUrl, "The request has no URL.");
    deliver(t);
    return;
  }

  // curl writes the method and header lines as given: a line break (or a
  // NUL, which would cut the line short) would add lines of its own.
  if (auto bad = net_detail::unsafeRequestLine(rq)) {
    t->response = failedResponse(rq.url, http_error::kUnknown, *bad);
    t->response.reason = Error::Code::RefusedInput;
    deliver(t);
    return;
  }

  const unsigned policy = rq.cachePolicy;
  const bool cacheable = policy != kCacheOff && rq.method == "GET" && rq.saveBodyTo.empty();
  // The record alone decides: its body is read only when it answers.
  if (cacheable && (!(policy & kCacheNeverRead) || (policy & kCacheFallbackOnFailure)))
    t->cached = DownloadCache::shared().cachedRecord(rq.url);
  bool mayRead = cacheable && !(policy & kCacheNeverRead) && t->cached;
  if (mayRead && t->cached->isFresh() && !(policy & kCacheAlwaysRevalidate)) {
    if (DownloadCache::shared().loadBody(*t->cached)) {
      t->response = responseFromCache(*t->cached);
      deliver(t);
      return;
    }
    // Removed or replaced since its record was read: load afresh.
    t->cached.reset();
    mayRead = false;
  }

  CURL* e = net_detail::makeEasyHandle(*t, share, mayRead);
  t->startedAt = t->lastActivity = Steady::now();
  running[t->id] = t;
  curl().multi_add_handle(multi, e);
}

void HttpClient::Impl::release(const std::shared_ptr<Transfer>& t) {
  if (t->easy) {
    curl().multi_remove_handle(multi, t->easy);
    curl().easy_cleanup(t->easy);
    t->easy = nullptr;
  }
  if (t->headerList) {
    curl().slist_free_all(t->headerList);
    t->headerList = nullptr;
  }
  // A download that did not land leaves nothing behind.
  t->bodyFile.reset();
  running.erase(t->id);
}

void HttpClient::Impl::finish(const std::shared_ptr<Transfer>& t, CURLcode rc, int forcedError,
                              std::string forcedMessage) {
  HttpResponse& r = t->response;
  long status = 0;
  curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl().easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
  r.status = static_cast<int>(status);
  r.url = effective ? effective : t->request.url;
  r.headers = std::move(t->receivedHeaders);
  if (forcedError) {
    r.error = forcedError;
    r.errorMessage = std::move(forcedMessage);
  } else {
    r.error = net_detail::errorCodeOf(rc, *t);
    if (r.error != http_error::kNone) {
      r.errorMessage = net_detail::errorMessageOf(rc, *t);
      // A reply had begun and was cut short: the server was reached, what
      // it sent cannot be used.
      const bool lost = rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR ||
                        rc == CURLE_GOT_NOTHING;
      if (rc == CURLE_PARTIAL_FILE || (lost && t->sawStatusLine)) {
        r.reason = Error::Code::BadReply;
        r.errorMessage = "The reply from " + net_detail::hostOf(r.url.c_str()) +
                         " was cut short: " + r.errorMessage;
      }
      if (t->certPinStorage) r.reason = Error::Code::Storage;
    } else if (!t->headersEnded) {
      // curl takes a connection closed inside the header block for the end
      // of a reply without a body; nothing of it can be trusted (a "200"
      // with an empty body would read as an upload that succeeded).
      r.error = http_error::kConnectionLost;
      r.reason = Error::Code::BadReply;
      r.errorMessage = "The reply from " + net_detail::hostOf(r.url.c_str()) +
                       " ended inside its header block.";
    }
  }
  if (r.error == http_error::kNone) net_detail::landBodyFile(*t);
  if (r.error == http_error::kNone) net_detail::reportProgress(*t, true);
  release(t);
  if (r.error != http_error::kNone) {
    r.body.clear();
    r.status = r.error == http_error::kCertificateChanged ? 0 : r.status;
  }
  applyCache(t);
  deliver(t);
}

void HttpClient::Impl::applyCache(const std::shared_ptr<Transfer>& t) {
  const HttpRequest& rq = t->request;
  HttpResponse& r = t->response;
  const unsigned policy = rq.cachePolicy;
  if (policy == kCacheOff || rq.method != "GET" || !rq.saveBodyTo.empty()) return;
  if (r.error == http_error::kNone && r.status == 304 && t->cached &&
      !(policy & kCacheNeverRead)) {
    if (!DownloadCache::shared().loadBody(*t->cached)) {
      // The copy the server confirmed went meanwhile: nothing to answer with.
      r = failedResponse(rq.url, http_error::kCannotReadBody,
                         "The stored copy of " + rq.url + " could not be read.");
      r.reason = Error::Code::Storage;
      return;
    }
    DownloadCache::shared().refresh(rq.url, rq.secondsToCache, r.headers);
    r = responseFromCache(*t->cached);
    return;
  }
  const bool failed = r.error != http_error::kNone || r.status >= 500;
  if (failed) {
    if ((policy & kCacheFallbackOnFailure) && t->cached && r.error != http_error::kCancelled &&
        r.error != http_error::kCertificateChanged && DownloadCache::shared().loadBody(*t->cached))
      r = responseFromCache(*t->cached);
    return;
  }
  if (r.status == 200 && !(policy & kCacheDoNotWrite))
    DownloadCache::shared().store(rq.url, r, rq.secondsToCache, rq.cacheStorage);
}

void HttpClient::Impl::run() {
  // An exit before the worker got going opens nothing.
  if (stopping()) return endWorker();
  // libcurl is opened here, off the caller's thread (the first request is
  // usually the main thread's): opening it maps two dozen libraries.
  const bool opened = openCurl();
  if (stopping()) return endWorker();
  if (!opened) {
    std::vector<std::shared_ptr<Transfer>> waiting;
    {
      std::lock_guard lock(mutex);
      curlMissing = true;
      waiting.swap(toAdd);
      toRemove.clear();
      abortDone = abortRequested;
    }
    cv.notify_all();
    for (const auto& t : waiting) failWithoutCurl(t);
    return endWorker();
  }
  uint64_t abortsHandled = 0;
  while (true) {
    std::vector<std::shared_ptr<Transfer>> adds;
    std::vector<uint64_t> removes;
    uint64_t aborts;
    {
      std::lock_guard lock(mutex);
      // The process is ending: what is under way is left as it is (no
      // completion could run any more).
      if (exiting) break;
      adds.swap(toAdd);
      removes.swap(toRemove);
      aborts = abortRequested;
    }
    const uint64_t gen = generation.load();
    for (auto& t : adds) {
      // Async work of an earlier test generation is dropped; blocking
      // callers are not tied to the main loop and always get an answer.
      if (!t->syncDone && t->generation != gen) continue;
      begin(t);
    }
    for (uint64_t id : removes) {
      auto it = running.find(id);
      if (it != running.end()) {
        auto t = it->second;  // keep alive while releasing
        release(t);
      }
    }
    if (aborts != abortsHandled) {
      std::vector<std::shared_ptr<Transfer>> old;
      for (auto& [id, t] : running)
        if (!t->syncDone && t->generation != gen) old.push_back(t);
      for (auto& t : old) release(t);
      abortsHandled = aborts;
      {
        std::lock_guard lock(mutex);
        abortDone = aborts;
      }
      cv.notify_all();
    }

    int still = 0;
    curl().multi_perform(multi, &still);
    int queued = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      auto it = raw ? running.find(raw->id) : running.end();
      if (it == running.end()) continue;
      auto t = it->second;
      finish(t, msg->data.result);
    }

    // Time-outs: no byte moved for the request's time-out, or the whole
    // exchange took longer than its bound however steadily bytes came.
    auto now = Steady::now();
    std::vector<std::pair<std::shared_ptr<Transfer>, std::string>> late;
    for (auto& [id, t] : running) {
      const double idle = t->request.timeout;
      const double whole = t->request.wholeTransferLimit();
      const bool idleLate =
          idle > 0 && std::chrono::duration<double>(now - t->lastActivity).count() > idle;
      const bool wholeLate =
          whole > 0 && std::chrono::duration<double>(now - t->startedAt).count() > whole;
      if (!idleLate && !wholeLate) continue;
      std::ostringstream msg;
      msg << "The request to " << net_detail::hostOf(t->request.url.c_str()) << " timed out (";
      if (idleLate) msg << "no data for " << idle << " s).";
      else msg << "not done after " << whole << " s in all).";
      late.emplace_back(t, msg.str());
    }
    for (auto& [t, message] : late)
      finish(t, CURLE_OPERATION_TIMEDOUT, http_error::kTimedOut, message);

    flushOutbox();
    // With transfers under way the loop turns often enough to see their
    // time-outs. With none it sleeps until a request, a cancel or an abort
    // wakes it (each of them does): an idle client does not wake this thread.
    curl().multi_poll(multi, nullptr, 0, running.empty() ? kIdlePollMs : 20, nullptr);
  }
  endWorker();
}

// ---------------------------------------------------------------- HttpClient

HttpClient& HttpClient::shared() {
  // Lives for the process: its worker thread outlives every caller.
  static HttpClient* client = [] {
    auto* c = new HttpClient();
    registerResetHook([c] {
      c->impl_->generation++;
      c->impl_->abortOldGenerations();
      c->clearCookies();
    });
    return c;
  }();
  return *client;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

uint64_t HttpClient::start(HttpRequest request, HttpCompletion done) {
  auto t = std::make_shared<Transfer>();
  t->id = impl_->nextId++;
  t->generation = impl_->generation.load();
  t->request = std::move(request);
  t->done = std::move(done);
  impl_->addActive(t);
  impl_->submit(t);
  return t->id;
}

void HttpClient::cancel(uint64_t id) {
  if (!isMainThread()) {
    dispatchMain([this, id] { cancel(id); });
    return;
  }
  std::shared_ptr<Transfer> t = impl_->takeActive(id);
  if (!t) return;
  if (t->delivered.exchange(true)) return;
  impl_->requestRemove(id);
  uint64_t gen = t->generation;
  auto* impl = impl_.get();
  dispatchMain([t, gen, impl] {
    HttpCompletion done = std::move(t->done);  // released on the main thread
    if (gen != impl->generation.load()) return;
    if (done) done(t->request, cancelledResponse(t->request.url));
  });
}

void HttpClient::cancelAll() {
  std::vector<uint64_t> ids;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& [id, t] : impl_->active) ids.push_back(id);
  }
  for (uint64_t id : ids) cancel(id);
}

size_t HttpClient::activeCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->active.size();
}

HttpResponse HttpClient::fetchSync(HttpRequest request, double maxWait) {
  HttpClient& client = shared();
  auto t = std::make_shared<Transfer>();
  t->id = client.impl_->nextId++;
  t->generation = client.impl_->generation.load();
  t->request = std::move(request);
  auto promise = std::make_shared<std::promise<HttpResponse>>();
  auto future = promise->get_future();
  t->syncDone = [promise](const HttpResponse& r) { promise->set_value(r); };
  const std::string url = t->request.url;
  client.impl_->submit(t);
  if (future.wait_for(std::chrono::duration<double>(maxWait)) == std::future_status::ready)
    return future.get();
  // Gave up waiting: make sure nothing arrives later.
  if (!t->delivered.exchange(true)) {
    client.impl_->requestRemove(t->id);
    return failedResponse(url, http_error::kTimedOut, "The request did not end in time.");
  }
  return future.get();
}

}  // namespace platform
