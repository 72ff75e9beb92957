#pragma once
// The floor of the chat receive benches: a plain libstrophe client on a
// thread of its own that counts the chat messages it receives and stores
// nothing, the least work a client of the same stream can do.
#include <strophe.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace nimbra::bench {

class CountingClient {
 public:
  using Steady = std::chrono::steady_clock;

  // Logs in as `jid` with `password` at 127.0.0.1:`port` (TLS required,
  // the server's certificate checked against `caFile`). Stops the process
  // when it cannot start connecting.
  CountingClient(int port, const std::string& caFile, std::string jid, const std::string& password)
      : jid_(std::move(jid)) {
    xmpp_initialize();
    ctx_ = xmpp_ctx_new(nullptr, nullptr);
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS);
    xmpp_conn_set_cafile(conn_, caFile.c_str());
    xmpp_conn_set_jid(conn_, jid_.c_str());
    xmpp_conn_set_pass(conn_, password.c_str());
    xmpp_handler_add(conn_, &CountingClient::onMessage, nullptr, "message", nullptr, this);
    if (xmpp_connect_client(conn_, "localhost", static_cast<unsigned short>(port), &CountingClient::onConnect, this) !=
        XMPP_EOK) {
      std::fprintf(stderr, "the floor client cannot connect\n");
      std::exit(1);
    }
    thread_ = std::thread([this] {
      while (!quit_) xmpp_run_once(ctx_, 1);
      xmpp_disconnect(conn_);
      for (int i = 0; i < 50; ++i) xmpp_run_once(ctx_, 1);
    });
  }
  ~CountingClient() {
    quit_ = true;
    thread_.join();
    xmpp_conn_release(conn_);
    xmpp_ctx_free(ctx_);
    xmpp_shutdown();
  }
  CountingClient(const CountingClient&) = delete;
  CountingClient& operator=(const CountingClient&) = delete;

  const std::string& jid() const { return jid_; }
  bool online() const { return online_; }
  // Counts the next `count` chat messages from now.
  void expect(size_t count) {
    counted_ = 0;
    expected_ = count;
    done_ = false;
  }
  bool done() const { return done_; }
  Steady::time_point doneAt() const { return doneAt_; }

 private:
  static void onConnect(xmpp_conn_t* conn, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* self) {
    auto* c = static_cast<CountingClient*>(self);
    if (status != XMPP_CONN_CONNECT) return;
    xmpp_stanza_t* presence = xmpp_presence_new(c->ctx_);
    xmpp_send(conn, presence);
    xmpp_stanza_release(presence);
    c->online_ = true;
  }
  static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
    auto* c = static_cast<CountingClient*>(self);
    const char* type = xmpp_stanza_get_type(stanza);
    if (!type || std::string(type) != "chat" || !xmpp_stanza_get_child_by_name(stanza, "body")) return 1;
    if (++c->counted_ == c->expected_.load()) {
      c->doneAt_ = Steady::now();
      c->done_ = true;
    }
    return 1;
  }

  xmpp_ctx_t* ctx_ = nullptr;
  xmpp_conn_t* conn_ = nullptr;
  std::string jid_;
  std::thread thread_;
  std::atomic<bool> quit_{false}, online_{false}, done_{false};
  std::atomic<size_t> counted_{0}, expected_{0};
  Steady::time_point doneAt_;
};

}  // namespace nimbra::bench
