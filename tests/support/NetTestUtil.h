#pragma once
// Small helpers shared by the HTTP client tests.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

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
// never hangs the server (times the wait scale: a loaded machine may take
// that long to open it). Handlers wait through waiter(), which shares the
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
      state->cv.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(state->limit)),
                         [&] { return state->open; });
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

// A loopback port with nothing listening on it, for as long as the process
// lives. The socket stays bound and never listens: a connection to it is
// refused, and no other test's server (every job of the suite starts
// some) can be given the port, as it could once a probe socket was closed.
inline int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);  // the socket is kept open on purpose
}

// A loopback peer that answers every request with exactly the bytes a test
// scripts, so that a test can send what no well-behaved server sends: a
// header block cut short, a body dripped a byte at a time. Each connection
// reads one request, writes the pieces (each after its pause, in real
// seconds) and closes.
class RawServer {
 public:
  struct Piece {
    std::string bytes;
    double pauseBefore = 0;
  };

  explicit RawServer(std::vector<Piece> script) : script_(std::move(script)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(const std::string& path = "reply.do") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      ++connections_;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      for (const Piece& piece : script_) {
        if (stopping_) break;
        if (piece.pauseBefore > 0) {
          // The peer's own pace (the client's time-outs are measured
          // against it), cut short when the server goes.
          std::unique_lock lock(mutex_);
          stopped_.wait_for(lock, std::chrono::duration<double>(piece.pauseBefore), [&] { return stopping_.load(); });
        }
        if (::send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) break;
      }
      ::close(fd);
    }
  }

  std::vector<Piece> script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace nettest
