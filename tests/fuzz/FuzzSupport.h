#pragma once
// Shared pieces of the fuzz entry functions: a sandbox for the parsers that
// read files, the input split into fields, and checks that abort (so that
// libFuzzer and the corpus replay both report them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::fuzz {

// A fresh sandbox root (NIMBRA_HOME) for this process, the main loop bound
// to the calling thread and the virtual clock; every network request is sent
// to a closed local port through a proxy so that none leaves the machine.
// Idempotent.
void prepareProcess();

// Runs queued main-queue work and waits for background work, so that one
// input's leftovers do not pile up under the next.
void settle();

// Runs the main loop (real time, at most `timeout` seconds) until `done`,
// for the entries that wait on a reply over the loopback.
bool runUntil(const std::function<bool()>& done, double timeout = 5.0);

// The demo server answering over the loopback on a port of its own, with
// the client pointed at it and logged in as "demo": what screens ask for
// is what the demo answers, except the replies a fuzz input scripts.
class ReplyServer {
 public:
  static ReplyServer& shared();
  // From now on, requests to client.do with `method`, or to the page whose
  // last path segment is `page`, are answered with `body` (status 200, as
  // JSON); clear() takes every script back. With `once`, only the first
  // such request is, and the demo answers the next ones (a list's later
  // pages, a conversation's later polls).
  void answerMethod(const std::string& method, std::string body, std::string contentType = "application/json",
                    bool once = false);
  void answerPage(const std::string& page, std::string body, std::string contentType = "text/html; charset=utf-8");
  void clear();
  // Points the session at the server and logs it in (the demo's own
  // login reply, read as the client reads it). Call at every input: a
  // previous input may have changed the session.
  void logIn();
  std::string baseUrl() const;

 private:
  ReplyServer();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The input split at 0x01 bytes into texts (missing fields are empty).
class Fields {
 public:
  Fields(const uint8_t* data, size_t size);
  std::string next();
  // What is left, unsplit.
  std::string rest();
  std::string_view all() const { return all_; }
  // The first byte (0 when empty), for choosing a path.
  uint8_t selector() const { return all_.empty() ? 0 : static_cast<uint8_t>(all_[0]); }

 private:
  std::string_view all_;
  size_t pos_ = 0;
};

[[noreturn]] inline void failCheck(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace nimbra::fuzz

#define NIMBRA_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::nimbra::fuzz::failCheck(#condition, __FILE__, __LINE__))
