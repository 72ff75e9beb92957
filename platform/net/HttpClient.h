#pragma once
// The HTTP client: libcurl's multi interface on one worker thread.
//
// Completions run on the main queue (platform::dispatchMain), in the order the
// transfers end. A completion owns the response it is handed: a large body
// moves on to whoever reads it and is never copied on the way. A request can start directly (HttpClient::start) or on a
// RequestQueue that limits how many run at once. Cookies live for the
// process and are shared by every request. Every request ends exactly once:
// with a reply, an error, or kCancelled.
//
// A reply counts only when it arrived whole: one cut inside its header block
// or its body fails as a bad reply (never a success with an empty body) and
// never replaces a stored copy. Replies are asked compressed and handed over
// decoded. Requests and completions cross between the main and the network
// thread in batches: what a queue starts at once goes over with one wake-up,
// and what ends in one turn of the network loop comes back in one task.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace platform {

// The request as it was sent, and the response, handed over: a completion
// that keeps the body moves it out (one that takes `const HttpResponse&`
// only reads it).
using HttpCompletion = std::function<void(const HttpRequest&, HttpResponse&&)>;

struct Cookie {
  std::string domain;   // host, or ".example.com" for a domain cookie
  std::string path = "/";
  std::string name;
  std::string value;
  bool secure = false;
  bool httpOnly = false;
  double expires = 0;   // seconds since 1970; 0 = a session cookie
};

class HttpClient {
 public:
  static HttpClient& shared();

  // Starts `request` at once, outside any queue. `done` runs on the main
  // thread. Returns the request's id (never 0).
  uint64_t start(HttpRequest request, HttpCompletion done);
  // Ends a running request: its completion runs (on the main queue) with
  // kCancelled, unless it has already run. Unknown ids are ignored.
  // Call on the main thread.
  void cancel(uint64_t id);
  // Cancels every request started through this client (queues included).
  void cancelAll();
  size_t activeCount() const;

  // Runs `request` and waits for its end (its own time-out applies; a
  // request without time-out waits at most `maxWait` seconds, then is
  // cancelled). For the few callers on background threads; product code
  // never calls it on the main thread.
  static HttpResponse fetchSync(HttpRequest request, double maxWait = 300.0);

  // Cookies of the process.
  std::vector<Cookie> cookies() const;
  std::vector<Cookie> cookiesForUrl(const std::string& url) const;
  void setCookie(const Cookie& cookie);
  void clearCookies();

 private:
  HttpClient();
  ~HttpClient();
  friend class RequestQueue;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A queue of requests that runs at most `maxConcurrent` at once, in the
// order added. A failure never cancels the others. Use on the main thread;
// completions run there too. Destroying the queue cancels what it holds
// (their completions are not called).
class RequestQueue {
 public:
  static constexpr int kDefaultMaxConcurrent = 100;

  explicit RequestQueue(int maxConcurrent = kDefaultMaxConcurrent);
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Adds a request; it starts as soon as a slot is free. Returns its id.
  uint64_t add(HttpRequest request, HttpCompletion done);
  // Cancels every waiting and running request (completions get kCancelled).
  void cancelAll();
  // Cancels the requests whose tag equals `tag`.
  void cancelTag(int tag);
  void cancel(uint64_t id);

  // Runs on the main thread each time the last request of the queue has
  // ended (after its completion), once, however the last ones ended:
  // answered, failed, or cancelled while running or waiting.
  void setOnFinished(std::function<void()> hook);

  int maxConcurrent() const;
  void setMaxConcurrent(int count);
  size_t runningCount() const;
  size_t waitingCount() const;
  // Waiting plus running.
  size_t count() const;
  // The requests held (waiting and running), in the order added.
  std::vector<HttpRequest> requests() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
