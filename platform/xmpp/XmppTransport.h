#pragma once
// The thread that runs libstrophe for one XmppClient (internal).
//
// libstrophe reads and writes the XML stream over loopback to an
// XmppRelay, which makes the connection to the server, does STARTTLS and
// bounds what the server sends (XmppRelay.h); this class negotiates the
// stream on top of it in libstrophe's raw mode: SASL, binding and stream
// management with resumption. It owns the outbox: stanzas waiting for the stream, and the
// ones written but not yet acknowledged, which survive a drop and go out
// again after it (by the server's resumption count, or whole on a new
// session). A count of the server's beyond what was written (or behind
// its last) acknowledges nothing and ends the stream with stream
// management's error for it.
//
// The client's calls post jobs to the thread; events leave through the
// callbacks below, called on the transport thread (the client hands them to
// the main queue). Every event of an attempt carries its generation. The
// thread sleeps until libstrophe's socket or a job needs it: an idle
// stream costs no wakeups.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Result.h"
#include "platform/xmpp/AwaitedAnswers.h"
#include "platform/xmpp/XmppClient.h"

namespace platform {

class XmppTransport {
 public:
  struct Events {
    std::function<void(uint64_t generation, std::string boundJid, bool resumed)> online;
    std::function<void(uint64_t generation, XmppFailure failure, Error reason)> down;
    // `session` and `count` name the stanza for stream management: the
    // session it came on and the server's count of it; a stanza with
    // count 0 is not counted (no stream management, or not a stanza).
    // The element comes as a tree (StropheStanza.h; empty when it has
    // none), and `text` renders it as text for a reader that needs that
    // (callable during the call only). An answer the relay carved out of
    // the stream comes as its stand-in (`stanza`) with the answer
    // (`carved`); otherwise `carved` is null.
    std::function<void(uint64_t generation, uint64_t session, uint32_t count, Stanza stanza,
                       const std::function<std::string()>& text, std::shared_ptr<CarvedAnswer> carved)>
        received;
    std::function<void(std::vector<uint64_t> ids)> acked;
    std::function<void(std::vector<uint64_t> ids)> notDelivered;
    // Stream management's liveness: a request for an acknowledgement
    // written while none was open (`answered` false), and each answer of
    // the server (`answered` true); `open`: requests still unanswered.
    std::function<void(uint64_t generation, bool answered, bool open)> answerAwaited;
  };

  // The answers to the ids `awaited` holds are carved out of the stream by
  // each attempt's relay.
  XmppTransport(Events events, std::shared_ptr<const AwaitedAnswers> awaited);
  ~XmppTransport();
  XmppTransport(const XmppTransport&) = delete;
  XmppTransport& operator=(const XmppTransport&) = delete;

  // Starts an attempt, ending a running one without an event. `resume`
  // keeps the outbox and the stream-management session to resume; without
  // it both start empty.
  void connect(uint64_t generation, XmppConfig config, bool resume);
  // Ends the attempt or stream of `generation` with `failure`.
  void abort(uint64_t generation, XmppFailure failure, Error reason);
  // Closes the stream after writing what was handed over; what the server
  // has not acknowledged is reported not delivered and forgotten.
  void close();
  void send(uint64_t id, std::string text);
  // The client has made the effects of the stanzas of `session` up to
  // `count` durable: only these are acknowledged to the server.
  void handled(uint64_t session, uint32_t count);

 private:
  struct Session;
  void post(std::function<void(Session&)> job);
  // Ends the thread's wait, whichever it is in (for a job, or in poll()).
  void wakeUp();
  void run();

  Events events_;
  std::shared_ptr<const AwaitedAnswers> awaited_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(Session&)>> jobs_;
  bool quit_ = false;
  // Written to wake the thread from poll() (see run()).
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace platform
