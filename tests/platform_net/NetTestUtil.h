#pragma once
// Small helpers shared by the HTTP client tests.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"

namespace nettest {

// Starts `request` directly and pumps the main loop until it ends.
inline platform::HttpResponse run(platform::HttpRequest request, double wait = 10.0) {
  std::optional<platform::HttpResponse> out;
  platform::HttpClient::shared().start(std::move(request),
                                       [&](const platform::HttpRequest&,
                                           const platform::HttpResponse& r) { out = r; });
  EXPECT_TRUE(nimbra::test::waitFor([&] { return out.has_value(); }, wait)) << "request never ended";
  return out.value_or(platform::HttpResponse{});
}

// Everything the network thread posted to the main queue for earlier
// requests has run once this returns: it runs one more request to `url`,
// whose completion the same thread posts after theirs.
inline void flushClient(const std::string& url) {
  EXPECT_TRUE(run(platform::HttpRequest::get(url)).completed());
}

// Holds scripted replies until the test opens it, so that a test can act
// while a request is surely in flight. Opens itself when destroyed, and a
// held reply goes out anyway after `limit` seconds, so that a failing test
// never hangs the server. Handlers wait through waiter(), which shares the
// state and so outlives the gate safely.
class Gate {
 public:
  explicit Gate(double limit = 10.0) : state_(std::make_shared<State>()) { state_->limit = limit; }
  ~Gate() { open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  void open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->cv.notify_all();
  }
  // For a server handler: blocks its thread until the gate opens.
  std::function<void()> waiter() const {
    return [state = state_] {
      std::unique_lock lock(state->mutex);
      state->cv.wait_for(lock, std::chrono::duration<double>(state->limit), [&] { return state->open; });
    };
  }

 private:
  struct State {
    double limit = 10.0;
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// A loopback port with nothing listening on it.
inline int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace nettest
